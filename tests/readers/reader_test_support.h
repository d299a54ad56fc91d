// SPDX-License-Identifier: GPL-3.0-or-later
// Shared by the reader tests: pictures made by real tools (ImageMagick, libtiff's tools) in a
// scratch folder, our reader's result, and the tool's own decoding of the same file to compare
// against.
#pragma once

#include "bitmap/bitmap.h"
#include "bitmap/streams.h"
#include "params/io_params.h"
#include "params/io_progress.h"
#include "readers/image_readers.h"
#include "tests/readers/reader_samples.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace im::test {

// One file made by a tool and what reading it must give.
struct TToolCase {
    const char* name;     // test name
    const char* command;  // {convert}, {tiffcp}, ... are tool paths; {in}, {alpha}, {out} files
    const char* out_name; // the file the command writes (its extension matters to the tool)
    TImReadFunction reader;
    TImPixelFormat format;
    bool alpha;          // the picture has an alpha channel
    int tolerance = 0;   // per sample, against the tool's decoding (lossy formats only)
    int index = 0;       // image to read
    int image_count = 1; // images in the file
    // A command that decodes {out} into {dir}/reference.png when ImageMagick is not the
    // reference decoder (it converts some colours its own way).
    const char* reference = nullptr;
};

inline void PrintTo(const TToolCase& c, std::ostream* os) { *os << c.name; }
inline std::string ToolCaseName(const ::testing::TestParamInfo<TToolCase>& param) {
    return param.param.name;
}

// Replaces every "{key}" in `text`.
inline std::string Substitute(std::string text, const std::string& key, const std::string& value) {
    const std::string pattern = "{" + key + "}";
    for (std::size_t at = text.find(pattern); at != std::string::npos;
         at = text.find(pattern, at + value.size())) {
        text.replace(at, pattern.size(), value);
    }
    return text;
}

// `command` with tool paths and files of `folder` filled in; `missing` names the tools not
// installed.
inline std::string ToolCommand(std::string command, const std::filesystem::path& folder,
                               const std::string& out_name, std::string& missing) {
    const auto file = [&folder](const std::string& name) { return (folder / name).string(); };
    for (const char* tool :
         {"convert", "tiffcp", "tiff2bw", "fax2tiff", "cjpeg", "heif-convert", "exiftool"}) {
        if (command.find(std::string("{") + tool + "}") == std::string::npos) { continue; }
        const std::string path = FindTool(tool);
        if (path.empty()) { missing += std::string(missing.empty() ? "" : ", ") + tool; }
        command = Substitute(command, tool, path);
    }
    command = Substitute(command, "in", ShellQuote(file("in.png")));
    command = Substitute(command, "alpha", ShellQuote(file("alpha.png")));
    command = Substitute(command, "bw", ShellQuote(file("bw.png")));
    command = Substitute(command, "dir", ShellQuote(folder.string()));
    return Substitute(command, "out", ShellQuote(file(out_name)));
}

// Runs `command` with tool paths and files filled in; fails the test when the tool fails.
inline bool RunTool(const std::string& command, const TTempDir& dir, const std::string& out_name) {
    std::string missing;
    const std::string line = ToolCommand(command, dir.Path(), out_name, missing);
    EXPECT_TRUE(missing.empty()) << missing << " not installed";
    const TCommandResult result = RunCommand(line);
    EXPECT_EQ(result.ExitCode, 0) << line << "\n" << result.Output;
    return result.ExitCode == 0;
}

// The source pictures: a 37 × 23 colour pattern (odd width, so rows need padding), the same
// with a gradient alpha channel, and a black-and-white version. Made once per build in the
// samples folder; each test copies them into its own.
inline const char* const kSourceNames[] = {"in.png", "alpha.png", "bw.png"};

inline TCommandResult MakeSourcesIn(const std::filesystem::path& folder) {
    const std::string convert = FindTool("convert");
    const std::string in = ShellQuote((folder / "in.png").string());
    const std::string alpha = ShellQuote((folder / "alpha.png").string());
    return RunCommand(
        convert + " -size 37x23 gradient:'#ff2000-#0030ff' -fill '#20e040' " +
        "-draw 'circle 18,11 18,4' -fill white -draw 'rectangle 2,2 8,8' " +
        "-fill black -draw 'rectangle 28,14 34,20' -depth 8 -define png:color-type=2 " + in +
        " && " + convert + " " + in + " \\( -size 37x23 gradient:white-'#101010' \\) -alpha off " +
        "-compose copy_opacity -composite -depth 8 -define png:color-type=6 " + alpha + " && " +
        convert + " " + in + " -colorspace gray -threshold 30% -type bilevel " +
        ShellQuote((folder / "bw.png").string()));
}

inline void MakeSources(const TTempDir& dir) {
    for (const char* name : kSourceNames) {
        const std::filesystem::path made = std::filesystem::path(SamplesFolder()) / name;
        ASSERT_TRUE(std::filesystem::exists(made))
            << made << " is missing: ctest makes it (the fixture readers.make_samples)";
        std::filesystem::copy_file(made, dir.Path() / name);
    }
}

// Reads `path` with `reader` through a memory stream; checks that the result and the abort
// flag agree.
inline bool ReadWith(TImReadFunction reader, const std::vector<std::uint8_t>& bytes,
                     TImBitmap& bitmap, TIOParams& params, int index = 0) {
    TImMemoryStream stream;
    EXPECT_TRUE(stream.WriteAll(bytes.data(), static_cast<std::int64_t>(bytes.size())));
    EXPECT_TRUE(stream.Seek(0));
    IOProgress progress;
    params.ImageIndex = index;
    const bool read = reader(stream, bitmap, params, progress);
    EXPECT_EQ(read, !progress.AbortFlag);
    return read;
}

// The tool's decoding of a file, turned upright where the file says its rows are stored
// otherwise (Targa bottom-up): raw samples in `map` order ("rgb", "gray", "cmyk") at 8 or 16
// bits (16-bit little-endian), or the alpha channel as 8-bit gray ("alpha").
inline std::vector<std::uint8_t> MagickSamples(const std::string& file, const std::string& map,
                                               int depth, const TTempDir& dir,
                                               const std::string& frame = "[0]") {
    const std::string out = dir.File("decoded.raw");
    const std::string convert = FindTool("convert");
    const std::string source = ShellQuote(file + frame);
    const std::string command =
        map == "alpha" ? convert + " " + source +
                             " -auto-orient -alpha extract -depth 8 gray:" + ShellQuote(out)
                       : convert + " " + source + " -auto-orient -depth " + std::to_string(depth) +
                             " -endian LSB " + map + ":" + ShellQuote(out);
    const TCommandResult result = RunCommand(command);
    EXPECT_EQ(result.ExitCode, 0) << command << "\n" << result.Output;
    return ReadFileBytes(out);
}

// Our bitmap as the same raw samples.
inline std::vector<std::uint8_t> OurSamples(TImBitmap& bitmap, const std::string& map) {
    std::vector<std::uint8_t> samples;
    const std::int32_t w = bitmap.GetWidth();
    for (std::int32_t y = 0; y < bitmap.GetHeight(); ++y) {
        if (map == "alpha") {
            const std::uint8_t* row = bitmap.GetAlphaChannel()->GetRow(y);
            samples.insert(samples.end(), row, row + w);
            continue;
        }
        const TImPixelFormat format = bitmap.GetPixelFormat();
        if (format == pf16g || format == pfRGB48) {
            const std::uint8_t* row = bitmap.GetRow(y);
            samples.insert(samples.end(), row, row + w * (format == pf16g ? 2 : 6));
        } else if (format == pfCMYK) {
            const std::uint8_t* row = bitmap.GetRow(y);
            for (std::int32_t i = 0; i < 4 * w; ++i) {
                samples.push_back(static_cast<std::uint8_t>(255 - row[i]));
            }
        } else {
            const std::uint8_t* row = bitmap.GetRow(y);
            for (std::int32_t x = 0; x < w; ++x) {
                std::uint8_t bgr[3] = {};
                switch (format) {
                case pf1g:
                    bgr[0] = bgr[1] = bgr[2] = (row[x / 8] & (0x80 >> (x % 8))) != 0 ? 255 : 0;
                    break;
                case pf8p:
                    bitmap.GetPaletteEntry(row[x], bgr);
                    break;
                case pf8g:
                    bgr[0] = bgr[1] = bgr[2] = row[x];
                    break;
                default: // pf24RGB
                    std::memcpy(bgr, row + 3 * x, 3);
                    break;
                }
                samples.insert(samples.end(), {bgr[2], bgr[1], bgr[0]});
            }
        }
    }
    return samples;
}

// Compares sample by sample within `tolerance`; reports the first offending offset.
inline void ExpectSamplesNear(const std::vector<std::uint8_t>& ours,
                              const std::vector<std::uint8_t>& theirs, int tolerance,
                              const std::string& what) {
    ASSERT_EQ(ours.size(), theirs.size()) << what;
    for (std::size_t i = 0; i < ours.size(); ++i) {
        if (std::abs(ours[i] - theirs[i]) > tolerance) {
            ADD_FAILURE() << what << ": first difference at byte " << i << ": ours " << int{ours[i]}
                          << ", tool " << int{theirs[i]};
            return;
        }
    }
}

// Makes a file with `command` in a fresh folder and reads image `index` of it.
inline bool ReadToolFile(const std::string& command, const std::string& out_name,
                         TImReadFunction reader, TImBitmap& bitmap, TIOParams& params,
                         int index = 0) {
    TTempDir dir;
    MakeSources(dir);
    if (!RunTool(command, dir, out_name)) { return false; }
    return ReadWith(reader, ReadFileBytes(dir.File(out_name)), bitmap, params, index);
}

// Makes the file, reads it and compares with the tool's decoding.
inline void CheckToolCase(const TToolCase& c) {
    TTempDir dir;
    MakeSources(dir);
    ASSERT_TRUE(RunTool(c.command, dir, c.out_name));
    const std::string file = dir.File(c.out_name);
    TImBitmap bitmap;
    TIOParams params;
    ASSERT_TRUE(ReadWith(c.reader, ReadFileBytes(file), bitmap, params, c.index));
    EXPECT_EQ(bitmap.GetPixelFormat(), c.format);
    EXPECT_EQ(bitmap.HasAlphaChannel(), c.alpha);
    EXPECT_EQ(params.ImageCount, c.image_count);
    EXPECT_EQ(params.ImageWidth, bitmap.GetWidth());
    EXPECT_EQ(params.ImageHeight, bitmap.GetHeight());
    EXPECT_EQ(params.StoredWidth, bitmap.GetWidth());
    std::string frame = "[" + std::to_string(c.index) + "]";
    std::string reference = file;
    if (c.reference != nullptr) {
        ASSERT_TRUE(RunTool(c.reference, dir, c.out_name));
        reference = dir.File("reference.png");
        frame = "[0]";
    }
    const bool wide = c.format == pf16g || c.format == pfRGB48;
    const std::string map = c.format == pfCMYK ? "cmyk" : c.format == pf16g ? "gray" : "rgb";
    ExpectSamplesNear(OurSamples(bitmap, map),
                      MagickSamples(reference, map, wide ? 16 : 8, dir, frame), c.tolerance,
                      "pixels");
    if (c.alpha) {
        ExpectSamplesNear(OurSamples(bitmap, "alpha"),
                          MagickSamples(reference, "alpha", 8, dir, frame),
                          // 16-bit alpha is kept as its high byte; the tool rounds.
                          std::max(c.tolerance, wide ? 1 : 0), "alpha");
    }
}

} // namespace im::test

// SPDX-License-Identifier: GPL-3.0-or-later
// JPEG files for the adapter's tests, made by the real tools (cjpeg, jpegtran, exiftool,
// ImageMagick) from pictures drawn here, in a scratch folder.
#pragma once

#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace im::test {

// A picture with smooth gradients and some texture, so the compressed data is not trivial.
// Bytes red, green, blue per pixel (PPM order), or one gray byte.
inline std::vector<std::uint8_t> DrawPicture(int width, int height, int channels) {
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width * height * channels));
    std::uint32_t noise = 12345;
    std::size_t at = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            noise = noise * 1103515245U + 12345U;
            const int texture = static_cast<int>((noise >> 16) & 15U);
            const int values[3] = {(x * 255) / std::max(1, width - 1),
                                   (y * 255) / std::max(1, height - 1),
                                   ((x + y) * 4 + texture) & 255};
            for (int c = 0; c < channels; ++c) {
                pixels[at++] = static_cast<std::uint8_t>(values[c]);
            }
        }
    }
    return pixels;
}

// Writes a binary PPM (3 channels) or PGM (1 channel).
inline void WritePnm(const std::string& path, int width, int height, int channels,
                     const std::vector<std::uint8_t>& pixels) {
    std::string header = (channels == 1 ? "P5\n" : "P6\n") + std::to_string(width) + " " +
                         std::to_string(height) + "\n255\n";
    std::vector<std::uint8_t> bytes(header.begin(), header.end());
    bytes.insert(bytes.end(), pixels.begin(), pixels.end());
    WriteFileBytes(path, bytes);
}

struct TPnm {
    int Width = 0;
    int Height = 0;
    int Channels = 0;
    std::vector<std::uint8_t> Pixels;
};

// Reads a binary PPM or PGM with maxval 255 as djpeg writes it.
inline TPnm ReadPnm(const std::string& path) {
    const std::vector<std::uint8_t> bytes = ReadFileBytes(path);
    TPnm pnm;
    std::size_t at = 0;
    auto token = [&] {
        while (at < bytes.size() && std::isspace(bytes[at])) {
            ++at;
        }
        std::string text;
        while (at < bytes.size() && !std::isspace(bytes[at])) {
            text += char(bytes[at++]);
        }
        return text;
    };
    const std::string magic = token();
    pnm.Channels = magic == "P5" ? 1 : 3;
    pnm.Width = std::stoi(token());
    pnm.Height = std::stoi(token());
    token(); // maxval
    ++at;    // the single white space before the samples
    pnm.Pixels.assign(bytes.begin() + static_cast<std::ptrdiff_t>(at), bytes.end());
    return pnm;
}

// Runs a tool by absolute path; the test fails when it is missing or fails.
inline void RunTool(const std::string& tool, const std::string& arguments) {
    const std::string path = FindTool(tool);
    ASSERT_FALSE(path.empty()) << tool << " is not installed";
    const TCommandResult result = RunCommand(ShellQuote(path) + " " + arguments);
    ASSERT_EQ(result.ExitCode, 0) << tool << " " << arguments << "\n" << result.Output;
}

inline std::string ToolOutput(const std::string& tool, const std::string& arguments) {
    const std::string path = FindTool(tool);
    EXPECT_FALSE(path.empty()) << tool << " is not installed";
    return RunCommand(ShellQuote(path) + " " + arguments).Output;
}

// A colour JPEG made by cjpeg from DrawPicture; `options` go to cjpeg.
inline std::string MakeJpeg(const TTempDir& dir, const std::string& name, int width, int height,
                            const std::string& options = "", int channels = 3) {
    const std::string source = dir.File(name + (channels == 1 ? ".pgm" : ".ppm"));
    WritePnm(source, width, height, channels, DrawPicture(width, height, channels));
    const std::string target = dir.File(name);
    RunTool("cjpeg", options + " -outfile " + ShellQuote(target) + " " + ShellQuote(source));
    return target;
}

} // namespace im::test

namespace im::test {

struct TSegment {
    std::uint8_t Marker = 0;
    std::vector<std::uint8_t> Data; // without marker and length
};

// The marker segments of a JPEG file from SOI up to the first SOS (that one included).
inline std::vector<TSegment> SegmentsOf(const std::vector<std::uint8_t>& bytes) {
    std::vector<TSegment> segments;
    std::size_t at = 2;
    while (at + 4 <= bytes.size() && bytes[at] == 0xFF) {
        const std::uint8_t marker = bytes[at + 1];
        const std::size_t length = bytes[at + 2] * 256U + bytes[at + 3];
        if (length < 2 || at + 2 + length > bytes.size()) { break; }
        segments.push_back({marker, std::vector<std::uint8_t>(bytes.begin() + at + 4,
                                                              bytes.begin() + at + 2 + length)});
        at += 2 + length;
        if (marker == 0xDA) { break; }
    }
    return segments;
}

inline std::vector<TSegment> SegmentsOf(const std::vector<TSegment>& all, std::uint8_t marker) {
    std::vector<TSegment> some;
    for (const TSegment& segment : all) {
        if (segment.Marker == marker) { some.push_back(segment); }
    }
    return some;
}

inline std::vector<std::uint8_t> Bytes(std::string_view text) { return {text.begin(), text.end()}; }

} // namespace im::test

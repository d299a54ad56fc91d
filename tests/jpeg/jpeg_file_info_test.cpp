// SPDX-License-Identifier: GPL-3.0-or-later
#include "jpeg/jpeg_file_info.h"

#include "bitmap/global_settings.h"

#include "tests/jpeg/jpeg_fixtures.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace im {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Writes 0xFF, the marker, a big-endian length that counts its own two bytes, then the payload; a
// 6-byte payload gets the length bytes 0x00 0x08.
void AppendSegment(Bytes& out, std::uint8_t marker, const Bytes& payload) {
    const std::size_t length = payload.size() + 2;
    out.insert(out.end(), {0xFF, marker, static_cast<std::uint8_t>(length >> 8),
                           static_cast<std::uint8_t>(length & 0xFF)});
    out.insert(out.end(), payload.begin(), payload.end());
}

// SOI, the segments before the frame, a frame header and an empty scan header: enough for the
// inspection, which stops at the first scan.
Bytes Synthetic(std::uint8_t sof, std::uint8_t precision, int width, int height, Bytes ids,
                const std::vector<std::pair<std::uint8_t, Bytes>>& before = {}) {
    // SOI, which every input must start with; the "no SOI" case below replaces its first byte.
    Bytes out = {0xFF, 0xD8};
    for (const auto& [marker, payload] : before) {
        AppendSegment(out, marker, payload);
    }
    // The frame header gives height before width, each as two big-endian bytes, then the component
    // count; a height of 0 is how the "DNL segment" case is built.
    Bytes frame = {precision,
                   static_cast<std::uint8_t>(height >> 8),
                   static_cast<std::uint8_t>(height & 0xFF),
                   static_cast<std::uint8_t>(width >> 8),
                   static_cast<std::uint8_t>(width & 0xFF),
                   static_cast<std::uint8_t>(ids.size())};
    for (const std::uint8_t id : ids) {
        // Each component takes 1 × 1 sampling and quantization table 0, so only the identifiers
        // differ between cases.
        frame.insert(frame.end(), {id, 0x11, 0});
    }
    AppendSegment(out, sof, frame);
    // A scan header for one component with no entropy data after it; it ends the file, since the
    // inspection stops there.
    AppendSegment(out, 0xDA, {1, 1, 0, 0, 63, 0});
    return out;
}

// An APP14 payload whose last byte is the colour transform; the cases use 0 with four components
// for CMYK, 2 for YCCK and 1 for YCbCr.
Bytes Adobe(std::uint8_t transform) {
    return {'A', 'd', 'o', 'b', 'e', 0, 100, 0, 0, 0, 0, transform};
}
const Bytes kJfif = {'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1, 0, 0};

struct TSyntheticCase {
    const char* Name;
    Bytes Data;
    // Width and height are only checked for accepted cases, where every synthetic frame is 40 ×
    // 30.
    std::optional<std::int32_t> Components; // nothing: refused
};

TEST(JpegFileInfoTest, AcceptsOnlyWhatDctDecodeReadsAlike) {
    // Refused are 12-bit samples, lossless (0xC3), arithmetic coding (0xC9), two or four
    // components and a zero height; identifiers 'R', 'G', 'B' are accepted only when an Adobe or
    // JFIF segment comes before the frame.
    const TSyntheticCase cases[] = {
        {"baseline gray", Synthetic(0xC0, 8, 40, 30, {1}), 1},
        {"extended sequential YCbCr", Synthetic(0xC1, 8, 40, 30, {1, 2, 3}), 3},
        {"progressive YCbCr", Synthetic(0xC2, 8, 40, 30, {1, 2, 3}), 3},
        {"12-bit samples", Synthetic(0xC1, 12, 40, 30, {1, 2, 3}), std::nullopt},
        {"lossless", Synthetic(0xC3, 8, 40, 30, {1}), std::nullopt},
        {"arithmetic coding", Synthetic(0xC9, 8, 40, 30, {1, 2, 3}), std::nullopt},
        {"CMYK", Synthetic(0xC0, 8, 40, 30, {1, 2, 3, 4}, {{0xEE, Adobe(0)}}), std::nullopt},
        {"YCCK", Synthetic(0xC0, 8, 40, 30, {1, 2, 3, 4}, {{0xEE, Adobe(2)}}), std::nullopt},
        {"two components", Synthetic(0xC0, 8, 40, 30, {1, 2}), std::nullopt},
        {"height from a DNL segment", Synthetic(0xC0, 8, 40, 0, {1}), std::nullopt},
        {"RGB by identifiers only", Synthetic(0xC0, 8, 40, 30, {'R', 'G', 'B'}), std::nullopt},
        {"RGB with an Adobe segment",
         Synthetic(0xC0, 8, 40, 30, {'R', 'G', 'B'}, {{0xEE, Adobe(0)}}), 3},
        {"identifiers RGB under JFIF", Synthetic(0xC0, 8, 40, 30, {'R', 'G', 'B'}, {{0xE0, kJfif}}),
         3},
        {"Adobe YCbCr", Synthetic(0xC0, 8, 40, 30, {1, 2, 3}, {{0xEE, Adobe(1)}}), 3},
        {"no SOI", Bytes{0x00, 0xD8, 0xFF, 0xC0}, std::nullopt},
        {"empty", Bytes{}, std::nullopt},
    };
    for (const TSyntheticCase& c : cases) {
        const auto info = InspectPassThroughJpeg(c.Data);
        // Comparing presence first keeps the dereference of Components below limited to cases that
        // expect a result.
        ASSERT_EQ(info.has_value(), c.Components.has_value()) << c.Name;
        if (!info) { continue; }
        EXPECT_EQ(info->Components, *c.Components) << c.Name;
        EXPECT_EQ(info->Width, 40) << c.Name;
        EXPECT_EQ(info->Height, 30) << c.Name;
    }
}

TEST(JpegFileInfoTest, RefusesSegmentsThatRunPastTheEnd) {
    // This file holds nothing but headers, so each shorter prefix loses at least part of the scan
    // header.
    const Bytes whole = Synthetic(0xC0, 8, 40, 30, {1, 2, 3});
    ASSERT_TRUE(InspectPassThroughJpeg(whole).has_value());
    // Every cut inside the headers leaves a segment without its end or no scan at all.
    for (std::size_t cut = 0; cut + 1 < whole.size(); ++cut) {
        // Prefixes of 0 to size − 2 bytes are tried, from the empty input upwards.
        const Bytes part(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut));
        EXPECT_FALSE(InspectPassThroughJpeg(part).has_value()) << cut;
    }
}

TEST(JpegFileInfoTest, UprightOrientations) {
    // Only 2 to 8 count as turned; every other value, negative or out of range, is taken as
    // upright.
    for (const std::int32_t upright : {-1, 0, 1, 9, 65535}) {
        EXPECT_TRUE(IsUprightOrientation(upright)) << upright;
    }
    for (std::int32_t turned = 2; turned <= 8; ++turned) {
        EXPECT_FALSE(IsUprightOrientation(turned)) << turned;
    }
}

// Files of the reference encoder, the EXIF orientation set by exiftool.
TEST(JpegFileInfoTest, FilesOfTheReferenceEncoderCrosscheck) {
    test::TTempDir dir;
    struct TFileCase {
        const char* Options;
        int Channels;
        std::optional<std::int32_t> Components;
        bool Progressive;
    };
    // Channels 1 feeds cjpeg a PGM, so even the default options give one component; arithmetic
    // coding is the only file refused.
    const TFileCase cases[] = {
        {"", 3, 3, false},     {"-grayscale", 3, 1, false},
        {"", 1, 1, false},     {"-progressive", 3, 3, true},
        {"-rgb", 3, 3, false}, {"-arithmetic", 3, std::nullopt, false},
    };
    // The counter gives each case a file name of its own in the shared folder.
    int n = 0;
    for (const TFileCase& c : cases) {
        const std::string path =
            test::MakeJpeg(dir, "f" + std::to_string(n++) + ".jpg", 37, 21, c.Options, c.Channels);
        const auto info = InspectPassThroughJpeg(test::ReadFileBytes(path));
        ASSERT_EQ(info.has_value(), c.Components.has_value()) << c.Options;
        if (!info) { continue; }
        EXPECT_EQ(info->Components, *c.Components) << c.Options;
        EXPECT_EQ(info->Progressive, c.Progressive) << c.Options;
        EXPECT_EQ(info->Width, 37);
        EXPECT_EQ(info->Height, 21);
        // cjpeg writes no orientation, so every file here reads as 0 until exiftool sets one.
        EXPECT_EQ(info->ExifOrientation, 0);
    }
    const std::string turned = test::MakeJpeg(dir, "turned.jpg", 37, 21);
    // The '#' makes exiftool take 6 as the raw number, written into the file in place.
    test::RunTool("exiftool", "-q -overwrite_original -Orientation#=6 " + test::ShellQuote(turned));
    const auto info = InspectPassThroughJpeg(test::ReadFileBytes(turned));
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(info->ExifOrientation, 6);
}

// What a file may be changed into, and whether its bytes may still go into a document unchanged.
enum class TChange { None, NoEnd, Trailer, CutWithEnd, Huge, LargeWithinLimit };
struct TKeptCase {
    const char* Name;
    const char* Options; // cjpeg's
    TChange Change;
    bool Kept;
};
// A 320 × 240 picture: 1,800 blocks in 4:2:0, so at least 450 bytes of scan data.
const TKeptCase kKeptCases[] = {
    {"whole", "", TChange::None, true},
    {"whole progressive", "-progressive", TChange::None, true},
    {"whole gray", "-grayscale", TChange::None, true},
    {"no end-of-image marker", "", TChange::NoEnd, false},
    {"bytes after the end-of-image marker", "", TChange::Trailer, false},
    // 100 bytes of data and an end-of-image marker: what a cut file mended by a tool looks like.
    {"cut short", "", TChange::CutWithEnd, false},
    {"cut short, one component", "-grayscale", TChange::CutWithEnd, false},
    // The frame declares 65,500 × 65,500 pixels over the data of 320 × 240.
    {"declares 65500 x 65500", "", TChange::Huge, false},
    // 16,000 × 16,000 is within the pixel limit, but 6,000,000 blocks need 1.5 MB of data.
    {"declares more blocks than its data hold", "", TChange::LargeWithinLimit, false},
};

Bytes Changed(Bytes bytes, TChange change) {
    // The untouched file must inspect cleanly; its ScanOffset is needed by the CutWithEnd case.
    const std::optional<TImJpegFileInfo> info = InspectPassThroughJpeg(bytes);
    EXPECT_TRUE(info.has_value());
    const auto set_size = [&bytes](int side) {
        // The bound keeps i + 8 inside the file, the last byte that set_size writes.
        for (std::size_t i = 0; i + 9 < bytes.size(); ++i) {
            // Only baseline and progressive frames are looked for, the kinds cjpeg writes here; at
            // i + 5 lies the height and at i + 7 the width, after marker, length and precision.
            if (bytes[i] == 0xFF && (bytes[i + 1] == 0xC0 || bytes[i + 1] == 0xC2)) {
                for (const std::size_t at : {i + 5, i + 7}) {
                    bytes[at] = static_cast<std::uint8_t>(side >> 8);
                    bytes[at + 1] = static_cast<std::uint8_t>(side & 0xFF);
                }
                return;
            }
        }
        ADD_FAILURE() << "no frame header";
    };
    switch (change) {
    case TChange::None:
        break;
    case TChange::NoEnd:
        // Drops the trailing 0xFF 0xD9.
        bytes.resize(bytes.size() - 2);
        break;
    case TChange::Trailer:
        bytes.insert(bytes.end(), {0, 0, 0, 0});
        break;
    case TChange::CutWithEnd:
        // 100 bytes of scan data are fewer than the 450 that a 320 × 240 picture needs at least,
        // so the file ends properly but its data fall short.
        bytes.resize(static_cast<std::size_t>(info->ScanOffset) + 100);
        bytes.insert(bytes.end(), {0xFF, 0xD9});
        break;
    case TChange::Huge:
        // 65,500 × 65,500 is 4,290,250,000 pixels, over the 300,000,000 limit checked at the top
        // of the test.
        set_size(65500);
        break;
    case TChange::LargeWithinLimit:
        // 16,000² is 256,000,000 pixels; in 4:2:0 that is 4,000,000 luma and 2 × 1,000,000 chroma
        // blocks, times two bits, 1,500,000 bytes, while the data stay those of 320 × 240.
        set_size(16000);
        break;
    }
    return bytes;
}

TEST(KeptJpegTest, OnlyWholeFilesWithinThePixelLimitAreKept) {
    // The Huge and LargeWithinLimit sizes are chosen against this limit, so a different default
    // would make them test something else.
    ASSERT_EQ(GlobalSettings().MaxImagePixels, 300'000'000);
    test::TTempDir dir;
    int n = 0;
    for (const TKeptCase& c : kKeptCases) {
        const std::string path =
            test::MakeJpeg(dir, "k" + std::to_string(n++) + ".jpg", 320, 240, c.Options, 3);
        const Bytes bytes = Changed(test::ReadFileBytes(path), c.Change);
        // The segments alone pass every file here; the whole file decides.
        EXPECT_TRUE(InspectPassThroughJpeg(bytes).has_value()) << c.Name;
        EXPECT_EQ(InspectKeptJpeg(bytes).has_value(), c.Kept) << c.Name;
    }
}

// The fewest bytes of data: two bits for each 8 × 8 block of each component, counted in the
// component's own size; none promised for a progressive picture.
TEST(KeptJpegTest, MinimumScanBytesCountBlocksOfEachComponent) {
    struct TBlocksCase {
        const char* Name;
        Bytes Data;
        std::int64_t MinimumScanBytes;
    };
    // The sampling byte holds horizontal in its high nibble and vertical in its low one; h and w
    // keep only their low byte in the second of each pair.
    const auto frame = [](std::uint8_t sof, int w, int h, Bytes sampling) {
        Bytes out = {0xFF, 0xD8};
        Bytes payload = {8,
                         static_cast<std::uint8_t>(h >> 8),
                         static_cast<std::uint8_t>(h),
                         static_cast<std::uint8_t>(w >> 8),
                         static_cast<std::uint8_t>(w),
                         static_cast<std::uint8_t>(sampling.size())};
        for (std::size_t c = 0; c < sampling.size(); ++c) {
            // Identifiers run 1, 2, 3, so the case with three components reads as YCbCr.
            payload.insert(payload.end(), {static_cast<std::uint8_t>(c + 1), sampling[c], 0});
        }
        AppendSegment(out, sof, payload);
        AppendSegment(out, 0xDA, {1, 1, 0, 0, 63, 0});
        return out;
    };
    const TBlocksCase cases[] = {
        // 8 × 8 gray: one block, two bits, one byte.
        {"one block", frame(0xC0, 8, 8, {0x11}), 1},
        // 17 × 9 gray: 3 × 2 blocks, 12 bits.
        {"partial blocks", frame(0xC0, 17, 9, {0x11}), 2},
        // 32 × 32 in 4:2:0: 16 luma blocks and 4 of each chroma, 48 bits.
        {"4:2:0", frame(0xC0, 32, 32, {0x22, 0x11, 0x11}), 6},
        // 33 × 17 in 4:2:0: luma 5 × 3, chroma 17 × 9 = 3 × 2 each; 27 blocks, 54 bits.
        {"4:2:0 odd", frame(0xC1, 33, 17, {0x22, 0x11, 0x11}), 7},
        {"progressive", frame(0xC2, 32, 32, {0x22, 0x11, 0x11}), 0},
    };
    for (const TBlocksCase& c : cases) {
        const auto info = InspectPassThroughJpeg(c.Data);
        ASSERT_TRUE(info.has_value()) << c.Name;
        // Sizes round up to whole bytes: 12 bits give 2, 54 bits give 7.
        EXPECT_EQ(info->MinimumScanBytes, c.MinimumScanBytes) << c.Name;
        // The scan offset points just past the scan header, which is the last segment of these
        // frames.
        EXPECT_EQ(info->ScanOffset, static_cast<std::int64_t>(c.Data.size())) << c.Name;
    }
    // Sampling factors outside 1 to 4 make no frame a decoder reads.
    EXPECT_FALSE(InspectPassThroughJpeg(frame(0xC0, 8, 8, {0x10})).has_value());
    // 0x51 has a horizontal factor of 5.
    EXPECT_FALSE(InspectPassThroughJpeg(frame(0xC0, 8, 8, {0x51})).has_value());
}

} // namespace
} // namespace im

// SPDX-License-Identifier: GPL-3.0-or-later
#include "jpeg/jpeg_page.h"

#include "bitmap/bitmap.h"
#include "jpeg/jpeg_codec.h"
#include "jpeg/jpeg_markers.h"
#include "tests/jpeg/jpeg_fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace im {
namespace {

constexpr std::uint32_t kNoProfile = 0;

// 300 bytes that read as a profile header for data in `colour_space`.
std::vector<std::uint8_t> FakeProfile(std::uint32_t colour_space) {
    std::vector<std::uint8_t> bytes(300);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<std::uint8_t>(i * 7);
    }
    for (int i = 0; i < 4; ++i) {
        bytes[16 + static_cast<std::size_t>(i)] =
            static_cast<std::uint8_t>(colour_space >> (24 - 8 * i));
    }
    return bytes;
}

bool IsIccChunk(const test::TSegment& segment) {
    return segment.Marker == 0xE2 && StartsWith(segment.Data, "ICC_PROFILE");
}

struct TPageProfileCase {
    const char* name;
    std::uint8_t color_space; // JpegColorSpace left by the picture
    std::uint32_t profile;    // data colour space of the record's profile, or none
    bool chunks_in_markers;   // the file's own ICC chunks are in JpegMarkers
    bool applied;             // the profile was applied while reading
    bool page_has_profile;
};

// What the page stream carries for each picture: only a profile of the page's own data.
const TPageProfileCase kPageProfileCases[] = {
    {"YCbCrPageRgbProfile", 2, kIccRgbData, true, false, true},
    {"RgbPageRgbProfile", 0, kIccRgbData, true, false, true},
    {"GrayPageGrayProfile", 1, kIccGrayData, true, false, true},
    // A CMYK or YCCK picture's page is YCbCr: its CMYK profile stays behind.
    {"CmykPictureCmykProfile", 3, kIccCmykData, true, false, false},
    {"YcckPictureCmykProfile", 4, kIccCmykData, true, false, false},
    {"GrayPageRgbProfile", 1, kIccRgbData, true, false, false},
    {"YCbCrPageGrayProfile", 2, kIccGrayData, true, false, false},
    // Chunks of a profile the reader could not assemble describe nothing.
    {"ChunksWithoutProfile", 2, kNoProfile, true, false, false},
    // The pixels were converted through the profile (to sRGB) while reading.
    {"AppliedProfile", 2, kIccRgbData, false, true, false},
};

class JpegPageProfileTest : public ::testing::TestWithParam<TPageProfileCase> {};

TEST_P(JpegPageProfileTest, PageCarriesOnlyAProfileOfItsData) {
    const TPageProfileCase& c = GetParam();
    TImBitmap bitmap;
    ASSERT_TRUE(bitmap.Allocate(16, 8, pf24RGB));
    bitmap.Fill(0x336699);
    TIOParams params;
    params.JpegColorSpace = c.color_space;
    const std::vector<std::uint8_t> profile =
        FakeProfile(c.profile == kNoProfile ? kIccRgbData : c.profile);
    if (c.chunks_in_markers) { RebuildIccMarkers(params.JpegMarkers, profile); }
    params.JpegMarkers.push_back({0xFE, test::Bytes("a comment")});
    if (c.profile != kNoProfile) { params.InputProfile = std::make_unique<TImICC>(profile); }
    params.InputProfileApplied = c.applied;
    std::vector<TImJpegMarker> markers_before = params.JpegMarkers;

    EXPECT_EQ(JpegPageProfile(params) != nullptr, c.page_has_profile);
    TImMemoryStream stream;
    IOProgress progress;
    WriteJpegPageStream(stream, bitmap, params, progress);
    ASSERT_FALSE(progress.Aborted());

    const std::vector<test::TSegment> segments = test::SegmentsOf(stream.Bytes());
    std::vector<std::uint8_t> carried;
    for (const test::TSegment& segment : segments) {
        if (IsIccChunk(segment)) {
            carried.insert(carried.end(), segment.Data.begin() + 14, segment.Data.end());
        }
    }
    EXPECT_EQ(carried, c.page_has_profile ? profile : std::vector<std::uint8_t>{});
    EXPECT_EQ(test::SegmentsOf(segments, 0xFE).size(), 1U) << "the comment travels anyway";

    // The record still describes the picture.
    EXPECT_EQ(params.JpegColorSpace, c.color_space);
    EXPECT_EQ(params.InputProfile != nullptr, c.profile != kNoProfile);
    if (params.InputProfile) { EXPECT_EQ(params.InputProfile->Bytes(), profile); }
    const auto by_code = [](const TImJpegMarker& a, const TImJpegMarker& b) {
        return a.Marker != b.Marker ? a.Marker < b.Marker : a.Data < b.Data;
    };
    std::vector<TImJpegMarker> markers_after = params.JpegMarkers;
    std::sort(markers_before.begin(), markers_before.end(), by_code);
    std::sort(markers_after.begin(), markers_after.end(), by_code);
    EXPECT_EQ(markers_after, markers_before);
}

INSTANTIATE_TEST_SUITE_P(Pictures, JpegPageProfileTest, ::testing::ValuesIn(kPageProfileCases),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

} // namespace
} // namespace im

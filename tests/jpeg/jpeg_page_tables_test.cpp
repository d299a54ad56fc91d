// SPDX-License-Identifier: GPL-3.0-or-later
// The statistics pass of the compressor done by our own counting: the same JPEG bytes as the
// library's own optimised coding, and no change where the counting does not apply.
#include "jpeg/jpeg_page_tables.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace im {
namespace {

struct TPicture {
    const char* Name;
    JDIMENSION Width;
    JDIMENSION Height;
    int Components; // 1 gray, 3 colour
    int Sampling;   // luma factor in both directions: 2 for 4:2:0, 1 for 4:4:4
    int Quality;
    bool Noise;  // random pixels (many large coefficients) instead of smooth ramps
    int Restart; // restart interval in MCUs, 0 for none
    bool Progressive;
};

// Compresses the picture with optimised tables in memory; with `ours`, the statistics pass
// goes through TImJpegStatisticsPass. `taken` tells whether it did.
std::vector<std::uint8_t> Compress(const TPicture& picture, bool ours, bool& taken) {
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* data = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &data, &size);
    info.image_width = picture.Width;
    info.image_height = picture.Height;
    info.input_components = picture.Components;
    info.in_color_space = picture.Components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, picture.Quality, TRUE);
    info.optimize_coding = TRUE;
    info.restart_interval = static_cast<unsigned int>(picture.Restart);
    if (picture.Components == 3) {
        info.comp_info[0].h_samp_factor = picture.Sampling;
        info.comp_info[0].v_samp_factor = picture.Sampling;
    }
    if (picture.Progressive) { jpeg_simple_progression(&info); }
    TImJpegStatisticsPass statistics;
    jpeg_start_compress(&info, TRUE);
    taken = ours && statistics.Take(info);
    const std::size_t stride =
        std::size_t{picture.Width} * static_cast<std::size_t>(picture.Components);
    std::vector<JSAMPLE> row(stride);
    std::srand(7);
    while (info.next_scanline < info.image_height) {
        const JDIMENSION y = info.next_scanline;
        for (std::size_t x = 0; x < stride; ++x) {
            row[x] = picture.Noise ? static_cast<JSAMPLE>(std::rand() & 0xFF)
                                   : static_cast<JSAMPLE>((x * 3 + y * 5 + (x * y) / 97) & 0xFF);
        }
        JSAMPROW rows[] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    std::vector<std::uint8_t> bytes(data, data + size);
    std::free(data);
    return bytes;
}

// Single baseline scans are counted by us; restart markers and progressive scans are left to
// the library. Either way the file is the library's own.
TEST(JpegStatisticsPassTest, GivesTheLibrarysOwnBytes) {
    struct TCase {
        TPicture Picture;
        bool Counted;
    };
    const TCase cases[] = {
        {{"4:2:0, edge blocks right and bottom", 1001, 667, 3, 2, 80, false, 0, false}, true},
        {{"4:4:4", 640, 480, 3, 1, 92, false, 0, false}, true},
        {{"gray, odd size", 999, 701, 1, 1, 75, false, 0, false}, true},
        {{"noise at quality 97", 256, 200, 3, 2, 97, true, 0, false}, true},
        {{"one pixel", 1, 1, 3, 2, 80, false, 0, false}, true},
        {{"restart markers", 320, 240, 3, 2, 80, false, 4, false}, false},
        {{"progressive", 320, 240, 3, 2, 80, false, 0, true}, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Picture.Name);
        bool taken = !c.Counted;
        const std::vector<std::uint8_t> library = Compress(c.Picture, false, taken);
        const std::vector<std::uint8_t> offered = Compress(c.Picture, true, taken);
        EXPECT_EQ(taken, c.Counted);
        EXPECT_TRUE(offered == library) << offered.size() << " bytes against " << library.size();
    }
}

} // namespace
} // namespace im

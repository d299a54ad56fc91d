// SPDX-License-Identifier: GPL-3.0-or-later
// Pages encoded on several threads and appended in page order give the same document as
// PsAddPage one page at a time; JPEG files go into pages unchanged.
#include "bitmap/bitmap.h"
#include "bitmap/streams.h"
#include "jpeg/jpeg_file_info.h"
#include "params/io_params.h"
#include "params/io_progress.h"
#include "ps/ps_writer.h"
#include "tests/ps/ps_test_clock.h"
#include "tests/support/page_bitmaps.h"
#include "tests/support/ppm_image.h"
#include "tests/support/reference_decoders.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace im {
namespace {

// The fixture pins the PostScript clock for each test and restores the previous one afterwards, so
// that two documents built at different moments carry the same date. dir_ holds the PNM, JPEG,
// PostScript and rendered files that the JPEG cross-check writes.
class PsPageSplitTest : public ::testing::Test {
protected:
    void SetUp() override { previous_clock_ = SetPsClock(test::FixedPsTime); }
    void TearDown() override { SetPsClock(previous_clock_); }
    test::TTempDir dir_;

private:
    TPsClock previous_clock_;
};

// Compression is stored straight into TIOParams::PsCompression for that page, so each case chooses
// its own encoding within a single document.
struct TPageCase {
    TImPixelFormat Format;
    std::int32_t Width;
    std::int32_t Height;
    std::uint8_t Compression;
};

// Eight pages that mix one-bit and colour formats, sizes and compression values. The parallel test
// divides them among three threads by index.
const TPageCase kPages[] = {
    {pf1g, 203, 97, 1}, {pf24RGB, 120, 80, 3}, {pf1g, 64, 40, 2},      {pf24RGB, 90, 61, 0},
    {pf1g, 77, 51, 0},  {pf24RGB, 33, 17, 1},  {pf24RGB, 150, 100, 3}, {pf1g, 300, 20, 1},
};

// Both documents must build the same bitmap for a page. The sequential loop passes seeds 0, 1, 2,
// … in order, and each thread passes the page index i, so page 5 gets seed 5 in both.
std::unique_ptr<TImBitmap> PageBitmap(const TPageCase& page, int seed) {
    return test::MakePatternBitmap(page.Format, page.Width, page.Height, seed);
}

TEST_F(PsPageSplitTest, PagesEncodedInParallelGiveTheSameDocument) {
    TImMemoryStream expected;
    {
        TIOParams params;
        IOProgress progress;
        auto output = PsBeginDocument(expected, params);
        // The seed starts at 0 and goes up once per page, so it matches the index i that the
        // threads use.
        int seed = 0;
        for (const TPageCase& page : kPages) {
            params.PsCompression = page.Compression;
            auto bitmap = PageBitmap(page, seed++);
            PsAddPage(*output, expected, *bitmap, params, progress);
        }
        PsEndDocument(std::move(output), expected);
        EXPECT_FALSE(progress.Aborted());
    }

    constexpr std::size_t kCount = std::size(kPages);
    std::vector<TImPsEncodedPage> encoded(kCount);
    std::vector<std::thread> threads;
    // The threads stride by three: thread 0 encodes pages 0, 3 and 6, thread 1 encodes 1, 4 and 7,
    // and thread 2 encodes 2 and 5. Each thread writes only its own slots of encoded and uses its
    // own params and progress, so the threads share no mutable state.
    for (std::size_t first = 0; first < 3; ++first) {
        threads.emplace_back([first, &encoded] {
            for (std::size_t i = first; i < kCount; i += 3) {
                TIOParams params;
                IOProgress progress;
                params.PsCompression = kPages[i].Compression;
                auto bitmap = PageBitmap(kPages[i], static_cast<int>(i));
                encoded[i] = EncodePsPage(*bitmap, params, progress);
                EXPECT_FALSE(progress.Aborted());
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    TImMemoryStream actual;
    // The document is begun and every page appended with default params. Yet the test expects the
    // bytes to match the sequential run, where compression changed per page. So the compression
    // choice must travel inside each TImPsEncodedPage.
    TIOParams params;
    auto output = PsBeginDocument(actual, params);
    for (const TImPsEncodedPage& page : encoded) {
        ASSERT_TRUE(page.Valid);
        PsAppendPage(*output, actual, page, params);
    }
    PsEndDocument(std::move(output), actual);
    // The byte comparison expects no mismatch, and the size check beside it also requires both
    // documents to be the same length.
    EXPECT_EQ(test::FirstDifference(actual.Bytes(), expected.Bytes()), -1);
    EXPECT_EQ(actual.Bytes().size(), expected.Bytes().size());
}

// Encoding an unallocated bitmap aborts the progress and gives an invalid page. Appending that
// page must leave both the stream length and the document's next page position where
// PsBeginDocument left them.
TEST_F(PsPageSplitTest, InvalidPageAppendsNothing) {
    TIOParams params;
    IOProgress progress;
    TImBitmap empty;
    const TImPsEncodedPage page = EncodePsPage(empty, params, progress);
    EXPECT_FALSE(page.Valid);
    EXPECT_TRUE(progress.Aborted());
    TImMemoryStream stream;
    auto output = PsBeginDocument(stream, params);
    const std::int64_t size = stream.Size();
    PsAppendPage(*output, stream, page, params);
    EXPECT_EQ(stream.Size(), size);
    EXPECT_EQ(output->NextPagePos, size);
}

// A missing tool records a failure but still returns a quoted empty path. The command built from
// it then fails, and the exit-code assertion stops that case.
std::string Tool(const std::string& name) {
    const std::string path = test::FindTool(name);
    EXPECT_FALSE(path.empty()) << name << " is not installed";
    return test::ShellQuote(path);
}

// The JPEG's bytes come back out of the page's ASCII85 block unchanged, and Ghostscript shows
// the picture libjpeg decodes from the file.
TEST_F(PsPageSplitTest, JpegFilePageCarriesTheFileBytesCrosscheck) {
    // Flags are passed to cjpeg as given. Gray selects a one-channel P5 source and an expected
    // component count of 1.
    struct TCase {
        const char* Name;
        const char* Flags;
        bool Gray;
    };
    const TCase cases[] = {
        {"baseline.jpg", "-quality 92", false},
        {"progressive.jpg", "-progressive -quality 92", false},
        {"gray.jpg", "-quality 92", true},
        {"rgb.jpg", "-rgb -quality 92", false},
    };
    constexpr int kW = 64;
    constexpr int kH = 48;
    for (const TCase& c : cases) {
        // The PNM is binary: a header, then 64 × 48 samples. The first channel is x*4, reaching
        // 252 at x = 63. The colour cases add y*5, reaching 235 at y = 47, and a checkerboard of
        // 16-pixel squares with values 200 and 40.
        std::string pnm = std::string(c.Gray ? "P5\n" : "P6\n") + "64 48\n255\n";
        for (int y = 0; y < kH; ++y) {
            for (int x = 0; x < kW; ++x) {
                pnm += static_cast<char>(x * 4);
                if (!c.Gray) {
                    pnm += static_cast<char>(y * 5);
                    pnm += static_cast<char>(((x / 16 + y / 16) % 2) == 0 ? 200 : 40);
                }
            }
        }
        const std::string source = dir_.File(std::string(c.Name) + ".pnm");
        test::WriteFileText(source, pnm);
        const std::string jpeg_path = dir_.File(c.Name);
        auto result =
            test::RunCommand(Tool("cjpeg") + " " + c.Flags + " -outfile " +
                             test::ShellQuote(jpeg_path) + " " + test::ShellQuote(source));
        ASSERT_EQ(result.ExitCode, 0) << result.Output;
        const std::vector<std::uint8_t> jpeg = test::ReadFileBytes(jpeg_path);
        // The JPEG file must be accepted for pass-through, and its info drives
        // EncodePsJpegFilePage.
        const auto info = InspectPassThroughJpeg(jpeg);
        ASSERT_TRUE(info.has_value()) << c.Name;

        TIOParams params;
        // The paper is made exactly the image size, 64 × 48, so the picture fills the page that
        // Ghostscript renders.
        params.PsPaperWidth = kW;
        params.PsPaperHeight = kH;
        TImMemoryStream stream;
        auto output = PsBeginDocument(stream, params);
        PsAppendPage(*output, stream, EncodePsJpegFilePage(jpeg, *info), params);
        PsEndDocument(std::move(output), stream);
        const std::string text(stream.Bytes().begin(), stream.Bytes().end());
        // The image header must show 8-bit samples, an identity-scaled matrix, and ASCII85 feeding
        // DCTDecode. It must also give the component count: 1 for gray, 3 otherwise.
        EXPECT_NE(text.find(std::string("64 48 8\r\n[ 64 0 0 48 0 0 ]\r\n"
                                        "currentfile /ASCII85Decode filter << >> /DCTDecode "
                                        "filter\r\nfalse ") +
                            (c.Gray ? "1" : "3") + "\r\n%%BeginData:"),
                  std::string::npos)
            << text.substr(0, 600);
        // Adding 12 skips the twelve characters of "colorimage\r\n", so the data runs up to
        // %%EndData. Its ASCII85 decoding must equal the JPEG file byte for byte.
        const std::size_t data = text.find("colorimage\r\n") + 12;
        const std::size_t end = text.find("%%EndData\r\n");
        ASSERT_LT(data, end);
        const auto decoded = test::DecodeAscii85(
            std::vector<std::uint8_t>(stream.Bytes().begin() + static_cast<std::ptrdiff_t>(data),
                                      stream.Bytes().begin() + static_cast<std::ptrdiff_t>(end)));
        ASSERT_TRUE(decoded.has_value());
        EXPECT_EQ(test::FirstDifference(*decoded, jpeg), -1) << c.Name;

        const std::string ps_path = dir_.File(std::string(c.Name) + ".ps");
        test::WriteFileBytes(ps_path, stream.Bytes());
        const std::string rendered_path = dir_.File(std::string(c.Name) + ".ppm");
        // At 72 dpi on fixed 64 × 48-point media, one point is one pixel. The rendering is then 64
        // × 48 pixels, the same size as djpeg's output.
        result =
            test::RunCommand(Tool("gs") +
                             " -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=ppmraw -r72"
                             " -dDEVICEWIDTHPOINTS=64 -dDEVICEHEIGHTPOINTS=48 -dFIXEDMEDIA"
                             " -sOutputFile=" +
                             test::ShellQuote(rendered_path) + " " + test::ShellQuote(ps_path));
        ASSERT_EQ(result.ExitCode, 0) << result.Output;
        const std::string reference = dir_.File(std::string(c.Name) + "-djpeg.pnm");
        result = test::RunCommand(Tool("djpeg") + " -pnm -outfile " + test::ShellQuote(reference) +
                                  " " + test::ShellQuote(jpeg_path));
        ASSERT_EQ(result.ExitCode, 0) << result.Output;
        // The rendered page and libjpeg's decoding are compared by peak signal-to-noise rather
        // than exactly. Each case must exceed 35 dB.
        EXPECT_GT(test::PeakSignalToNoise(test::ReadPnm(rendered_path), test::ReadPnm(reference)),
                  35.0)
            << c.Name;
    }
}

} // namespace
} // namespace im

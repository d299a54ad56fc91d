// SPDX-License-Identifier: GPL-3.0-or-later
#include "io/batch_converter.h"

#include "bitmap/bitmap.h"
#include "bitmap/streams.h"
#include "io/document_writers.h"
#include "io/ordered_pipeline.h"
#include "jpeg/jpeg_codec.h"
#include "params/io_params.h"
#include "params/io_progress.h"
#include "pdf/pdf_writer.h"
#include "ps/ps_writer.h"
#include "tests/support/document_clocks.h"
#include "tests/support/ppm_image.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <fcntl.h>

#include <algorithm>
#include <atomic>
#include <ctime>
#include <latch>
#include <mutex>
#include <numeric>
#include <stdexcept>
#include <string>
#include <vector>

namespace im {
namespace {

// --- The ordered pipeline ---------------------------------------------------------------------

TEST(RunInOrderTest, CommitsEveryItemOnceInOrderWithBoundedWork) {
    // Every pairing of worker count and item count, including no items at all, must commit each
    // index exactly once and in index order.
    for (const std::int32_t jobs : {1, 2, 3, 8}) {
        for (const std::size_t count :
             {std::size_t{0}, std::size_t{1}, std::size_t{7}, std::size_t{60}}) {
            // `alive` counts results produced but not yet committed; `most` keeps the highest
            // value `alive` reached.
            std::atomic<int> alive{0};
            std::atomic<int> most{0};
            std::vector<std::size_t> order;
            const std::function<std::size_t(std::size_t)> produce = [&](std::size_t i) {
                const int now = ++alive;
                int seen = most.load();
                // Raises `most` to `now` only when `now` is larger. A failed exchange reloads
                // `seen`, and the loop also retries after a spurious failure of the weak form.
                while (now > seen && !most.compare_exchange_weak(seen, now)) {}
                return i * 10;
            };
            const std::function<void(std::size_t, std::size_t&)> commit = [&](std::size_t i,
                                                                              std::size_t& r) {
                EXPECT_EQ(r, i * 10);
                order.push_back(i);
                // Lowering the count at commit makes `alive` measure the results waiting for their
                // turn.
                --alive;
            };
            RunInOrder(count, jobs, produce, commit);
            ASSERT_EQ(order.size(), count) << jobs;
            for (std::size_t i = 0; i < count; ++i) {
                EXPECT_EQ(order[i], i);
            }
            // At most two results per worker may be held at once. With no items, `most` stays 0.
            EXPECT_LE(most.load(), std::max(1, 2 * jobs)) << jobs << " jobs, " << count;
        }
    }
}

// Item 0 is held until item `jobs` starts. Items are taken in order, so the worker that takes
// item `jobs` has finished one of the items between: a later item is always done first, and its
// commit must wait for item 0's.
TEST(RunInOrderTest, LaterItemsDoneFirstWaitForTheirTurn) {
    // One worker is left out on purpose. Item 0 would hold the only worker, item `jobs` could
    // never start, and the latch would never open.
    for (const std::int32_t jobs : {2, 3, 8}) {
        const std::size_t count = 4 * static_cast<std::size_t>(jobs);
        const auto held_until = static_cast<std::size_t>(jobs);
        std::latch released(1);
        std::mutex mutex;
        std::vector<std::size_t> finished;
        const std::function<std::size_t(std::size_t)> produce = [&](std::size_t i) {
            // Item `jobs` opens the latch as it starts. Item 0 waits for that, so another worker
            // has already finished an item and recorded it in `finished` first.
            if (i == held_until) { released.count_down(); }
            if (i == 0) { released.wait(); }
            // Workers call produce at the same time, so `finished` needs the lock. `order` below
            // takes no lock, so the test expects commits to run one at a time.
            const std::lock_guard lock(mutex);
            finished.push_back(i);
            return i * 10;
        };
        std::vector<std::size_t> order;
        const std::function<void(std::size_t, std::size_t&)> commit = [&](std::size_t i,
                                                                          std::size_t& r) {
            EXPECT_EQ(r, i * 10);
            order.push_back(i);
        };
        RunInOrder(count, jobs, produce, commit);
        ASSERT_EQ(finished.size(), count);
        // The first item to finish is not item 0. The in-order commits therefore had to hold back
        // results that were ready earlier.
        EXPECT_NE(finished.front(), 0u) << jobs << " jobs: item 0 was not overtaken";
        std::vector<std::size_t> expected(count);
        std::iota(expected.begin(), expected.end(), std::size_t{0});
        EXPECT_EQ(order, expected) << jobs << " jobs";
    }
}

// The exception thrown for item 5 leaves RunInOrder after items 0 to 4 are committed, with one
// worker or with four.
TEST(RunInOrderTest, FailuresArriveWhereTheirItemWouldBeCommitted) {
    for (const std::int32_t jobs : {1, 4}) {
        std::vector<std::size_t> committed;
        const std::function<int(std::size_t)> produce = [](std::size_t i) {
            if (i == 5) { throw std::runtime_error("item 5"); }
            return static_cast<int>(i);
        };
        const std::function<void(std::size_t, int&)> commit = [&](std::size_t i, int&) {
            committed.push_back(i);
        };
        // Items after 5 may still be produced on other workers, but none of them is committed.
        EXPECT_THROW(RunInOrder(20, jobs, produce, commit), std::runtime_error);
        EXPECT_EQ(committed, (std::vector<std::size_t>{0, 1, 2, 3, 4})) << jobs;

        // A commit that throws stops the work.
        std::atomic<std::size_t> produced{0};
        const std::function<int(std::size_t)> count_produce = [&](std::size_t i) {
            ++produced;
            return static_cast<int>(i);
        };
        const std::function<void(std::size_t, int&)> failing = [](std::size_t i, int&) {
            if (i == 2) { throw std::runtime_error("disk full"); }
        };
        // The commit fails at item 2. Produce calls are counted to show how far work went on after
        // that.
        EXPECT_THROW(RunInOrder(1000, jobs, count_produce, failing), std::runtime_error);
        // Items 0 to 2 plus at most two per worker in flight bound the work: 5 with one worker and
        // 11 with four, out of 1000 items.
        EXPECT_LE(produced.load(), 3u + 2u * static_cast<std::size_t>(jobs)) << jobs;
    }
}

// --- Batches of JPEG files ---------------------------------------------------------------------

std::string Tool(const std::string& name) {
    // A missing tool is reported as a non-fatal failure. The path comes back shell-quoted, ready
    // to start a command.
    const std::string path = test::FindTool(name);
    EXPECT_FALSE(path.empty()) << name << " is not installed";
    return test::ShellQuote(path);
}

void RunOk(const std::string& command) {
    const test::TCommandResult result = test::RunCommand(command);
    // A fatal failure here ends only this helper, not the calling test, so the steps after a
    // failed command still run.
    ASSERT_EQ(result.ExitCode, 0) << command << "\n" << result.Output;
}

// Red rises to the right, green downwards, blue in blocks: any turn or mirror shows.
std::uint8_t Upright(int x, int y, int channel) {
    // For example, red at x = 48 is 48 * 255 / 95 = 128. Blue is 230 in the top-left and
    // bottom-right quadrants and 20 in the other two.
    switch (channel) {
    case 0:
        return static_cast<std::uint8_t>(x * 255 / 95);
    case 1:
        return static_cast<std::uint8_t>(y * 255 / 63);
    default:
        return (x < 48) == (y < 32) ? 230 : 20;
    }
}
constexpr int kUprightW = 96;
constexpr int kUprightH = 64;

// A JPEG of the upright picture stored as EXIF orientation 6 expects (turned a quarter
// anticlockwise: the viewer turns it clockwise).
std::string MakeJpeg(const test::TTempDir& dir, const std::string& name, bool stored_turned,
                     const std::string& flags = "") {
    // A turned picture is stored 64 wide and 96 tall.
    const int w = stored_turned ? kUprightH : kUprightW;
    const int h = stored_turned ? kUprightW : kUprightH;
    // A binary PPM header; RGB triples follow, row by row.
    std::string ppm = "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            for (int c = 0; c < 3; ++c) {
                // Stored pixel (x, y) is upright pixel (95 - y, x). The stored top-left corner
                // holds the upright top-right one, so a clockwise quarter turn restores the
                // picture.
                ppm += static_cast<char>(stored_turned ? Upright(kUprightW - 1 - y, x, c)
                                                       : Upright(x, y, c));
            }
        }
    }
    const std::string source = dir.File(name + ".ppm");
    test::WriteFileText(source, ppm);
    const std::string path = dir.File(name);
    // `flags` go straight onto the command line, for example -grayscale or -progressive.
    RunOk(Tool("cjpeg") + " -quality 95 " + flags + " -outfile " + test::ShellQuote(path) + " " +
          test::ShellQuote(source));
    if (stored_turned) {
        // Writes the numeric orientation value 6 into the file in place, without keeping a backup
        // copy.
        RunOk(Tool("exiftool") + " -q -overwrite_original -Orientation#=6 " +
              test::ShellQuote(path));
    }
    return path;
}

// The loader of these tests: JPEG files through the JPEG adapter.
bool LoadJpeg(std::size_t, const std::string& input, std::int32_t, TImBitmap& bitmap,
              TIOParams& params, std::int32_t& count, std::string& reason) {
    // The input index and the page number are ignored. `count` and `reason` are outputs.
    const int fd = ::open(input.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        reason = "cannot be opened";
        return false;
    }
    TImFileStream file{TImFileDescriptor(fd)};
    IOProgress progress;
    (void)ReadJpegStream(file, bitmap, TImJpegReadOptions{}, progress, params);
    count = 1;
    // Success is judged only by the progress. The reader's own return value is dropped, and
    // `count` is 1 even for a damaged file.
    if (progress.Aborted()) { reason = "damaged data"; }
    return !progress.Aborted();
}

class BatchConverterTest : public ::testing::Test {
protected:
    // The document of `inputs`; `done` collects what each input gave.
    std::vector<std::uint8_t> Convert(const std::vector<std::string>& inputs,
                                      const TImBatchOptions& options,
                                      std::vector<std::vector<TImBatchPage>>* done = nullptr,
                                      TImDocumentKind kind = TImDocumentKind::Pdf) {
        TIOParams params;
        // Both the PDF and the PostScript paper fields are set, because `kind` decides which
        // writer reads them.
        params.PdfPaperWidth = params.PsPaperWidth = options.PaperWidth;
        params.PdfPaperHeight = params.PsPaperHeight = options.PaperHeight;
        // Copies only selected fields of each page, making one entry per call in calling order.
        // When `done` is null, nothing is kept.
        const TImBatchInputDone record = [done](std::size_t, const std::string&,
                                                const std::vector<TImBatchPage>& pages) {
            if (done == nullptr) { return; }
            done->emplace_back();
            for (const TImBatchPage& page : pages) {
                TImBatchPage copy;
                copy.Failure = page.Failure;
                copy.KeptJpeg = page.KeptJpeg;
                copy.Cleanup = page.Cleanup;
                copy.UncompressedColourBytes = page.UncompressedColourBytes;
                copy.Width = page.Width;
                copy.Height = page.Height;
                done->back().push_back(std::move(copy));
            }
        };
        const std::string path = dir_.File("batch-document");
        const std::unique_ptr<TImDocumentWriter> writer = MakeDocumentWriter(kind);
        // Begin, the batch and End run in this order. The bytes returned are the finished file
        // read back from the test folder.
        writer->Begin(path, DocumentSettingsOf(params, kind));
        ConvertBatch(inputs, options, LoadJpeg, *writer, record);
        writer->End();
        return test::ReadFileBytes(path);
    }

    test::TTempDir dir_;

private:
    // Never referenced by name; it acts only through being constructed and destroyed with each
    // test.
    test::TFixedDocumentClocks clocks_;
};

TEST_F(BatchConverterTest, ThreadsDoNotChangeTheDocument) {
    std::vector<std::string> inputs;
    // Pictures 1 and 4 are stored turned and the odd ones are grayscale. The missing file inserted
    // at position 3 makes eight inputs, with the missing one at index 3.
    for (int i = 0; i < 7; ++i) {
        inputs.push_back(MakeJpeg(dir_, "p" + std::to_string(i) + ".jpg", i % 3 == 1,
                                  i % 2 == 0 ? "" : "-grayscale"));
    }
    inputs.insert(inputs.begin() + 3, dir_.File("missing.jpg"));
    struct TCase {
        bool Pdf;
        TImCompression Compression;
        bool KeepJpeg;
    };
    using enum TImCompression;
    // PDF with JPEG, LZW, run length and keep-jpeg; PostScript with run length, JPEG and
    // keep-jpeg.
    for (const TCase& c :
         {TCase{true, Jpeg, false}, TCase{true, Lzw, false}, TCase{true, RunLength, false},
          TCase{true, Jpeg, true}, TCase{false, RunLength, false}, TCase{false, Jpeg, false},
          TCase{false, Jpeg, true}}) {
        TImBatchOptions options;
        options.Compression = c.Compression;
        options.KeepJpeg = c.KeepJpeg;
        // One job gives the reference document. Its record also shows that the missing file failed
        // with the loader's reason.
        options.Jobs = 1;
        std::vector<std::vector<TImBatchPage>> done;
        const TImDocumentKind kind = c.Pdf ? TImDocumentKind::Pdf : TImDocumentKind::PostScript;
        const std::vector<std::uint8_t> one = Convert(inputs, options, &done, kind);
        ASSERT_EQ(done.size(), inputs.size());
        EXPECT_EQ(done[3][0].Failure, "cannot be opened");
        // Two and four jobs must give the same bytes, the failed input included.
        for (const std::int32_t jobs : {2, 4}) {
            options.Jobs = jobs;
            const std::vector<std::uint8_t> many = Convert(inputs, options, nullptr, kind);
            EXPECT_EQ(test::FirstDifference(one, many), -1)
                << (c.Pdf ? "PDF " : "PS ") << int(c.Compression) << " with " << jobs << " jobs";
            EXPECT_EQ(one.size(), many.size());
        }
    }
}

TEST_F(BatchConverterTest, NotesColourPdfPagesStoredUncompressed) {
    const std::vector<std::string> inputs = {MakeJpeg(dir_, "c.jpg", false)};
    using enum TImCompression;
    // One 96 × 64 colour picture is converted under each compression.
    for (const TImCompression compression : {None, RunLength, FaxGroup4, FaxGroup3, Jpeg, Lzw}) {
        TImBatchOptions options;
        options.Compression = compression;
        std::vector<std::vector<TImBatchPage>> done;
        (void)Convert(inputs, options, &done);
        // Only run length and the two fax compressions note the colour page as stored
        // uncompressed, 3 * 96 * 64 = 18432 bytes. None, JPEG and LZW note 0.
        const bool noted =
            compression == RunLength || compression == FaxGroup4 || compression == FaxGroup3;
        EXPECT_EQ(done.at(0).at(0).UncompressedColourBytes, noted ? 3 * 96 * 64 : 0)
            << int(compression);
    }
}

// Keep-JPEG pages hold the file's bytes; a CMYK file and a turned picture are encoded again.
TEST_F(BatchConverterTest, KeptJpegPagesHoldTheFileBytesCrosscheck) {
    const std::string plain = MakeJpeg(dir_, "plain.jpg", false, "-progressive");
    const std::string gray = MakeJpeg(dir_, "gray.jpg", false, "-grayscale");
    const std::string cmyk = dir_.File("cmyk.jpg");
    // The CMYK copy is made from the plain file. That page is encoded again without a failure
    // rather than kept.
    RunOk(Tool("convert") + " " + test::ShellQuote(plain) + " -colorspace CMYK " +
          test::ShellQuote(cmyk));
    const std::string turned = MakeJpeg(dir_, "turned.jpg", true);
    TImBatchOptions options;
    options.Compression = TImCompression::Jpeg;
    options.KeepJpeg = true;
    options.Jobs = 3;
    std::vector<std::vector<TImBatchPage>> done;
    const std::vector<std::uint8_t> pdf = Convert({plain, gray, cmyk, turned}, options, &done);
    ASSERT_EQ(done.size(), 4u);
    EXPECT_TRUE(done[0][0].KeptJpeg);
    EXPECT_TRUE(done[1][0].KeptJpeg);
    EXPECT_FALSE(done[2][0].KeptJpeg);
    EXPECT_TRUE(done[2][0].Failure.empty());
    EXPECT_FALSE(done[3][0].KeptJpeg);
    // The turned page is 96 wide after turning, not the stored 64.
    EXPECT_EQ(done[3][0].Width, kUprightW); // turned upright before encoding

    const std::string path = dir_.File("kept.pdf");
    test::WriteFileBytes(path, pdf);
    // The document structure is checked before any of its image objects are read.
    EXPECT_EQ(test::RunCommand(Tool("qpdf") + " --check " + test::ShellQuote(path)).ExitCode, 0);
    // Page k's image is object 3k.
    const std::string files[] = {plain, gray, cmyk};
    // Only the first three inputs are compared. The raw stream of each page's image, object 3, 6
    // or 9, must equal the plain and gray files byte for byte and must differ from the CMYK file.
    for (int k = 0; k < 3; ++k) {
        const std::string stream = dir_.File("image" + std::to_string(k));
        RunOk(Tool("qpdf") + " --show-object=" + std::to_string(3 * (k + 1)) +
              " --raw-stream-data " + test::ShellQuote(path) + " > " + test::ShellQuote(stream));
        const bool same =
            test::FirstDifference(test::ReadFileBytes(stream), test::ReadFileBytes(files[k])) == -1;
        EXPECT_EQ(same, k < 2) << files[k];
    }
}

// A photo stored turned, with EXIF orientation 6, is shown upright, with or without keep-jpeg.
TEST_F(BatchConverterTest, TurnedPhotoComesOutUprightCrosscheck) {
    const std::string turned = MakeJpeg(dir_, "turned.jpg", true);
    // Both the re-encoding path and the keep-jpeg path must show the picture upright.
    for (const bool keep : {false, true}) {
        TImBatchOptions options;
        options.Compression = TImCompression::Jpeg;
        options.KeepJpeg = keep;
        options.JpegQuality = 95;
        // The paper matches the picture, so rendering at 72 dpi gives 96 × 64 pixels, as the size
        // checks below require.
        options.PaperWidth = kUprightW;
        options.PaperHeight = kUprightH;
        const std::string path = dir_.File(keep ? "keep.pdf" : "plain.pdf");
        test::WriteFileBytes(path, Convert({turned}, options));
        const std::string root = dir_.File(keep ? "keep" : "plain");
        RunOk(Tool("pdftoppm") + " -r 72 -singlefile " + test::ShellQuote(path) + " " +
              test::ShellQuote(root));
        const test::TRgbImage shown = test::ReadPnm(root + ".ppm");
        ASSERT_EQ(shown.Width, kUprightW);
        ASSERT_EQ(shown.Height, kUprightH);
        // The upright picture, built pixel by pixel with Upright, is what the rendered page is
        // measured against.
        test::TRgbImage expected{kUprightW, kUprightH, {}};
        for (int y = 0; y < kUprightH; ++y) {
            for (int x = 0; x < kUprightW; ++x) {
                for (int c = 0; c < 3; ++c) {
                    expected.Pixels.push_back(Upright(x, y, c));
                }
            }
        }
        // Two JPEG generations around the sharp blue blocks give about 27 dB; a turned or
        // mirrored picture reverses a gradient and stays far below 20.
        EXPECT_GT(test::PeakSignalToNoise(shown, expected), 24.0) << keep;
    }
    // Without turning, the page is the stored picture: tall, not wide.
    TImBatchOptions options;
    options.AutoOrient = false;
    options.Compression = TImCompression::Jpeg;
    std::vector<std::vector<TImBatchPage>> done;
    (void)Convert({turned}, options, &done);
    // With AutoOrient off, the page keeps the stored width of 64.
    EXPECT_EQ(done.at(0).at(0).Width, kUprightH);
}

// A cleanup changes the pixels of every page, so a JPEG file that could be kept or requantised
// goes through its pixels instead; the cleanup's note reaches the page.
TEST_F(BatchConverterTest, CleanupReachesJpegFilesThroughTheirPixelsCrosscheck) {
    const std::string plain = MakeJpeg(dir_, "plain.jpg", false);
    TImBatchOptions options;
    options.Compression = TImCompression::Jpeg;
    options.KeepJpeg = true;
    // Both keep-jpeg and coefficient re-encoding are asked for, yet the cleanup must still send
    // the file through its decoded pixels.
    options.CoefficientReencode = true;
    options.PaperWidth = kUprightW;
    options.PaperHeight = kUprightH;
    // The cleanup blackens every page and returns the note that must reach the page record.
    options.Cleanup = [](TImBitmap& page, std::int32_t) {
        page.Fill(0); // black
        return std::string("blackened");
    };
    std::vector<std::vector<TImBatchPage>> done;
    const std::string path = dir_.File("cleaned.pdf");
    test::WriteFileBytes(path, Convert({plain}, options, &done));
    ASSERT_EQ(done.size(), 1u);
    EXPECT_FALSE(done[0][0].KeptJpeg);
    EXPECT_EQ(done[0][0].Cleanup, "blackened");
    const std::string root = dir_.File("cleaned");
    RunOk(Tool("pdftoppm") + " -r 72 -singlefile " + test::ShellQuote(path) + " " +
          test::ShellQuote(root));
    const test::TRgbImage shown = test::ReadPnm(root + ".ppm");
    ASSERT_FALSE(shown.Pixels.empty());
    // Allowing every rendered channel up to 15 leaves room for JPEG noise around an all-black
    // page.
    EXPECT_LT(*std::max_element(shown.Pixels.begin(), shown.Pixels.end()), 16);
}

} // namespace
} // namespace im

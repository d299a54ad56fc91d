// SPDX-License-Identifier: GPL-3.0-or-later
// Pages encoded on several threads and registered in page order give the same document as
// PdfAddPage one page at a time; JPEG files go into pages unchanged.
#include "bitmap/bitmap.h"
#include "bitmap/file_copy.h"
#include "bitmap/streams.h"
#include "jpeg/jpeg_file_info.h"
#include "params/io_params.h"
#include "params/io_progress.h"
#include "pdf/pdf_writer.h"
#include "tests/support/page_bitmaps.h"
#include "tests/support/ppm_image.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace im {
namespace {

// A fixed date, so that every document written in these tests carries the same date and two
// documents can be compared byte for byte.
constexpr TImDateTime kFixedDate{2026, 12, 9, 18, 47, 19};

// Puts kFixedDate in place of the PDF clock for each test and gives each test its own temporary
// directory.
class PdfPageSplitTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The previous clock is kept so TearDown can restore it; without that, later tests would
        // keep the fixed date.
        saved_clock_ = SetPdfClock([] { return kFixedDate; });
    }
    void TearDown() override { SetPdfClock(saved_clock_); }
    test::TTempDir dir_;

private:
    TImPdfClock saved_clock_;
};

// One page of the mixed document: its picture and compression.
struct TPageCase {
    TImPixelFormat Format;
    std::int32_t Width;
    std::int32_t Height;
    std::uint8_t Compression;
};

// Ten pages that mix pf1g and pf24RGB at uneven sizes, with compression values 0 to 5 each used at
// least once.
const TPageCase kPages[] = {
    {pf1g, 203, 97, 2},     {pf24RGB, 120, 80, 4}, {pf1g, 64, 40, 4}, {pf24RGB, 90, 61, 5},
    {pf24RGB, 33, 17, 1},   {pf1g, 77, 51, 1},     {pf1g, 50, 50, 5}, {pf24RGB, 150, 100, 4},
    {pf24RGB, 100, 150, 0}, {pf1g, 300, 20, 3},
};

// Pages with the same seed and case get the same pattern. Sequential and the threaded test both
// use the page's index as its seed, so they encode identical pictures.
std::unique_ptr<TImBitmap> PageBitmap(const TPageCase& page, int seed) {
    return test::MakePatternBitmap(page.Format, page.Width, page.Height, seed);
}

void SetPage(TIOParams& params, const TPageCase& page) {
    params.PdfCompression = page.Compression;
    // Every page gets the same paper of 595 × 842 points, so only the picture and the compression
    // differ between pages.
    params.PdfPaperWidth = 595;
    params.PdfPaperHeight = 842;
}

// Builds the reference document: pages are added one at a time in kPages order through PdfAddPage,
// sharing one params and one progress.
std::vector<std::uint8_t> Sequential() {
    TIOParams params;
    IOProgress progress;
    auto output = PdfBeginDocument();
    int seed = 0;
    for (const TPageCase& page : kPages) {
        SetPage(params, page);
        auto bitmap = PageBitmap(page, seed++);
        PdfAddPage(*output, *bitmap, params, progress);
    }
    EXPECT_FALSE(progress.Aborted());
    TImMemoryStream stream;
    EXPECT_TRUE(PdfEndDocument(std::move(output), stream, params));
    return stream.TakeBytes();
}

TEST_F(PdfPageSplitTest, PagesEncodedInParallelGiveTheSameDocument) {
    const std::vector<std::uint8_t> expected = Sequential();
    constexpr std::size_t kCount = std::size(kPages);
    std::vector<TImPdfEncodedPage> encoded(kCount);
    auto output = PdfBeginDocument();
    // Every thread its own pictures, parameters and progress; all encoders run at once and
    // append to the document's one spill file.
    std::vector<std::thread> threads;
    // Four threads stride over the pages. Thread 1, for example, encodes pages 1, 5 and 9. Each
    // slot of `encoded` is written by exactly one thread.
    for (std::size_t first = 0; first < 4; ++first) {
        threads.emplace_back([first, &encoded, &output] {
            for (std::size_t i = first; i < kCount; i += 4) {
                TIOParams params;
                IOProgress progress;
                SetPage(params, kPages[i]);
                auto bitmap = PageBitmap(kPages[i], static_cast<int>(i));
                encoded[i] = EncodePdfPage(*bitmap, params, progress, &output->Spill);
                EXPECT_FALSE(progress.Aborted());
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    TIOParams params;
    // Pages are registered only after every thread has joined, and in index order. That order
    // matches Sequential, so the bytes can match.
    for (TImPdfEncodedPage& page : encoded) {
        ASSERT_NE(page.Image, nullptr);
        EXPECT_EQ(page.Image->SpillFile(), &output->Spill);
        PdfRegisterPage(*output, std::move(page), params);
    }
    TImMemoryStream stream;
    ASSERT_TRUE(PdfEndDocument(std::move(output), stream, params));
    EXPECT_EQ(test::FirstDifference(stream.Bytes(), expected), -1);
    EXPECT_EQ(stream.Bytes().size(), expected.size());
}

// A pf8g bitmap is not a page format here. EncodePdfPage gives no image and sets the abort, and
// registering that result must leave the page list empty.
TEST_F(PdfPageSplitTest, BitmapThatCannotBeAPageRegistersNothing) {
    TIOParams params;
    IOProgress progress;
    TImBitmap gray;
    ASSERT_TRUE(gray.Allocate(4, 4, pf8g));
    TImPdfEncodedPage page = EncodePdfPage(gray, params, progress);
    EXPECT_EQ(page.Image, nullptr);
    EXPECT_TRUE(progress.Aborted());
    auto output = PdfBeginDocument();
    PdfRegisterPage(*output, std::move(page), params);
    EXPECT_TRUE(output->Pages.Empty());
}

// --- JPEG files carried unchanged ------------------------------------------------------------

std::string Tool(const std::string& name) {
    // A missing tool records a failure but still returns a quoted path, so the command that uses
    // it fails in turn.
    const std::string path = test::FindTool(name);
    EXPECT_FALSE(path.empty()) << name << " is not installed";
    return test::ShellQuote(path);
}

// Writes a 64 × 48 PGM or PPM and turns it into a JPEG with cjpeg using `flags`. Red, or gray, is
// x·4. Green is y·5. Blue is 220 or 30 by 8-pixel checker squares. For example, pixel (9, 2) gives
// 36, 10 and 30, since 9/8 + 2/8 = 1 is odd.
std::string MakeJpeg(const test::TTempDir& dir, const std::string& name, const std::string& flags,
                     bool gray) {
    // A pattern with edges and gradients, written by the reference encoder.
    const std::string source = dir.File(name + (gray ? ".pgm" : ".ppm"));
    const int w = 64;
    const int h = 48;
    std::string pnm = std::string(gray ? "P5\n" : "P6\n") + std::to_string(w) + " " +
                      std::to_string(h) + "\n255\n";
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            pnm += static_cast<char>(x * 4);
            if (!gray) {
                pnm += static_cast<char>(y * 5);
                pnm += static_cast<char>((x / 8 + y / 8) % 2 == 0 ? 220 : 30);
            }
        }
    }
    test::WriteFileText(source, pnm);
    const std::string target = dir.File(name);
    const auto result = test::RunCommand(Tool("cjpeg") + " " + flags + " -outfile " +
                                         test::ShellQuote(target) + " " + test::ShellQuote(source));
    EXPECT_EQ(result.ExitCode, 0) << result.Output;
    return target;
}

// For each encoder setting, a page built from the JPEG file must hold that file's bytes as its
// image stream. The image dictionary must declare DCTDecode, the right colour space and 64 × 48,
// and the decoded image must look like the file as djpeg decodes it.
TEST_F(PdfPageSplitTest, JpegFilePageCarriesTheFileBytesCrosscheck) {
    struct TCase {
        const char* Name;
        const char* Flags;
        bool Gray;
        const char* ColorSpace;
    };
    const TCase cases[] = {
        {"baseline.jpg", "-quality 90", false, "/DeviceRGB"},
        {"progressive.jpg", "-progressive", false, "/DeviceRGB"},
        {"gray.jpg", "", true, "/DeviceGray"},
        {"rgb.jpg", "-rgb", false, "/DeviceRGB"},
    };
    for (const TCase& c : cases) {
        const std::string jpeg_path = MakeJpeg(dir_, c.Name, c.Flags, c.Gray);
        const std::vector<std::uint8_t> jpeg = test::ReadFileBytes(jpeg_path);
        const auto info = InspectPassThroughJpeg(jpeg);
        ASSERT_TRUE(info.has_value()) << c.Name;

        TIOParams params;
        auto output = PdfBeginDocument();
        PdfRegisterPage(*output, EncodePdfJpegFilePage(jpeg, *info), params);
        const std::string pdf = dir_.File(std::string(c.Name) + ".pdf");
        {
            TImMemoryStream stream;
            ASSERT_TRUE(PdfEndDocument(std::move(output), stream, params));
            test::WriteFileBytes(pdf, stream.Bytes());
        }
        const std::string extracted = dir_.File(std::string(c.Name) + ".stream");
        // Object 3 is read as the image. --raw-stream-data writes the stream without undoing its
        // filter, so byte equality means the file went in unchanged.
        auto result = test::RunCommand(Tool("qpdf") + " --show-object=3 --raw-stream-data " +
                                       test::ShellQuote(pdf) + " > " + test::ShellQuote(extracted));
        ASSERT_EQ(result.ExitCode, 0) << result.Output;
        EXPECT_EQ(test::FirstDifference(test::ReadFileBytes(extracted), jpeg), -1) << c.Name;

        result = test::RunCommand(Tool("qpdf") + " --show-object=3 " + test::ShellQuote(pdf));
        EXPECT_NE(result.Output.find("/Filter /DCTDecode"), std::string::npos) << result.Output;
        EXPECT_NE(result.Output.find(std::string("/ColorSpace ") + c.ColorSpace), std::string::npos)
            << result.Output;
        EXPECT_NE(result.Output.find("/Width 64"), std::string::npos) << result.Output;
        EXPECT_NE(result.Output.find("/Height 48"), std::string::npos) << result.Output;
        EXPECT_EQ(test::RunCommand(Tool("qpdf") + " --check " + test::ShellQuote(pdf)).ExitCode, 0);

        // The image as a PDF reader decodes it (with the declared colour space) equals the
        // file as libjpeg decodes it; pdfimages writes gray as PPM too.
        const std::string ours = dir_.File(std::string(c.Name) + "-pdf");
        result = test::RunCommand(Tool("pdfimages") + " " + test::ShellQuote(pdf) + " " +
                                  test::ShellQuote(ours));
        ASSERT_EQ(result.ExitCode, 0) << result.Output;
        const std::string reference = dir_.File(std::string(c.Name) + ".pnm");
        result = test::RunCommand(Tool("djpeg") + " -pnm -outfile " + test::ShellQuote(reference) +
                                  " " + test::ShellQuote(jpeg_path));
        ASSERT_EQ(result.ExitCode, 0) << result.Output;
        const test::TRgbImage expected = test::ReadPnm(reference);
        // pdfimages names the first image it writes `<prefix>-000.ppm`.
        const test::TRgbImage decoded = test::ReadPnm(ours + "-000.ppm");
        ASSERT_EQ(expected.Width, 64) << c.Name;
        // The match is by peak signal-to-noise above 45 dB, not by equal pixels.
        EXPECT_GT(test::PeakSignalToNoise(decoded, expected), 45.0) << c.Name;
    }
}

} // namespace
} // namespace im

namespace im {
namespace {

// A page whose JPEG data stay in their file: the document written into a file is the document
// of the same bytes held in memory (copied inside the kernel, or through a buffer into memory),
// and a file changed, cut, replaced or removed after the page was made fails the document.
TEST_F(PdfPageSplitTest, JpegDataFromTheirFileOrAFailedDocument_crosscheck) {
    const std::string source = dir_.File("source.jpg");
    const test::TCommandResult drawn =
        test::RunCommand(Tool("convert") + " -size 200x120 plasma:fractal -seed 2 -quality 90 " +
                         test::ShellQuote(source));
    ASSERT_EQ(drawn.ExitCode, 0) << drawn.Output;
    const std::vector<std::uint8_t> jpeg = test::ReadFileBytes(source);
    const auto info = InspectPassThroughJpeg(jpeg);
    ASSERT_TRUE(info.has_value());
    // Reads the identity of the file as it is on disk now. Each change below is judged against an
    // identity taken before it.
    const auto identity = [&] {
        TImFileDescriptor fd(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
        return *FileIdentity(fd.Get());
    };
    TIOParams params;
    // Writes a document of the page referring to the file (as it is now) into `stream`.
    const auto write = [&](const TImFileIdentity& made, TImStream& stream, bool& ok) {
        auto output = PdfBeginDocument();
        PdfRegisterPage(*output,
                        EncodePdfJpegFileReference(
                            std::vector<std::uint8_t>(jpeg.begin(), jpeg.begin() + 600), *info,
                            {source, 0, static_cast<std::int64_t>(jpeg.size()), made}),
                        params);
        ok = PdfEndDocument(std::move(output), stream, params);
    };

    // The same document as the one that holds the bytes, through the kernel or memory.
    std::vector<std::uint8_t> expected;
    {
        auto output = PdfBeginDocument();
        PdfRegisterPage(*output, EncodePdfJpegFilePage(jpeg, *info), params);
        TImMemoryStream stream;
        ASSERT_TRUE(PdfEndDocument(std::move(output), stream, params));
        expected = stream.TakeBytes();
    }
    bool ok = false;
    TImMemoryStream in_memory;
    // The in-memory output takes the buffered path; the file output below takes the kernel copy.
    // Both must equal `expected`.
    write(identity(), in_memory, ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(test::FirstDifference(in_memory.Bytes(), expected), -1);
    const std::string pdf = dir_.File("kept.pdf");
    {
        TImFileStream file(
            TImFileDescriptor(::open(pdf.c_str(), O_CREAT | O_TRUNC | O_RDWR | O_CLOEXEC, 0600)));
        write(identity(), file, ok);
        ASSERT_TRUE(ok);
    }
    EXPECT_EQ(test::FirstDifference(test::ReadFileBytes(pdf), expected), -1);
    EXPECT_EQ(test::RunCommand(Tool("qpdf") + " --check " + test::ShellQuote(pdf)).ExitCode, 0);

    // Shared by reference with the "rewritten" case and set in the loop before each change runs.
    timespec made_at{};
    struct TCase {
        const char* name;
        std::function<void()> change;
        const char* message;
    };
    const TCase cases[] = {
        {"rewritten",
         [&] {
             std::vector<std::uint8_t> other = jpeg;
             // Flips one byte in the middle, so the size stays the same and only the content and
             // modification time can show the change.
             other[other.size() / 2] ^= 0x5A;
             test::WriteFileBytes(source, other);
             // Written later than the page was made: a write within the same tick of the
             // file system's clock, same size, same file, leaves no trace to see.
             const timespec later[2] = {{0, UTIME_OMIT}, {made_at.tv_sec + 1, 0}};
             ASSERT_EQ(::utimensat(AT_FDCWD, source.c_str(), later, 0), 0);
         },
         "changed while the document was written"},
        {"cut", [&] { ASSERT_EQ(::truncate(source.c_str(), 700), 0); },
         "changed while the document was written"},
        {"replaced",
         [&] {
             const std::string other = dir_.File("other.jpg");
             test::WriteFileBytes(other, jpeg);
             // The replacement has the same bytes but is a different file. Only its identity can
             // show that it changed.
             ASSERT_EQ(::rename(other.c_str(), source.c_str()), 0);
         },
         "changed while the document was written"},
        {"removed", [&] { ASSERT_EQ(::unlink(source.c_str()), 0); },
         "removed while the document was written"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Restores the original bytes, because the previous case changed or removed the file. Only
        // then is the identity taken.
        test::WriteFileBytes(source, jpeg);
        const TImFileIdentity made = identity();
        // Whole seconds of the modification time. For example, ModifiedNs 5,300,000,000 gives 5 s,
        // and "rewritten" then sets the time to 6 s.
        made_at = {static_cast<time_t>(made.ModifiedNs / 1000000000), 0};
        c.change();
        TImMemoryStream stream;
        // Writing must throw EImPdfSourceChanged. The message is the path, then ": ", then the
        // case's message.
        try {
            write(made, stream, ok);
            ADD_FAILURE() << "the document was written";
        } catch (const EImPdfSourceChanged& error) {
            EXPECT_EQ(error.FileName(), source);
            EXPECT_EQ(std::string(error.what()), source + ": " + c.message);
        }
    }
}

} // namespace
} // namespace im

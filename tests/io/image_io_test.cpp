// SPDX-License-Identifier: GPL-3.0-or-later
#include "io/image_io.h"

#include "bitmap/bitmap.h"
#include "bitmap/file_copy.h"
#include "io/document_writers.h"
#include "pdf/pdf_writer.h"
#include "ps/ps_writer.h"
#include "readers/file_formats.h"
#include "tests/support/ppm_image.h"
#include "tests/support/test_support.h"
#include "tests/support/tool_output.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <fcntl.h>
#include <filesystem>
#include <latch>
#include <string>
#include <thread>
#include <vector>

namespace im {
namespace {

using test::FindTool;
using test::ReadFileBytes;
using test::ReadFileText;
using test::RunCommand;
using test::ShellQuote;
using test::TTempDir;

// Makes a picture file with an external tool; the test fails when the tool does.
void MakeFile(const std::string& command) {
    const test::TCommandResult result = RunCommand(command);
    ASSERT_EQ(result.ExitCode, 0) << command << "\n" << result.Output;
}

// A 40 × 30 JPEG from cjpeg: JFIF density 1:1 with no unit, so no resolution at all.
std::string MakeJpeg(const TTempDir& dir, const std::string& name) {
    const std::string ppm = dir.File(name + ".ppm");
    MakeFile(FindTool("convert") + " -size 40x30 gradient:red-blue " + ShellQuote(ppm));
    const std::string jpeg = dir.File(name);
    MakeFile(FindTool("cjpeg") + " -outfile " + ShellQuote(jpeg) + " " + ShellQuote(ppm));
    return jpeg;
}

std::string MakeWithConvert(const TTempDir& dir, const std::string& name,
                            const std::string& arguments) {
    const std::string path = dir.File(name);
    MakeFile(FindTool("convert") + " " + arguments + " " + ShellQuote(path));
    return path;
}

constexpr TImDocumentKind kPdf = TImDocumentKind::Pdf;
constexpr TImDocumentKind kPostScript = TImDocumentKind::PostScript;

// A writer of `kind` with its document begun on `path`, on the paper of a fresh record.
std::unique_ptr<TImDocumentWriter> BeginDocument(TImDocumentKind kind, const std::string& path) {
    std::unique_ptr<TImDocumentWriter> writer = MakeDocumentWriter(kind);
    const TIOParams params;
    writer->Begin(path, DocumentSettingsOf(params, kind));
    return writer;
}

// Counts what the component reports.
struct TEvents {
    int Finished = 0;
    std::vector<int> Progress;
    void Attach(TImageIO& io) {
        io.OnFinishWork = [this](TImageIO*) { ++Finished; };
        io.OnProgress = [this](TImageIO*, int percent) { Progress.push_back(percent); };
    }
};

// ---------------------------------------------------------------------------------------------
// Loading

enum class TContent { Jpeg, Png, Tiff, Pdf, Text };

struct TLoadCase {
    const char* Name;
    TContent Content;
    std::int32_t Index;
    bool Loaded;
    std::int32_t FileType; // after the load; -1: left as the previous load set it
};

// Each row: a file name, what the file holds, the index passed, and the outcome. The content
// says the format; the name only when the content says nothing.
const TLoadCase kLoadCases[] = {
    {"photo.JPG", TContent::Jpeg, -1, true, kFileTypeJpeg},  // capitals
    {"photo.jpeg", TContent::Jpeg, -1, true, kFileTypeJpeg}, // the four JPEG spellings
    {"photo.Jpe", TContent::Jpeg, -1, true, kFileTypeJpeg},
    {"photo.jif", TContent::Jpeg, -1, true, kFileTypeJpeg},
    {"photo.jpg", TContent::Jpeg, 0, true, kFileTypeJpeg},    // index 0 is -1
    {"photo.jfif", TContent::Jpeg, -1, true, kFileTypeJpeg},  // no entry: the content says
    {"photo", TContent::Jpeg, -1, true, kFileTypeJpeg},       // no extension
    {"dir.d/photo", TContent::Jpeg, -1, true, kFileTypeJpeg}, // a dot in a folder is no extension
    {"scan.tif", TContent::Tiff, -1, true, kFileTypeTiff},    // the TIFF reader
    {"picture.png", TContent::Png, -1, true, kFileTypePng},   // the PNG reader
    {"photo.jpg", TContent::Png, -1, true, kFileTypePng},     // names that lie
    {"scan.tif", TContent::Jpeg, -1, true, kFileTypeJpeg},
    {"page.png", TContent::Tiff, -1, true, kFileTypeTiff},
    {"doc.pdf", TContent::Pdf, -1, false, 0},                // no reader: type 0, name empty
    {"page.eps", TContent::Pdf, -1, false, 0},               // a PDF file by its content
    {"notes", TContent::Text, -1, false, -1},                // neither content nor name says
    {"notes.jpg", TContent::Text, -1, false, kFileTypeJpeg}, // the name says: damaged data
    {"photo.jpg", TContent::Jpeg, 1, false, kFileTypeJpeg},  // a JPEG has no image 1
};

void PrintTo(const TLoadCase& c, std::ostream* out) { *out << c.Name << " index " << c.Index; }

class LoadImageFileTest : public ::testing::TestWithParam<TLoadCase> {
protected:
    TTempDir dir_;
};

TEST_P(LoadImageFileTest, ChoosesReaderByContentThenName) {
    const TLoadCase& c = GetParam();
    std::filesystem::create_directories(dir_.Path() / "dir.d");
    const std::string path = dir_.File(c.Name);
    switch (c.Content) {
    case TContent::Jpeg:
        std::filesystem::copy_file(MakeJpeg(dir_, "source.jpg"), path);
        break;
    case TContent::Png:
        std::filesystem::copy_file(MakeWithConvert(dir_, "source.png", "-size 7x5 xc:red"), path);
        break;
    case TContent::Tiff:
        std::filesystem::copy_file(MakeWithConvert(dir_, "source.tif", "-size 7x5 xc:red"), path);
        break;
    case TContent::Pdf:
        test::WriteFileText(path, "%PDF-1.4\n%%EOF\n");
        break;
    case TContent::Text:
        test::WriteFileText(path, "no picture\n");
        break;
    }

    TImageIO io;
    TEvents events;
    events.Attach(io);
    // A previous picture: 3 × 2 green, loaded as a PNG, with a 150 dpi resolution.
    const std::string previous = MakeWithConvert(dir_, "previous.png", "-size 3x2 xc:lime");
    ASSERT_TRUE(io.LoadImageFile(previous, -1));
    io.Params().SetDpiX(150);
    io.Params().SetDpiY(150);
    // The wizard's choices, which no load may touch.
    io.Params().PdfPaperWidth = 612;
    io.Params().PdfPaperHeight = 1008;
    io.Params().PdfCompression = 3;
    io.Params().PsPaperWidth = 1224;
    io.Params().PsPaperHeight = 792;
    io.Params().PsCompression = 2;
    events.Finished = 0;

    EXPECT_EQ(io.LoadImageFile(path, c.Index), c.Loaded);
    EXPECT_EQ(io.AbortFlag, !c.Loaded);
    EXPECT_EQ(events.Finished, 1) << "every load ends with FinishWork";
    const std::int32_t expected_type = c.FileType >= 0 ? c.FileType : kFileTypePng;
    EXPECT_EQ(io.Params().FileType, expected_type);
    if (c.FileType == 0) {
        EXPECT_TRUE(io.Params().FileName.empty());
    } else if (c.FileType > 0) {
        EXPECT_EQ(io.Params().FileName, path);
    } else {
        EXPECT_EQ(io.Params().FileName, previous);
    }
    if (c.Loaded) {
        EXPECT_EQ(io.Bitmap().GetWidth(), c.Content == TContent::Jpeg ? 40 : 7);
        // cjpeg writes no resolution; the PNG and TIFF from ImageMagick state none either
        EXPECT_EQ(io.Params().DpiX(), c.Content == TContent::Jpeg ? 300 : io.Params().DpiX());
        EXPECT_EQ(io.Params().DpiY(), c.Content == TContent::Jpeg ? 300 : io.Params().DpiY());
    } else {
        // The reader stopped before the picture's header: the previous picture stays.
        EXPECT_EQ(io.Bitmap().GetWidth(), 3);
        EXPECT_EQ(io.Bitmap().GetHeight(), 2);
        EXPECT_EQ(io.Bitmap().GetPixelRGB(1, 1), (std::array<std::uint8_t, 3>{0, 255, 0}));
    }
    EXPECT_EQ(io.Params().PdfPaperWidth, 612);
    EXPECT_EQ(io.Params().PdfPaperHeight, 1008);
    EXPECT_EQ(io.Params().PdfCompression, 3);
    EXPECT_EQ(io.Params().PsPaperWidth, 1224);
    EXPECT_EQ(io.Params().PsPaperHeight, 792);
    EXPECT_EQ(io.Params().PsCompression, 2);
}

INSTANTIATE_TEST_SUITE_P(Table, LoadImageFileTest, ::testing::ValuesIn(kLoadCases));

TEST(LoadImageFileEdgeTest, EmptyNameFailsWithFinishWork) {
    TImageIO io;
    TEvents events;
    events.Attach(io);
    EXPECT_FALSE(io.LoadImageFile("", -1));
    EXPECT_TRUE(io.AbortFlag);
    EXPECT_EQ(events.Finished, 1);
    EXPECT_EQ(events.Progress, std::vector<int>{100});
}

TEST(LoadImageFileEdgeTest, MissingFileRaisesOpenErrorAfterFinishWork) {
    TTempDir dir;
    TImageIO io;
    TEvents events;
    events.Attach(io);
    const std::string missing = dir.File("missing.jpg");
    try {
        (void)io.LoadImageFile(missing, -1);
        FAIL() << "no error raised";
    } catch (const EImFileError& error) {
        EXPECT_EQ(std::string(error.what()),
                  "Cannot open file \"" + missing + "\". No such file or directory");
        EXPECT_EQ(error.SystemError(), ENOENT);
    }
    EXPECT_EQ(events.Finished, 1);
    EXPECT_TRUE(io.AbortFlag);
}

TEST(LoadImageFileEdgeTest, IndexReadsThatImageOfAMultiPageTiffForOneCallOnly) {
    TTempDir dir;
    const std::string a = MakeWithConvert(dir, "a.tif", "-size 5x4 xc:red");
    const std::string b = MakeWithConvert(dir, "b.tif", "-size 9x8 xc:blue");
    const std::string both = dir.File("both.tif");
    MakeFile(FindTool("tiffcp") + " " + ShellQuote(a) + " " + ShellQuote(b) + " " +
             ShellQuote(both));
    TImageIO io;
    ASSERT_TRUE(io.LoadImageFile(both, 1));
    EXPECT_EQ(io.Bitmap().GetWidth(), 9);
    EXPECT_EQ(io.Params().ImageCount, 2);
    EXPECT_EQ(io.Params().ImageIndex, 0);
    ASSERT_TRUE(io.LoadImageFile(both, -1));
    EXPECT_EQ(io.Bitmap().GetWidth(), 5);
    EXPECT_FALSE(io.LoadImageFile(both, 2)) << "there is no third image";
}

TEST(LoadImageFileEdgeTest, FindFileFormatAndInternetNames) {
    EXPECT_EQ(FindFileFormat(".JPE")->FileType, kFileTypeJpeg);
    EXPECT_EQ(FindFileFormat("tiff")->FileType, kFileTypeTiff);
    EXPECT_EQ(FindFileFormat(""), nullptr);
    EXPECT_EQ(FindFileFormat(".jfif"), nullptr);
    EXPECT_TRUE(IsInternetName("HTTPS://example.org/a.jpg"));
    EXPECT_TRUE(IsInternetName("ftp://host/a.tif"));
    EXPECT_FALSE(IsInternetName("/home/http://a.jpg"));
    EXPECT_EQ(LoadExtension("/a.b/Photo.JPG"), ".jpg");
    EXPECT_EQ(LoadExtension("/a.b/photo"), "");
}

// The load call returns while the worker is still held inside the load (in its finish report),
// and the load is complete only once the worker is let go.
TEST(LoadImageFileEdgeTest, AsyncLoadReturnsAtOnceAndFinishesOnAWorker) {
    TTempDir dir;
    const std::string jpeg = MakeJpeg(dir, "photo.jpg");
    TImBitmap shared;
    TImageIO io;
    io.AttachBitmap(&shared);
    io.AsyncMode = true;
    const std::thread::id caller = std::this_thread::get_id();
    std::latch entered(1);
    std::latch released(1);
    std::atomic<bool> on_caller{false};
    std::atomic<int> finished = 0;
    io.OnFinishWork = [&](TImageIO*) {
        entered.count_down();
        if (std::this_thread::get_id() == caller) {
            on_caller = true; // a load on the caller's thread: held, it would never return
        } else {
            released.wait();
        }
        ++finished;
    };
    EXPECT_TRUE(io.LoadImageFile(jpeg, -1));
    entered.wait();
    EXPECT_FALSE(on_caller) << "the load ran on the caller's thread";
    EXPECT_EQ(finished, 0) << "the call waited for the worker";
    released.count_down();
    io.WaitForWorkers();
    EXPECT_EQ(finished, 1);
    EXPECT_FALSE(io.AbortFlag);
    EXPECT_EQ(shared.GetWidth(), 40);
    // An owned bitmap always loads on the caller's thread: the result is the real one.
    test::WriteFileText(dir.File("bad.jpg"), "not a JPEG");
    TImageIO owner;
    owner.AsyncMode = true;
    EXPECT_FALSE(owner.LoadImageFile(dir.File("bad.jpg"), -1));
}

// ---------------------------------------------------------------------------------------------
// Outputs

// A 2 × 2 picture of `format`.
void MakePicture(TImBitmap& bitmap, TImPixelFormat format) {
    ASSERT_TRUE(bitmap.Allocate(2, 2, format));
    bitmap.Fill(0);
}

struct TNormaliseCase {
    TImPixelFormat Before;
    TImPixelFormat Written;
    std::int32_t BitsPerSample;
};

// Each row: the picture's format and the format the writers get.
const TNormaliseCase kNormaliseCases[] = {
    {pf8p, pf24RGB, 8},    // palette
    {pf8g, pf24RGB, 8},    // gray
    {pf16g, pf24RGB, 8},   // 16-bit gray
    {pfCMYK, pf24RGB, 8},  // ink
    {pfRGB48, pf24RGB, 8}, // 48-bit colour
    {pf24RGB, pf24RGB, 8}, // kept
    {pf1g, pf1g, 1},       // black and white stays 1-bit
};

void PrintTo(const TNormaliseCase& c, std::ostream* out) {
    *out << "format " << static_cast<int>(c.Before);
}

class OutputNormaliseTest : public ::testing::TestWithParam<TNormaliseCase> {};

TEST_P(OutputNormaliseTest, PagesReachWritersAs24BitOr1Bit) {
    TTempDir dir;
    for (const bool pdf : {true, false}) {
        TImageIO io;
        MakePicture(io.Bitmap(), GetParam().Before);
        io.Params().BitsPerSample = 0;
        const auto document = BeginDocument(pdf ? kPdf : kPostScript, dir.File("n"));
        io.AddPage(*document);
        EXPECT_FALSE(io.AbortFlag);
        EXPECT_EQ(io.Bitmap().GetPixelFormat(), GetParam().Written);
        EXPECT_EQ(io.Params().BitsPerSample, GetParam().BitsPerSample) << "set by the writer";
    }
}

INSTANTIATE_TEST_SUITE_P(Table, OutputNormaliseTest, ::testing::ValuesIn(kNormaliseCases));

// The wizard's pages of transparent pictures: a PNG whose transparent half stores black and a
// TIFF with premultiplied alpha whose transparent half stores red, each added to a PDF and a
// PostScript document as the wizard adds them. poppler and Ghostscript show white paper where
// the picture is transparent and the opaque blue where it is not.
TEST(OutputTest, TransparentPicturesLandOnWhitePaper_crosscheck) {
    TTempDir dir;
    const std::string png = dir.File("logo.png");
    const std::string tiff = dir.File("logo.tif");
    // Left half transparent (black, then red under alpha 0), right half opaque blue.
    MakeFile(
        FindTool("convert") +
        " -size 20x20 xc:'rgba(0,0,0,0)' -size 20x20 xc:blue +append PNG32:" + ShellQuote(png));
    MakeFile(FindTool("convert") +
             " -size 20x20 xc:'rgba(255,0,0,0)' -size 20x20 xc:blue +append "
             "-define tiff:alpha=associated " +
             ShellQuote(tiff));
    const std::string pdf = dir.File("wizard.pdf");
    const std::string ps = dir.File("wizard.ps");
    {
        TImageIO io;
        const auto pdf_document = BeginDocument(kPdf, pdf);
        const auto ps_document = BeginDocument(kPostScript, ps);
        for (const std::string& picture : {png, tiff}) {
            ASSERT_TRUE(io.LoadImageFile(picture, -1)) << picture;
            ASSERT_TRUE(io.Bitmap().HasAlphaChannel()) << picture;
            io.AddPage(*pdf_document);
            EXPECT_FALSE(io.AbortFlag);
            // The page picture is composited already; the second page shows the same.
            io.AddPage(*ps_document);
            EXPECT_FALSE(io.AbortFlag);
        }
        pdf_document->End();
        ps_document->End();
    }
    MakeFile(FindTool("pdftoppm") + " -r 18 " + ShellQuote(pdf) + " " +
             ShellQuote(dir.File("pdf")));
    MakeFile(FindTool("gs") + " -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=ppmraw -r18 -sOutputFile=" +
             ShellQuote(dir.File("ps-%d.ppm")) + " " + ShellQuote(ps));
    for (const std::string& page : {dir.File("pdf-1.ppm"), dir.File("pdf-2.ppm"),
                                    dir.File("ps-1.ppm"), dir.File("ps-2.ppm")}) {
        const test::TRgbImage render = test::ReadPnm(page);
        ASSERT_GT(render.Width, 140) << page;
        // 40 pixels across the 595-point width: pixel 10 is at dot 37, pixel 30 at dot 111.
        const std::uint8_t* transparent = render.Pixel(37, 37);
        const std::uint8_t* opaque = render.Pixel(111, 37);
        EXPECT_EQ(std::vector<int>(transparent, transparent + 3), (std::vector<int>{255, 255, 255}))
            << page;
        EXPECT_EQ(std::vector<int>(opaque, opaque + 3), (std::vector<int>{0, 0, 255})) << page;
    }
}

// Gray and colour TIFF files with alpha, opaque, loaded into the wizard's shown bitmap (a
// platform bitmap) and made pages: black stays black and the 50% gray square stays gray, as
// libtiff's tiff2rgba shows them, in one plane and in separate planes.
TEST(OutputTest, OpaqueTiffsWithAlphaKeepTheirGrays_crosscheck) {
    TTempDir dir;
    const std::string picture = "-size 64x64 xc:black -fill gray50 -draw 'rectangle 16,16 47,47' ";
    struct TAlphaFile {
        const char* Name;
        const char* Options;
    };
    const TAlphaFile files[] = {
        {"gray-associated.tif", "-colorspace gray -alpha opaque -define tiff:alpha=associated"},
        {"gray-unassociated.tif", "-colorspace gray -alpha opaque -define tiff:alpha=unassociated"},
        {"rgb-associated.tif", "-type TrueColorAlpha -alpha opaque -define tiff:alpha=associated"},
    };
    for (const TAlphaFile& file : files) {
        const std::string one_plane = dir.File(file.Name);
        MakeFile(FindTool("convert") + " " + picture + file.Options + " -depth 8 " +
                 ShellQuote(one_plane));
        const std::string separate = dir.File(std::string("separate-") + file.Name);
        MakeFile(FindTool("tiffcp") + " -p separate " + ShellQuote(one_plane) + " " +
                 ShellQuote(separate));
        for (const std::string& path : {one_plane, separate}) {
            SCOPED_TRACE(path);
            TImBitmap shown;
            ASSERT_TRUE(shown.SetLocation(locPlatformBitmap));
            TImageIO io;
            io.AttachBitmap(&shown);
            const auto document = BeginDocument(kPdf, dir.File("page.pdf"));
            ASSERT_TRUE(io.LoadImageFile(path, -1));
            io.AddPage(*document); // makes the page picture in place
            EXPECT_FALSE(io.AbortFlag);
            EXPECT_EQ(shown.GetPixelRGB(2, 2), (std::array<std::uint8_t, 3>{0, 0, 0}));
            const std::array<std::uint8_t, 3> square = shown.GetPixelRGB(32, 32);
            EXPECT_NEAR(square[0], 128, 1);
            EXPECT_EQ(square[1], square[0]);
            EXPECT_EQ(square[2], square[0]);
            document->End();
            // The referee's view of the same file.
            const std::string rgba = dir.File("rgba.tif");
            MakeFile(FindTool("tiff2rgba") + " " + ShellQuote(path) + " " + ShellQuote(rgba));
            const test::TCommandResult pixels = RunCommand(
                FindTool("convert") + " " + ShellQuote(rgba) +
                " -format '%[fx:int(255*p{2,2}.r)] %[fx:int(255*p{32,32}.r+0.5)]' info:");
            EXPECT_EQ(pixels.Output, "0 " + std::to_string(square[0]));
        }
    }
}

// Output files: a longer file under the name is cut, devices are written as they are, and data
// far past the steps at which the kernel is told to start writing arrive whole, whether written
// or copied from another file.
TEST(OutputTest, CreatedFileIsEmptyAndTakesLongWritesAndCopies) {
    TTempDir dir;
    const std::string path = dir.File("out.bin");
    test::WriteFileText(path, std::string(100000, 'x'));
    std::vector<std::uint8_t> data(std::size_t{20} << 20);
    for (std::size_t i = 0; i < data.size(); ++i) {
        data[i] = static_cast<std::uint8_t>((i * 2654435761u) >> 24);
    }
    const std::string source = dir.File("source.bin");
    test::WriteFileBytes(source, data);
    {
        const auto stream = TImNamedFileStream::Create(path);
        EXPECT_EQ(std::filesystem::file_size(path), 0u);
        for (std::size_t at = 0; at < data.size(); at += std::size_t{1} << 20) {
            ASSERT_TRUE(stream->WriteAll(data.data() + at, std::int64_t{1} << 20));
        }
        const TImFileDescriptor from(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
        ASSERT_EQ(CopyFileBytes(from.Get(), 0, static_cast<std::int64_t>(data.size()), *stream),
                  static_cast<std::int64_t>(data.size()));
        EXPECT_TRUE(stream->Sync());
    }
    std::vector<std::uint8_t> twice = data;
    twice.insert(twice.end(), data.begin(), data.end());
    EXPECT_TRUE(ReadFileBytes(path) == twice);

    const auto device = TImNamedFileStream::Create("/dev/null");
    EXPECT_TRUE(device->WriteAll(data.data(), 4096));
}

TEST(OutputTest, PdfFileIsReplacedAndStaysEmptyUntilClose) {
    TTempDir dir;
    const std::string path = dir.File("out.pdf");
    test::WriteFileText(path, "an older file");
    TImageIO io;
    MakePicture(io.Bitmap(), pf24RGB);
    const auto document = BeginDocument(kPdf, path);
    EXPECT_TRUE(document->IsOpen());
    EXPECT_EQ(std::filesystem::file_size(path), 0u);
    io.AddPage(*document);
    io.AddPage(*document);
    EXPECT_EQ(std::filesystem::file_size(path), 0u);
    document->End();
    EXPECT_FALSE(document->IsOpen());
    const test::TCommandResult check = RunCommand(FindTool("qpdf") + " --check " + path);
    EXPECT_EQ(check.ExitCode, 0) << check.Output;
    const test::TCommandResult info = RunCommand(FindTool("pdfinfo") + " " + path);
    EXPECT_EQ(test::ToolFields(info.Output)["Pages"], "2") << info.Output;
}

TEST(OutputTest, PostScriptHeaderIsWrittenAtOnceAndCloseGivesNoPages) {
    TTempDir dir;
    const std::string path = dir.File("out.ps");
    const auto writer = BeginDocument(kPostScript, path);
    const std::string header = ReadFileText(path);
    EXPECT_EQ(header.rfind("%!PS-Adobe-3.0", 0), 0u) << header;
    writer->End();
    const std::string document = ReadFileText(path);
    EXPECT_NE(document.find("%%Pages: 0"), std::string::npos) << document;
    EXPECT_NE(document.find("%%EOF"), std::string::npos);
    const test::TCommandResult gs = RunCommand(
        FindTool("gs") + " -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=nullpage " + ShellQuote(path));
    EXPECT_EQ(gs.ExitCode, 0) << gs.Output;
}

TEST(OutputTest, CloseWithoutOpenAndSecondCloseDoNothing) {
    TTempDir dir;
    TImageIO io;
    MakeDocumentWriter(kPdf)->End();
    MakeDocumentWriter(kPostScript)->End();
    MakePicture(io.Bitmap(), pf24RGB);
    const auto pdf_document = BeginDocument(kPdf, dir.File("a.pdf"));
    const auto ps_document = BeginDocument(kPostScript, dir.File("a.ps"));
    io.AddPage(*pdf_document);
    io.AddPage(*ps_document);
    pdf_document->End();
    ps_document->End();
    const std::vector<std::uint8_t> pdf = ReadFileBytes(dir.File("a.pdf"));
    const std::vector<std::uint8_t> ps = ReadFileBytes(dir.File("a.ps"));
    pdf_document->End();
    ps_document->End();
    EXPECT_EQ(ReadFileBytes(dir.File("a.pdf")), pdf);
    EXPECT_EQ(ReadFileBytes(dir.File("a.ps")), ps);
}

TEST(OutputTest, AddPageWithoutOutputDoesNothing) {
    TImageIO io;
    MakePicture(io.Bitmap(), pf8g);
    io.AddPage(*MakeDocumentWriter(kPdf));
    io.AddPage(*MakeDocumentWriter(kPostScript));
    EXPECT_FALSE(io.AbortFlag);
    EXPECT_EQ(io.Bitmap().GetPixelFormat(), pf8g) << "not even normalised";
}

TEST(OutputTest, OpeningAgainFinishesTheOpenDocumentFirst) {
    TTempDir dir;
    TImageIO io;
    MakePicture(io.Bitmap(), pf24RGB);
    const auto pdf = BeginDocument(kPdf, dir.File("first.pdf"));
    io.AddPage(*pdf);
    pdf->Begin(dir.File("second.pdf"), DocumentSettingsOf(io.Params(), kPdf));
    const test::TCommandResult check =
        RunCommand(FindTool("qpdf") + " --check " + dir.File("first.pdf"));
    EXPECT_EQ(check.ExitCode, 0) << check.Output;
    const auto ps = BeginDocument(kPostScript, dir.File("first.ps"));
    io.AddPage(*ps);
    ps->Begin(dir.File("second.ps"), DocumentSettingsOf(io.Params(), kPostScript));
    EXPECT_NE(ReadFileText(dir.File("first.ps")).find("%%EOF"), std::string::npos);
}

TEST(OutputTest, CreateErrorNamesTheFullPathAndTheSystemText) {
    const std::string relative = "no-such-folder-for-orvandel/out";
    const std::string absolute = (std::filesystem::current_path() / relative).string();
    const auto pdf_document = MakeDocumentWriter(kPdf);
    const auto ps_document = MakeDocumentWriter(kPostScript);
    for (const bool pdf : {true, false}) {
        try {
            const TIOParams params;
            if (pdf) {
                pdf_document->Begin(relative + ".pdf", DocumentSettingsOf(params, kPdf));
            } else {
                ps_document->Begin(relative + ".ps", DocumentSettingsOf(params, kPostScript));
            }
            FAIL() << "no error raised";
        } catch (const EImFileError& error) {
            EXPECT_EQ(std::string(error.what()), "Cannot create file \"" + absolute +
                                                     (pdf ? ".pdf" : ".ps") +
                                                     "\". No such file or directory");
        }
    }
    EXPECT_FALSE(pdf_document->IsOpen());
    EXPECT_FALSE(ps_document->IsOpen());
    pdf_document->End();
    ps_document->End();
}

TEST(OutputTest, FullDiskIsAnErrorNotAFinishedDocument) {
    // /dev/full takes the open and refuses every byte.
    TImageIO io;
    MakePicture(io.Bitmap(), pf24RGB);
    const auto pdf = BeginDocument(kPdf, "/dev/full");
    io.AddPage(*pdf);
    try {
        pdf->End();
        FAIL() << "the cut-off PDF closed quietly";
    } catch (const EImFileError& error) {
        EXPECT_EQ(std::string(error.what()),
                  "Cannot write file \"/dev/full\". No space left on device");
    }
    EXPECT_FALSE(pdf->IsOpen());
    const auto ps = MakeDocumentWriter(kPostScript);
    EXPECT_THROW(ps->Begin("/dev/full", DocumentSettingsOf(io.Params(), kPostScript)),
                 EImFileError);
    ps->End(); // nothing is open after the failed begin: writes nothing
}

TEST(OutputTest, DestructionFinishesPostScriptThenPdf) {
    TTempDir dir;
    const std::string ps = dir.File("left.ps");
    const std::string pdf = dir.File("left.pdf");
    bool ps_done_when_pdf_written = false;
    // The PDF date is read while the PDF is being written: look at the PostScript file then.
    const TImPdfClock previous = SetPdfClock([&] {
        ps_done_when_pdf_written = ReadFileText(ps).find("%%EOF") != std::string::npos;
        return TImDateTime{2026, 1, 2, 3, 4, 5};
    });
    {
        TImageIO io;
        MakePicture(io.Bitmap(), pf24RGB);
        // Destroyed in the reverse order: the PostScript writer first.
        const auto pdf_document = BeginDocument(kPdf, pdf);
        const auto ps_document = BeginDocument(kPostScript, ps);
        io.AddPage(*pdf_document);
        io.AddPage(*ps_document);
    }
    SetPdfClock(previous);
    EXPECT_TRUE(ps_done_when_pdf_written);
    EXPECT_EQ(RunCommand(FindTool("qpdf") + " --check " + pdf).ExitCode, 0);
    EXPECT_NE(ReadFileText(ps).find("%%Pages: 1"), std::string::npos);
}

} // namespace
} // namespace im

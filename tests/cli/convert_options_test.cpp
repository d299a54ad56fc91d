#include "cli/convert_options.h"

#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace orvandel::cli {
namespace {

struct TGoodCase {
    std::vector<std::string> Args;
    TOutputKind Kind;
    std::int32_t PaperWidth;
    std::int32_t PaperHeight;
    std::uint8_t Compression;
    bool Overwrite;
};

// Each row: arguments and the writer parameters they must give.
const TGoodCase kGoodCases[] = {
    // defaults: A4, run-length (PDF 1)
    {{"-o", "out.pdf", "a.jpg"}, TOutputKind::Pdf, 595, 842, 1, false},
    // PostScript numbers run-length 0
    {{"-o", "out.ps", "a.jpg"}, TOutputKind::PostScript, 595, 842, 0, false},
    // extension in capitals
    {{"-o", "OUT.PDF", "a.jpg"}, TOutputKind::Pdf, 595, 842, 1, false},
    // -k wins over the extension
    {{"-k", "ps", "-o", "out.pdf", "a.jpg"}, TOutputKind::PostScript, 595, 842, 0, false},
    // no extension but -k
    {{"-o", "out", "-k", "PDF", "a.jpg"}, TOutputKind::Pdf, 595, 842, 1, false},
    // G3 and G4 are swapped between the two writers' numbering
    {{"-o", "o.pdf", "-c", "g3", "a"}, TOutputKind::Pdf, 595, 842, 3, false},
    {{"-o", "o.pdf", "-c", "G4", "a"}, TOutputKind::Pdf, 595, 842, 2, false},
    {{"-o", "o.ps", "-c", "g3", "a"}, TOutputKind::PostScript, 595, 842, 2, false},
    {{"-o", "o.ps", "-c", "g4", "a"}, TOutputKind::PostScript, 595, 842, 1, false},
    {{"-o", "o.pdf", "-c", "jpeg", "a"}, TOutputKind::Pdf, 595, 842, 4, false},
    {{"-o", "o.ps", "-c", "JPEG", "a"}, TOutputKind::PostScript, 595, 842, 3, false},
    // PDF only: none and LZW
    {{"-o", "o.pdf", "-c", "none", "a"}, TOutputKind::Pdf, 595, 842, 0, false},
    {{"-o", "o.pdf", "-c", "lzw", "a"}, TOutputKind::Pdf, 595, 842, 5, false},
    // the wizard's papers, exactly as its tables hold them
    {{"-o", "o.pdf", "-p", "a0", "a"}, TOutputKind::Pdf, 2380, 3368, 1, false},
    {{"-o", "o.pdf", "-p", "A6", "a"}, TOutputKind::Pdf, 297, 421, 1, false},
    {{"-o", "o.pdf", "-p", "b5", "a"}, TOutputKind::Pdf, 501, 709, 1, false},
    {{"-o", "o.pdf", "-p", "Letter", "a"}, TOutputKind::Pdf, 612, 792, 1, false},
    {{"-o", "o.pdf", "-p", "LEGAL", "a"}, TOutputKind::Pdf, 612, 1008, 1, false},
    {{"-o", "o.pdf", "-p", "ledger", "a"}, TOutputKind::Pdf, 1224, 792, 1, false},
    {{"-o", "o.ps", "-p", "11X17", "a"}, TOutputKind::PostScript, 792, 1224, 0, false},
    // long forms, "=" forms, options after inputs
    {{"a", "--output=o.pdf", "--paper", "a3", "--compression=g4", "--overwrite"},
     TOutputKind::Pdf,
     842,
     1190,
     2,
     true},
};

// Test names show the arguments rather than the bytes of the case.
std::string JoinArgs(const std::vector<std::string>& args) {
    std::string joined;
    for (const std::string& arg : args) {
        joined += (joined.empty() ? "" : " ") + arg;
    }
    return joined;
}

void PrintTo(const TGoodCase& c, std::ostream* out) { *out << JoinArgs(c.Args); }

class ConvertOptionsGoodTest : public ::testing::TestWithParam<TGoodCase> {};

TEST_P(ConvertOptionsGoodTest, GivesWriterParameters) {
    TConvertOptions options;
    std::string error;
    ASSERT_TRUE(ParseConvertOptions(GetParam().Args, options, error)) << error;
    EXPECT_EQ(options.Kind, GetParam().Kind);
    EXPECT_EQ(options.PaperWidth, GetParam().PaperWidth);
    EXPECT_EQ(options.PaperHeight, GetParam().PaperHeight);
    EXPECT_EQ(options.Compression, GetParam().Compression);
    EXPECT_EQ(options.Overwrite, GetParam().Overwrite);
    EXPECT_FALSE(options.Inputs.empty());
}

INSTANTIATE_TEST_SUITE_P(Table, ConvertOptionsGoodTest, ::testing::ValuesIn(kGoodCases));

struct TBadCase {
    std::vector<std::string> Args;
    const char* ErrorPart; // a piece of the one-line reason
};

// Each row: arguments that are bad usage and what the reason must mention.
const TBadCase kBadCases[] = {
    {{"a.jpg"}, "no output"},
    {{"-o"}, "needs a value"},
    {{"-o", "out.pdf"}, "no input"},
    {{"-o", "o.pdf", "--ocr=", "a"}, "bad language list"},
    {{"-o", "o.pdf", "--ocr=deu++eng", "a"}, "bad language list"},
    {{"-o", "o.pdf", "--ocr=../x", "a"}, "bad language list"},
    {{"-o", "o.pdf", "--ocr", "--ocr=deu", "a"}, "--ocr given twice"},
    {{"-o", "o.pdf", "--ocr-orient", "a"}, "--ocr-orient goes with --ocr"},
    {{"-o", "out.txt", "a.jpg"}, "cannot tell the kind"},
    {{"-o", "out", "a.jpg"}, "cannot tell the kind"},
    {{"-o", "out.pdf", "-k", "tiff", "a.jpg"}, "unknown kind"},
    {{"-o", "out.pdf", "-p", "A7", "a.jpg"}, "unknown paper"},
    {{"-o", "out.pdf", "-c", "zip", "a.jpg"}, "unknown compression"},
    // none and LZW exist only in PDF
    {{"-o", "out.ps", "-c", "none", "a.jpg"}, "PostScript"},
    {{"-o", "out.ps", "-c", "lzw", "a.jpg"}, "PostScript"},
    {{"-o", "out.pdf", "--fast", "a.jpg"}, "unknown option --fast"},
    {{"-o", "a.pdf", "-o", "b.pdf", "a.jpg"}, "twice"},
    {{"-o", "a.pdf", "-p", "a4", "-p", "a3", "a.jpg"}, "twice"},
    {{"-o", "a.pdf", "-q", "0", "a.jpg"}, "1 to 100"},
    {{"-o", "a.pdf", "-q", "101", "a.jpg"}, "1 to 100"},
    {{"-o", "a.pdf", "--quality=8x", "a.jpg"}, "1 to 100"},
    {{"-o", "a.pdf", "--quality=", "a.jpg"}, "1 to 100"},
    {{"-o", "a.pdf", "-j", "0", "a.jpg"}, "1 to 64"},
    {{"-o", "a.pdf", "--jobs=65", "a.jpg"}, "jobs \"65\" is not a number from 1 to 64"},
    // Scanning takes no input files; its options go with --scan.
    {{"-o", "a.pdf", "--scan", "a.jpg"}, "not from input files"},
    {{"-o", "a.pdf", "--device", "test:0", "a.jpg"}, "go with --scan"},
    {{"-o", "a.pdf", "--scan", "--pages", "0"}, "1 to 999"},
    {{"-o", "a.pdf", "--scan", "--pages=1000"}, "1 to 999"},
    // PostScript has only a title, and one line of it
    {{"-o", "a.ps", "--author", "me", "a.jpg"}, "only --title"},
    {{"-o", "a.ps", "--title", "x\r\n%%EOF", "a.jpg"}, "printable ASCII"},
};

void PrintTo(const TBadCase& c, std::ostream* out) { *out << JoinArgs(c.Args); }

class ConvertOptionsBadTest : public ::testing::TestWithParam<TBadCase> {};

TEST_P(ConvertOptionsBadTest, IsRefusedWithReason) {
    TConvertOptions options;
    std::string error;
    EXPECT_FALSE(ParseConvertOptions(GetParam().Args, options, error));
    EXPECT_NE(error.find(GetParam().ErrorPart), std::string::npos) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << "one line: " << error;
}

INSTANTIATE_TEST_SUITE_P(Table, ConvertOptionsBadTest, ::testing::ValuesIn(kBadCases));

struct TOcrCase {
    std::vector<std::string> Args;
    const char* Languages; // nullptr: no recognition
    bool Orient;
    std::vector<std::string> Inputs;
};

// --ocr takes an optional list; what follows a bare --ocr is its list only when it looks like
// one and is no file (the test runs where "a.png" and "deu" do not exist).
const TOcrCase kOcrCases[] = {
    // no --ocr: no recognition
    {{"-o", "o.pdf", "a.png"}, nullptr, false, {"a.png"}},
    // a bare --ocr before a file name: English, the file stays an input
    {{"-o", "o.pdf", "--ocr", "a.png"}, "eng", false, {"a.png"}},
    // a list after --ocr is taken
    {{"-o", "o.pdf", "--ocr", "deu+eng", "a.png"}, "deu+eng", false, {"a.png"}},
    // --ocr=LANGS, then --ocr-orient
    {{"--ocr=chi_sim", "--ocr-orient", "-o", "o.pdf", "a.png"}, "chi_sim", true, {"a.png"}},
    // --ocr last: nothing follows to take
    {{"-o", "o.pdf", "a.png", "--ocr"}, "eng", false, {"a.png"}},
    // an option after --ocr is no list
    {{"--ocr", "-o", "o.pdf", "a.png"}, "eng", false, {"a.png"}},
};

void PrintTo(const TOcrCase& c, std::ostream* out) { *out << JoinArgs(c.Args); }

class ConvertOptionsOcrTest : public ::testing::TestWithParam<TOcrCase> {};

TEST_P(ConvertOptionsOcrTest, TakesTheLanguageList) {
    TConvertOptions options;
    std::string error;
    ASSERT_TRUE(ParseConvertOptions(GetParam().Args, options, error)) << error;
    if (GetParam().Languages == nullptr) {
        EXPECT_FALSE(options.OcrLanguages.has_value());
    } else {
        EXPECT_EQ(options.OcrLanguages.value_or("(none)"), GetParam().Languages);
    }
    EXPECT_EQ(options.OcrOrient, GetParam().Orient);
    EXPECT_EQ(options.Inputs, GetParam().Inputs);
}

INSTANTIATE_TEST_SUITE_P(Table, ConvertOptionsOcrTest, ::testing::ValuesIn(kOcrCases));

// A bare --ocr before an existing file whose name looks like a list leaves it an input.
TEST(ConvertOptionsTest, OcrLeavesAnExistingFileAnInput) {
    im::test::TTempDir dir;
    const std::string file = dir.File("eng");
    im::test::WriteFileText(file, "P1 1 1 0");
    TConvertOptions options;
    std::string error;
    ASSERT_TRUE(
        ParseConvertOptions(std::vector<std::string>{"-o", "o.pdf", "--ocr", file}, options, error))
        << error;
    EXPECT_EQ(options.Inputs, std::vector<std::string>{file});
    // An absolute path has "/", so it is no list either way: check a bare name as well.
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(dir.Path());
    const bool parsed = ParseConvertOptions(std::vector<std::string>{"-o", "o.pdf", "--ocr", "eng"},
                                            options, error);
    std::filesystem::current_path(before);
    ASSERT_TRUE(parsed) << error;
    EXPECT_EQ(options.OcrLanguages.value_or(""), "eng");
    EXPECT_EQ(options.Inputs, std::vector<std::string>{"eng"});
}

TEST(ConvertOptionsTest, HelpAndVersionNeedNothingElse) {
    TConvertOptions options;
    std::string error;
    ASSERT_TRUE(ParseConvertOptions(std::vector<std::string>{"--help"}, options, error));
    EXPECT_TRUE(options.Help);
    ASSERT_TRUE(ParseConvertOptions(std::vector<std::string>{"-V"}, options, error));
    EXPECT_TRUE(options.Version);
}

TEST(ConvertOptionsTest, QualityAndDocumentInformation) {
    TConvertOptions options;
    std::string error;
    const std::vector<std::string> args{"-o",           "o.pdf",      "-q",   "95",
                                        "--title=Trip", "--author",   "Ann",  "--keywords",
                                        "sea, sand",    "--subject=", "a.jpg"};
    ASSERT_TRUE(ParseConvertOptions(args, options, error)) << error;
    EXPECT_EQ(options.Quality, 95);
    EXPECT_EQ(options.Title, "Trip");
    EXPECT_EQ(options.Author, "Ann");
    EXPECT_EQ(options.Keywords, "sea, sand");
    EXPECT_EQ(options.Subject, "");
    EXPECT_EQ(options.Jobs, DefaultJobs());
    EXPECT_GE(options.Jobs, 1);
    ASSERT_TRUE(ParseConvertOptions(std::vector<std::string>{"-o", "o.pdf", "-j", "8", "a"},
                                    options, error));
    EXPECT_EQ(options.Jobs, 8);
    ASSERT_TRUE(ParseConvertOptions(std::vector<std::string>{"-o", "o.ps", "a"}, options, error));
    EXPECT_FALSE(options.Quality.has_value());
    EXPECT_FALSE(options.Title.has_value());
}

TEST(ConvertOptionsTest, DoubleDashEndsOptionsAndKeepsOrder) {
    TConvertOptions options;
    std::string error;
    const std::vector<std::string> args{"b.png", "-o", "o.pdf", "a.jpg", "--", "-c", "-"};
    ASSERT_TRUE(ParseConvertOptions(args, options, error)) << error;
    EXPECT_EQ(options.Inputs, (std::vector<std::string>{"b.png", "a.jpg", "-c", "-"}));
    EXPECT_EQ(options.Compression, 1);
}

} // namespace
} // namespace orvandel::cli

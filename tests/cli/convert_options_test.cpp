// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/convert_options.h"

#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace orvandel::cli {
namespace {

// The expected outcome of one accepted argument list: the output kind, the paper size, the
// compression as the writer's stored number, and the overwrite flag.
struct TGoodCase {
    std::vector<std::string> Args;
    TOutputKind Kind;
    // Width and height are in points, so "ledger" (1224 by 792) and "11x17" (792 by 1224) are the
    // same sheet turned. Both fields are compared, so the order of the pair matters.
    std::int32_t PaperWidth;
    std::int32_t PaperHeight;
    // This is compared through RecordValue rather than as the enum, so each row pins the number a
    // writer stores: "g3" must give 3 for PDF but 2 for PostScript.
    std::uint8_t Compression;
    bool Overwrite;
};

// The number the writer's record stores for the parsed compression.
std::uint8_t RecordValue(TOutputKind kind, im::TImCompression compression) {
    // PostScript's value is optional. A compression it cannot carry becomes 255, which no row
    // expects, so such a parse fails the comparison instead of throwing on an empty optional.
    return kind == TOutputKind::Pdf ? im::PdfCompressionValue(compression)
                                    : im::PsCompressionValue(compression).value_or(255);
}

// Each row: arguments and the writer parameters they must give.
const TGoodCase kGoodCases[] = {
    // defaults: A4, chosen per page (7 for both kinds)
    {{"-o", "out.pdf", "a.jpg"}, TOutputKind::Pdf, 595, 842, 7, false},
    {{"-o", "out.ps", "a.jpg"}, TOutputKind::PostScript, 595, 842, 7, false},
    {{"-o", "out.ps", "-c", "Auto", "a.jpg"}, TOutputKind::PostScript, 595, 842, 7, false},
    // run-length: PDF 1, PostScript 0
    {{"-o", "out.pdf", "-c", "rle", "a.jpg"}, TOutputKind::Pdf, 595, 842, 1, false},
    {{"-o", "out.ps", "-c", "rle", "a.jpg"}, TOutputKind::PostScript, 595, 842, 0, false},
    // extension in capitals
    {{"-o", "OUT.PDF", "a.jpg"}, TOutputKind::Pdf, 595, 842, 7, false},
    // -k wins over the extension
    {{"-k", "ps", "-o", "out.pdf", "a.jpg"}, TOutputKind::PostScript, 595, 842, 7, false},
    // no extension but -k
    {{"-o", "out", "-k", "PDF", "a.jpg"}, TOutputKind::Pdf, 595, 842, 7, false},
    // G3 and G4 are swapped between the two writers' numbering
    {{"-o", "o.pdf", "-c", "g3", "a"}, TOutputKind::Pdf, 595, 842, 3, false},
    {{"-o", "o.pdf", "-c", "G4", "a"}, TOutputKind::Pdf, 595, 842, 2, false},
    {{"-o", "o.ps", "-c", "g3", "a"}, TOutputKind::PostScript, 595, 842, 2, false},
    {{"-o", "o.ps", "-c", "g4", "a"}, TOutputKind::PostScript, 595, 842, 1, false},
    {{"-o", "o.pdf", "-c", "jpeg", "a"}, TOutputKind::Pdf, 595, 842, 4, false},
    {{"-o", "o.ps", "-c", "JPEG", "a"}, TOutputKind::PostScript, 595, 842, 3, false},
    // PDF only: none, LZW and Flate
    {{"-o", "o.pdf", "-c", "none", "a"}, TOutputKind::Pdf, 595, 842, 0, false},
    {{"-o", "o.pdf", "-c", "lzw", "a"}, TOutputKind::Pdf, 595, 842, 5, false},
    {{"-o", "o.pdf", "-c", "FLATE", "a"}, TOutputKind::Pdf, 595, 842, 6, false},
    // and JBIG2
    {{"-o", "o.pdf", "-c", "jbig2", "a"}, TOutputKind::Pdf, 595, 842, 8, false},
    // the wizard's papers, exactly as its tables hold them
    {{"-o", "o.pdf", "-p", "a0", "a"}, TOutputKind::Pdf, 2380, 3368, 7, false},
    {{"-o", "o.pdf", "-p", "A6", "a"}, TOutputKind::Pdf, 297, 421, 7, false},
    {{"-o", "o.pdf", "-p", "b5", "a"}, TOutputKind::Pdf, 501, 709, 7, false},
    {{"-o", "o.pdf", "-p", "Letter", "a"}, TOutputKind::Pdf, 612, 792, 7, false},
    {{"-o", "o.pdf", "-p", "LEGAL", "a"}, TOutputKind::Pdf, 612, 1008, 7, false},
    {{"-o", "o.pdf", "-p", "ledger", "a"}, TOutputKind::Pdf, 1224, 792, 7, false},
    {{"-o", "o.ps", "-p", "11X17", "a"}, TOutputKind::PostScript, 792, 1224, 7, false},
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
        // The separator goes only between arguments, so {"-o", "out.pdf", "a.jpg"} prints as "-o
        // out.pdf a.jpg" with no leading or trailing space.
        joined += (joined.empty() ? "" : " ") + arg;
    }
    return joined;
}

// gtest finds this overload by argument-dependent lookup in this namespace and uses it whenever it
// prints a TGoodCase parameter, such as in a failure message.
void PrintTo(const TGoodCase& c, std::ostream* out) { *out << JoinArgs(c.Args); }

// The fixture is empty. It only gives TEST_P and INSTANTIATE_TEST_SUITE_P a suite type whose
// parameter is TGoodCase.
class ConvertOptionsGoodTest : public ::testing::TestWithParam<TGoodCase> {};

// Parses the row's arguments into a fresh options object and checks each writer parameter against
// the row.
TEST_P(ConvertOptionsGoodTest, GivesWriterParameters) {
    TConvertOptions options;
    std::string error;
    // This is ASSERT, not EXPECT, because a refused parse would leave the later checks reading
    // unset fields. The test stops here and prints the parser's reason.
    ASSERT_TRUE(ParseConvertOptions(GetParam().Args, options, error)) << error;
    EXPECT_EQ(options.Kind, GetParam().Kind);
    EXPECT_EQ(options.PaperWidth, GetParam().PaperWidth);
    EXPECT_EQ(options.PaperHeight, GetParam().PaperHeight);
    // Both the kind and the compression feed RecordValue, so a wrong kind can show up here as well
    // as on the line above.
    EXPECT_EQ(RecordValue(options.Kind, options.Compression), GetParam().Compression);
    EXPECT_EQ(options.Overwrite, GetParam().Overwrite);
    // Every good row names at least one input, so an empty list would mean an input was taken as
    // an option value.
    EXPECT_FALSE(options.Inputs.empty());
}

// Runs GivesWriterParameters once for each row of kGoodCases, under the prefix "Table".
INSTANTIATE_TEST_SUITE_P(Table, ConvertOptionsGoodTest, ::testing::ValuesIn(kGoodCases));

// One refused argument list and a piece its error must contain. Matching is by substring, so a
// short piece such as "twice" fits several different messages.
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
    // none, LZW and Flate exist only in PDF
    {{"-o", "out.ps", "-c", "none", "a.jpg"}, "PostScript"},
    {{"-o", "out.ps", "-c", "lzw", "a.jpg"}, "PostScript"},
    {{"-o", "out.ps", "-c", "flate", "a.jpg"}, "PostScript (auto, rle, g3, g4 or jpeg)"},
    {{"-o", "out.ps", "-c", "JBIG2", "a.jpg"}, "PostScript has no JBIG2 filter"},
    {{"-o", "out.pdf", "--fast", "a.jpg"}, "unknown option --fast"},
    // page layout
    {{"-o", "out.pdf", "-p", "imag", "a.jpg"},
     "(A0-A6, B5, letter, legal, ledger, 11x17 or image)"},
    {{"-o", "out.pdf", "--orientation", "sideways", "a.jpg"}, "auto, portrait or landscape"},
    {{"-o", "out.pdf", "-p", "image", "--orientation", "auto", "a.jpg"}, "does not go with"},
    {{"-o", "out.pdf", "--margin", "10", "a.jpg"}, "is not a length"},
    {{"-o", "out.pdf", "--margin", "-5mm", "a.jpg"}, "is not a length"},
    {{"-o", "out.pdf", "--margin", "1e3pt", "a.jpg"}, "is not a length"},
    {{"-o", "out.pdf", "--margin", "1.2.3mm", "a.jpg"}, "is not a length"},
    {{"-o", "out.pdf", "--margin", "1001pt", "a.jpg"}, "at most 1000pt"},
    {{"-o", "out.pdf", "--margin", "2furlongs", "a.jpg"}, "is not a length"},
    {{"-o", "out.pdf", "--position", "bottom", "a.jpg"}, "top-left or center"},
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
    {{"-o", "a.pdf", "--scan", "--pages=1000"}, "1 to 999 or all"},
    {{"-o", "a.pdf", "--resolution", "300", "a.jpg"}, "go with --scan"},
    {{"-o", "a.pdf", "--scan-option", "depth=1", "a.jpg"}, "go with --scan"},
    {{"-o", "a.pdf", "--scan", "--resolution", "0"}, "dots per inch"},
    {{"-o", "a.pdf", "--scan", "--resolution", "3e2"}, "dots per inch"},
    {{"-o", "a.pdf", "--scan", "--resolution", "-300"}, "dots per inch"},
    {{"-o", "a.pdf", "--scan", "--mode", "sepia"}, "(color, gray or lineart)"},
    {{"-o", "a.pdf", "--scan", "--source", "tray"}, "(flatbed, feeder or duplex)"},
    {{"-o", "a.pdf", "--scan", "--scan-option", "depth"}, "is not NAME=VALUE"},
    {{"-o", "a.pdf", "--scan", "--scan-option==1"}, "is not NAME=VALUE"},
    {{"-o", "a.pdf", "--scan", "--scan-option"}, "needs a value"},
    // the listings write no document and scan nothing
    {{"--list-devices", "a.jpg"}, "takes no input files"},
    {{"--list-devices", "--mode", "gray"}, "no other scanner options"},
    {{"--device-options", "test:0", "a.jpg"}, "takes no input files"},
    {{"--device-options", "--scan"}, "without scanning"},
    {{"--device-options", "test:0", "--device", "test:1"}, "--device given twice"},
    {{"--list-devices", "--device-options"}, "two runs"},
    // PostScript has only a title, and one line of it
    {{"-o", "a.ps", "--author", "me", "a.jpg"}, "only --title"},
    {{"-o", "a.ps", "--title", "x\r\n%%EOF", "a.jpg"}, "printable ASCII"},
    // blank pages and resolution
    {{"-o", "a.pdf", "--blank", "drop", "a.jpg"}, "keep, mark or skip"},
    {{"-o", "a.pdf", "--blank-threshold", "10ppm", "a.jpg"}, "goes with --blank mark"},
    {{"-o", "a.pdf", "--blank", "keep", "--blank-threshold", "1%", "a.jpg"}, "goes with"},
    {{"-o", "a.pdf", "--blank", "skip", "--blank-threshold", "10", "a.jpg"}, "such as 10ppm"},
    {{"-o", "a.pdf", "--blank", "skip", "--blank-threshold", "101%", "a.jpg"}, "at most 100%"},
    {{"-o", "a.pdf", "--blank", "skip", "--blank-threshold", "-1ppm", "a.jpg"}, "such as"},
    {{"-o", "a.pdf", "--dpi", "0", "a.jpg"}, "1 to 100000"},
    {{"-o", "a.pdf", "--dpi", "150.5", "a.jpg"}, "whole number"},
    {{"-o", "a.pdf", "--dpi", "high", "a.jpg"}, "whole number"},
    {{"-o", "a.pdf", "--dpi", "150", "--dpi", "300", "a.jpg"}, "twice"},
};

void PrintTo(const TBadCase& c, std::ostream* out) { *out << JoinArgs(c.Args); }

class ConvertOptionsBadTest : public ::testing::TestWithParam<TBadCase> {};

// Parses into a fresh options object and checks only the verdict and the wording of the reason.
TEST_P(ConvertOptionsBadTest, IsRefusedWithReason) {
    TConvertOptions options;
    std::string error;
    // The parse must report failure. Whatever it leaves in the options is not checked.
    EXPECT_FALSE(ParseConvertOptions(GetParam().Args, options, error));
    // The reason only has to contain the row's piece somewhere. For example, "1 to 100" serves "-q
    // 0", "-q 101", "--quality=8x" and "--quality=" alike.
    EXPECT_NE(error.find(GetParam().ErrorPart), std::string::npos) << error;
    // No newline may appear anywhere in the reason, so every refusal fits on one line.
    EXPECT_EQ(error.find('\n'), std::string::npos) << "one line: " << error;
}

// One test per row of kBadCases.
INSTANTIATE_TEST_SUITE_P(Table, ConvertOptionsBadTest, ::testing::ValuesIn(kBadCases));

// The expected scanner settings for one argument list. An empty optional means the option was not
// given and the device keeps its own default.
struct TScanCase {
    std::vector<std::string> Args;
    std::optional<std::int32_t> Pages; // nothing: all
    std::optional<double> Resolution;
    std::optional<im::TScanMode> Mode;
    std::optional<im::TScanSourceKind> Source;
    // Name and value pairs, in the order given. The value keeps everything after the first "=", so
    // "string=a = b" gives ("string", "a = b").
    std::vector<std::pair<std::string, std::string>> Settings;
    // Empty when no device was named.
    std::string Device;
};

// Each row: scanner arguments and the settings they give; unset ones are left to the defaults.
const TScanCase kScanCases[] = {
    // nothing given: one page, the device's defaults
    {{"-o", "o.pdf", "--scan"}, 1, {}, {}, {}, {}, ""},
    {{"-o", "o.pdf", "--scan", "--pages", "all", "--source", "Feeder", "--mode", "GRAY"},
     std::nullopt,
     {},
     im::TScanMode::Gray,
     im::TScanSourceKind::Feeder,
     {},
     ""},
    {{"-o", "o.pdf", "--scan", "--resolution=150.5", "--mode", "lineart", "--source=duplex",
      "--pages=7"},
     7,
     150.5,
     im::TScanMode::Lineart,
     im::TScanSourceKind::Duplex,
     {},
     ""},
    // --scan-option in order, its value may hold "=" and spaces
    {{"-o", "o.pdf", "--scan", "--scan-option", "br-x=50", "--scan-option=string=a = b", "--device",
      "net:host:test:0", "--mode", "colour", "--source", "adf"},
     1,
     {},
     im::TScanMode::Color,
     im::TScanSourceKind::Feeder,
     {{"br-x", "50"}, {"string", "a = b"}},
     "net:host:test:0"},
    // the listing of a device's options takes its name and the settings, and no output
    {{"--device-options", "test:1", "--mode", "grey", "--scan-option", "depth=1"},
     1,
     {},
     im::TScanMode::Gray,
     {},
     {{"depth", "1"}},
     "test:1"},
    {{"--device-options=test:0"}, 1, {}, {}, {}, {}, "test:0"},
    {{"--device", "test:0", "--device-options"}, 1, {}, {}, {}, {}, "test:0"},
};

void PrintTo(const TScanCase& c, std::ostream* out) { *out << JoinArgs(c.Args); }

class ConvertOptionsScanTest : public ::testing::TestWithParam<TScanCase> {};

// Every scanner field is checked, including the unset ones, so an option not given must also stay
// unset in the result.
TEST_P(ConvertOptionsScanTest, GivesTheScannerSettings) {
    TConvertOptions options;
    std::string error;
    ASSERT_TRUE(ParseConvertOptions(GetParam().Args, options, error)) << error;
    // A bare --scan must give 1 page, while "--pages all" must give std::nullopt.
    EXPECT_EQ(options.ScanPages, GetParam().Pages);
    EXPECT_EQ(options.ScanResolution, GetParam().Resolution);
    EXPECT_EQ(options.ScanMode, GetParam().Mode);
    EXPECT_EQ(options.ScanSource, GetParam().Source);
    // This is a vector comparison, so both the order and the count of --scan-option settings must
    // match.
    EXPECT_EQ(options.ScanOptions, GetParam().Settings);
    EXPECT_EQ(options.Device, GetParam().Device);
    // The listing flag is expected exactly when the first argument starts with "--device". The
    // "--device-options" rows and the row opening with "--device test:0" expect true; the rows
    // opening with "-o" expect false.
    EXPECT_EQ(options.DeviceOptions, GetParam().Args[0].starts_with("--device"));
    // No scan row names an input file, since scanning and the device listing take none.
    EXPECT_TRUE(options.Inputs.empty());
}

// One test per row of kScanCases.
INSTANTIATE_TEST_SUITE_P(Table, ConvertOptionsScanTest, ::testing::ValuesIn(kScanCases));

TEST(ConvertOptionsScanTest, ListDevicesNeedsNothingElse) {
    TConvertOptions options;
    std::string error;
    // --list-devices on its own is accepted, with no output, input or device required.
    ASSERT_TRUE(ParseConvertOptions(std::vector<std::string>{"--list-devices"}, options, error))
        << error;
    EXPECT_TRUE(options.ListDevices);
    // Listing devices is kept apart from scanning, so the Scan flag stays off.
    EXPECT_FALSE(options.Scan);
}

// The expected result of one argument list around --ocr: the language list, the orientation flag
// and the exact inputs left over.
struct TOcrCase {
    std::vector<std::string> Args;
    const char* Languages; // nullptr: no recognition
    bool Orient;
    // Compared in full, so a file name wrongly taken as a language list shows up as a missing
    // input.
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

// Checks that the language list and the inputs are split as the row expects.
TEST_P(ConvertOptionsOcrTest, TakesTheLanguageList) {
    TConvertOptions options;
    std::string error;
    ASSERT_TRUE(ParseConvertOptions(GetParam().Args, options, error)) << error;
    // nullptr rows demand no language list at all, not an empty one.
    if (GetParam().Languages == nullptr) {
        EXPECT_FALSE(options.OcrLanguages.has_value());
    } else {
        // value_or puts a readable "(none)" into the failure message instead of throwing when the
        // list is missing.
        EXPECT_EQ(options.OcrLanguages.value_or("(none)"), GetParam().Languages);
    }
    EXPECT_EQ(options.OcrOrient, GetParam().Orient);
    // A bare --ocr before "a.png" must leave "a.png" here, not in the language list.
    EXPECT_EQ(options.Inputs, GetParam().Inputs);
}

// One test per row of kOcrCases.
INSTANTIATE_TEST_SUITE_P(Table, ConvertOptionsOcrTest, ::testing::ValuesIn(kOcrCases));

// The expected blank-page handling and resolution limit for one argument list.
struct TCleanupCase {
    std::vector<std::string> Args;
    im::TImBlankPages Blank;
    // Parts per million. A percent value is converted, so 0.5% becomes 0.5 × 10000 = 5000. The
    // default of 10 is expected even when pages are kept.
    double ThresholdPpm;
    // 0 when --dpi is not given.
    std::int32_t MaxDpi;
};

// Each row: arguments, and the blank-page mode, threshold and resolution limit they give.
const TCleanupCase kCleanupCases[] = {
    // nothing asked: pages kept as they are
    {{"-o", "o.pdf", "a.png"}, im::TImBlankPages::Keep, 10.0, 0},
    // the default threshold with mark and skip
    {{"-o", "o.pdf", "--blank", "mark", "a.png"}, im::TImBlankPages::Mark, 10.0, 0},
    {{"-o", "o.pdf", "--blank=SKIP", "a.png"}, im::TImBlankPages::Skip, 10.0, 0},
    // thresholds in parts per million and in percent
    {{"-o", "o.pdf", "--blank", "skip", "--blank-threshold", "25ppm", "a.png"},
     im::TImBlankPages::Skip,
     25.0,
     0},
    {{"-o", "o.pdf", "--blank", "skip", "--blank-threshold=0.5%", "a.png"},
     im::TImBlankPages::Skip,
     5000.0,
     0},
    {{"-o", "o.pdf", "--blank", "mark", "--blank-threshold", "0ppm", "a.png"},
     im::TImBlankPages::Mark,
     0.0,
     0},
    // a resolution to reduce to
    {{"-o", "o.pdf", "--dpi", "150", "a.png"}, im::TImBlankPages::Keep, 10.0, 150},
    {{"-o", "o.pdf", "--dpi=100000", "a.png"}, im::TImBlankPages::Keep, 10.0, 100000},
};

void PrintTo(const TCleanupCase& c, std::ostream* out) { *out << JoinArgs(c.Args); }

class ConvertOptionsCleanupTest : public ::testing::TestWithParam<TCleanupCase> {};

// The threshold and resolution are checked on every row, including the defaults of 10 ppm and 0
// when those options are absent.
TEST_P(ConvertOptionsCleanupTest, GivesBlankPagesAndResolution) {
    TConvertOptions options;
    std::string error;
    ASSERT_TRUE(ParseConvertOptions(GetParam().Args, options, error)) << error;
    EXPECT_EQ(options.Blank, GetParam().Blank);
    // EXPECT_DOUBLE_EQ allows a few units in the last place, so the percent-to-ppm conversion need
    // not be exact to the bit.
    EXPECT_DOUBLE_EQ(options.BlankThreshold, GetParam().ThresholdPpm);
    EXPECT_EQ(options.MaxDpi, GetParam().MaxDpi);
}

INSTANTIATE_TEST_SUITE_P(Table, ConvertOptionsCleanupTest, ::testing::ValuesIn(kCleanupCases));

// A bare --ocr before an existing file whose name looks like a list leaves it an input.
TEST(ConvertOptionsTest, OcrLeavesAnExistingFileAnInput) {
    // The temporary directory holds a file named "eng", a name that also looks like a language
    // list.
    im::test::TTempDir dir;
    const std::string file = dir.File("eng");
    // The test only needs the file to exist; it checks nothing about the content.
    im::test::WriteFileText(file, "P1 1 1 0");
    TConvertOptions options;
    std::string error;
    ASSERT_TRUE(
        ParseConvertOptions(std::vector<std::string>{"-o", "o.pdf", "--ocr", file}, options, error))
        << error;
    // The full path after a bare --ocr stays an input and is not taken as languages.
    EXPECT_EQ(options.Inputs, std::vector<std::string>{file});
    // An absolute path has "/", so it is no list either way: check a bare name as well.
    const std::filesystem::path before = std::filesystem::current_path();
    // The working directory moves so that the bare name "eng" resolves to the file just written.
    std::filesystem::current_path(dir.Path());
    const bool parsed = ParseConvertOptions(std::vector<std::string>{"-o", "o.pdf", "--ocr", "eng"},
                                            options, error);
    // Restored before any ASSERT, so a failed parse cannot leave later tests running inside the
    // temporary directory.
    std::filesystem::current_path(before);
    ASSERT_TRUE(parsed) << error;
    // With "eng" kept as a file, the bare --ocr gets its default list, which is also "eng". The
    // input check below is what tells the two readings apart.
    EXPECT_EQ(options.OcrLanguages.value_or(""), "eng");
    EXPECT_EQ(options.Inputs, std::vector<std::string>{"eng"});
}

TEST(ConvertOptionsTest, HelpAndVersionNeedNothingElse) {
    TConvertOptions options;
    std::string error;
    // --help alone parses, with no output or input needed.
    ASSERT_TRUE(ParseConvertOptions(std::vector<std::string>{"--help"}, options, error));
    EXPECT_TRUE(options.Help);
    // The same options object is reused; -V must set Version.
    ASSERT_TRUE(ParseConvertOptions(std::vector<std::string>{"-V"}, options, error));
    EXPECT_TRUE(options.Version);
}

// Checks quality, document information and the job count on PDF output, then that a PostScript
// parse leaves quality and title unset.
TEST(ConvertOptionsTest, QualityAndDocumentInformation) {
    TConvertOptions options;
    std::string error;
    // "--subject=" carries an empty value, which is accepted rather than refused.
    const std::vector<std::string> args{"-o",           "o.pdf",      "-q",   "95",
                                        "--title=Trip", "--author",   "Ann",  "--keywords",
                                        "sea, sand",    "--subject=", "a.jpg"};
    ASSERT_TRUE(ParseConvertOptions(args, options, error)) << error;
    EXPECT_EQ(options.Quality, 95);
    EXPECT_EQ(options.Title, "Trip");
    EXPECT_EQ(options.Author, "Ann");
    EXPECT_EQ(options.Keywords, "sea, sand");
    // The subject compares equal to an empty string, so the empty value after "=" is kept.
    EXPECT_EQ(options.Subject, "");
    // By default one job a processor (at most 64).
    EXPECT_EQ(options.Jobs, std::min(::sysconf(_SC_NPROCESSORS_ONLN), 64L));
    ASSERT_TRUE(ParseConvertOptions(std::vector<std::string>{"-o", "o.pdf", "-j", "8", "a"},
                                    options, error));
    EXPECT_EQ(options.Jobs, 8);
    // Parsing again into the same object must reset earlier values. The checks below expect
    // Quality and Title unset, though the first parse set 95 and "Trip".
    ASSERT_TRUE(ParseConvertOptions(std::vector<std::string>{"-o", "o.ps", "a"}, options, error));
    EXPECT_FALSE(options.Quality.has_value());
    EXPECT_FALSE(options.Title.has_value());
}

TEST(ConvertOptionsTest, DoubleDashEndsOptionsAndKeepsOrder) {
    TConvertOptions options;
    std::string error;
    // Inputs appear before, between and after options, then "--". The "-c" and "-" after it are
    // file names.
    const std::vector<std::string> args{"b.png", "-o", "o.pdf", "a.jpg", "--", "-c", "-"};
    ASSERT_TRUE(ParseConvertOptions(args, options, error)) << error;
    // Inputs keep their command-line order, with the options between them removed.
    EXPECT_EQ(options.Inputs, (std::vector<std::string>{"b.png", "a.jpg", "-c", "-"}));
    // The "-c" after "--" did not set a compression, so it stays Automatic.
    EXPECT_EQ(options.Compression, im::TImCompression::Automatic);
}

// Optimised Huffman tables: on by default where pages are JPEG, off elsewhere, and the last of
// --optimize and --no-optimize wins.
TEST(ConvertOptionsTest, OptimizeFollowsTheCompression) {
    struct TCase {
        std::vector<std::string> Args;
        bool Optimize;
    };
    // An ASSERT failing inside this loop ends the whole test, so the cases after a refused parse
    // do not run.
    for (const TCase& c : {TCase{{"-o", "o.pdf", "a"}, true}, TCase{{"-o", "o.ps", "a"}, true},
                           TCase{{"-o", "o.pdf", "-c", "jpeg", "a"}, true},
                           TCase{{"-o", "o.ps", "-c", "jpeg", "a"}, true},
                           TCase{{"-o", "o.pdf", "-c", "rle", "a"}, false},
                           TCase{{"-o", "o.pdf", "-c", "flate", "a"}, false},
                           TCase{{"-o", "o.pdf", "--no-optimize", "a"}, false},
                           TCase{{"-o", "o.pdf", "-c", "jpeg", "--no-optimize", "a"}, false},
                           TCase{{"-o", "o.pdf", "-c", "lzw", "--optimize", "a"}, true},
                           TCase{{"-o", "o.pdf", "--no-optimize", "--optimize", "a"}, true}}) {
        TConvertOptions options;
        std::string error;
        // The argument list is streamed so that a failure names its case.
        ASSERT_TRUE(ParseConvertOptions(c.Args, options, error)) << JoinArgs(c.Args) << error;
        // For example, "-c lzw --optimize" gives true despite LZW pages, and "--no-optimize
        // --optimize" gives true because the later option wins.
        EXPECT_EQ(options.Optimize, c.Optimize) << JoinArgs(c.Args);
    }
}

// The layout options: none keeps the wizard's placement; lengths in every unit, rounded to
// points.
TEST(ConvertOptionsTest, LayoutOptionsGiveTheLayout) {
    struct TCase {
        std::vector<std::string> Args;
        bool HasLayout;
        // The fields are in the order PictureSize, Orientation, Margin, Centre, as the checks
        // below read them. So {false, AsGiven, 28} is a 28-point margin with no picture size and
        // no centring.
        im::TImPageLayout Layout;
    };
    using enum im::TImOrientation;
    // The first two rows expect no layout, so a named paper alone does not create one. The last
    // row puts image size, margin and centring on PostScript output.
    for (const TCase& c : {
             TCase{{"-o", "o.pdf", "a"}, false, {}},
             TCase{{"-o", "o.pdf", "-p", "a4", "a"}, false, {}},
             TCase{{"-o", "o.pdf", "-p", "Image", "a"}, true, {true}},
             TCase{{"-o", "o.pdf", "--orientation", "auto", "a"}, true, {false, Automatic}},
             TCase{{"-o", "o.pdf", "--orientation=Landscape", "a"}, true, {false, Landscape}},
             TCase{{"-o", "o.pdf", "--orientation", "portrait", "a"}, true, {false, Portrait}},
             TCase{{"-o", "o.pdf", "--margin", "10mm", "a"}, true, {false, AsGiven, 28}},
             TCase{{"-o", "o.pdf", "--margin", "1.5 cm", "a"}, true, {false, AsGiven, 43}},
             TCase{{"-o", "o.pdf", "--margin", "0.5IN", "a"}, true, {false, AsGiven, 36}},
             TCase{{"-o", "o.pdf", "--margin", "12.4pt", "a"}, true, {false, AsGiven, 12}},
             TCase{{"-o", "o.pdf", "--margin", "0mm", "a"}, true, {false, AsGiven, 0}},
             TCase{{"-o", "o.pdf", "--position", "center", "a"}, true, {false, AsGiven, 0, true}},
             TCase{
                 {"-o", "o.pdf", "--position", "top-left", "a"}, true, {false, AsGiven, 0, false}},
             TCase{{"-o", "o.ps", "-p", "image", "--margin", "1in", "--position", "centre", "a"},
                   true,
                   {true, AsGiven, 72, true}},
         }) {
        TConvertOptions options;
        std::string error;
        ASSERT_TRUE(ParseConvertOptions(c.Args, options, error)) << JoinArgs(c.Args) << error;
        // A mismatch stops the test before Layout is dereferenced below.
        ASSERT_EQ(options.Layout.has_value(), c.HasLayout) << JoinArgs(c.Args);
        // Rows without a layout have nothing more to compare.
        if (!c.HasLayout) { continue; }
        EXPECT_EQ(options.Layout->PictureSize, c.Layout.PictureSize) << JoinArgs(c.Args);
        EXPECT_EQ(options.Layout->Orientation, c.Layout.Orientation) << JoinArgs(c.Args);
        // Margins are whole points, rounded to nearest: 10mm is 10 × 72 / 25.4 ≈ 28.35, giving 28;
        // 1.5 cm ≈ 42.52 gives 43; 0.5in gives 36; 12.4pt gives 12.
        EXPECT_EQ(options.Layout->Margin, c.Layout.Margin) << JoinArgs(c.Args);
        // "center" and "centre" both set Centre, while "top-left" leaves it false.
        EXPECT_EQ(options.Layout->Centre, c.Layout.Centre) << JoinArgs(c.Args);
    }
}

} // namespace
} // namespace orvandel::cli

// SPDX-License-Identifier: GPL-3.0-or-later
// orvandel-convert scanning from SANE's test backend, configured through SANE_CONFIG_DIR for the
// child only. The child keeps the backend loaded to its end (see
// tests/support/sane_test_backend.h); the sanitizers' runtime need not come first when a library
// is preloaded before it.
#include "cli/convert.h"

#include "tests/cli/convert_run.h"
#include "tests/support/ppm_image.h"
#include "tests/support/test_support.h"
#include "tests/support/tool_output.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace orvandel::cli {
namespace {

using im::test::FindTool;
using im::test::ReadFileText;
using im::test::RunCommand;
using im::test::ShellQuote;
using im::test::TCommandResult;
using im::test::TTempDir;
using test::Make;
using test::PdfImages;
using test::TRun;

// The backend's own defaults (a configuration file replaces them), with a bed of 100 × 100 mm:
// 1181 pixels a side at 300 dpi. The colour pattern has gray levels and colours, so that a gray
// page stays gray and a colour page colour under automatic compression.
constexpr const char* kBackendDefaults =
    "mode Gray\ndepth 8\nhand-scanner false\nthree-pass false\nthree-pass-order RGB\n"
    "resolution_min 1.0\nresolution_max 1200.0\nresolution_quant 1.0\nresolution 50.0\n"
    "test-picture \"Color pattern\"\ngeometry_min 0.0\ngeometry_max 100.0\ngeometry_quant 1.0\n"
    "tl_x 0.0\ntl_y 0.0\nbr_x 80.0\nbr_y 100.0\n";

// The program with a SANE configuration of its own: the test backend with `devices` devices
// (none: no backend at all), `options` after the defaults, and `preload` in the process.
class TScanner {
public:
    explicit TScanner(const TTempDir& dir, int devices = 1, const std::string& options = "",
                      const std::string& preload = ORVANDEL_SANE_TEST_BACKEND_PRELOAD)
        : dir_(dir), config_(dir.File("sane")) {
        std::filesystem::create_directory(config_);
        im::test::WriteFileText(config_ + "/dll.conf", devices > 0 ? "test\n" : "\n");
        im::test::WriteFileText(config_ + "/test.conf", "number_of_devices " +
                                                            std::to_string(devices) + "\n" +
                                                            kBackendDefaults + options);
        const char* asan_options = std::getenv("ASAN_OPTIONS");
        env_ = "SANE_CONFIG_DIR=" + ShellQuote(config_) + " LD_PRELOAD=" + ShellQuote(preload) +
               " ASAN_OPTIONS=" +
               ShellQuote(std::string(asan_options != nullptr ? asan_options : "") +
                          ":verify_asan_link_order=0") +
               " ";
    }

    // Runs the program with `arguments` (and `env`, "NAME=value ", before it).
    // A backend that does not answer when scanning ends is given up on after a bounded wait
    // and said so (the scan session's tests cover it); the line is left out of `Err`, which
    // holds what the run itself says.
    TRun Run(const std::string& arguments, const std::string& env = "") const {
        TRun run = test::Convert(dir_, arguments, true, env_ + env);
        static const std::string kGivenUp = "orvandel-convert: the scanner did not answer when "
                                            "scanning ended; ending without it\n";
        if (run.Err.ends_with(kGivenUp)) { run.Err.resize(run.Err.size() - kGivenUp.size()); }
        return run;
    }

    // SANE's own frontend with the same configuration.
    void Scanimage(const std::string& arguments, const std::string& pnm) const {
        Make("SANE_CONFIG_DIR=" + ShellQuote(config_) + " " + FindTool("scanimage") +
             " -d test:0 --format=pnm " + arguments + " -o " + ShellQuote(pnm));
    }

private:
    const TTempDir& dir_;
    std::string config_;
    std::string env_;
};

// The cells of lines in columns two or more spaces apart, leading spaces dropped.
std::vector<std::vector<std::string>> ColumnCells(const std::string& text) {
    std::vector<std::vector<std::string>> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) {
        std::vector<std::string> cells;
        for (std::size_t at = line.find_first_not_of(' '); at != std::string::npos;) {
            const std::size_t gap = line.find("  ", at);
            cells.push_back(line.substr(at, gap == std::string::npos ? gap : gap - at));
            at = gap == std::string::npos ? gap : line.find_first_not_of(' ', gap);
        }
        lines.push_back(cells);
    }
    return lines;
}

std::vector<std::string> FilesIn(const TTempDir& dir, const std::string& extension) {
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) {
        if (entry.path().extension() == extension) { found.push_back(entry.path().string()); }
    }
    return found;
}

// Blank sheets from the feeder are left out and named one by one; a feeder of only blank sheets
// writes no document, and sheets with something on them are kept.
TEST(ConvertScanTest, BlankSheetsLeftOut) {
    TTempDir dir;
    const TScanner scanner(dir);
    const std::string pdf = dir.File("out.pdf");
    TRun run = scanner.Run("-o " + ShellQuote(pdf) +
                           " --scan --source feeder --pages all --resolution 50 --blank skip " +
                           ShellQuote("--scan-option=test-picture=Solid white"));
    EXPECT_EQ(run.Status, kExitInputFailed) << run.Err;
    std::string expected;
    for (int sheet = 1; sheet <= 10; ++sheet) {
        expected +=
            "orvandel-convert: scan page " + std::to_string(sheet) + ": blank page left out\n";
    }
    expected += "orvandel-convert: every page was blank and left out; no document was written\n";
    EXPECT_EQ(run.Err, expected);
    EXPECT_FALSE(std::filesystem::exists(pdf));

    run = scanner.Run("-o " + ShellQuote(pdf) +
                      " --scan --source feeder --pages 2 --resolution 50 --blank skip");
    EXPECT_EQ(run.Status, kExitOk) << run.Err;
    EXPECT_EQ(run.Err, "");
    EXPECT_EQ(PdfImages(pdf).size(), 2u);
}

// The command a person types to scan a feeder: every sheet the backend gives (ten), each a
// 300 dpi gray page; a limit stops the feeder early, and a larger one than the feeder holds
// says so.
TEST(ConvertScanTest, FeederGivesEverySheet_crosscheck) {
    TTempDir dir;
    const TScanner scanner(dir);
    const std::string pdf = dir.File("out.pdf");
    TRun run = scanner.Run("-o " + ShellQuote(pdf) +
                           " --scan --device test:0 --source feeder --pages all --resolution 300 "
                           "--mode gray");
    EXPECT_EQ(run.Status, kExitOk) << run.Err;
    EXPECT_EQ(run.Out, pdf + "\n");
    EXPECT_EQ(run.Err, "");
    EXPECT_EQ(RunCommand(FindTool("qpdf") + " --check " + ShellQuote(pdf)).ExitCode, 0);
    const std::vector<im::test::TToolRow> images = PdfImages(pdf);
    ASSERT_EQ(images.size(), 10u);
    for (std::size_t page = 0; page < images.size(); ++page) {
        SCOPED_TRACE(page + 1);
        EXPECT_EQ(images[page].at("page"), std::to_string(page + 1));
        EXPECT_EQ(images[page].at("width"), "1181"); // 100 mm at 300 dpi
        EXPECT_EQ(images[page].at("height"), "1181");
        EXPECT_EQ(images[page].at("color"), "gray");
        EXPECT_EQ(images[page].at("bpc"), "8");
    }

    run = scanner.Run("--overwrite -o " + ShellQuote(pdf) +
                      " --scan --source feeder --pages 3 --resolution 10");
    EXPECT_EQ(run.Status, kExitOk) << run.Err;
    EXPECT_EQ(PdfImages(pdf).size(), 3u);
    run = scanner.Run("--overwrite -o " + ShellQuote(pdf) +
                      " --scan --source feeder --pages 12 --resolution 10");
    EXPECT_EQ(run.Status, kExitOk) << run.Err;
    EXPECT_EQ(run.Err, "orvandel-convert: note: the document feeder was empty after page 10 of "
                       "the 12 asked for\n");
    EXPECT_EQ(PdfImages(pdf).size(), 10u);
}

struct TSettingsCase {
    const char* Name;
    const char* Arguments; // after --scan -p image
    const char* Width;
    const char* Height;
    const char* Colour; // as pdfimages names the colour space
    const char* Bits;
    const char* Encoding;
    const char* Ppi; // the page is the picture's size at its resolution
};
// Each row: settings and what the page must show of them, over the 100 × 100 mm bed.
const TSettingsCase kSettingsCases[] = {
    // nothing given: 300 dpi, colour, the whole bed
    {"Defaults", "", "1181", "1181", "rgb", "8", "jpeg", "300"},
    {"Gray150", "--mode gray --resolution 150", "590", "590", "gray", "8", "jpeg", "150"},
    {"Color75", "--mode color --resolution 75", "295", "295", "rgb", "8", "jpeg", "75"},
    // black and white stays one bit: under automatic compression JBIG2, smaller here than
    // Group 4
    {"Lineart200", "--mode lineart --resolution 200 --scan-option test-picture=Grid", "787", "787",
     "gray", "1", "jbig2", "200"},
    // any other option, in order: a 50 × 80 mm area
    {"Area", "-c jpeg --resolution 100 --scan-option br-x=50 --scan-option=tl-y=20", "196", "314",
     "rgb", "8", "jpeg", "100"},
};
class ConvertScanSettingsTest : public ::testing::TestWithParam<TSettingsCase> {};
TEST_P(ConvertScanSettingsTest, ReachThePage_crosscheck) {
    TTempDir dir;
    const TScanner scanner(dir);
    const std::string pdf = dir.File("out.pdf");
    const TRun run =
        scanner.Run("-o " + ShellQuote(pdf) + " --scan -p image " + GetParam().Arguments);
    ASSERT_EQ(run.Status, kExitOk) << run.Err;
    const std::vector<im::test::TToolRow> images = PdfImages(pdf);
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images[0].at("width"), GetParam().Width);
    EXPECT_EQ(images[0].at("height"), GetParam().Height);
    EXPECT_EQ(images[0].at("color"), GetParam().Colour);
    EXPECT_EQ(images[0].at("bpc"), GetParam().Bits);
    EXPECT_EQ(images[0].at("enc"), GetParam().Encoding);
    EXPECT_EQ(images[0].at("x-ppi"), GetParam().Ppi);
    EXPECT_EQ(images[0].at("y-ppi"), GetParam().Ppi);
}
INSTANTIATE_TEST_SUITE_P(TestBackend, ConvertScanSettingsTest, ::testing::ValuesIn(kSettingsCases),
                         [](const auto& param_info) { return std::string(param_info.param.Name); });

// A value the device does not take ends the run before anything is scanned, naming what it
// takes: no document, no temporary file.
TEST(ConvertScanTest, RefusedValuesWriteNothing) {
    struct TRefusal {
        const char* Arguments;
        const char* Message;
    };
    // Each row: a setting the test backend refuses and the whole message.
    const TRefusal refusals[] = {
        {"--resolution 5000",
         "test:0: resolution: 5000 is not a value the device takes (1..1200 dpi (in steps of 1))"},
        {"--source duplex",
         "test:0: source: the device has no duplex (it takes Flatbed|Automatic Document Feeder)"},
        {"--scan-option depth=7", "test:0: depth: 7 is not a value the device takes (1|8|16)"},
        {"--scan-option no-such=1",
         "test:0: no-such: the device has no such option now (orvandel-convert --device-options "
         "lists those it has)"},
        // three-pass exists only in colour
        {"--mode gray --scan-option three-pass=yes",
         "test:0: three-pass: the device has no such option now (orvandel-convert "
         "--device-options lists those it has)"},
    };
    TTempDir dir;
    const TScanner scanner(dir);
    for (const TRefusal& refusal : refusals) {
        SCOPED_TRACE(refusal.Arguments);
        const TRun run =
            scanner.Run("-o " + ShellQuote(dir.File("out.pdf")) + " --scan " + refusal.Arguments);
        EXPECT_EQ(run.Status, kExitUsage);
        EXPECT_EQ(run.Err, std::string("orvandel-convert: ") + refusal.Message + "\n");
        EXPECT_EQ(run.Out, "");
        EXPECT_TRUE(FilesIn(dir, ".pdf").empty());
    }
}

// The devices one a line, and a device's options as they would be set for a scan: name and
// value, type, what it takes.
TEST(ConvertScanTest, ListsDevicesAndTheirOptions) {
    TTempDir dir;
    const TScanner scanner(dir, 2, "enable-test-options true\n");
    TRun run = scanner.Run("--list-devices");
    EXPECT_EQ(run.Status, kExitOk) << run.Err;
    const std::vector<std::vector<std::string>> expected{
        {"test:0", "Noname frontend-tester", "virtual device"},
        {"test:1", "Noname frontend-tester", "virtual device"}};
    EXPECT_EQ(ColumnCells(run.Out), expected);

    run = scanner.Run("--device-options test:1 --mode gray --scan-option br-x=50");
    EXPECT_EQ(run.Status, kExitOk) << run.Err;
    EXPECT_EQ(run.Out.substr(0, run.Out.find('\n')),
              "Options of test:1 (--scan-option NAME=VALUE sets one; an inactive one after the "
              "option that turns it on)");
    std::map<std::string, std::vector<std::string>> rows; // "name" → type, what it takes
    std::map<std::string, std::string> values;
    std::vector<std::string> groups;
    for (const std::vector<std::string>& cells : ColumnCells(run.Out)) {
        if (cells.size() == 1 && cells[0].ends_with(":")) { groups.push_back(cells[0]); }
        if (cells.size() != 3) { continue; }
        const std::size_t equals = cells[0].find('=');
        const std::string name = cells[0].substr(0, equals);
        if (equals != std::string::npos) { values[name] = cells[0].substr(equals + 1); }
        rows[name] = {cells[1], cells[2]};
    }
    EXPECT_EQ(groups.front(), "Scan Mode:");
    // the settings given and the defaults for the others
    EXPECT_EQ(values["mode"], "Gray");
    EXPECT_EQ(values["resolution"], "300");
    EXPECT_EQ(values["br-x"], "50");
    EXPECT_EQ(values["br-y"], "100");
    using TCells = std::vector<std::string>;
    EXPECT_EQ(rows["mode"], (TCells{"string", "Gray|Color"}));
    EXPECT_EQ(rows["depth"], (TCells{"int", "1|8|16"}));
    EXPECT_EQ(rows["resolution"], (TCells{"fixed", "1..1200 dpi (in steps of 1)"}));
    EXPECT_EQ(rows["br-x"], (TCells{"fixed", "0..100 mm (in steps of 1)"}));
    EXPECT_EQ(rows["hand-scanner"], (TCells{"bool", "yes|no"}));
    EXPECT_EQ(rows["read-delay-duration"],
              (TCells{"int (inactive)", "1000..200000 us (in steps of 1000)"}));
    EXPECT_EQ(rows["three-pass"], (TCells{"bool (inactive)", "yes|no"})); // gray
    EXPECT_EQ(rows["bool-hard-select-soft-detect"], (TCells{"bool (read-only)", "yes|no"}));
    EXPECT_EQ(rows["print-options"], (TCells{"button", "(no value)"}));
    EXPECT_EQ(rows["gamma-table"],
              (TCells{"int[4096]", "0..255 (in steps of 1); one number for all, or 4096 with "
                                   "commas"}));
    EXPECT_EQ(values["gamma-table"].substr(values["gamma-table"].size() - 4), ",...");
    EXPECT_EQ(FilesIn(dir, ".pdf").size(), 0u);
}

// No scanner, or not the one named: a message, status 1 and no document.
TEST(ConvertScanTest, MissingScannerIsAnInputFailure) {
    TTempDir dir;
    const TScanner none(dir, 0);
    TRun run = none.Run("--list-devices");
    EXPECT_EQ(run.Status, kExitInputFailed);
    EXPECT_EQ(run.Out, "");
    EXPECT_NE(run.Err.find("orvandel-convert: no scanner found"), std::string::npos) << run.Err;
    run = none.Run("-o " + ShellQuote(dir.File("out.pdf")) + " --scan");
    EXPECT_EQ(run.Status, kExitInputFailed);
    EXPECT_EQ(run.Err, "orvandel-convert: no scanner found (SANE lists no device)\n");
    run = none.Run("-o " + ShellQuote(dir.File("out.pdf")) + " --scan --device nothing:9");
    EXPECT_EQ(run.Status, kExitInputFailed);
    EXPECT_EQ(run.Err, "orvandel-convert: the scanner \"nothing:9\" cannot be opened "
                       "(orvandel-convert --list-devices lists those found)\n");
    EXPECT_TRUE(FilesIn(dir, ".pdf").empty());
}

struct TFaultCase {
    const char* Fault; // the sheet whose sane_start finds the status, and the status
    int Pages;         // kept
    const char* Err;
};
// Each row: what the backend reports in the middle of a feeder batch (or at its start), and
// what the program keeps and says.
const TFaultCase kFaultCases[] = {
    {"4:SANE_STATUS_JAMMED", 3,
     "orvandel-convert: scan page 4: paper jam in the document feeder; the pages scanned before "
     "it are kept\n"},
    {"3:SANE_STATUS_COVER_OPEN", 2,
     "orvandel-convert: scan page 3: the scanner's cover is open; the pages scanned before it "
     "are kept\n"},
    {"2:SANE_STATUS_IO_ERROR", 1,
     "orvandel-convert: scan page 2: the scanner stopped answering (unplugged or switched off); "
     "the pages scanned before it are kept\n"},
    {"1:SANE_STATUS_NO_DOCS", 0,
     "orvandel-convert: scan page 1: the document feeder is empty\n"
     "orvandel-convert: no input gave a page; no document was written\n"},
};
class ConvertScanFaultTest : public ::testing::TestWithParam<TFaultCase> {};
TEST_P(ConvertScanFaultTest, KeepsThePagesBefore_crosscheck) {
    TTempDir dir;
    const TScanner scanner(dir, 1, "", ORVANDEL_SANE_FEEDER_FAULT_PRELOAD);
    const std::string pdf = dir.File("out.pdf");
    const TRun run =
        scanner.Run("-o " + ShellQuote(pdf) + " --scan --source feeder --pages all --resolution 20",
                    "ORVANDEL_TEST_SANE_FAULT=" + std::string(GetParam().Fault) + " ");
    EXPECT_EQ(run.Status, kExitInputFailed);
    EXPECT_EQ(run.Err, GetParam().Err);
    if (GetParam().Pages == 0) {
        EXPECT_EQ(run.Out, "");
        EXPECT_TRUE(FilesIn(dir, ".pdf").empty());
        return;
    }
    EXPECT_EQ(run.Out, pdf + "\n");
    EXPECT_EQ(RunCommand(FindTool("qpdf") + " --check " + ShellQuote(pdf)).ExitCode, 0);
    const std::vector<im::test::TToolRow> images = PdfImages(pdf);
    ASSERT_EQ(images.size(), static_cast<std::size_t>(GetParam().Pages));
    for (const im::test::TToolRow& image : images) {
        EXPECT_EQ(image.at("height"), "78"); // 100 mm at 20 dpi: whole
    }
}
INSTANTIATE_TEST_SUITE_P(TestBackend, ConvertScanFaultTest, ::testing::ValuesIn(kFaultCases),
                         [](const auto& param_info) {
                             return std::string(param_info.param.Fault + 2 + 12);
                         });

// The flatbed scans --pages N one after the other; with nothing named, the first device and the
// defaults, and a lossless page holds exactly what SANE's own frontend scans with the same
// settings: the colour pattern shows a swapped channel or a shifted row.
TEST(ConvertScanTest, FlatbedPagesMatchScanimage_crosscheck) {
    TTempDir dir;
    const TScanner scanner(dir);
    const std::string pdf = dir.File("scans.pdf");
    TRun run = scanner.Run("--scan --device test:0 --pages 2 --resolution 30 -c jpeg -o " +
                           ShellQuote(pdf));
    EXPECT_EQ(run.Status, kExitOk) << run.Err;
    EXPECT_EQ(run.Out, pdf + "\n");
    EXPECT_EQ(PdfImages(pdf).size(), 2u);
    EXPECT_EQ(RunCommand(FindTool("qpdf") + " --check " + ShellQuote(pdf)).ExitCode, 0);

    run = scanner.Run("--scan --overwrite -c none -o " + ShellQuote(pdf));
    EXPECT_EQ(run.Status, kExitOk) << run.Err;
    scanner.Scanimage("--mode Color --resolution 300 -l 0 -t 0 -x 100 -y 100",
                      dir.File("reference.ppm"));
    Make(FindTool("pdfimages") + " " + ShellQuote(pdf) + " " + ShellQuote(dir.File("page")));
    const im::test::TRgbImage page = im::test::ReadPnm(dir.File("page-000.ppm"));
    const im::test::TRgbImage reference = im::test::ReadPnm(dir.File("reference.ppm"));
    ASSERT_EQ(reference.Width, 1181);
    EXPECT_EQ(im::test::FirstPixelDifference(page, reference), "");
}

} // namespace
} // namespace orvandel::cli

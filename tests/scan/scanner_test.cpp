// SPDX-License-Identifier: GPL-3.0-or-later
// Scanning through SANE's test backend, configured per case through SANE_CONFIG_DIR.
#include "scan/scanner.h"

#include "bitmap/bitmap.h"
#include "params/io_params.h"
#include "params/io_progress.h"
#include "tests/support/page_bitmaps.h"
#include "tests/support/ppm_image.h"
#include "tests/support/sane_test_backend.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <thread>

namespace im {
namespace {

// The backend's own defaults: a configuration file replaces all of them. Later lines win.
constexpr const char* kDefaults = "mode Gray\ndepth 8\nhand-scanner false\nthree-pass false\n"
                                  "three-pass-order RGB\nresolution_min 1.0\n"
                                  "resolution_max 1200.0\nresolution_quant 1.0\n"
                                  "resolution 50.0\ntest-picture \"Solid black\"\n"
                                  "geometry_min 0.0\ngeometry_max 200.0\ngeometry_quant 1.0\n"
                                  "tl_x 0.0\ntl_y 0.0\nbr_x 80.0\nbr_y 100.0\n";

// SANE reads SANE_CONFIG_DIR once per process, so every case that configures the backend runs
// in a child process of its own; the child's failures show in its exit code and on stderr. The
// child ends through exit(), so a sanitizer build checks it for leaks as well.
#define IN_FRESH_PROCESS(body)                                                                     \
    EXPECT_EXIT(                                                                                   \
        {                                                                                          \
            test::KeepSaneTestBackendLoaded();                                                     \
            body;                                                                                  \
            std::fflush(nullptr);                                                                  \
            std::exit(::testing::Test::HasFailure() ? 1 : 0);                                      \
        },                                                                                         \
        ::testing::ExitedWithCode(0), "")

// A SANE configuration folder that loads only the test backend, with `options` for it.
class TSaneConfig {
public:
    explicit TSaneConfig(const std::string& options, int devices = 1) {
        test::WriteFileText(folder_.File("dll.conf"), "test\n");
        test::WriteFileText(folder_.File("test.conf"), "number_of_devices " +
                                                           std::to_string(devices) + "\n" +
                                                           kDefaults + options);
        const char* old = std::getenv("SANE_CONFIG_DIR");
        had_old_ = old != nullptr;
        if (had_old_) { old_ = old; }
        // Without a trailing colon SANE reads no other configuration folder.
        setenv("SANE_CONFIG_DIR", folder_.Path().c_str(), 1);
    }
    ~TSaneConfig() {
        if (had_old_) {
            setenv("SANE_CONFIG_DIR", old_.c_str(), 1);
        } else {
            unsetenv("SANE_CONFIG_DIR");
        }
    }
    TSaneConfig(const TSaneConfig&) = delete;
    TSaneConfig& operator=(const TSaneConfig&) = delete;

private:
    test::TTempDir folder_;
    std::string old_;
    bool had_old_ = false;
};

TEST(ScannerTest, ListsTestDevicesSorted) {
    IN_FRESH_PROCESS({
        const TSaneConfig config("", 2);
        const std::vector<TScanSource> sources = ListScanSources();
        ASSERT_EQ(sources.size(), 2u);
        EXPECT_EQ(sources[0].Name, "test:0");
        EXPECT_EQ(sources[1].Name, "test:1");
        EXPECT_LE(sources[0].Description, sources[1].Description);
        EXPECT_NE(sources[0].Description.find("frontend-tester"), std::string::npos);
    });
}

TEST(ScannerTest, NoBackendMeansNoSources) {
    IN_FRESH_PROCESS({
        test::TTempDir folder;
        test::WriteFileText(folder.File("dll.conf"), "\n");
        setenv("SANE_CONFIG_DIR", folder.Path().c_str(), 1);
        EXPECT_TRUE(ListScanSources().empty());
        unsetenv("SANE_CONFIG_DIR");
    });
}

struct ScanCase {
    const char* name;
    const char* options;
    TImPixelFormat format;
};
// 50 dpi over 80 × 100 mm gives 157 × 196 pixels. The grid and the colour pattern differ from
// place to place and from channel to channel, so a swapped channel, a reversed bit order or a
// wrong row stride shows.
const ScanCase kScanCases[] = {
    {"Gray1Grid", "mode Gray\ndepth 1\ntest-picture \"Grid\"\n", pf1g},
    {"Gray1Black", "mode Gray\ndepth 1\ntest-picture \"Solid black\"\n", pf1g},
    {"Gray8Pattern", "mode Gray\ndepth 8\ntest-picture \"Color pattern\"\n", pf8g},
    {"Gray16Pattern", "mode Gray\ndepth 16\ntest-picture \"Color pattern\"\n", pf8g},
    {"Color8Pattern", "mode Color\ndepth 8\ntest-picture \"Color pattern\"\n", pf24RGB},
    {"Color16Pattern", "mode Color\ndepth 16\ntest-picture \"Color pattern\"\n", pf24RGB},
    // three frames, one per channel, merged into one colour picture
    {"ThreePassRgb", "mode Color\ndepth 8\nthree-pass true\ntest-picture \"Color pattern\"\n",
     pf24RGB},
    {"ThreePassBgr",
     "mode Color\ndepth 8\nthree-pass true\nthree-pass-order BGR\ntest-picture \"Color pattern\"\n",
     pf24RGB},
};

// The same device scanned by SANE's own command-line frontend.
test::TRgbImage ScanWithScanimage() {
    const test::TTempDir dir;
    const std::string pnm = dir.File("scan.pnm");
    const test::TCommandResult result = test::RunCommand(
        test::FindTool("scanimage") + " -d test:0 --format=pnm -o " + test::ShellQuote(pnm));
    EXPECT_EQ(result.ExitCode, 0) << result.Output;
    return test::ReadPnm(pnm, test::TSixteenBits::Rounded);
}

class ScannerAcquireTest : public ::testing::TestWithParam<ScanCase> {};

TEST_P(ScannerAcquireTest, OneFrameBecomesTheBitmap_crosscheck) {
    IN_FRESH_PROCESS({
        const TSaneConfig config(GetParam().options);
        TImBitmap bitmap;
        TIOParams params;
        IOProgress progress;
        int last_percent = -1;
        progress.ProgressHandler = [&](TImageIO*, int percent) { last_percent = percent; };
        ASSERT_TRUE(AcquireImage("test:0", bitmap, params, progress));
        EXPECT_EQ(bitmap.GetPixelFormat(), GetParam().format);
        EXPECT_EQ(bitmap.GetWidth(), 157);
        EXPECT_EQ(bitmap.GetHeight(), 196);
        EXPECT_EQ(params.DpiX(), 50);
        EXPECT_EQ(params.DpiY(), 50);
        EXPECT_EQ(last_percent, 100);
        const test::TRgbImage scanned = test::ShownPixels(bitmap);
        const test::TRgbImage reference = ScanWithScanimage();
        ASSERT_EQ(reference.Width, 157);
        EXPECT_EQ(test::FirstPixelDifference(scanned, reference), "");
    });
}

INSTANTIATE_TEST_SUITE_P(TestBackend, ScannerAcquireTest, ::testing::ValuesIn(kScanCases),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// The reference frontend agrees with us on what black is, and the colour pattern is colourful:
// two equal but wrong pictures cannot pass the cases above.
TEST(ScannerTest, ReferenceScansAreWhatTheyClaim_crosscheck) {
    IN_FRESH_PROCESS({
        {
            const TSaneConfig config("mode Gray\ndepth 1\ntest-picture \"Solid black\"\n");
            const test::TRgbImage black = ScanWithScanimage();
            ASSERT_FALSE(black.Pixels.empty());
            EXPECT_EQ(black.Pixel(3, 3)[0], 0);
}
} // namespace
);
IN_FRESH_PROCESS({
    const TSaneConfig config("mode Color\ndepth 8\ntest-picture \"Color pattern\"\n");
    const test::TRgbImage pattern = ScanWithScanimage();
    bool red_differs_from_blue = false;
    for (std::size_t i = 0; i + 2 < pattern.Pixels.size(); i += 3) {
        red_differs_from_blue |= pattern.Pixels[i] != pattern.Pixels[i + 2];
    }
    EXPECT_TRUE(red_differs_from_blue);
});
} // namespace im

TEST(ScannerTest, UnknownDeviceLeavesTheBitmap) {
    IN_FRESH_PROCESS({
        const TSaneConfig config("");
        TImBitmap bitmap(2, 2, pf8g);
        bitmap.Fill(7);
        TIOParams params;
        IOProgress progress;
        EXPECT_FALSE(AcquireImage("test:9", bitmap, params, progress));
        EXPECT_EQ(bitmap.GetWidth(), 2);
        EXPECT_EQ(bitmap.GetRow(0)[0], 7);
    });
}

// One session and one open device for a batch of pictures: the device answers picture after
// picture, and the session ends cleanly, once.
TEST(ScannerTest, OneOpenDeviceScansPictureAfterPicture) {
    IN_FRESH_PROCESS({
        const TSaneConfig config("mode Gray\ndepth 8\ntest-picture \"Color pattern\"\n");
        {
            const std::unique_ptr<TScanDevice> device = TScanDevice::Open("test:0");
            ASSERT_NE(device, nullptr);
            for (int picture = 0; picture < 3; ++picture) {
                TImBitmap bitmap;
                TIOParams params;
                IOProgress progress;
                ASSERT_TRUE(device->AcquireImage(bitmap, params, progress)) << picture;
                EXPECT_EQ(bitmap.GetWidth(), 157);
                EXPECT_EQ(bitmap.GetHeight(), 196);
            }
        }
        EXPECT_TRUE(EndScanning());
        EXPECT_TRUE(ListScanSources().empty());
        EXPECT_TRUE(EndScanning());
    });
}

TEST(ScannerTest, AbortStopsTheScan) {
    IN_FRESH_PROCESS({
        const TSaneConfig config("mode Gray\ndepth 8\n");
        TImBitmap bitmap;
        TIOParams params;
        IOProgress progress;
        progress.ProgressHandler = [&](TImageIO*, int) { progress.Abort(); };
        EXPECT_FALSE(AcquireImage("test:0", bitmap, params, progress));
        EXPECT_TRUE(bitmap.IsEmpty());
    });
}

} // namespace
} // namespace im

namespace im {
namespace {

// What a batch handed over, in order.
struct TBatch {
    std::vector<TScannedPage> Pages;
    TScanBatchResult Result;
};

TBatch ScanAll(TScanDevice& device, const std::function<void(const TScannedPage&)>& each = {},
               std::optional<std::int32_t> max_pages = std::nullopt) {
    TBatch batch;
    IOProgress progress;
    batch.Result = device.ScanBatch(
        [&](TScannedPage page) {
            if (each) { each(page); }
            batch.Pages.push_back(std::move(page));
        },
        progress, TScanBatchOptions{.MaxPages = max_pages, .PageStarted = {}});
    return batch;
}

std::string Value(const TScanDevice& device, const char* name) {
    const TScanOption* option = FindOption(device.Options(), name);
    return option != nullptr ? option->ValueText() : "(none)";
}

// test:0 with its feeder chosen; nothing when that fails.
std::unique_ptr<TScanDevice> OpenFeeder() {
    std::unique_ptr<TScanDevice> device = TScanDevice::Open("test:0");
    if (device == nullptr || !device->SetSource(TScanSourceKind::Feeder).Ok()) { return nullptr; }
    return device;
}

// Two devices of the same model are told apart by their SANE names, and the last one used is
// found again; listing does not block the caller.
TEST(ScanSessionTest, DevicesAreToldApart) {
    IN_FRESH_PROCESS({
        const TSaneConfig config("", 2);
        std::future<std::vector<TScanSource>> listing = ListScanSourcesAsync();
        const std::vector<TScanSource> sources = listing.get();
        ASSERT_EQ(sources.size(), 2u);
        EXPECT_EQ(sources[0].Description, sources[1].Description);
        EXPECT_EQ(sources[0].Label(), "Noname frontend-tester (virtual device, test:0)");
        EXPECT_EQ(sources[1].Label(), "Noname frontend-tester (virtual device, test:1)");
        EXPECT_EQ(FindScanSource(sources, "test:1"), 1u);
        EXPECT_FALSE(FindScanSource(sources, "test:7").has_value());
    });
}

// The options are the device's own; setting one reads the others again when the device says
// they changed, and the value the device took is reported.
TEST(ScanSessionTest, OptionsAreReadAndSet) {
    IN_FRESH_PROCESS({
        const TSaneConfig config("enable-test-options true\n");
        std::unique_ptr<TScanDevice> device = TScanDevice::OpenAsync("test:0").get();
        ASSERT_NE(device, nullptr);
        const TScanOption* resolution = FindOption(device->Options(), "resolution");
        ASSERT_NE(resolution, nullptr);
        EXPECT_EQ(resolution->Type, TScanOptionType::Fixed);
        EXPECT_EQ(resolution->Accepted(), "1..1200 dpi (in steps of 1)");
        EXPECT_EQ(Value(*device, "resolution"), "50");
        const TScanOption* mode = FindOption(device->Options(), "mode");
        ASSERT_NE(mode, nullptr);
        EXPECT_EQ(mode->Strings, (std::vector<std::string>{"Gray", "Color"}));
        // three-pass only exists in colour: the device asks for its options to be read again
        EXPECT_EQ(FindOption(device->Options(), "three-pass"), nullptr);
        EXPECT_TRUE(device->SetMode(TScanMode::Color).Ok());
        EXPECT_EQ(Value(*device, "three-pass"), "no");
        // no lineart mode: black and white is gray at one bit, and gray is eight bits again
        EXPECT_TRUE(device->SetMode(TScanMode::Lineart).Ok());
        EXPECT_EQ(Value(*device, "mode"), "Gray");
        EXPECT_EQ(Value(*device, "depth"), "1");
        EXPECT_TRUE(device->SetMode(TScanMode::Gray).Ok());
        EXPECT_EQ(Value(*device, "depth"), "8");
        EXPECT_EQ(device->SetOption("resolution", "5000").Error,
                  "resolution: 5000 is not a value the device takes (1..1200 dpi (in steps of "
                  "1))");
        EXPECT_NE(device->SetOption("no-such-option", "1").Error, "");
        // int-inexact takes another value than the one asked for, and says so
        const TScanSetResult inexact = device->SetOption("int-inexact", "5");
        EXPECT_TRUE(inexact.Ok()) << inexact.Error;
        EXPECT_TRUE(inexact.Inexact);
        EXPECT_NE(inexact.Value, "5");
        EXPECT_EQ(inexact.Value, Value(*device, "int-inexact"));
        const std::vector<TScanOption> again = device->ReadOptionsAsync().get();
        EXPECT_EQ(SettingsText(again), device->Settings());
    });
}

// With nothing remembered: 300 dpi, colour, the whole bed; remembered settings come back.
TEST(ScanSessionTest, DefaultsAndRememberedSettings) {
    IN_FRESH_PROCESS({
        const TSaneConfig config("");
        std::unique_ptr<TScanDevice> device = TScanDevice::Open("test:0");
        ASSERT_NE(device, nullptr);
        EXPECT_TRUE(device->ApplyDefaults().Ok());
        EXPECT_EQ(Value(*device, "resolution"), "300");
        EXPECT_EQ(Value(*device, "mode"), "Color");
        EXPECT_EQ(Value(*device, "br-x"), "200");
        EXPECT_EQ(Value(*device, "br-y"), "200");
        EXPECT_TRUE(device->SetArea(TScanPaper::Custom, 60, 40).Ok());
        EXPECT_TRUE(device->SetResolution(75.4).Ok());
        EXPECT_TRUE(device->SetSource(TScanSourceKind::Feeder).Ok());
        EXPECT_NE(
            device->SetSource(TScanSourceKind::Duplex).Error.find("Automatic Document Feeder"),
            std::string::npos);
        const std::string remembered = device->Settings();
        EXPECT_NE(remembered.find("resolution=75\n"), std::string::npos);
        EXPECT_NE(remembered.find("br-x=60\n"), std::string::npos);
        EXPECT_TRUE(device->ApplyDefaults().Ok());
        EXPECT_TRUE(device->SetSource(TScanSourceKind::Flatbed).Ok());
        EXPECT_TRUE(device->ApplySettings(remembered + "resolution=9999\n").Error != "");
        EXPECT_EQ(device->Settings(), remembered);
    });
}

// The feeder gives every sheet until it reports no documents: the test backend's holds ten.
TEST(ScanSessionTest, FeederScansEverySheet) {
    IN_FRESH_PROCESS({
        const TSaneConfig config("resolution 10.0\n");
        const std::unique_ptr<TScanDevice> device = OpenFeeder();
        ASSERT_NE(device, nullptr);
        std::vector<std::int32_t> started;
        IOProgress progress;
        std::vector<std::int32_t> numbers;
        const TScanBatchResult result = device->ScanBatch(
            [&](TScannedPage page) {
                EXPECT_EQ(page.DpiX, 10);
                EXPECT_EQ(page.Bitmap->GetWidth(), 31); // 10 dpi × 80 mm
                numbers.push_back(page.Number);
            },
            progress, {.MaxPages = std::nullopt, .PageStarted = [&](std::int32_t n) {
                           started.push_back(n);
                       }});
        EXPECT_TRUE(result.Ok()) << result.Message;
        EXPECT_EQ(result.Pages, 10);
        EXPECT_EQ(numbers, (std::vector<std::int32_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
        EXPECT_EQ(started.size(), 11u); // the eleventh found the feeder empty
        // A limit stops early; the flatbed scans one page whatever is asked.
        EXPECT_EQ(ScanAll(*device, {}, 3).Pages.size(), 3u);
        ASSERT_TRUE(device->SetSource(TScanSourceKind::Flatbed).Ok());
        EXPECT_EQ(ScanAll(*device).Pages.size(), 1u);
    });
}

struct ErrorCase {
    const char* status; // the backend's read-return-value
    TScanEnd end;
    std::int32_t pages;
};
// The status comes from the third sheet on: page 2's handler sets it while the device already
// reads sheet 3, so sheets 1 to 3 are kept whole.
const ErrorCase kErrorCases[] = {
    {"SANE_STATUS_JAMMED", TScanEnd::PaperJam, 3},
    {"SANE_STATUS_COVER_OPEN", TScanEnd::CoverOpen, 3},
    {"SANE_STATUS_DEVICE_BUSY", TScanEnd::DeviceBusy, 3},
    {"SANE_STATUS_IO_ERROR", TScanEnd::DeviceGone, 3},
    {"SANE_STATUS_NO_DOCS", TScanEnd::Done, 3}, // an empty feeder ends a batch normally
    {"SANE_STATUS_NO_MEM", TScanEnd::Failed, 3},
};
class ScanErrorTest : public ::testing::TestWithParam<ErrorCase> {};
TEST_P(ScanErrorTest, PagesBeforeAnErrorAreKept) {
    IN_FRESH_PROCESS({
        const TSaneConfig config("resolution 10.0\n");
        const std::unique_ptr<TScanDevice> device = OpenFeeder();
        ASSERT_NE(device, nullptr);
        const TBatch batch = ScanAll(*device, [&](const TScannedPage& page) {
            if (page.Number == 2) {
                EXPECT_TRUE(device->SetOption("read-return-value", GetParam().status).Ok());
            }
        });
        EXPECT_EQ(batch.Result.End, GetParam().end);
        EXPECT_EQ(batch.Result.Pages, GetParam().pages);
        EXPECT_EQ(batch.Pages.size(), static_cast<std::size_t>(GetParam().pages));
        EXPECT_EQ(batch.Result.Message, ScanEndMessage(GetParam().end));
        for (const TScannedPage& page : batch.Pages) {
            EXPECT_EQ(page.Bitmap->GetHeight(), 39); // 10 dpi × 100 mm: whole
        }
    });
}
INSTANTIATE_TEST_SUITE_P(TestBackend, ScanErrorTest, ::testing::ValuesIn(kErrorCases),
                         [](const auto& param_info) {
                             return std::string(param_info.param.status + 12);
                         });

TEST(ScanSessionTest, EmptyFeederAtTheStartIsAnError) {
    IN_FRESH_PROCESS({
        const TSaneConfig config("resolution 10.0\n");
        const std::unique_ptr<TScanDevice> device = OpenFeeder();
        ASSERT_NE(device, nullptr);
        ASSERT_TRUE(device->SetOption("read-return-value", "SANE_STATUS_NO_DOCS").Ok());
        const TBatch batch = ScanAll(*device);
        EXPECT_EQ(batch.Result.End, TScanEnd::FeederEmpty);
        EXPECT_EQ(batch.Result.Message, "The document feeder is empty.");
        EXPECT_TRUE(batch.Pages.empty());
    });
}

// Cancel during a batch keeps the pages handed over and drops the sheet being read.
TEST(ScanSessionTest, CancelKeepsEarlierPages) {
    IN_FRESH_PROCESS({
        const TSaneConfig config("resolution 10.0\n");
        const std::unique_ptr<TScanDevice> device = OpenFeeder();
        ASSERT_NE(device, nullptr);
        const TBatch batch = ScanAll(*device, [&](const TScannedPage& page) {
            if (page.Number == 2) { device->Cancel(); }
        });
        EXPECT_EQ(batch.Result.End, TScanEnd::Cancelled);
        EXPECT_EQ(batch.Pages.size(), 2u);
        EXPECT_EQ(batch.Result.Pages, 2);
        // The device is ready for the next batch.
        EXPECT_EQ(ScanAll(*device, {}, 1).Pages.size(), 1u);
    });
}

// A hand-held scanner does not know the height until the end.
TEST(ScanSessionTest, HandScanner) {
    IN_FRESH_PROCESS({
        const TSaneConfig config("");
        std::unique_ptr<TScanDevice> device = TScanDevice::Open("test:0");
        ASSERT_NE(device, nullptr);
        ASSERT_TRUE(device->SetOption("hand-scanner", "yes").Ok());
        EXPECT_EQ(FindOption(device->Options(), "br-x"), nullptr); // no scan area now
        const TBatch batch = ScanAll(*device);
        ASSERT_EQ(batch.Pages.size(), 1u) << batch.Result.Message;
        EXPECT_EQ(batch.Pages[0].Bitmap->GetWidth(), 216); // 50 dpi × 110 mm
        EXPECT_GT(batch.Pages[0].Bitmap->GetHeight(), 0);
    });
}

struct SettingsCase {
    const char* name;
    const char* settings;  // through the session
    const char* scanimage; // the same for scanimage
    TImPixelFormat format;
    std::int32_t width;
};
// Each row sets the device through our options and compares the page with scanimage's.
const SettingsCase kSettingsCases[] = {
    {"Gray75", "resolution=75\ntest-picture=Color pattern\n",
     "--resolution 75 --test-picture 'Color pattern'", pf8g, 236},
    {"Color120", "mode=Color\nresolution=120\ntest-picture=Color pattern\n",
     "--mode Color --resolution 120 --test-picture 'Color pattern'", pf24RGB, 377},
    {"Lineart", "depth=1\nresolution=60\ntest-picture=Grid\n",
     "--depth 1 --resolution 60 --test-picture Grid", pf1g, 188},
    {"Color16", "mode=Color\ndepth=16\ntest-picture=Color pattern\n",
     "--mode Color --depth 16 --test-picture 'Color pattern'", pf24RGB, 157},
    {"ThreePassGbr",
     "mode=Color\nthree-pass=yes\nthree-pass-order=GBR\ntest-picture=Color pattern\n",
     "--mode Color --three-pass=yes --three-pass-order GBR --test-picture 'Color pattern'", pf24RGB,
     157},
    {"Area", "mode=Color\ntl-x=10\ntl-y=20\nbr-x=50\nbr-y=45\ntest-picture=Color pattern\n",
     "--mode Color -l 10 -t 20 -x 40 -y 25 --test-picture 'Color pattern'", pf24RGB, 78},
};
class ScanSettingsTest : public ::testing::TestWithParam<SettingsCase> {};
TEST_P(ScanSettingsTest, PagesMatchScanimage_crosscheck) {
    IN_FRESH_PROCESS({
        const TSaneConfig config("");
        test::TRgbImage scanned;
        {
            std::unique_ptr<TScanDevice> device = TScanDevice::Open("test:0");
            ASSERT_NE(device, nullptr);
            const TScanSetResult set = device->ApplySettings(GetParam().settings);
            ASSERT_TRUE(set.Ok()) << set.Error;
            const TBatch batch = ScanAll(*device);
            ASSERT_EQ(batch.Pages.size(), 1u) << batch.Result.Message;
            EXPECT_EQ(batch.Pages[0].Bitmap->GetPixelFormat(), GetParam().format);
            EXPECT_EQ(batch.Pages[0].Bitmap->GetWidth(), GetParam().width);
            scanned = test::ShownPixels(*batch.Pages[0].Bitmap);
        }
        const test::TTempDir dir;
        const std::string pnm = dir.File("scan.pnm");
        const test::TCommandResult result =
            test::RunCommand(test::FindTool("scanimage") + " -d test:0 --format=pnm " +
                             GetParam().scanimage + " -o " + test::ShellQuote(pnm));
        ASSERT_EQ(result.ExitCode, 0) << result.Output;
        EXPECT_EQ(
            test::FirstPixelDifference(scanned, test::ReadPnm(pnm, test::TSixteenBits::Rounded)),
            "");
    });
}
INSTANTIATE_TEST_SUITE_P(TestBackend, ScanSettingsTest, ::testing::ValuesIn(kSettingsCases),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// saned serving the test backend on a loopback address of its own (127.a.b.c, all of which
// reach this machine), on SANE's port: the net backend always connects to that port, and an
// address of its own keeps it clear of any other server on the machine. Stopped, with the
// connections it forked, when the object goes.
class TSanedServer {
public:
    explicit TSanedServer(const std::string& config_folder) {
        std::random_device seed;
        std::mt19937 random(seed());
        for (int attempt = 0; attempt < 8 && address_.empty(); ++attempt) {
            const std::string address = "127." + std::to_string(20 + random() % 200) + "." +
                                        std::to_string(random() % 250) + "." +
                                        std::to_string(1 + random() % 250);
            if (Start(config_folder, address)) {
                address_ = address;
            } else {
                Stop();
            }
        }
    }
    ~TSanedServer() { Stop(); }
    TSanedServer(const TSanedServer&) = delete;
    TSanedServer& operator=(const TSanedServer&) = delete;

    // Empty when saned could not be started.
    const std::string& Address() const { return address_; }
    const std::string& Log() const { return log_; }

private:
    // True once saned says it waits for connections; false when it ends first (its address
    // was taken) or says nothing for a long time.
    bool Start(const std::string& config_folder, const std::string& address) {
        int pipe_ends[2];
        if (pipe2(pipe_ends, O_CLOEXEC) != 0) { return false; }
        pid_ = fork();
        if (pid_ == 0) {
            setpgid(0, 0);
            dup2(pipe_ends[1], STDERR_FILENO);
            setenv("SANE_CONFIG_DIR", config_folder.c_str(), 1);
            execl("/usr/sbin/saned", "saned", "-l", "-e", "-d", "3", "-b", address.c_str(), "-p",
                  "6566", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(pipe_ends[1]);
        if (pid_ < 0) {
            close(pipe_ends[0]);
            return false;
        }
        setpgid(pid_, pid_);
        output_ = pipe_ends[0];
        // The limit only ends a wait for a server that never answers.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (log_.find("waiting for control connection") == std::string::npos) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            pollfd ready{output_, POLLIN, 0};
            if (left.count() <= 0 || poll(&ready, 1, static_cast<int>(left.count())) <= 0) {
                return false;
            }
            char buffer[512];
            const ssize_t length = read(output_, buffer, sizeof(buffer));
            if (length <= 0) { return false; } // saned ended
            log_.append(buffer, static_cast<std::size_t>(length));
        }
        // saned goes on logging each request; reading it keeps the pipe from filling.
        drain_ = std::thread([fd = output_] {
            char buffer[4096];
            while (read(fd, buffer, sizeof(buffer)) > 0) {}
        });
        return true;
    }

    void Stop() {
        if (pid_ > 0) {
            kill(-pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
            kill(-pid_, SIGKILL); // connections that did not end with it
            pid_ = 0;
        }
        if (drain_.joinable()) { drain_.join(); }
        if (output_ >= 0) {
            close(output_);
            output_ = -1;
        }
    }

    std::string address_;
    std::string log_;
    pid_t pid_ = 0;
    int output_ = -1;
    std::thread drain_;
};

// A network scanner: the same session through SANE's net backend and a saned started here,
// listed, set and scanned, its page equal to the test backend's own.
TEST(ScanSessionTest, NetworkScanner_crosscheck) {
    IN_FRESH_PROCESS({
        test::KeepSaneNetBackendLoaded();
        const test::TTempDir server_folder;
        test::WriteFileText(server_folder.File("dll.conf"), "test\n");
        test::WriteFileText(server_folder.File("test.conf"),
                            std::string("number_of_devices 1\n") + kDefaults);
        test::WriteFileText(server_folder.File("saned.conf"), "127.0.0.0/8\n");
        const TSanedServer server(server_folder.Path());
        ASSERT_NE(server.Address(), "") << server.Log();
        test::TRgbImage scanned;
        {
            const test::TTempDir client_folder;
            test::WriteFileText(client_folder.File("dll.conf"), "net\n");
            test::WriteFileText(client_folder.File("net.conf"),
                                "connect_timeout = 30\n" + server.Address() + "\n");
            setenv("SANE_CONFIG_DIR", client_folder.Path().c_str(), 1);
            const std::vector<TScanSource> sources = ListScanSourcesAsync().get();
            ASSERT_EQ(sources.size(), 1u);
            const std::string name = "net:" + server.Address() + ":test:0";
            EXPECT_EQ(sources[0].Name, name);
            std::unique_ptr<TScanDevice> device = TScanDevice::OpenAsync(name).get();
            ASSERT_NE(device, nullptr);
            const TScanSetResult set =
                device->ApplySettings("mode=Color\nresolution=60\ntest-picture=Color pattern\n");
            ASSERT_TRUE(set.Ok()) << set.Error;
            const TBatch batch = ScanAll(*device);
            ASSERT_EQ(batch.Pages.size(), 1u) << batch.Result.Message;
            EXPECT_EQ(batch.Pages[0].DpiX, 60);
            EXPECT_EQ(batch.Pages[0].Bitmap->GetPixelFormat(), pf24RGB);
            scanned = test::ShownPixels(*batch.Pages[0].Bitmap);
            device.reset();
            EXPECT_TRUE(EndScanning());
        }
        // The same settings on the test backend itself.
        setenv("SANE_CONFIG_DIR", server_folder.Path().c_str(), 1);
        const test::TTempDir dir;
        const std::string pnm = dir.File("scan.pnm");
        const test::TCommandResult result = test::RunCommand(
            test::FindTool("scanimage") +
            " -d test:0 --format=pnm --mode Color --resolution 60 --test-picture 'Color "
            "pattern' -o " +
            test::ShellQuote(pnm));
        ASSERT_EQ(result.ExitCode, 0) << result.Output;
        EXPECT_EQ(test::FirstPixelDifference(scanned, test::ReadPnm(pnm)), "");
    });
}

} // namespace
} // namespace im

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

#include <cstdio>
#include <cstdlib>
#include <string>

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
    return test::ReadPnm(pnm);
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

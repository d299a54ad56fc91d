// Scanning through SANE's test backend, configured per case through SANE_CONFIG_DIR.
#include "io/scanner.h"

#include "bitmap/bitmap.h"
#include "io/io_params.h"
#include "io/io_progress.h"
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
// child ends without exit handlers: the test backend's reader thread may still hold its buffer
// then, which LeakSanitizer would report against a library that is already unloaded.
#define IN_FRESH_PROCESS(body)                                                                     \
    EXPECT_EXIT(                                                                                   \
        {                                                                                          \
            body;                                                                                  \
            std::fflush(nullptr);                                                                  \
            std::_Exit(::testing::Test::HasFailure() ? 1 : 0);                                     \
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
    const char* options;
    TImPixelFormat format;
    std::uint8_t blue, green, red; // the pixel at (3, 3)
};
// 50 dpi over 80 × 100 mm gives 157 × 196 pixels.
const ScanCase kScanCases[] = {
    // SANE's 1-bit black is a set bit; ours is a clear one
    {"mode Gray\ndepth 1\ntest-picture \"Solid black\"\n", pf1g, 0, 0, 0},
    {"mode Gray\ndepth 1\ntest-picture \"Solid white\"\n", pf1g, 255, 255, 255},
    {"mode Gray\ndepth 8\ntest-picture \"Solid white\"\n", pf8g, 255, 255, 255},
    {"mode Gray\ndepth 16\ntest-picture \"Solid white\"\n", pf8g, 255, 255, 255},
    {"mode Color\ndepth 8\ntest-picture \"Solid white\"\n", pf24RGB, 255, 255, 255},
    {"mode Color\ndepth 16\ntest-picture \"Solid black\"\n", pf24RGB, 0, 0, 0},
    // three frames, one per channel, merged into one colour picture
    {"mode Color\ndepth 8\nthree-pass true\ntest-picture \"Solid white\"\n", pf24RGB, 255, 255,
     255},
    {"mode Color\ndepth 8\nthree-pass true\nthree-pass-order BGR\ntest-picture \"Solid white\"\n",
     pf24RGB, 255, 255, 255},
};

// Blue, green, red of one pixel of a pf1g, pf8g or pf24RGB picture.
std::array<std::uint8_t, 3> PixelAt(TImBitmap& bitmap, std::int32_t x, std::int32_t y) {
    const std::uint8_t* row = bitmap.GetRow(y);
    switch (bitmap.GetPixelFormat()) {
    case pf1g: {
        const std::uint8_t value = (row[x / 8] & (0x80 >> (x % 8))) != 0 ? 255 : 0;
        return {value, value, value};
    }
    case pf8g:
        return {row[x], row[x], row[x]};
    default:
        return {row[3 * x], row[3 * x + 1], row[3 * x + 2]};
    }
}

class ScannerAcquireTest : public ::testing::TestWithParam<ScanCase> {};

TEST_P(ScannerAcquireTest, OneFrameBecomesTheBitmap) {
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
        const auto pixel = PixelAt(bitmap, 3, 3);
        EXPECT_EQ(pixel[0], GetParam().blue);
        EXPECT_EQ(pixel[1], GetParam().green);
        EXPECT_EQ(pixel[2], GetParam().red);
    });
}

INSTANTIATE_TEST_SUITE_P(TestBackend, ScannerAcquireTest, ::testing::ValuesIn(kScanCases));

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

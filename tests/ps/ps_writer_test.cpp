#include "ps/ps_writer.h"

#include "bitmap/streams.h"
#include "io/io_params.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>
#include <vector>

namespace im {
namespace {

std::tm FixedTime() {
    std::tm time{};
    time.tm_year = 2026 - 1900;
    time.tm_mon = 11;
    time.tm_mday = 9;
    time.tm_wday = 3;
    time.tm_hour = 18;
    time.tm_min = 47;
    time.tm_sec = 19;
    return time;
}

// Every test sees the same creation date.
class PsWriterTest : public ::testing::Test {
protected:
    void SetUp() override { previous_clock_ = SetPsClock(FixedTime); }
    void TearDown() override { SetPsClock(previous_clock_); }

    static std::string Text(const TImMemoryStream& stream) {
        return {stream.Bytes().begin(), stream.Bytes().end()};
    }

    TIOParams params_;

private:
    TPsClock previous_clock_;
};

// The header of an A4 document, line by line (CR LF after each).
const std::string kA4Header = "%!PS-Adobe-3.0\r\n"
                              "%%Creator: Orvandel\r\n"
                              "%%Title: No Title\r\n"
                              "%%CreationDate: Wed Dec 09 18:47:19 2026\r\n"
                              "%%DocumentData: Clean7Bit\r\n"
                              "%%LanguageLevel: 2\r\n"
                              "%%Pages: 0     \r\n"
                              "%%BoundingBox: 0 0 594 841\r\n"
                              "%%EndComments\r\n";

TEST_F(PsWriterTest, EmptyDocumentIsHeaderAndTrailer) {
    TImMemoryStream stream;
    auto output = PsBeginDocument(stream, params_);
    ASSERT_NE(output, nullptr);
    EXPECT_EQ(output->PagesLinePos, kA4Header.find("%%Pages:"));
    EXPECT_EQ(output->NextPagePos, static_cast<std::int64_t>(kA4Header.size()));
    PsEndDocument(std::move(output), stream);
    EXPECT_EQ(Text(stream), kA4Header + "%%Trailer\r\n%%EOF\r\n");
}

TEST_F(PsWriterTest, HeaderStartsAtStreamPosition) {
    TImMemoryStream stream;
    ASSERT_TRUE(stream.WriteText("junk"));
    auto output = PsBeginDocument(stream, params_);
    EXPECT_EQ(output->PagesLinePos, 4 + static_cast<std::int64_t>(kA4Header.find("%%Pages:")));
    PsEndDocument(std::move(output), stream);
    EXPECT_EQ(Text(stream), "junk" + kA4Header + "%%Trailer\r\n%%EOF\r\n");
}

TEST_F(PsWriterTest, BoundingBoxAndTitleFollowParameters) {
    params_.PsPaperWidth = 612;
    params_.PsPaperHeight = 1008;
    params_.PsTitle = "Scans";
    TImMemoryStream stream;
    PsEndDocument(PsBeginDocument(stream, params_), stream);
    const std::string text = Text(stream);
    EXPECT_NE(text.find("\r\n%%Title: Scans\r\n"), std::string::npos);
    EXPECT_NE(text.find("\r\n%%BoundingBox: 0 0 611 1007\r\n"), std::string::npos);
}

TEST_F(PsWriterTest, EndWithoutOutputWritesNothing) {
    TImMemoryStream stream;
    PsEndDocument(nullptr, stream);
    EXPECT_EQ(stream.Size(), 0);
}

struct DateCase {
    int year, month, day, weekday, hour, minute, second;
    const char* text;
};
// Each row pins a padding or a name table edge.
constexpr DateCase kDateCases[] = {
    {2026, 12, 9, 3, 18, 47, 19, "Wed Dec 09 18:47:19 2026"}, // the example date
    {2024, 1, 1, 1, 0, 0, 0, "Mon Jan 01 00:00:00 2024"},     // midnight: all zeros padded
    {1999, 7, 31, 6, 23, 59, 59, "Sat Jul 31 23:59:59 1999"}, // the last second of a day
    {2030, 2, 17, 0, 9, 5, 7, "Sun Feb 17 09:05:07 2030"},    // Sunday is day 0
};

TEST(PsCreationDateTest, EnglishNamesAndPadding) {
    for (const DateCase& c : kDateCases) {
        std::tm time{};
        time.tm_year = c.year - 1900;
        time.tm_mon = c.month - 1;
        time.tm_mday = c.day;
        time.tm_wday = c.weekday;
        time.tm_hour = c.hour;
        time.tm_min = c.minute;
        time.tm_sec = c.second;
        EXPECT_EQ(FormatPsCreationDate(time), c.text);
    }
}

// A German locale would name the day "Mi" and the month "Dez"; the header keeps English.
TEST(PsCreationDateTest, LocaleDoesNotChangeNames) {
    const std::string previous = std::setlocale(LC_ALL, nullptr);
    const bool switched = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr ||
                          std::setlocale(LC_ALL, "fr_FR.UTF-8") != nullptr;
    std::tm time{};
    time.tm_year = 2026 - 1900;
    time.tm_mon = 11;
    time.tm_mday = 9;
    time.tm_wday = 3;
    const std::string text = FormatPsCreationDate(time);
    std::setlocale(LC_ALL, previous.c_str());
    EXPECT_EQ(text, "Wed Dec 09 00:00:00 2026") << (switched ? "" : "(no other locale installed)");
}

TEST(PsCreationDateTest, SystemClockGivesTheCurrentYear) {
    const TPsClock previous = SetPsClock(nullptr);
    TIOParams params;
    TImMemoryStream stream;
    PsEndDocument(PsBeginDocument(stream, params), stream);
    SetPsClock(previous);
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    const std::string text(stream.Bytes().begin(), stream.Bytes().end());
    const std::string year = std::to_string(local.tm_year + 1900) + "\r\n";
    const std::size_t line = text.find("%%CreationDate: ");
    ASSERT_NE(line, std::string::npos);
    EXPECT_EQ(text.find("\r\n", line) + 2 - year.size(), text.find(year, line));
}

} // namespace
} // namespace im

#include "ps/ps_writer.h"

#include "bitmap/streams.h"
#include "io/io_params.h"

#include <array>
#include <charconv>
#include <mutex>
#include <system_error>
#include <type_traits>

namespace im {

namespace {

// "%%Pages: " and the count field that is rewritten in place for every page.
constexpr std::string_view kPagesLabel = "%%Pages: ";
constexpr std::size_t kPageCountWidth = 6;
constexpr std::int32_t kMaxPageCountField = 999'999;

std::mutex clock_mutex;
TPsClock& InstalledClock() {
    static TPsClock clock;
    return clock;
}

std::tm LocalTimeNow() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return local;
}

std::tm CurrentTime() {
    TPsClock clock;
    {
        const std::lock_guard lock(clock_mutex);
        clock = InstalledClock();
    }
    return clock ? clock() : LocalTimeNow();
}

// Every number of the document goes through here: plain decimal, no blanks, no leading zeros,
// the same in every locale.
void AppendNumber(std::string& text, std::int64_t value) {
    std::array<char, 24> digits{};
    const auto result = std::to_chars(digits.data(), digits.data() + digits.size(), value);
    text.append(digits.data(), result.ptr);
}

// Two or four digits with leading zeros, for the creation date.
void AppendPadded(std::string& text, int value, std::size_t width) {
    std::string digits;
    AppendNumber(digits, value);
    if (digits.size() < width) { text.append(width - digits.size(), '0'); }
    text += digits;
}

template <class Part> void AppendPart(std::string& text, const Part& part) {
    if constexpr (std::is_integral_v<Part>) {
        AppendNumber(text, part);
    } else {
        text += std::string_view(part);
    }
}

// One line from its pieces: text and integers, in order.
template <class... Parts> void WriteLine(TImStream& stream, const Parts&... parts) {
    std::string line;
    (AppendPart(line, parts), ...);
    WriteLineCRLF(stream, line);
}

void SeekOrThrow(TImStream& stream, std::int64_t position) {
    if (!stream.Seek(position)) { throw EImPsWriteError(); }
}

void WriteOrThrow(TImStream& stream, const void* data, std::int64_t count) {
    if (!stream.WriteAll(data, count)) { throw EImPsWriteError(); }
}

// Line 7 of the header: the count left-aligned in its six-character field.
std::string PagesLine(std::int32_t count) {
    std::string line(kPagesLabel);
    const std::size_t start = line.size();
    AppendNumber(line, count);
    line.resize(start + kPageCountWidth, ' ');
    return line;
}

// The count in the "%%Pages:" field, read back from the file; 1 when the field holds no number.
// The whole field is read, so counts stay right past 99,999 pages.
[[maybe_unused]] std::int32_t ReadPageCount(TImStream& stream, std::int64_t pages_line_pos) {
    SeekOrThrow(stream, pages_line_pos);
    std::array<char, kPagesLabel.size() + kPageCountWidth> line{};
    const auto wanted = static_cast<std::int64_t>(line.size());
    if (stream.Read(line.data(), wanted) != wanted) { return 1; }
    std::string_view field(line.data() + kPagesLabel.size(), kPageCountWidth);
    while (!field.empty() && field.front() == ' ') {
        field.remove_prefix(1);
    }
    while (!field.empty() && field.back() == ' ') {
        field.remove_suffix(1);
    }
    std::int32_t count = 0;
    const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), count);
    if (field.empty() || error != std::errc() || end != field.data() + field.size()) { return 1; }
    return count;
}

// Rewrites line 7 with `count`; the line keeps its length. A count too wide for the field
// leaves the field alone rather than overwrite the line end.
[[maybe_unused]] void WritePageCount(TImStream& stream, std::int64_t pages_line_pos,
                                     std::int32_t count) {
    if (count < 0 || count > kMaxPageCountField) { return; }
    SeekOrThrow(stream, pages_line_pos);
    const std::string line = PagesLine(count);
    WriteOrThrow(stream, line.data(), static_cast<std::int64_t>(line.size()));
}

} // namespace

TPsClock SetPsClock(TPsClock clock) {
    const std::lock_guard lock(clock_mutex);
    TPsClock previous = std::move(InstalledClock());
    InstalledClock() = std::move(clock);
    return previous;
}

std::string FormatPsCreationDate(const std::tm& time) {
    static constexpr std::array<std::string_view, 7> kDays = {"Sun", "Mon", "Tue", "Wed",
                                                              "Thu", "Fri", "Sat"};
    static constexpr std::array<std::string_view, 12> kMonths = {
        "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::string text;
    text += kDays[static_cast<std::size_t>(time.tm_wday % 7 + 7) % 7];
    text += ' ';
    text += kMonths[static_cast<std::size_t>(time.tm_mon % 12 + 12) % 12];
    text += ' ';
    AppendPadded(text, time.tm_mday, 2);
    text += ' ';
    AppendPadded(text, time.tm_hour, 2);
    text += ':';
    AppendPadded(text, time.tm_min, 2);
    text += ':';
    AppendPadded(text, time.tm_sec, 2);
    text += ' ';
    AppendPadded(text, time.tm_year + 1900, 4);
    return text;
}

void WriteLineCRLF(TImStream& stream, std::string_view text) {
    std::string line(text);
    line += kPsLineEnd;
    WriteOrThrow(stream, line.data(), static_cast<std::int64_t>(line.size()));
}

std::unique_ptr<PsOutput> PsBeginDocument(TImStream& stream, const TIOParams& params) {
    auto output = std::make_unique<PsOutput>();
    WriteLine(stream, "%!PS-Adobe-3.0");
    WriteLine(stream, "%%Creator: Orvandel");
    WriteLine(stream, "%%Title: ", params.PsTitle);
    WriteLine(stream, "%%CreationDate: ", FormatPsCreationDate(CurrentTime()));
    WriteLine(stream, "%%DocumentData: Clean7Bit");
    WriteLine(stream, "%%LanguageLevel: 2");
    output->PagesLinePos = stream.Position();
    WriteLineCRLF(stream, PagesLine(0));
    WriteLine(stream, "%%BoundingBox: 0 0 ", params.PsPaperWidth - 1, " ",
              params.PsPaperHeight - 1);
    WriteLine(stream, "%%EndComments");
    output->NextPagePos = stream.Position();
    return output;
}

void PsEndDocument(std::unique_ptr<PsOutput> output, TImStream& stream) {
    if (!output) { return; }
    SeekOrThrow(stream, output->NextPagePos);
    WriteLine(stream, "%%Trailer");
    WriteLine(stream, "%%EOF");
}

} // namespace im

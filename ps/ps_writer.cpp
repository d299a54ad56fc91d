// SPDX-License-Identifier: GPL-3.0-or-later
#include "ps/ps_writer.h"

#include "bitmap/bitmap.h"
#include "bitmap/color_census.h"
#include "bitmap/streams.h"
#include "codecs/ascii85.h"
#include "codecs/fax_picture.h"
#include "codecs/run_length.h"
#include "jpeg/jpeg_file_info.h"
#include "jpeg/jpeg_page.h"
#include "params/compression.h"
#include "params/fit_to_paper.h"
#include "params/io_params.h"
#include "params/io_progress.h"

#include <algorithm>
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

std::tm CurrentTime() {
    TPsClock clock;
    {
        const std::lock_guard lock(clock_mutex);
        clock = InstalledClock();
    }
    return clock ? clock() : PsLocalTime();
}

// Two or four digits with leading zeros, for the creation date.
void AppendPadded(std::string& text, int value, std::size_t width) {
    std::string digits;
    AppendPsNumber(digits, value);
    if (digits.size() < width) { text.append(width - digits.size(), '0'); }
    text += digits;
}

template <class Part> void AppendPart(std::string& text, const Part& part) {
    if constexpr (std::is_integral_v<Part>) {
        AppendPsNumber(text, part);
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
    AppendPsNumber(line, count);
    line.resize(start + kPageCountWidth, ' ');
    return line;
}

// The count in the "%%Pages:" field, read back from the file; 1 when the field holds no number.
// The whole field is read, so counts stay right past 99,999 pages.
std::int32_t ReadPageCount(TImStream& stream, std::int64_t pages_line_pos) {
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
void WritePageCount(TImStream& stream, std::int64_t pages_line_pos, std::int32_t count) {
    if (count < 0 || count > kMaxPageCountField) { return; }
    SeekOrThrow(stream, pages_line_pos);
    const std::string line = PagesLine(count);
    WriteOrThrow(stream, line.data(), static_cast<std::int64_t>(line.size()));
}

// The encoders' bounds for a block of `count` bytes, as buffer sizes.
std::size_t RunLengthBufferSize(std::size_t count) {
    return static_cast<std::size_t>(RunLengthBound(static_cast<std::int32_t>(count)));
}
std::size_t Ascii85BufferSize(std::size_t count) {
    return static_cast<std::size_t>(Ascii85Bound(static_cast<std::int32_t>(count)));
}

// Appends one self-terminated ASCII85 block of `data` to `output`, adding its digit count to
// `digits`. `scratch` is reused between blocks and grows only when a block needs more.
void AppendAscii85Block(TImMemoryStream& output, const std::uint8_t* data, std::size_t count,
                        std::vector<std::uint8_t>& scratch, std::int32_t& digits) {
    if (count == 0) {
        // Only a failed JPEG writer leaves nothing to encode: an empty block keeps the page
        // readable up to its end.
        WriteOrThrow(output, "~>\r\n", 4);
        return;
    }
    if (scratch.size() < Ascii85BufferSize(count)) { scratch.resize(Ascii85BufferSize(count)); }
    const std::int32_t total =
        Ascii85Encode(data, static_cast<std::int32_t>(count), scratch.data(), digits);
    WriteOrThrow(output, scratch.data(), total);
}

// Reports trunc(row × Scale) after every row, changed or not, as the page's progress.
void ReportRow(IOProgress& progress, std::int32_t row) {
    if (progress.ProgressHandler) {
        progress.ProgressHandler(progress.Sender, static_cast<int>(row * progress.Scale));
    }
}

// A 1-bit page takes Group 3 for JPEG, as the PDF writer does.
bool UsesFaxGroup4(TImCompression compression) { return compression == TImCompression::FaxGroup4; }

// One ASCII85 block of the whole JPEG stream; `components` becomes its component count.
std::int32_t EncodeJpeg(TImMemoryStream& output, TImBitmap& bitmap, const TImPageEncoding& encoding,
                        bool gray, std::int32_t& components, IOProgress& progress) {
    TImMemoryStream jpeg;
    components = WriteJpegPage(jpeg, bitmap, encoding, gray, progress);
    std::vector<std::uint8_t> scratch;
    std::int32_t digits = 0;
    AppendAscii85Block(output, jpeg.Bytes().data(), jpeg.Bytes().size(), scratch, digits);
    return digits;
}

// What a page got, in the words the PDF writer describes its images with.
std::string DescribePage(TImCompression compression, bool one_bit, bool gray) {
    if (one_bit) {
        return std::string(compression == TImCompression::RunLength   ? "run-length"
                           : compression == TImCompression::FaxGroup4 ? "Group 4"
                                                                      : "Group 3") +
               ", black and white";
    }
    return std::string(compression == TImCompression::Jpeg ? "JPEG, " : "run-length, ") +
           (gray ? "gray" : "colour");
}

// One run-length block per channel of each row, red, green, blue: each procedure of the page
// opens a fresh filter chain for every string it reads.
std::int32_t EncodeColorRunLength(TImMemoryStream& output, TImBitmap& bitmap,
                                  IOProgress& progress) {
    const auto w = static_cast<std::size_t>(bitmap.GetWidth());
    const std::int32_t h = bitmap.GetHeight();
    std::vector<std::uint8_t> channel(w);
    std::vector<std::uint8_t> packed(RunLengthBufferSize(w));
    std::vector<std::uint8_t> scratch(Ascii85BufferSize(packed.size()));
    std::int32_t digits = 0;
    for (std::int32_t r = 0; r < h; ++r) {
        const std::uint8_t* row = bitmap.GetRow(r);
        for (const std::size_t byte : {2U, 1U, 0U}) {
            for (std::size_t x = 0; x < w; ++x) {
                channel[x] = row[3 * x + byte];
            }
            const std::int32_t n =
                RunLengthEncode(channel.data(), static_cast<std::int32_t>(w), packed.data());
            AppendAscii85Block(output, packed.data(), static_cast<std::size_t>(n), scratch, digits);
        }
        ReportRow(progress, r);
    }
    return digits;
}

// `block` run-length coded as one block, in ASCII85; returns the digits written.
std::int32_t AppendRunLengthBlock(TImMemoryStream& output, const std::vector<std::uint8_t>& block) {
    std::vector<std::uint8_t> packed(RunLengthBufferSize(block.size()));
    const std::int32_t n =
        RunLengthEncode(block.data(), static_cast<std::int32_t>(block.size()), packed.data());
    std::vector<std::uint8_t> scratch;
    std::int32_t digits = 0;
    AppendAscii85Block(output, packed.data(), static_cast<std::size_t>(n), scratch, digits);
    return digits;
}

// All rows in one run-length block, so runs may cross row ends.
std::int32_t EncodeGrayRunLength(TImMemoryStream& output, TImBitmap& bitmap, IOProgress& progress) {
    const auto row_bytes = (static_cast<std::size_t>(bitmap.GetWidth()) + 7) / 8;
    const std::int32_t h = bitmap.GetHeight();
    std::vector<std::uint8_t> block(row_bytes * static_cast<std::size_t>(h));
    for (std::int32_t r = 0; r < h; ++r) {
        const std::uint8_t* row = bitmap.GetRow(r);
        std::copy(row, row + row_bytes, block.begin() + static_cast<std::ptrdiff_t>(row_bytes) * r);
        ReportRow(progress, r);
    }
    return AppendRunLengthBlock(output, block);
}

// The gray bytes of a colour picture whose pixels are all gray (one a pixel), all rows in one
// run-length block.
std::int32_t EncodeGrayPictureRunLength(TImMemoryStream& output, TImBitmap& bitmap,
                                        IOProgress& progress) {
    const auto w = static_cast<std::size_t>(bitmap.GetWidth());
    const std::int32_t h = bitmap.GetHeight();
    std::vector<std::uint8_t> block(w * static_cast<std::size_t>(h));
    for (std::int32_t r = 0; r < h; ++r) {
        const std::uint8_t* row = bitmap.GetRow(r);
        std::uint8_t* out = block.data() + w * static_cast<std::size_t>(r);
        for (std::size_t x = 0; x < w; ++x) {
            out[x] = row[3 * x];
        }
        ReportRow(progress, r);
    }
    return AppendRunLengthBlock(output, block);
}

std::int32_t EncodeFax(TImMemoryStream& output, TImBitmap& bitmap, bool group4,
                       IOProgress& progress) {
    TImMemoryStream fax;
    FaxEncodeBitmap(bitmap, group4, fax, progress.AbortFlag);
    std::vector<std::uint8_t> scratch;
    std::int32_t digits = 0;
    AppendAscii85Block(output, fax.Bytes().data(), fax.Bytes().size(), scratch, digits);
    return digits;
}

// The decode lines of a JPEG page of `components` (1 or 3) carrying `digits` ASCII85 digits.
void WriteJpegDecodeLines(TImStream& stream, std::int32_t components, std::int32_t digits) {
    WriteLine(stream, "currentfile /ASCII85Decode filter << >> /DCTDecode filter");
    WriteLine(stream, "false ", components);
    WriteLine(stream, "%%BeginData:      ", digits, " ASCII Bytes");
    WriteLine(stream, "colorimage");
}

// Only pf1g and pf24RGB pages can be written; anything else would be read with the wrong row
// length.
bool IsWritablePage(TImBitmap& bitmap) {
    const TImPixelFormat format = bitmap.GetPixelFormat();
    return (format == pf1g || format == pf24RGB) && bitmap.GetWidth() > 0 && bitmap.GetHeight() > 0;
}

} // namespace

void AppendPsNumber(std::string& text, std::int64_t value) {
    std::array<char, 24> digits{};
    const auto result = std::to_chars(digits.data(), digits.data() + digits.size(), value);
    text.append(digits.data(), result.ptr);
}

TPsClock SetPsClock(TPsClock clock) {
    const std::lock_guard lock(clock_mutex);
    TPsClock previous = std::move(InstalledClock());
    InstalledClock() = std::move(clock);
    return previous;
}

std::tm PsLocalTime() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return local;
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

std::unique_ptr<PsOutput> PsBeginDocument(TImStream& stream, const TIOParams& params,
                                          bool pages_own_paper) {
    auto output = std::make_unique<PsOutput>();
    output->BoundingBoxAtEnd = pages_own_paper;
    output->LargestPaperWidth = params.PsPaperWidth;
    output->LargestPaperHeight = params.PsPaperHeight;
    WriteLine(stream, "%!PS-Adobe-3.0");
    WriteLine(stream, "%%Creator: Orvandel");
    WriteLine(stream, "%%Title: ", params.PsTitle);
    WriteLine(stream, "%%CreationDate: ", FormatPsCreationDate(CurrentTime()));
    WriteLine(stream, "%%DocumentData: Clean7Bit");
    WriteLine(stream, "%%LanguageLevel: 2");
    output->PagesLinePos = stream.Position();
    WriteLineCRLF(stream, PagesLine(0));
    if (pages_own_paper) {
        WriteLine(stream, "%%BoundingBox: (atend)");
    } else {
        WriteLine(stream, "%%BoundingBox: 0 0 ", params.PsPaperWidth - 1, " ",
                  params.PsPaperHeight - 1);
    }
    WriteLine(stream, "%%EndComments");
    output->NextPagePos = stream.Position();
    return output;
}

void PsAddPage(PsOutput& output, TImStream& stream, TImBitmap& bitmap, TIOParams& params,
               IOProgress& progress) {
    if (!IsWritablePage(bitmap)) {
        progress.Abort();
        return;
    }
    PsAppendPage(output, stream, EncodePsPage(bitmap, params, progress), params);
}

void PsAppendPage(PsOutput& output, TImStream& stream, const TImPsEncodedPage& page,
                  const TIOParams& params, TImPageTurn turn) {
    if (!page.Valid) { return; }
    const std::int32_t old_count = ReadPageCount(stream, output.PagesLinePos);
    const std::int32_t number = old_count + 1;
    WritePageCount(stream, output.PagesLinePos, number);
    try {
        SeekOrThrow(stream, output.NextPagePos);
        TPrintedSize paper{output.OwnPaperWidth, output.OwnPaperHeight};
        PsWriteEncodedPage(stream, page, number, params.PsPaperWidth, params.PsPaperHeight, &paper,
                           turn);
        output.OwnPaperWidth = paper.Width;
        output.OwnPaperHeight = paper.Height;
        const TImPagePlacement placed =
            TurnPlacement(page.Width, page.Height, page.Placement, params.PsPaperWidth,
                          params.PsPaperHeight, turn)
                .Placed;
        const std::int32_t width = page.Placement ? placed.PaperWidth : params.PsPaperWidth;
        const std::int32_t height = page.Placement ? placed.PaperHeight : params.PsPaperHeight;
        output.LargestPaperWidth =
            output.HasPage ? std::max(output.LargestPaperWidth, width) : width;
        output.LargestPaperHeight =
            output.HasPage ? std::max(output.LargestPaperHeight, height) : height;
        output.HasPage = true;
    } catch (const EImPsWriteError&) {
        // The page is not in the file: the next page or the trailer goes where it started, and
        // the header must not count it. Rewriting in place needs no new space on the disk.
        try {
            WritePageCount(stream, output.PagesLinePos, old_count);
        } catch (const EImPsWriteError&) { // NOLINT(bugprone-empty-catch): the first error wins
        }
        throw;
    }
    output.NextPagePos = stream.Position();
}

void PsWriteEncodedPage(TImStream& stream, const TImPsEncodedPage& page, std::int32_t page_number,
                        std::int32_t paper_width, std::int32_t paper_height,
                        TPrintedSize* paper_in_effect, TImPageTurn turn) {
    if (!page.Valid) { return; }
    const TImTurnedPlacement turned =
        TurnPlacement(page.Width, page.Height, page.Placement, paper_width, paper_height, turn);
    const TImPagePlacement& placed = turned.Placed;
    // Turned, the picture is drawn unturned in a frame of its own size carried by the matrix.
    const TImPagePlacement& drawn = turn == TImPageTurn::None ? placed : turned.Upright;
    WriteLine(stream, "%%Page: ", page_number, " ", page_number);
    if (page.Placement) {
        WriteLine(stream, "%%PageBoundingBox: 0 0 ", placed.PaperWidth - 1, " ",
                  placed.PaperHeight - 1);
    }
    if (page.Placement && paper_in_effect != nullptr &&
        (placed.PaperWidth != paper_in_effect->Width ||
         placed.PaperHeight != paper_in_effect->Height)) {
        WriteLine(stream, "%%BeginPageSetup");
        WriteLine(stream, "<< /PageSize [", placed.PaperWidth, " ", placed.PaperHeight,
                  "] >> setpagedevice");
        WriteLine(stream, "%%EndPageSetup");
        *paper_in_effect = {placed.PaperWidth, placed.PaperHeight};
    }
    if (turn != TImPageTurn::None) {
        const std::array<std::int32_t, 6>& m = turned.Matrix;
        WriteLine(stream, "[", m[0], " ", m[1], " ", m[2], " ", m[3], " ", m[4], " ", m[5],
                  "] concat");
    }
    WriteLine(stream, drawn.Left, " ", drawn.PaperHeight - drawn.Top, " translate");
    // The translation and the negative height turn the unit square upside down into the top-left
    // corner: 1000 × 800 pixels on A4 → "594 -475 scale".
    WriteLine(stream, drawn.Width, " -", drawn.Height, " scale");
    WriteOrThrow(stream, page.Head.data(), static_cast<std::int64_t>(page.Head.size()));
    WriteOrThrow(stream, page.Data.data(), static_cast<std::int64_t>(page.Data.size()));
    WriteLine(stream, "%%EndData");
    if (!page.Text.empty()) {
        WriteOrThrow(stream, page.Text.data(), static_cast<std::int64_t>(page.Text.size()));
    }
    WriteLine(stream, "showpage");
}

TImPsEncodedPage EncodePsPage(TImBitmap& bitmap, const TImPageEncoding& encoding,
                              IOProgress& progress) {
    if (!IsWritablePage(bitmap)) {
        progress.Abort();
        return {};
    }
    const std::int32_t w = bitmap.GetWidth();
    const std::int32_t h = bitmap.GetHeight();
    const bool one_bit = bitmap.GetPixelFormat() == pf1g;
    const TImCompressionChoice choice = ChooseCompression(
        bitmap, encoding.Compression, encoding.ExactColours, TImDocumentKind::PostScript);
    const bool gray_census = !one_bit && choice.ExactColours && choice.Census.Gray;
    // A colour picture whose pixels are all gray, in exact colours and not JPEG: one 8-bit gray
    // channel, run-length coded.
    const bool gray_picture = gray_census && choice.Compression != TImCompression::Jpeg;
    const bool gray = one_bit || gray_picture;
    const TImCompression compression =
        gray_picture ? TImCompression::RunLength : choice.Compression;
    const std::int32_t bits = one_bit ? 1 : 8;

    // The digit count comes before the data, so the page is encoded in full first.
    TImMemoryStream data;
    data.Reserve(kPsPageBufferSize);
    std::int32_t jpeg_components = 3;
    std::int32_t digits = 0;
    if (!gray_picture) { progress.Scale = 100.0 / h; }
    if (gray_picture) {
        digits = EncodeGrayPictureRunLength(data, bitmap, progress);
    } else if (!one_bit && compression == TImCompression::Jpeg) {
        digits = EncodeJpeg(data, bitmap, encoding, gray_census, jpeg_components, progress);
    } else if (!one_bit) {
        digits = EncodeColorRunLength(data, bitmap, progress);
    } else if (compression == TImCompression::RunLength) {
        digits = EncodeGrayRunLength(data, bitmap, progress);
    } else {
        digits = EncodeFax(data, bitmap, UsesFaxGroup4(compression), progress);
    }

    TImMemoryStream head;
    WriteLine(head, w, " ", h, " ", bits);
    WriteLine(head, "[ ", w, " 0 0 ", h, " 0 0 ]");
    if (!gray && compression == TImCompression::Jpeg) {
        WriteJpegDecodeLines(head, jpeg_components, digits);
    } else if (!gray) {
        WriteLine(head, "/rstr ", w, " string def");
        WriteLine(head, "/gstr ", w, " string def");
        WriteLine(head, "/bstr ", w, " string def");
        for (const std::string_view name : {"rstr", "gstr", "bstr"}) {
            WriteLine(head, "{currentfile /ASCII85Decode filter /RunLengthDecode filter ", name,
                      " readstring pop}");
        }
        WriteLine(head, "true 3");
        WriteLine(head, "%%BeginData:      ", digits, " ASCII Bytes");
        WriteLine(head, "colorimage");
    } else {
        if (compression == TImCompression::RunLength) {
            WriteLine(head, "currentfile /ASCII85Decode filter /RunLengthDecode filter");
        } else {
            WriteLine(head, "currentfile /ASCII85Decode filter << /K ",
                      UsesFaxGroup4(compression) ? "-1" : "1", " /BlackIs1 true /Columns ", w,
                      " /Rows ", h,
                      " /EndOfLine false /Uncompressed true /EncodedByteAlign false"
                      " /EndOfBlock false >> /CCITTFaxDecode filter");
        }
        WriteLine(head, "%%BeginData:      ", digits, " ASCII Bytes");
        WriteLine(head, "image");
    }
    TImPsEncodedPage page;
    page.Valid = true;
    page.Width = w;
    page.Height = h;
    page.Head = head.TakeBytes();
    page.Data = data.TakeBytes();
    page.Placement = encoding.Placement;
    // Pages wait in memory while a batch puts them in order: give back the unused reserve.
    page.Data.shrink_to_fit();
    page.Compression = compression;
    page.BitsPerSample = bits;
    const bool jpeg = !gray && compression == TImCompression::Jpeg;
    page.SamplesPerPixel = gray ? 1 : 3;
    page.Description =
        DescribePage(compression, one_bit, gray_picture || (jpeg && jpeg_components == 1));
    return page;
}

TImPsEncodedPage EncodePsPage(TImBitmap& bitmap, TIOParams& params, IOProgress& progress) {
    TImPsEncodedPage page =
        EncodePsPage(bitmap, PageEncodingOf(params, TImDocumentKind::PostScript), progress);
    if (page.Valid) {
        params.BitsPerSample = page.BitsPerSample;
        params.SamplesPerPixel = page.SamplesPerPixel;
    }
    return page;
}

TImPsEncodedPage EncodePsJpegFilePage(const std::vector<std::uint8_t>& jpeg,
                                      const TImJpegFileInfo& info) {
    TImMemoryStream data;
    std::vector<std::uint8_t> scratch;
    std::int32_t digits = 0;
    AppendAscii85Block(data, jpeg.data(), jpeg.size(), scratch, digits);
    TImMemoryStream head;
    WriteLine(head, info.Width, " ", info.Height, " 8");
    WriteLine(head, "[ ", info.Width, " 0 0 ", info.Height, " 0 0 ]");
    WriteJpegDecodeLines(head, info.Components, digits);
    TImPsEncodedPage page;
    page.Valid = true;
    page.Width = info.Width;
    page.Height = info.Height;
    page.Head = head.TakeBytes();
    page.Data = data.TakeBytes();
    return page;
}

void PsWriteSinglePage(TImStream& stream, TImBitmap& bitmap, TIOParams& params,
                       IOProgress& progress) {
    std::unique_ptr<PsOutput> output = PsBeginDocument(stream, params);
    PsAddPage(*output, stream, bitmap, params, progress);
    PsEndDocument(std::move(output), stream);
}

void PsEndDocument(std::unique_ptr<PsOutput> output, TImStream& stream) {
    if (!output) { return; }
    SeekOrThrow(stream, output->NextPagePos);
    WriteLine(stream, "%%Trailer");
    if (output->BoundingBoxAtEnd) {
        WriteLine(stream, "%%BoundingBox: 0 0 ", output->LargestPaperWidth - 1, " ",
                  output->LargestPaperHeight - 1);
    }
    WriteLine(stream, "%%EOF");
}

} // namespace im

#include "pdf/pdf_writer.h"

#include "bitmap/bitmap.h"
#include "jpeg/jpeg_file_info.h"
#include "params/fit_to_paper.h"
#include "params/io_params.h"
#include "params/io_progress.h"
#include "pdf/pdf_image_data.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string>
#include <utility>

namespace im {

namespace {

// A cross-reference entry holds 10 digits of offset.
constexpr std::int64_t kMaxXrefOffset = 9'999'999'999;

// The second header line: a comment of four bytes above 127, so that file transfers treat the
// document as binary.
constexpr char kBinaryComment[] = "%\xC8\xD2\xF0\xFE";

std::mutex& ClockMutex() {
    static std::mutex mutex;
    return mutex;
}

TImPdfClock& Clock() {
    static TImPdfClock clock;
    return clock;
}

TImDateTime Now() {
    {
        std::lock_guard lock(ClockMutex());
        if (Clock()) { return Clock()(); }
    }
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
            local.tm_hour,        local.tm_min,     local.tm_sec};
}

std::string CreationDate() {
    const TImDateTime t = Now();
    return "D:" + FormatPdfInteger(t.Year, 4) + FormatPdfInteger(t.Month, 2) +
           FormatPdfInteger(t.Day, 2) + FormatPdfInteger(t.Hour, 2) +
           FormatPdfInteger(t.Minute, 2) + FormatPdfInteger(t.Second, 2);
}

// Collects the document's text into large writes and counts the bytes taken, so that object
// offsets are exact and cost no system call, also on streams that cannot tell their position
// (pipes). Once the target refuses bytes, every later write fails.
class TCountingWriter final : public TImStream {
public:
    explicit TCountingWriter(TImStream& target) : target_(target), start_(target.Position()) {
        buffer_.reserve(kBufferSize);
    }

    [[nodiscard]] std::int64_t Write(const void* data, std::int64_t count) override {
        if (failed_ || count <= 0) { return 0; }
        const auto* bytes = static_cast<const std::uint8_t*>(data);
        if (static_cast<std::int64_t>(buffer_.size()) + count > kBufferSize) {
            if (!Flush()) { return 0; }
        }
        if (count >= kBufferSize) {
            if (!target_.WriteAll(bytes, count)) {
                failed_ = true;
                return 0;
            }
        } else {
            buffer_.insert(buffer_.end(), bytes, bytes + count);
        }
        taken_ += count;
        return count;
    }
    [[nodiscard]] std::int64_t Read(void*, std::int64_t) override { return 0; }
    std::int64_t Position() const override { return start_ + taken_; }
    [[nodiscard]] bool Seek(std::int64_t) override { return false; }
    std::int64_t Size() const override { return Position(); }

    // Hands the collected bytes to the target; false once the target has refused any.
    [[nodiscard]] bool Flush() {
        if (!failed_ && !buffer_.empty()) {
            failed_ = !target_.WriteAll(buffer_.data(), static_cast<std::int64_t>(buffer_.size()));
        }
        buffer_.clear();
        return !failed_;
    }

private:
    static constexpr std::int64_t kBufferSize = 1 << 16;
    TImStream& target_;
    std::int64_t start_;
    std::int64_t taken_ = 0;
    std::vector<std::uint8_t> buffer_;
    bool failed_ = false;
};

TImPDFDictionaryObject& XObjects(const PdfOutput& output) {
    const int at = output.Resources->IndexOf("XObject");
    assert(at >= 0);
    return static_cast<TImPDFDictionaryObject&>(
        output.Resources->Value(static_cast<std::size_t>(at)));
}

// "q" LF dw " 0 0 " dh " 0 " (PH − dh) " cm" LF "/lm" n " Do" LF "Q": the picture dw × dh
// points with its top edge at the top of the page.
std::string ContentText(TPrintedSize drawn, std::int32_t paper_height, std::size_t page) {
    return "q\n" + FormatPdfInteger(drawn.Width) + " 0 0 " + FormatPdfInteger(drawn.Height) +
           " 0 " + FormatPdfInteger(static_cast<std::int64_t>(paper_height) - drawn.Height) +
           " cm\n/lm" + FormatPdfInteger(static_cast<std::int64_t>(page)) + " Do\nQ";
}

std::unique_ptr<TImPDFDictionaryObject> BuildPageTree(PdfOutput& output) {
    auto tree = std::make_unique<TImPDFDictionaryObject>();
    RegisterObject(output.Objects, *tree);
    tree->Add("Type", std::make_unique<TImPDFNameObject>("Pages"));
    auto kids = std::make_unique<TImPDFArrayObject>();
    for (const auto& page : output.Pages) {
        kids->Add(std::make_unique<TImPDFRefObject>(*page));
        page->Add("Parent", std::make_unique<TImPDFRefObject>(*tree));
    }
    tree->Add("Kids", std::move(kids));
    tree->Add("Count",
              std::make_unique<TImPDFNumericObject>(static_cast<double>(output.Pages.size())));
    output.Catalog->Add("Pages", std::make_unique<TImPDFRefObject>(*tree));
    return tree;
}

std::unique_ptr<TImPDFDictionaryObject> BuildInformation(PdfOutput& output,
                                                         const TIOParams& params) {
    auto info = std::make_unique<TImPDFDictionaryObject>();
    const std::pair<const char*, const std::string*> entries[] = {
        {"Title", &params.PdfTitle},     {"Author", &params.PdfAuthor},
        {"Subject", &params.PdfSubject}, {"Keywords", &params.PdfKeywords},
        {"Creator", &params.PdfCreator}, {"Producer", &params.PdfProducer},
    };
    for (const auto& [key, value] : entries) {
        if (!value->empty()) { info->Add(key, std::make_unique<TImPDFStringObject>(*value)); }
    }
    info->Add("CreationDate", std::make_unique<TImPDFStringObject>(CreationDate()));
    RegisterObject(output.Objects, *info);
    return info;
}

bool WriteXrefAndTrailer(TImStream& stream, const ObjectList& objects, const TImPDFObject& info) {
    const std::int64_t xref_at = stream.Position();
    const std::string size = FormatPdfInteger(static_cast<std::int64_t>(objects.size()) + 1);
    std::string text = "xref\n0 " + size + "\n0000000000 65535 f \n";
    for (const TImPDFObject* object : objects) {
        if (object->Offset > kMaxXrefOffset) { return false; }
        text += FormatPdfInteger(object->Offset, 10) + " 00000 n \n";
    }
    text += "trailer\n<< /Size " + size + "\n/Root 1 0 R\n/Info " + FormatPdfInteger(info.Number) +
            " 0 R\n>>\nstartxref\n" + FormatPdfInteger(xref_at) + "\n%%EOF\n";
    return WriteText(stream, text);
}

// The image XObject of `data`: "Type", "Subtype", "Length", the data's entries, "Width" and
// "Height"; the data go to a temporary file.
TImPdfEncodedPage CompletePage(TImPdfImageData data, std::int32_t width, std::int32_t height) {
    auto image = std::make_unique<TImPDFStreamObject>(std::move(data.Bytes));
    TImPDFDictionaryObject& image_dict = image->Dict();
    for (auto& [key, value] : data.Entries) {
        image_dict.Add(key, std::move(value));
    }
    image_dict.Insert(0, "Type", std::make_unique<TImPDFNameObject>("XObject"));
    image_dict.Insert(1, "Subtype", std::make_unique<TImPDFNameObject>("Image"));
    image_dict.Add("Width", std::make_unique<TImPDFNumericObject>(width));
    image_dict.Add("Height", std::make_unique<TImPDFNumericObject>(height));
    // The pixel data leave memory now. Should the temporary file refuse bytes (full disk), they
    // stay in memory and the page is still complete.
    TImPdfEncodedPage page{nullptr, width, height, nullptr};
    try {
        (void)image->SpillToFile();
    } catch (const TImFileError&) { page.SpillFailure = std::current_exception(); }
    page.Image = std::move(image);
    return page;
}

} // namespace

TImPdfClock SetPdfClock(TImPdfClock clock) {
    std::lock_guard lock(ClockMutex());
    return std::exchange(Clock(), std::move(clock));
}

std::unique_ptr<PdfOutput> PdfBeginDocument() {
    auto output = std::make_unique<PdfOutput>();
    output->Catalog = std::make_unique<TImPDFDictionaryObject>();
    output->Catalog->Add("Type", std::make_unique<TImPDFNameObject>("Catalog"));
    RegisterObject(output->Objects, *output->Catalog);

    output->Resources = std::make_unique<TImPDFDictionaryObject>();
    output->Resources->Shared = true;
    auto& procset = output->Resources->Add("ProcSet", std::make_unique<TImPDFArrayObject>());
    procset.Add(std::make_unique<TImPDFNameObject>("PDF"));
    procset.Add(std::make_unique<TImPDFNameObject>("ImageB"));
    output->Resources->Add("XObject", std::make_unique<TImPDFDictionaryObject>());
    RegisterObject(output->Objects, *output->Resources);
    return output;
}

TImPdfEncodedPage EncodePdfPage(TImBitmap& bitmap, TIOParams& params, IOProgress& progress) {
    const TImPixelFormat format = bitmap.GetPixelFormat();
    const std::int32_t width = bitmap.GetWidth();
    const std::int32_t height = bitmap.GetHeight();
    if ((format != pf1g && format != pf24RGB) || width < 1 || height < 1) {
        progress.Abort();
        return {};
    }
    const bool one_bit = format == pf1g;
    params.BitsPerSample = one_bit ? 1 : 8;
    params.SamplesPerPixel = one_bit ? 1 : 3;

    return CompletePage(EncodePdfImageData(bitmap, params, progress), width, height);
}

TImPdfEncodedPage EncodePdfJpegFilePage(std::vector<std::uint8_t> jpeg,
                                        const TImJpegFileInfo& info) {
    TImPdfImageData data;
    data.Bytes = TImDataBlock(jpeg.data(), static_cast<std::int64_t>(jpeg.size()));
    jpeg = {};
    data.Entries.emplace_back("Filter", std::make_unique<TImPDFNameObject>("DCTDecode"));
    data.Entries.emplace_back("ColorSpace", std::make_unique<TImPDFNameObject>(
                                                info.Components == 1 ? "DeviceGray" : "DeviceRGB"));
    data.Entries.emplace_back("BitsPerComponent", std::make_unique<TImPDFNumericObject>(8));
    return CompletePage(std::move(data), info.Width, info.Height);
}

void PdfRegisterPage(PdfOutput& output, TImPdfEncodedPage page, const TIOParams& params) {
    if (page.Image == nullptr) { return; }
    TImPDFStreamObject& image_ref = *page.Image;
    RegisterObject(output.Objects, image_ref);
    output.Images.push_back(std::move(page.Image));
    if (page.SpillFailure) { std::rethrow_exception(page.SpillFailure); }
    const std::size_t number = output.Images.size();

    const std::int32_t paper_width = params.PdfPaperWidth;
    const std::int32_t paper_height = params.PdfPaperHeight;
    const std::string text = ContentText(
        FitToPaper(page.Width, page.Height, paper_width, paper_height), paper_height, number);
    auto content =
        std::make_unique<TImPDFStreamObject>(text.data(), static_cast<std::int64_t>(text.size()));
    RegisterObject(output.Objects, *content);
    const TImPDFStreamObject& content_ref = *content;
    output.Contents.push_back(std::move(content));

    XObjects(output).Add("lm" + FormatPdfInteger(static_cast<std::int64_t>(number)),
                         std::make_unique<TImPDFRefObject>(image_ref));

    auto media_box = std::make_unique<TImPDFArrayObject>();
    for (const std::int32_t value : {0, 0, paper_width, paper_height}) {
        media_box->Add(std::make_unique<TImPDFNumericObject>(value));
    }
    auto page_dict = std::make_unique<TImPDFDictionaryObject>();
    page_dict->Add("Type", std::make_unique<TImPDFNameObject>("Page"));
    page_dict->Add("Resources", std::make_unique<TImPDFRefObject>(*output.Resources));
    page_dict->Add("MediaBox", std::move(media_box));
    page_dict->Add("Contents", std::make_unique<TImPDFRefObject>(content_ref));
    RegisterObject(output.Objects, *page_dict);
    output.Pages.push_back(std::move(page_dict));
}

void PdfAddPage(PdfOutput& output, TImBitmap& bitmap, TIOParams& params, IOProgress& progress) {
    PdfRegisterPage(output, EncodePdfPage(bitmap, params, progress), params);
}

bool PdfEndDocument(std::unique_ptr<PdfOutput> output, TImStream& stream, const TIOParams& params) {
    if (output == nullptr) { return true; }
    const auto tree = BuildPageTree(*output);
    const auto info = BuildInformation(*output, params);

    TCountingWriter writer(stream);
    const bool written = WriteLine(writer, "%PDF-1.4") && WriteLine(writer, kBinaryComment) &&
                         WriteObjects(writer, output->Objects) &&
                         WriteXrefAndTrailer(writer, output->Objects, *info);
    // Every object and temporary file goes with `output`, `tree` and `info`.
    return writer.Flush() && written;
}

void PdfWriteSinglePage(TImStream& stream, TImBitmap& bitmap, TIOParams& params,
                        IOProgress& progress) {
    auto output = PdfBeginDocument();
    PdfAddPage(*output, bitmap, params, progress);
    if (!PdfEndDocument(std::move(output), stream, params)) { progress.Abort(); }
}

} // namespace im

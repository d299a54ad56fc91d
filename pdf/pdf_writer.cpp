// SPDX-License-Identifier: GPL-3.0-or-later
#include "pdf/pdf_writer.h"

#include "bitmap/bitmap.h"
#include "bitmap/icc_profile.h"
#include "jpeg/jpeg_file_info.h"
#include "jpeg/jpeg_markers.h"
#include "params/fit_to_paper.h"
#include "params/io_params.h"
#include "params/io_progress.h"
#include "pdf/pdf_image_data.h"
#include "pdf/pdf_text_layer.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <ctime>
#include <fcntl.h>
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

    // Copies `length` bytes of the open file `fd` from `offset` after the collected bytes,
    // inside the kernel when the target is a file; returns the bytes copied.
    std::int64_t CopyFromFile(int fd, std::int64_t offset, std::int64_t length) {
        if (!Flush()) { return 0; }
        const std::int64_t copied = CopyFileBytes(fd, offset, length, target_);
        taken_ += copied;
        failed_ = copied != length;
        return copied;
    }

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

// An object whose text is made while it is written: the long lists of a document (the names of
// its pictures, the kids of its page tree) are written straight from the page records instead
// of being held as objects.
class TMadeObject final : public TImPDFObject {
public:
    explicit TMadeObject(std::function<bool(TImStream&)> write) : write_(std::move(write)) {}
    [[nodiscard]] bool Write(TImStream& stream) override {
        Offset = stream.Position();
        return write_(stream);
    }

private:
    std::function<bool(TImStream&)> write_;
};

// The object numbers of one page, in the order of registration.
struct TPageNumbers {
    std::int32_t Profile = 0; // the profile's object when this image is its first use
    std::int32_t Image = 0;
    std::int32_t Content = 0; // 0 for an image without a page
    std::int32_t Page = 0;
};

// Calls `visit(record, numbers, picture)` for every record in order; `picture` is the image's
// index from 1, which names it "lm<picture>" in the resources.
template <class Visit> bool ForEachPage(const PdfOutput& output, Visit visit) {
    std::int32_t next = 3;
    std::int32_t picture = 0;
    return output.Pages.ForEach([&](const TImPdfPageRecord& record) {
        TPageNumbers numbers;
        if (record.FirstUseOfProfile) { numbers.Profile = next++; }
        numbers.Image = next++;
        if (record.HasPage) {
            numbers.Content = next++;
            numbers.Page = next++;
        }
        return visit(record, numbers, ++picture);
    });
}

// "q" LF dw " 0 0 " dh " " x " " (PH − y − dh) " cm" LF "/lm" n " Do" LF "Q": the picture dw × dh
// points with its top-left corner x, y points from the page's.
std::string ContentText(const TImPagePlacement& placed, std::size_t page) {
    return "q\n" + FormatPdfInteger(placed.Width) + " 0 0 " + FormatPdfInteger(placed.Height) +
           " " + FormatPdfInteger(placed.Left) + " " +
           FormatPdfInteger(static_cast<std::int64_t>(placed.PaperHeight) - placed.Top -
                            placed.Height) +
           " cm\n/lm" + FormatPdfInteger(static_cast<std::int64_t>(page)) + " Do\nQ";
}

// The text layer over a picture drawn as ContentText draws it: LF "q" LF, the matrix that maps
// the picture's pixels (y down from its top-left corner) onto the drawn picture, the layer's
// operators, LF "Q". 2480 × 3508 pixels drawn 595 × 841 on A4 → "0.239919 0 0 -0.239738 0 842".
std::string TextLayerContent(const TImPdfPageRecord& record, std::string_view operators) {
    const TImPagePlacement& placed = record.Placement;
    const auto scale = [](std::int32_t points, std::int32_t pixels) {
        return FormatPdfNumber(std::round(1e6 * points / pixels) / 1e6);
    };
    return "\nq\n" + scale(placed.Width, record.Width) + " 0 0 -" +
           scale(placed.Height, record.Height) + " " + FormatPdfInteger(placed.Left) + " " +
           FormatPdfInteger(static_cast<std::int64_t>(placed.PaperHeight) - placed.Top) + " cm\n" +
           std::string(operators) + "\nQ";
}

std::unique_ptr<TImPDFDictionaryObject> BuildInformation(const TIOParams& params) {
    auto info = std::make_unique<TImPDFDictionaryObject>();
    const std::pair<const char*, const std::string*> entries[] = {
        {"Title", &params.PdfTitle},
        {"Author", &params.PdfAuthor},
        {"Subject", &params.PdfSubject},
        {"Keywords", &params.PdfKeywords},
    };
    for (const auto& [key, value] : entries) {
        if (!value->empty()) {
            info->Add(key, std::make_unique<TImPDFStringObject>(PdfTextString(*value)));
        }
    }
    info->Add("CreationDate", std::make_unique<TImPDFStringObject>(CreationDate()));
    return info;
}

// "xref" and one line per object from `offsets` (object 1 first; -1 for an object left out,
// a free entry linked to the next of `free_numbers`, the numbers of those objects in order),
// then the trailer naming the catalog (1) and the information dictionary (the last object).
bool WriteXrefAndTrailer(TImStream& stream, const TImSpilledList<std::int64_t>& offsets,
                         const std::vector<std::int32_t>& free_numbers) {
    const std::int64_t xref_at = stream.Position();
    const std::string size = FormatPdfInteger(static_cast<std::int64_t>(offsets.Size()) + 1);
    const std::int64_t first_free = free_numbers.empty() ? 0 : free_numbers.front();
    if (!WriteText(stream,
                   "xref\n0 " + size + "\n" + FormatPdfInteger(first_free, 10) + " 65535 f \n")) {
        return false;
    }
    std::size_t freed = 0;
    const bool entries = offsets.ForEach([&](std::int64_t offset) {
        if (offset < 0) {
            ++freed;
            const std::int64_t next = freed < free_numbers.size() ? free_numbers[freed] : 0;
            return WriteText(stream, FormatPdfInteger(next, 10) + " 00001 f \n");
        }
        return offset <= kMaxXrefOffset &&
               WriteText(stream, FormatPdfInteger(offset, 10) + " 00000 n \n");
    });
    return entries &&
           WriteText(stream, "trailer\n<< /Size " + size + "\n/Root 1 0 R\n/Info " +
                                 FormatPdfInteger(static_cast<std::int64_t>(offsets.Size())) +
                                 " 0 R\n>>\nstartxref\n" + FormatPdfInteger(xref_at) + "\n%%EOF\n");
}

// The direct form of a registered image, from the spill file or from memory.
class TRecordedImage final : public TImPDFObject {
public:
    TRecordedImage(const PdfOutput& output, const TImPdfPageRecord& record, std::size_t index)
        : output_(output), record_(record), index_(index) {}
    [[nodiscard]] bool Write(TImStream& stream) override {
        Offset = stream.Position();
        if (record_.InSourceFile) { return WriteFromSource(stream); }
        if (record_.Unspilled) { return output_.Unspilled.at(index_)->Write(stream); }
        return output_.Spill.CopyTo(record_.HeadOffset, record_.HeadLength, stream) &&
               output_.Spill.CopyTo(record_.DataOffset, record_.DataLength, stream) &&
               WriteText(stream, TImPDFStreamObject::kTail);
    }

private:
    // The head from the spill file (or memory), the data from the source file, the tail.
    bool WriteFromSource(TImStream& stream) {
        std::string name;
        if (record_.Unspilled) {
            if (!WriteText(stream, output_.Unspilled.at(index_)->Head())) { return false; }
            name = output_.UnspilledNames.at(index_);
        } else {
            TImMemoryStream stored;
            if (!output_.Spill.CopyTo(record_.HeadOffset, record_.HeadLength, stream) ||
                !output_.Spill.CopyTo(record_.NameOffset, record_.NameLength, stored)) {
                return false;
            }
            name.assign(stored.Bytes().begin(), stored.Bytes().end());
        }
        return CopySourceData(name, stream) && WriteText(stream, TImPDFStreamObject::kTail);
    }

    // Raises EImPdfSourceChanged unless the file is the one the page was made from, before and
    // after its bytes were copied. False when the document took fewer bytes than the file gave
    // (a full disk), as for any other short write.
    bool CopySourceData(const std::string& name, TImStream& stream) {
        const TImFileDescriptor file(::open(name.c_str(), O_RDONLY | O_CLOEXEC));
        if (!file.IsOpen()) {
            throw EImPdfSourceChanged(name, errno == ENOENT ? "removed" : std::strerror(errno));
        }
        if (FileIdentity(file.Get()) != record_.Identity) {
            throw EImPdfSourceChanged(name, "changed");
        }
        auto* writer = dynamic_cast<TCountingWriter*>(&stream);
        const std::int64_t copied =
            writer != nullptr
                ? writer->CopyFromFile(file.Get(), record_.DataOffset, record_.DataLength)
                : CopyFileBytes(file.Get(), record_.DataOffset, record_.DataLength, stream);
        if (FileIdentity(file.Get()) != record_.Identity) {
            throw EImPdfSourceChanged(name, "changed");
        }
        return copied == record_.DataLength;
    }

    const PdfOutput& output_;
    const TImPdfPageRecord& record_;
    std::size_t index_;
};

// An ICC profile's stream: "Length", "N" and "Alternate", the profile from the spill file or
// from memory.
class TRecordedProfile final : public TImPDFObject {
public:
    TRecordedProfile(const PdfOutput& output, std::size_t index)
        : output_(output), record_(output.Profiles.at(index)), index_(index) {}
    [[nodiscard]] bool Write(TImStream& stream) override {
        Offset = stream.Position();
        TImPDFDictionaryObject dict;
        dict.Add("Length",
                 std::make_unique<TImPDFNumericObject>(static_cast<double>(record_.DataLength)));
        dict.Add("N", std::make_unique<TImPDFNumericObject>(record_.Components));
        dict.Add("Alternate", std::make_unique<TImPDFNameObject>(
                                  record_.Components == 1 ? "DeviceGray" : "DeviceRGB"));
        return dict.Write(stream) && WriteText(stream, kPdfLineEnd) &&
               WriteLine(stream, "stream") && WriteData(stream) &&
               WriteText(stream, TImPDFStreamObject::kTail);
    }

private:
    bool WriteData(TImStream& stream) const {
        if (record_.DataOffset >= 0) {
            return output_.Spill.CopyTo(record_.DataOffset, record_.DataLength, stream);
        }
        const std::vector<std::uint8_t>& held = output_.UnspilledProfiles.at(index_);
        return stream.Write(held.data(), record_.DataLength) == record_.DataLength;
    }

    const PdfOutput& output_;
    const TImPdfProfileRecord& record_;
    std::size_t index_;
};

// The number of colour components an ICC profile describes (1 gray, 3 RGB), or 0 for any other
// colour space or bytes that are no profile.
std::int32_t ProfileComponents(const std::vector<std::uint8_t>& profile) {
    if (profile.size() < 128 || std::memcmp(profile.data() + 36, "acsp", 4) != 0) { return 0; }
    if (std::memcmp(profile.data() + 16, "RGB ", 4) == 0) { return 3; }
    if (std::memcmp(profile.data() + 16, "GRAY", 4) == 0) { return 1; }
    return 0;
}

// FNV-1a over the profile's bytes.
std::uint64_t ProfileHash(const std::vector<std::uint8_t>& bytes) {
    std::uint64_t hash = 0xCBF29CE484222325u;
    for (const std::uint8_t byte : bytes) {
        hash = (hash ^ byte) * 0x100000001B3u;
    }
    return hash;
}

// The document's profile record for `profile`, written to the spill file on its first use, or
// held in memory when the spill file cannot take it (full disk, no file).
std::int32_t FindOrAddProfile(PdfOutput& output, const std::vector<std::uint8_t>& profile,
                              std::int32_t components, bool& added) {
    added = false;
    const std::uint64_t hash = ProfileHash(profile);
    const auto length = static_cast<std::int64_t>(profile.size());
    for (std::size_t i = 0; i < output.Profiles.size(); ++i) {
        const TImPdfProfileRecord& known = output.Profiles[i];
        if (known.Hash != hash || known.DataLength != length) { continue; }
        if (known.DataOffset < 0) {
            if (output.UnspilledProfiles.at(i) == profile) { return static_cast<std::int32_t>(i); }
            continue;
        }
        TImMemoryStream stored;
        if (output.Spill.CopyTo(known.DataOffset, known.DataLength, stored) &&
            stored.Bytes() == profile) {
            return static_cast<std::int32_t>(i);
        }
    }
    std::int64_t offset = -1;
    try {
        offset = output.Spill.Append(
            {std::string_view(reinterpret_cast<const char*>(profile.data()), profile.size())});
    } catch (const TImFileError&) { offset = -1; }
    const std::size_t index = output.Profiles.size();
    if (offset < 0) { output.UnspilledProfiles[index] = profile; }
    added = true;
    output.Profiles.push_back({hash, components, output.NextNumber++, offset, length});
    return static_cast<std::int32_t>(index);
}

// A stream that reads a block of bytes it does not own.
class TBytesReader final : public TImStream {
public:
    explicit TBytesReader(const std::vector<std::uint8_t>& bytes) : bytes_(bytes) {}
    [[nodiscard]] std::int64_t Write(const void*, std::int64_t) override { return 0; }
    [[nodiscard]] std::int64_t Read(void* data, std::int64_t count) override {
        const std::int64_t n = std::clamp<std::int64_t>(Size() - position_, 0, count);
        if (n > 0) { std::memcpy(data, bytes_.data() + position_, static_cast<std::size_t>(n)); }
        position_ += n;
        return n;
    }
    std::int64_t Position() const override { return position_; }
    [[nodiscard]] bool Seek(std::int64_t position) override {
        if (position < 0 || position > Size()) { return false; }
        position_ = position;
        return true;
    }
    std::int64_t Size() const override { return static_cast<std::int64_t>(bytes_.size()); }

private:
    const std::vector<std::uint8_t>& bytes_;
    std::int64_t position_ = 0;
};

// The image XObject of `data`: "Type", "Subtype", "Length", the data's entries, "Width" and
// "Height"; the object moves to `spill` when there is one.
TImPdfEncodedPage CompletePage(TImPdfImageData data, std::int32_t width, std::int32_t height,
                               TImSpillFile* spill, std::vector<std::uint8_t> profile) {
    auto image = std::make_unique<TImPDFStreamObject>(std::move(data.Bytes));
    TImPDFDictionaryObject& image_dict = image->Dict();
    for (auto& [key, value] : data.Entries) {
        image_dict.Add(key, std::move(value));
    }
    image_dict.Insert(0, "Type", std::make_unique<TImPDFNameObject>("XObject"));
    image_dict.Insert(1, "Subtype", std::make_unique<TImPDFNameObject>("Image"));
    image_dict.Add("Width", std::make_unique<TImPDFNumericObject>(width));
    image_dict.Add("Height", std::make_unique<TImPDFNumericObject>(height));
    // The pixel data leave memory now. Should the spill file refuse bytes (full disk), they
    // stay in memory and the page is still complete.
    TImPdfEncodedPage page;
    page.Width = width;
    page.Height = height;
    page.Description = std::move(data.Description);
    const std::int32_t components = ProfileComponents(profile);
    if (components != 0 && components == DeclaredComponents(image_dict)) {
        page.Profile = std::move(profile);
    }
    if (spill != nullptr) {
        try {
            (void)image->SpillToFile(*spill);
        } catch (const TImFileError&) { page.SpillFailure = std::current_exception(); }
    }
    page.Image = std::move(image);
    return page;
}

// Writes the object and notes where it starts for the cross-reference table.
bool WriteIndirect(TImStream& stream, TImPDFObject& object, std::int32_t number,
                   TImSpilledList<std::int64_t>& offsets) {
    if (!WriteIndirectObject(stream, object, number)) { return false; }
    offsets.Push(object.Offset);
    return true;
}

} // namespace

TImPdfClock SetPdfClock(TImPdfClock clock) {
    std::lock_guard lock(ClockMutex());
    return std::exchange(Clock(), std::move(clock));
}

std::unique_ptr<PdfOutput> PdfBeginDocument() { return std::make_unique<PdfOutput>(); }

TImPdfEncodedPage EncodePdfPage(TImBitmap& bitmap, const TImPageEncoding& encoding,
                                IOProgress& progress, TImSpillFile* spill) {
    const TImPixelFormat format = bitmap.GetPixelFormat();
    const std::int32_t width = bitmap.GetWidth();
    const std::int32_t height = bitmap.GetHeight();
    if ((format != pf1g && format != pf24RGB) || width < 1 || height < 1) {
        progress.Abort();
        return {};
    }
    std::vector<std::uint8_t> profile;
    if (bitmap.InputProfile != nullptr) { profile = bitmap.InputProfile->Bytes(); }
    TImPdfImageData data = EncodePdfImageData(bitmap, encoding, progress);
    const TImCompression chosen = data.Chosen;
    const TImCompression written = data.Written;
    TImPdfEncodedPage page =
        CompletePage(std::move(data), width, height, spill, std::move(profile));
    page.Chosen = chosen;
    page.Written = written;
    page.Placement = encoding.Placement;
    return page;
}

TImPdfEncodedPage EncodePdfPage(TImBitmap& bitmap, TIOParams& params, IOProgress& progress,
                                TImSpillFile* spill) {
    const TImPageEncoding encoding = PageEncodingOf(params, TImDocumentKind::Pdf);
    TImPdfEncodedPage page = EncodePdfPage(bitmap, encoding, progress, spill);
    if (page.Image == nullptr) { return page; }
    const bool one_bit = bitmap.GetPixelFormat() == pf1g;
    params.BitsPerSample = one_bit ? 1 : 8;
    params.SamplesPerPixel = one_bit ? 1 : 3;
    KeepPdfChoice(params, encoding.Compression, page.Chosen, page.Written);
    return page;
}

TImPdfEncodedPage EncodePdfJpegFilePage(std::vector<std::uint8_t> jpeg, const TImJpegFileInfo& info,
                                        TImSpillFile* spill) {
    TImPdfImageData data;
    TBytesReader reader(jpeg);
    std::vector<std::uint8_t> profile = ScanIccProfile(reader);
    data.Bytes = TImDataBlock(std::move(jpeg));
    data.Entries.emplace_back("Filter", std::make_unique<TImPDFNameObject>("DCTDecode"));
    data.Entries.emplace_back("ColorSpace", std::make_unique<TImPDFNameObject>(
                                                info.Components == 1 ? "DeviceGray" : "DeviceRGB"));
    data.Entries.emplace_back("BitsPerComponent", std::make_unique<TImPDFNumericObject>(8));
    data.Description = info.Components == 1 ? "JPEG kept, gray" : "JPEG kept, colour";
    return CompletePage(std::move(data), info.Width, info.Height, spill, std::move(profile));
}

TImPdfEncodedPage EncodePdfJpegFileReference(const std::vector<std::uint8_t>& head,
                                             const TImJpegFileInfo& info, TImPdfSourceData source) {
    TImPdfEncodedPage page = EncodePdfJpegFilePage(head, info, nullptr);
    page.Image->DescribeOutsideData(source.Length);
    page.Source = std::move(source);
    return page;
}

void PdfRegisterPage(PdfOutput& output, TImPdfEncodedPage page, const TIOParams& params,
                     TImPdfPageRecord* registered) {
    if (page.Image == nullptr) { return; }
    std::exception_ptr failure = std::move(page.SpillFailure);
    // An image encoded without the document's spill file moves there now.
    if (!failure && !page.Source && page.Image->SpillFile() != &output.Spill) {
        assert(!page.Image->IsSpilled());
        try {
            (void)page.Image->SpillToFile(output.Spill);
        } catch (const TImFileError&) { failure = std::current_exception(); }
    }
    TImPdfPageRecord record;
    record.Width = page.Width;
    record.Height = page.Height;
    record.OwnPlacement = page.Placement.has_value();
    record.Placement = page.Placement.value_or(
        PlaceTopLeft(page.Width, page.Height, params.PdfPaperWidth, params.PdfPaperHeight));
    record.HasPage = !failure;
    if (!failure && !page.Text.empty()) {
        output.HasText = true;
        record.TextLength = static_cast<std::int64_t>(page.Text.size());
        std::int64_t text_at = -1;
        try {
            text_at = output.Spill.Append({page.Text});
        } catch (const TImFileError&) { text_at = -1; }
        if (text_at >= 0) {
            record.TextOffset = text_at;
        } else {
            output.UnspilledText[output.Pages.Size()] = std::move(page.Text);
        }
    }
    if (!failure && !page.Profile.empty()) {
        bool added = false;
        record.Profile =
            FindOrAddProfile(output, page.Profile, ProfileComponents(page.Profile), added);
        record.FirstUseOfProfile = added;
        DeclareProfile(page.Image->Dict(),
                       output.Profiles[static_cast<std::size_t>(record.Profile)].Number);
    }
    output.NextNumber += record.HasPage ? 3 : 1;
    // The image's text before its data joins the data in the spill file; whatever the file
    // cannot take stays in memory.
    std::int64_t head_at = -1;
    std::string head;
    // Data that stay in their file: the head and the file's name go to the spill file.
    const std::string_view name = page.Source ? page.Source->FileName : std::string_view();
    if (page.Image->IsSpilled() || page.Source) {
        head = page.Image->Head();
        try {
            head_at = output.Spill.Append({head, name});
        } catch (const TImFileError&) { head_at = -1; }
    }
    if (head_at >= 0) {
        record.HeadOffset = head_at;
        record.HeadLength = static_cast<std::int64_t>(head.size());
        record.DataOffset = page.Image->SpillOffset();
        record.DataLength = page.Image->DataLength();
    } else {
        record.Unspilled = true;
        if (page.Source) { output.UnspilledNames[output.Pages.Size()] = std::string(name); }
        output.Unspilled[output.Pages.Size()] = std::move(page.Image);
    }
    if (page.Source) {
        record.InSourceFile = true;
        record.NameOffset = head_at + record.HeadLength;
        record.NameLength = static_cast<std::int64_t>(name.size());
        record.DataOffset = page.Source->Offset;
        record.DataLength = page.Source->Length;
        record.Identity = page.Source->Identity;
    }
    output.Pages.Push(record);
    if (registered != nullptr) { *registered = record; }
    if (failure) { std::rethrow_exception(failure); }
}

void PdfAddPage(PdfOutput& output, TImBitmap& bitmap, TIOParams& params, IOProgress& progress) {
    PdfRegisterPage(output, EncodePdfPage(bitmap, params, progress, &output.Spill), params);
}

namespace {

// Where each appended page went when the document is written in another order: which
// appended pages are in it and how they are turned, and the numbers of the objects left out.
struct TArrangement {
    std::vector<bool> Kept;
    std::vector<TImPageTurn> Turn;
    std::vector<std::int32_t> PageNumbers; // of every appended page, in appended order
    std::vector<std::int32_t> FreeNumbers;
};

TArrangement Arrange(const PdfOutput& output, const std::vector<TImArrangedPage>& pages,
                     bool& read) {
    TArrangement arrangement;
    read = ForEachPage(output,
                       [&](const TImPdfPageRecord& record, TPageNumbers numbers, std::int32_t) {
                           if (record.HasPage) { arrangement.PageNumbers.push_back(numbers.Page); }
                           return true;
                       });
    const std::size_t count = arrangement.PageNumbers.size();
    CheckArrangement(pages, count);
    arrangement.Kept.assign(count, false);
    arrangement.Turn.assign(count, TImPageTurn::None);
    for (const TImArrangedPage& page : pages) {
        arrangement.Kept[page.Appended] = true;
        arrangement.Turn[page.Appended] = page.Turn;
    }
    std::size_t appended = 0;
    read = read && ForEachPage(output, [&](const TImPdfPageRecord& record, TPageNumbers numbers,
                                           std::int32_t) {
               if (!record.HasPage) { return true; }
               if (!arrangement.Kept[appended++]) {
                   arrangement.FreeNumbers.insert(arrangement.FreeNumbers.end(),
                                                  {numbers.Image, numbers.Content, numbers.Page});
               }
               return true;
           });
    return arrangement;
}

std::string MatrixText(const std::array<std::int32_t, 6>& matrix) {
    std::string text;
    for (const std::int32_t value : matrix) {
        text += FormatPdfInteger(value) + " ";
    }
    return text + "cm\n";
}

bool EndDocument(std::unique_ptr<PdfOutput> output, TImStream& stream, const TIOParams& params,
                 const std::vector<TImArrangedPage>* pages) {
    if (output == nullptr) { return true; }
    std::int64_t page_count = 0;
    if (!output->Pages.ForEach([&page_count](const TImPdfPageRecord& record) {
            page_count += record.HasPage ? 1 : 0;
            return true;
        })) {
        return false;
    }
    TArrangement arrangement;
    if (pages != nullptr) {
        bool read = false;
        arrangement = Arrange(*output, *pages, read);
        if (!read) { return false; }
        page_count = static_cast<std::int64_t>(pages->size());
    }
    // Whether the appended page of the record being visited is in the document; `appended`
    // counts the records with pages visited so far.
    const auto kept = [&](const TImPdfPageRecord& record, std::size_t& appended) {
        if (!record.HasPage) { return false; }
        const std::size_t index = appended++;
        return pages == nullptr || arrangement.Kept[index];
    };
    const std::int32_t font_number = output->NextNumber;
    const std::int32_t tree_number = font_number + (output->HasText ? kTextLayerFontObjects : 0);
    const std::int32_t info_number = tree_number + 1;

    TImPDFDictionaryObject catalog;
    catalog.Add("Type", std::make_unique<TImPDFNameObject>("Catalog"));
    catalog.Add("Pages", std::make_unique<TImPDFRefObject>(tree_number, 0));

    TImPDFDictionaryObject resources;
    auto& procset = resources.Add("ProcSet", std::make_unique<TImPDFArrayObject>());
    procset.Add(std::make_unique<TImPDFNameObject>("PDF"));
    procset.Add(std::make_unique<TImPDFNameObject>("ImageB"));
    if (output->HasText) {
        procset.Add(std::make_unique<TImPDFNameObject>("Text"));
        resources.Add("Font", std::make_unique<TImPDFDictionaryObject>())
            .Add(std::string(kTextLayerFontName),
                 std::make_unique<TImPDFRefObject>(font_number, 0));
    }
    // "<< /lm1 3 0 R" LF "/lm2 6 0 R" LF ">>", as a dictionary of those entries writes.
    resources.Add("XObject", std::make_unique<TMadeObject>([&output, &kept](TImStream& out) {
                      std::size_t appended = 0;
                      return WriteText(out, "<< ") &&
                             ForEachPage(
                                 *output,
                                 [&](const TImPdfPageRecord& record, TPageNumbers numbers,
                                     std::int32_t picture) {
                                     return !kept(record, appended) ||
                                            WriteText(out, "/lm" + FormatPdfInteger(picture) + " " +
                                                               FormatPdfInteger(numbers.Image) +
                                                               " 0 R\n");
                                 }) &&
                             WriteText(out, ">>");
                  }));

    TImPDFDictionaryObject tree;
    tree.Add("Type", std::make_unique<TImPDFNameObject>("Pages"));
    // "[3 0 R 5 0 R ]", as an array of references writes.
    tree.Add("Kids", std::make_unique<TMadeObject>([&](TImStream& out) {
                 if (pages != nullptr) {
                     std::string kids = "[";
                     for (const TImArrangedPage& page : *pages) {
                         kids += FormatPdfInteger(arrangement.PageNumbers[page.Appended]) + " 0 R ";
                     }
                     return WriteText(out, kids + "]");
                 }
                 return WriteText(out, "[") &&
                        ForEachPage(*output,
                                    [&out](const TImPdfPageRecord& record, TPageNumbers numbers,
                                           std::int32_t) {
                                        return !record.HasPage ||
                                               WriteText(out,
                                                         FormatPdfInteger(numbers.Page) + " 0 R ");
                                    }) &&
                        WriteText(out, "]");
             }));
    tree.Add("Count", std::make_unique<TImPDFNumericObject>(static_cast<double>(page_count)));
    const auto info = BuildInformation(params);

    TImSpilledList<std::int64_t>& offsets = output->Offsets;
    TCountingWriter writer(stream);
    TPrintedSize record_paper;
    std::size_t appended = 0;
    const auto write_page = [&](const TImPdfPageRecord& record, TPageNumbers numbers,
                                std::int32_t picture) {
        // A profile is written at its first use whether or not that page is left out: later
        // images name it.
        if (record.FirstUseOfProfile) {
            TRecordedProfile profile(*output, static_cast<std::size_t>(record.Profile));
            if (!WriteIndirect(writer, profile, numbers.Profile, offsets)) { return false; }
        }
        const std::size_t index = appended;
        if (record.HasPage && !kept(record, appended)) {
            for (int i = 0; i < 3; ++i) {
                offsets.Push(-1);
            }
            return true;
        }
        const TImPageTurn turn =
            pages != nullptr && record.HasPage ? arrangement.Turn[index] : TImPageTurn::None;
        // A turned page draws the unturned picture in a frame of its own size through the turn.
        TImPdfPageRecord drawn = record;
        std::string turn_matrix;
        if (turn != TImPageTurn::None) {
            const TImTurnedPlacement turned =
                TurnPlacement(record.Width, record.Height,
                              record.OwnPlacement ? std::optional(record.Placement) : std::nullopt,
                              params.PdfPaperWidth, params.PdfPaperHeight, turn);
            drawn.Placement = turned.Upright;
            turn_matrix = "q\n" + MatrixText(turned.Matrix);
            record_paper = {turned.Placed.PaperWidth, turned.Placed.PaperHeight};
        } else {
            record_paper = {record.Placement.PaperWidth, record.Placement.PaperHeight};
        }
        TRecordedImage image(*output, record, static_cast<std::size_t>(picture - 1));
        if (!WriteIndirect(writer, image, numbers.Image, offsets)) { return false; }
        if (!record.HasPage) { return true; }
        std::string text =
            turn_matrix + ContentText(drawn.Placement, static_cast<std::size_t>(picture));
        if (record.TextLength > 0) {
            const auto unspilled =
                output->UnspilledText.find(static_cast<std::size_t>(picture - 1));
            if (unspilled != output->UnspilledText.end()) {
                text += TextLayerContent(drawn, unspilled->second);
            } else {
                TImMemoryStream layer;
                if (!output->Spill.CopyTo(record.TextOffset, record.TextLength, layer)) {
                    return false;
                }
                const std::vector<std::uint8_t>& bytes = layer.Bytes();
                text += TextLayerContent(
                    drawn,
                    std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
            }
        }
        if (!turn_matrix.empty()) { text += "\nQ"; }
        TImPDFStreamObject content(text.data(), static_cast<std::int64_t>(text.size()));
        auto media_box = std::make_unique<TImPDFArrayObject>();
        for (const std::int32_t value : {0, 0, record_paper.Width, record_paper.Height}) {
            media_box->Add(std::make_unique<TImPDFNumericObject>(value));
        }
        TImPDFDictionaryObject page;
        page.Add("Type", std::make_unique<TImPDFNameObject>("Page"));
        page.Add("Resources", std::make_unique<TImPDFRefObject>(2, 0));
        page.Add("MediaBox", std::move(media_box));
        page.Add("Contents", std::make_unique<TImPDFRefObject>(numbers.Content, 0));
        page.Add("Parent", std::make_unique<TImPDFRefObject>(tree_number, 0));
        return WriteIndirect(writer, content, numbers.Content, offsets) &&
               WriteIndirect(writer, page, numbers.Page, offsets);
    };
    const auto write_font = [&] {
        if (!output->HasText) { return true; }
        std::int32_t number = font_number;
        for (const auto& object : MakeTextLayerFont(font_number)) {
            if (!WriteIndirect(writer, *object, number++, offsets)) { return false; }
        }
        return true;
    };
    const bool written = WriteLine(writer, "%PDF-1.4") && WriteLine(writer, kBinaryComment) &&
                         WriteIndirect(writer, catalog, 1, offsets) &&
                         WriteIndirect(writer, resources, 2, offsets) &&
                         ForEachPage(*output, write_page) && write_font() &&
                         WriteIndirect(writer, tree, tree_number, offsets) &&
                         WriteIndirect(writer, *info, info_number, offsets) &&
                         WriteXrefAndTrailer(writer, offsets, arrangement.FreeNumbers);
    // The spill file goes with `output`.
    return writer.Flush() && written;
}

} // namespace

bool PdfEndDocument(std::unique_ptr<PdfOutput> output, TImStream& stream, const TIOParams& params) {
    return EndDocument(std::move(output), stream, params, nullptr);
}

bool PdfEndDocument(std::unique_ptr<PdfOutput> output, TImStream& stream, const TIOParams& params,
                    const std::vector<TImArrangedPage>& pages) {
    return EndDocument(std::move(output), stream, params, &pages);
}

void PdfWriteSinglePage(TImStream& stream, TImBitmap& bitmap, TIOParams& params,
                        IOProgress& progress) {
    auto output = PdfBeginDocument();
    PdfAddPage(*output, bitmap, params, progress);
    if (!PdfEndDocument(std::move(output), stream, params)) { progress.Abort(); }
}

} // namespace im

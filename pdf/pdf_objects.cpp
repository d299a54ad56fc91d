// SPDX-License-Identifier: GPL-3.0-or-later
#include "pdf/pdf_objects.h"

#include "bitmap/file_copy.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <new>
#include <sys/mman.h>

namespace im {

namespace {

// Data blocks from this size on are mapped from the system rather than taken from the heap.
constexpr std::int64_t kMappedBlockSize = 1 << 20;

// Compares two keys byte by byte, folding only the ASCII letters A to Z to lower case, so "length"
// matches "Length" but bytes outside ASCII must match exactly.
bool SameKey(std::string_view a, std::string_view b) {
    const auto lower = [](char c) {
        return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
    };
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [&](char x, char y) { return lower(x) == lower(y); });
}

} // namespace

// --- Data blocks ----------------------------------------------------------------------------

TImDataBlock::TImDataBlock(std::int64_t size) {
    // A size of zero or less leaves an empty block with a null pointer and size 0, and Reset then
    // frees nothing.
    if (size <= 0) { return; }
    const auto bytes = static_cast<std::size_t>(size);
    // The same threshold decides the release path in Reset, so a block of kMappedBlockSize bytes
    // or more must always come from mmap and every smaller one from new[].
    if (size >= kMappedBlockSize) {
        void* mapped =
            ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        // A failed mapping is reported with the same exception that a failed new[] throws, so
        // callers handle both paths alike.
        if (mapped == MAP_FAILED) { throw std::bad_alloc(); }
        data_ = static_cast<std::uint8_t*>(mapped);
    } else {
        // The trailing parentheses zero the bytes, matching the zero pages that an anonymous
        // mapping gives.
        data_ = new std::uint8_t[bytes]();
    }
    size_ = size;
}

// The delegating constructor allocates first; for a size of zero or less size_ stays 0, so the
// copy is skipped and `bytes` is not read.
TImDataBlock::TImDataBlock(const void* bytes, std::int64_t size) : TImDataBlock(size) {
    if (size_ > 0) { std::memcpy(data_, bytes, static_cast<std::size_t>(size_)); }
}

// data_ points into the vector's own buffer; moving a vector keeps that buffer, so the moving
// constructor and assignment keep data_ valid.
TImDataBlock::TImDataBlock(std::vector<std::uint8_t>&& bytes) noexcept : taken_(std::move(bytes)) {
    if (!taken_.empty()) {
        data_ = taken_.data();
        size_ = static_cast<std::int64_t>(taken_.size());
    }
}

// Without the self check, Reset would free this block's storage and the exchanges would then read
// back a null pointer.
TImDataBlock& TImDataBlock::operator=(TImDataBlock&& other) noexcept {
    if (this != &other) {
        // The block's own storage is released before it takes over the other block's pointer, size
        // and vector.
        Reset();
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
        taken_ = std::move(other.taken_);
    }
    return *this;
}

void TImDataBlock::Reset() noexcept {
    if (!taken_.empty()) {
        GiveSpareBytes(std::move(taken_));
        // A moved-from vector is only valid, not known to be empty; clearing it keeps a later
        // Reset from passing it on a second time.
        taken_ = {};
    } else if (data_ != nullptr) {
        // The size alone tells how the pointer was obtained, mirroring the constructor's choice,
        // so size_ must not change while data_ is held.
        if (size_ >= kMappedBlockSize) {
            ::munmap(data_, static_cast<std::size_t>(size_));
        } else {
            delete[] data_;
        }
    }
    data_ = nullptr;
    size_ = 0;
}

// --- Text -----------------------------------------------------------------------------------

std::string FormatPdfNumber(double value) {
    // PDF has no notation for infinities or NaN; nothing the writer stores is one.
    if (!std::isfinite(value)) { return "0"; }
    // -0.0 compares equal to 0.0, so it prints "0" rather than "-0".
    if (value == 0.0) { return "0"; } // also -0.0
    std::array<char, 64> buffer{};
    // std::to_chars never consults the locale: the decimal point is always ".".
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                      std::chars_format::general, 15);
    // result.ptr marks the end of the digits; the buffer is zero-filled, but only the written
    // characters are copied.
    return std::string(buffer.data(), result.ptr);
}

std::string FormatPdfInteger(std::int64_t value, int min_digits) {
    std::array<char, 24> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    std::string text(buffer.data(), result.ptr);
    const bool negative = value < 0;
    // The minus sign does not count as a digit: for -7 and min_digits 3, digits is 1 and two zeros
    // go in after the sign, giving "-007".
    const auto digits = static_cast<int>(text.size()) - (negative ? 1 : 0);
    if (digits < min_digits) {
        text.insert(negative ? 1 : 0, static_cast<std::size_t>(min_digits - digits), '0');
    }
    return text;
}

bool WriteText(TImStream& stream, std::string_view text) { return stream.WriteText(text); }

// The pieces joined by appending. (GCC 12 at -O3 takes the prepend inside `"(" + text` for an
// overlapping copy and warns, -Wrestrict; appending to a reserved string gives the same bytes.)
std::string Joined(std::initializer_list<std::string_view> pieces) {
    // The total is summed first so that the string allocates once.
    std::size_t size = 0;
    for (const std::string_view piece : pieces) {
        size += piece.size();
    }
    std::string text;
    text.reserve(size);
    for (const std::string_view piece : pieces) {
        text += piece;
    }
    return text;
}

bool WriteLine(TImStream& stream, std::string_view text) {
    // The && stops at the first short write, so no line feed follows text that did not go out
    // whole.
    return stream.WriteText(text) && stream.WriteText(kPdfLineEnd);
}

std::string EscapePdfString(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() + 2);
    // Parentheses and backslashes are escaped so that they cannot end or bend the literal string;
    // "a(b" becomes "a\(b". Every other byte, high bytes included, passes unchanged.
    for (const char c : bytes) {
        switch (c) {
        case '\b':
            out += "\\b";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\r':
            out += "\\r";
            break;
        case '(':
            out += "\\(";
            break;
        case ')':
            out += "\\)";
            break;
        case '\\':
            out += "\\\\";
            break;
        default:
            out += c;
            break;
        }
    }
    return out;
}

std::string EscapePdfName(std::string_view bytes) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(bytes.size());
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        // Only printable ASCII other than space stays as it is; a space becomes "#20" and byte
        // 0xE9 becomes "#E9".
        if (byte >= 0x21 && byte <= 0x7E) {
            out += c;
        } else {
            out += '#';
            out += kHex[byte >> 4];
            out += kHex[byte & 0x0F];
        }
    }
    return out;
}

std::string PdfTextString(std::string_view text) {
    // Pure ASCII needs no conversion and is returned as it is.
    if (std::all_of(text.begin(), text.end(), [](char c) { return (c & 0x80) == 0; })) {
        return std::string(text);
    }
    std::u32string code_points;
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        // C0 and C1 could only start overlong two-byte forms and F5 or more would exceed U+10FFFF,
        // so they get length 0, as do stray continuation bytes 80 to BF.
        const int length = lead < 0x80                   ? 1
                           : lead >= 0xC2 && lead < 0xE0 ? 2
                           : lead >= 0xE0 && lead < 0xF0 ? 3
                           : lead >= 0xF0 && lead < 0xF5 ? 4
                                                         : 0;
        // Any malformed or truncated sequence sends the whole text back unchanged, not just that
        // character.
        if (length == 0 || i + static_cast<std::size_t>(length) > text.size()) {
            return std::string(text);
        }
        // The lead byte keeps 7 − length payload bits: the mask is 0x1F for two bytes, 0x0F for
        // three and 0x07 for four.
        char32_t value = length == 1 ? lead : lead & (0x7F >> length);
        for (int k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
            if ((next & 0xC0) != 0x80) { return std::string(text); }
            value = (value << 6) | (next & 0x3F);
        }
        // Overlong forms, surrogates and values beyond Unicode are not UTF-8.
        static constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
        // E0 80 80 decodes to 0, which is below kSmallest[3] = 0x800, so it is rejected as
        // overlong.
        if (value < kSmallest[length] || (value >= 0xD800 && value <= 0xDFFF) || value > 0x10FFFF) {
            return std::string(text);
        }
        code_points.push_back(value);
        i += static_cast<std::size_t>(length);
    }
    // The byte-order mark FE FF marks the string as UTF-16BE.
    std::string out = "\xFE\xFF";
    const auto unit = [&out](char32_t value) {
        // The high byte goes first, which makes the units big-endian.
        out += static_cast<char>(value >> 8);
        out += static_cast<char>(value & 0xFF);
    };
    for (const char32_t value : code_points) {
        if (value < 0x10000) {
            unit(value);
        } else {
            // Characters beyond the BMP become surrogate pairs; U+1F600 gives 0xF600 after the
            // subtraction, so D83D and DE00.
            unit(0xD800 + ((value - 0x10000) >> 10));
            unit(0xDC00 + ((value - 0x10000) & 0x3FF));
        }
    }
    return out;
}

// --- Simple objects -------------------------------------------------------------------------

bool TImPDFRefObject::Write(TImStream& stream) {
    // The offset is taken before any byte is written, so it points at the object's first
    // character.
    Offset = stream.Position();
    return WriteText(stream,
                     FormatPdfInteger(RefNumber) + " " + FormatPdfInteger(RefGeneration) + " R");
}

bool TImPDFBooleanObject::Write(TImStream& stream) {
    Offset = stream.Position();
    return WriteText(stream, Value ? "true" : "false");
}

bool TImPDFNumericObject::Write(TImStream& stream) {
    Offset = stream.Position();
    return WriteText(stream, FormatPdfNumber(Value));
}

bool TImPDFStringObject::Write(TImStream& stream) {
    Offset = stream.Position();
    return WriteText(stream, Joined({"(", EscapePdfString(Value), ")"}));
}

bool TImPDFHexStringObject::Write(TImStream& stream) {
    Offset = stream.Position();
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text = "<";
    // Two hex digits for each byte plus the two angle brackets.
    text.reserve(2 * Value.size() + 2);
    for (const char c : Value) {
        const auto byte = static_cast<unsigned char>(c);
        text += kDigits[byte >> 4];
        text += kDigits[byte & 15];
    }
    text += '>';
    return WriteText(stream, text);
}

bool TImPDFNameObject::Write(TImStream& stream) {
    Offset = stream.Position();
    return WriteText(stream, Joined({"/", EscapePdfName(Value)}));
}

// --- Array ----------------------------------------------------------------------------------

TImPDFArrayObject::~TImPDFArrayObject() {
    // Children are freed last to first; Shared ones belong to another owner and are skipped.
    for (auto it = items_.rbegin(); it != items_.rend(); ++it) {
        if (!(*it)->Shared) { delete *it; }
    }
}

void TImPDFArrayObject::AddShared(TImPDFObject& item) {
    assert(item.Shared);
    items_.push_back(&item);
}

void TImPDFArrayObject::Replace(std::size_t index, std::unique_ptr<TImPDFObject> item) {
    assert(item != nullptr && !item->Shared);
    TImPDFObject*& slot = items_.at(index);
    // The old item is freed before the slot takes the new one; at() throws std::out_of_range for a
    // bad index.
    if (!slot->Shared) { delete slot; }
    slot = item.release();
}

// "[/PDF /ImageB ]": a space after every element, the last one included.
bool TImPDFArrayObject::Write(TImStream& stream) {
    Offset = stream.Position();
    if (!WriteText(stream, "[")) { return false; }
    for (TImPDFObject* item : items_) {
        if (!item->Write(stream) || !WriteText(stream, " ")) { return false; }
    }
    return WriteText(stream, "]");
}

// --- Dictionary -----------------------------------------------------------------------------

TImPDFDictionaryObject::~TImPDFDictionaryObject() {
    for (auto it = items_.rbegin(); it != items_.rend(); ++it) {
        if (!it->second->Shared) { delete it->second; }
    }
}

void TImPDFDictionaryObject::AddShared(std::string key, TImPDFObject& value) {
    assert(value.Shared);
    items_.emplace_back(std::move(key), &value);
}

int TImPDFDictionaryObject::IndexOf(std::string_view key) const {
    for (std::size_t i = 0; i < items_.size(); ++i) {
        // Returns the first match, so when a key occurs twice the later entry is never found.
        if (SameKey(items_[i].first, key)) { return static_cast<int>(i); }
    }
    return -1;
}

void TImPDFDictionaryObject::Replace(std::size_t position, std::unique_ptr<TImPDFObject> value) {
    assert(value != nullptr && !value->Shared);
    TImPDFObject*& slot = items_.at(position).second;
    if (!slot->Shared) { delete slot; }
    slot = value.release();
}

// "<< /Type /Catalog" LF "/Pages 6 0 R" LF ">>": one entry per line, the first on the line of
// the opening brackets; an empty dictionary is "<< >>".
bool TImPDFDictionaryObject::Write(TImStream& stream) {
    Offset = stream.Position();
    if (!WriteText(stream, "<< ")) { return false; }
    for (const auto& [key, value] : items_) {
        // Keys are written as stored, not through EscapePdfName, so they must already be valid
        // name characters.
        if (!WriteText(stream, "/") || !WriteText(stream, key) || !WriteText(stream, " ") ||
            !value->Write(stream) || !WriteText(stream, kPdfLineEnd)) {
            return false;
        }
    }
    return WriteText(stream, ">>");
}

// --- Stream ---------------------------------------------------------------------------------

TImPDFStreamObject::TImPDFStreamObject() : dict_(std::make_unique<TImPDFDictionaryObject>()) {
    // Length goes in first as a placeholder 0; Head replaces it with the real length each time.
    dict_->Add("Length", std::make_unique<TImPDFNumericObject>(0));
}

TImPDFStreamObject::TImPDFStreamObject(const void* bytes, std::int64_t length)
    : TImPDFStreamObject(TImDataBlock(bytes, length)) {}

TImPDFStreamObject::TImPDFStreamObject(TImDataBlock data) : TImPDFStreamObject() {
    data_ = std::move(data);
    // The length is taken from the block, so a block filled in place needs no other count.
    data_length_ = data_.Size();
}

TImPDFStreamObject::~TImPDFStreamObject() = default;

std::string TImPDFStreamObject::Head() {
    // Looked up by key, not assumed at position 0, so an Insert before it does not break Head.
    const int length_at = dict_->IndexOf("Length");
    assert(length_at >= 0);
    dict_->Replace(static_cast<std::size_t>(length_at),
                   std::make_unique<TImPDFNumericObject>(static_cast<double>(data_length_)));
    TImMemoryStream text;
    // Dictionary, line feed, then "stream" and a line feed: the data follow right after that feed.
    const bool written =
        dict_->Write(text) && WriteText(text, kPdfLineEnd) && WriteLine(text, "stream");
    assert(written);
    (void)written;
    return {text.Bytes().begin(), text.Bytes().end()};
}

bool TImPDFStreamObject::SpillToFile(TImSpillFile& file) {
    assert(spill_file_ == nullptr);
    const std::int64_t offset = file.Append({std::string_view(
        reinterpret_cast<const char*>(data_.Data()), static_cast<std::size_t>(data_length_))});
    // A negative offset means the file took less than every byte; the block is still held, so the
    // stream writes from memory as before.
    if (offset < 0) { return false; }
    spill_file_ = &file;
    spill_offset_ = offset;
    // Only the block is freed; data_length_ keeps the count that Head and Write need.
    data_.Reset();
    return true;
}

void TImPDFStreamObject::DescribeOutsideData(std::int64_t length) {
    assert(spill_file_ == nullptr);
    // The length is kept for Head's Length entry, while any data held in memory are dropped.
    data_.Reset();
    data_length_ = length;
    outside_data_ = true;
}

// Dictionary, LF, "stream" LF, the data, LF, "endstream".
bool TImPDFStreamObject::Write(TImStream& stream) {
    Offset = stream.Position();
    // A stream with outside data has nothing to write here; its offset is still set, but false is
    // returned.
    if (outside_data_) { return false; }
    if (!WriteText(stream, Head())) { return false; }
    // Spilled data are copied back from the recorded offset in the spill file; otherwise the
    // memory block is written.
    const bool data_written = spill_file_ != nullptr
                                  ? spill_file_->CopyTo(spill_offset_, data_length_, stream)
                                  : stream.WriteAll(data_.Data(), data_length_);
    // kTail begins with a line feed, so "endstream" always starts on a line of its own after the
    // data.
    return data_written && WriteText(stream, kTail);
}

// --- Spill file -----------------------------------------------------------------------------

// --- Object list ----------------------------------------------------------------------------

void RegisterObject(ObjectList& list, TImPDFObject& object) {
    list.push_back(&object);
    // The number is read after the push, so the first object gets 1 and the third gets 3, leaving
    // 0 unused.
    object.Number = static_cast<std::int32_t>(list.size());
}

bool WriteIndirectObject(TImStream& stream, TImPDFObject& object, std::int32_t number) {
    // The start is taken before the "n 0 obj" line, because object.Write below moves Offset to the
    // body.
    const std::int64_t start = stream.Position();
    if (!WriteLine(stream, FormatPdfInteger(number) + " 0 obj") || !object.Write(stream) ||
        !WriteText(stream, kPdfLineEnd) || !WriteLine(stream, "endobj")) {
        return false;
    }
    // Set only after success, overwriting the body offset that Write left; on failure Offset keeps
    // the body position.
    object.Offset = start;
    return true;
}

bool WriteObjects(TImStream& stream, const ObjectList& list) {
    // Each object is written under its own Number, in list order, and writing stops at the first
    // failure.
    for (TImPDFObject* object : list) {
        if (!WriteIndirectObject(stream, *object, object->Number)) { return false; }
    }
    return true;
}

} // namespace im

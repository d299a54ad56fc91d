// SPDX-License-Identifier: GPL-3.0-or-later
// The PDF object model: the direct objects a page is built from, stream objects whose data can
// move into a temporary file, and the list that numbers indirect objects and writes them with
// the offsets the cross-reference table needs.
//
// Every Write renders the object's direct form (no "obj" framing) to a byte stream and returns
// false when the stream took fewer bytes than it was given; the caller then abandons the
// document. Text is 8-bit bytes and every line ends with a single line feed.
#pragma once

#include "bitmap/spill_file.h"
#include "bitmap/streams.h"

#include <cassert>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace im {

// Raised where a file the writer needs cannot be created; carries the message to show.
using TImFileError = EImFileError;

inline constexpr std::string_view kPdfLineEnd = "\n";

// The one number formatter of PDF text. Doubles print in general format with at most 15
// significant digits, a "." as decimal point whatever the locale and no trailing zeros
// (595 → "595", 0.5 → "0.5", -1 → "-1"). Integers print in decimal, padded on the left with
// "0" to `min_digits` (cross-reference offsets, dates).
std::string FormatPdfNumber(double value);
std::string FormatPdfInteger(std::int64_t value, int min_digits = 0);

// The bytes of `text`, nothing more; false on a short write.
[[nodiscard]] bool WriteText(TImStream& stream, std::string_view text);
// The bytes of `text` and one line feed; false on a short write.
[[nodiscard]] bool WriteLine(TImStream& stream, std::string_view text);

// Byte escaping of literal strings ("(a\(b\)c\\)") and names ("/A#20B").
std::string EscapePdfString(std::string_view bytes);
std::string EscapePdfName(std::string_view bytes);

// The bytes of a PDF text string (document information) for UTF-8 `text`: pure ASCII as it
// is; other valid UTF-8 as UTF-16BE after the byte-order mark FE FF, which every reader shows
// as the characters meant; bytes that are not UTF-8 as they are.
std::string PdfTextString(std::string_view text);

// A block of stream data. Blocks of a page's size are mapped straight from the system, so that
// freeing one gives its memory back at once: a long document frees one such block per page,
// and the C library's heap would keep those, the resident size growing page by page.
class TImDataBlock {
public:
    TImDataBlock() = default;
    // `size` zero bytes; throws std::bad_alloc when no memory is left.
    explicit TImDataBlock(std::int64_t size);
    TImDataBlock(const void* bytes, std::int64_t size);
    // Takes over an encoder's bytes as they are, without a copy; when the block is let go, its
    // storage becomes the thread's spare (GiveSpareBytes) for the next page's stream.
    explicit TImDataBlock(std::vector<std::uint8_t>&& bytes) noexcept;
    TImDataBlock(TImDataBlock&& other) noexcept
        : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)),
          taken_(std::move(other.taken_)) {}
    TImDataBlock& operator=(TImDataBlock&& other) noexcept;
    TImDataBlock(const TImDataBlock&) = delete;
    TImDataBlock& operator=(const TImDataBlock&) = delete;
    ~TImDataBlock() { Reset(); }

    std::uint8_t* Data() const { return data_; }
    std::int64_t Size() const { return size_; }
    bool Empty() const { return size_ == 0; }
    void Reset() noexcept;

private:
    std::uint8_t* data_ = nullptr;
    std::int64_t size_ = 0;
    std::vector<std::uint8_t> taken_; // holds data_ when the bytes were taken over
};

class TImPDFObject {
public:
    TImPDFObject() = default;
    TImPDFObject(const TImPDFObject&) = delete;
    TImPDFObject& operator=(const TImPDFObject&) = delete;
    virtual ~TImPDFObject() = default;

    // Sets Offset to the stream's position, then writes the direct form.
    [[nodiscard]] virtual bool Write(TImStream& stream) = 0;

    // 0 until the object is registered in an ObjectList.
    std::int32_t Number = 0;
    // Where the object was last written; after WriteObjects, where its "n 0 obj" line starts.
    // 64-bit so that documents beyond 2 GiB still get true offsets.
    std::int64_t Offset = 0;
    // A container holding a shared object does not free it; its other owner does.
    bool Shared = false;
};

class TImPDFRefObject final : public TImPDFObject {
public:
    TImPDFRefObject(std::int32_t number, std::int32_t generation)
        : RefNumber(number), RefGeneration(generation) {}
    // A reference to a registered object (its Number must already be set).
    explicit TImPDFRefObject(const TImPDFObject& target) : RefNumber(target.Number) {
        assert(target.Number > 0);
    }
    [[nodiscard]] bool Write(TImStream& stream) override;

    std::int32_t RefNumber = 0;
    std::int32_t RefGeneration = 0;
};

class TImPDFBooleanObject final : public TImPDFObject {
public:
    explicit TImPDFBooleanObject(bool value) : Value(value) {}
    [[nodiscard]] bool Write(TImStream& stream) override;

    bool Value = false;
};

class TImPDFNumericObject final : public TImPDFObject {
public:
    explicit TImPDFNumericObject(double value) : Value(value) {}
    [[nodiscard]] bool Write(TImStream& stream) override;

    double Value = 0.0;
};

class TImPDFStringObject final : public TImPDFObject {
public:
    explicit TImPDFStringObject(std::string value) : Value(std::move(value)) {}
    [[nodiscard]] bool Write(TImStream& stream) override;

    std::string Value; // the bytes between the parentheses, unescaped
};

// Bytes written as a hexadecimal string, "<00FF7F>": binary data (a palette) in plain text.
class TImPDFHexStringObject final : public TImPDFObject {
public:
    explicit TImPDFHexStringObject(std::string value) : Value(std::move(value)) {}
    [[nodiscard]] bool Write(TImStream& stream) override;

    std::string Value; // the bytes themselves
};

class TImPDFNameObject final : public TImPDFObject {
public:
    explicit TImPDFNameObject(std::string value) : Value(std::move(value)) {}
    [[nodiscard]] bool Write(TImStream& stream) override;

    std::string Value; // without the leading slash, unescaped
};

// Elements in insertion order. Children not marked Shared are owned and freed last to first.
class TImPDFArrayObject final : public TImPDFObject {
public:
    TImPDFArrayObject() = default;
    ~TImPDFArrayObject() override;
    [[nodiscard]] bool Write(TImStream& stream) override;

    // Takes ownership of an unshared object.
    template <class T> T& Add(std::unique_ptr<T> item) {
        assert(item != nullptr && !item->Shared);
        T& added = *item;
        items_.push_back(item.release());
        return added;
    }
    // Borrows an object marked Shared; its owner must keep it alive as long as this array.
    void AddShared(TImPDFObject& item);

    std::size_t Count() const { return items_.size(); }
    TImPDFObject& Item(std::size_t index) const { return *items_.at(index); }
    // Frees the old item (unless Shared) and puts `item` at the same index.
    void Replace(std::size_t index, std::unique_ptr<TImPDFObject> item);

private:
    std::vector<TImPDFObject*> items_;
};

// Entries in insertion order; keys are stored and written without the slash and unescaped.
// A key may occur twice (Add does not look). Values not marked Shared are owned.
class TImPDFDictionaryObject final : public TImPDFObject {
public:
    TImPDFDictionaryObject() = default;
    ~TImPDFDictionaryObject() override;
    [[nodiscard]] bool Write(TImStream& stream) override;

    template <class T> T& Add(std::string key, std::unique_ptr<T> value) {
        return Insert(items_.size(), std::move(key), std::move(value));
    }
    template <class T> T& Insert(std::size_t position, std::string key, std::unique_ptr<T> value) {
        assert(value != nullptr && !value->Shared && position <= items_.size());
        T& added = *value;
        items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(position),
                      {std::move(key), value.release()});
        return added;
    }
    // Borrows an object marked Shared; its owner must keep it alive as long as this dictionary.
    void AddShared(std::string key, TImPDFObject& value);

    // The position of the first entry whose key matches regardless of letter case, or -1.
    int IndexOf(std::string_view key) const;
    std::size_t Count() const { return items_.size(); }
    const std::string& Key(std::size_t position) const { return items_.at(position).first; }
    TImPDFObject& Value(std::size_t position) const { return *items_.at(position).second; }
    // Frees the old value (unless Shared) and puts `value` at the same position.
    void Replace(std::size_t position, std::unique_ptr<TImPDFObject> value);

private:
    std::vector<std::pair<std::string, TImPDFObject*>> items_;
};

// A dictionary and a block of data, either in memory or, after SpillToFile, in a document's
// spill file. The dictionary's first entry is "Length", renewed from DataLength each time the
// stream is written.
class TImPDFStreamObject final : public TImPDFObject {
public:
    TImPDFStreamObject();
    TImPDFStreamObject(const void* bytes, std::int64_t length);
    // Takes the block as the stream's data (the owner filled it in place).
    explicit TImPDFStreamObject(TImDataBlock data);
    ~TImPDFStreamObject() override;
    [[nodiscard]] bool Write(TImStream& stream) override;

    // Moves the data into `file` and frees the block. Throws TImFileError("Unable to create
    // <name>") when the file cannot be created; returns false when it could not take every
    // byte (full disk). Either way the data stay in memory and the stream writes as before.
    // Must not be called twice. `file` must outlive the stream.
    [[nodiscard]] bool SpillToFile(TImSpillFile& file);

    TImPDFDictionaryObject& Dict() const { return *dict_; }
    std::int64_t DataLength() const { return data_length_; }
    // The data while they are in memory; empty after a spill.
    const TImDataBlock& Data() const { return data_; }
    bool IsSpilled() const { return spill_file_ != nullptr; }
    const TImSpillFile* SpillFile() const { return spill_file_; }
    // Where the data lie in the spill file, after SpillToFile.
    std::int64_t SpillOffset() const { return spill_offset_; }

    // The stream's data lie in a file of their own (a page's source): Head() gives `length` as
    // the Length, and Write fails, since the object has no data to write.
    void DescribeOutsideData(std::int64_t length);
    bool HasOutsideData() const { return outside_data_; }

    // The text before the data: the dictionary with Length renewed, LF, "stream" LF.
    std::string Head();
    // The text after the data.
    static constexpr std::string_view kTail = "\nendstream";

private:
    std::unique_ptr<TImPDFDictionaryObject> dict_;
    TImDataBlock data_;
    std::int64_t data_length_ = 0;
    TImSpillFile* spill_file_ = nullptr;
    std::int64_t spill_offset_ = 0;
    bool outside_data_ = false;
};

// The indirect objects of one document in number order. Owns nothing.
using ObjectList = std::vector<TImPDFObject*>;

// Appends the object and numbers it with the list's new count (1, 2, 3, ...).
void RegisterObject(ObjectList& list, TImPDFObject& object);

// Writes `object` as object `number`: "n 0 obj" LF, body, LF, "endobj" LF, and leaves its
// Offset at the start of the first line. False on a short write.
[[nodiscard]] bool WriteIndirectObject(TImStream& stream, TImPDFObject& object,
                                       std::int32_t number);

// Writes every object as "n 0 obj" LF, body, LF, "endobj" LF and leaves each object's Offset
// at the start of its "n 0 obj" line. False on a short write.
[[nodiscard]] bool WriteObjects(TImStream& stream, const ObjectList& list);

} // namespace im

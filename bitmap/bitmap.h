// SPDX-License-Identifier: GPL-3.0-or-later
// The image bitmap: a rectangle of pixels in one of the pixel formats, with an optional palette
// and alpha channel, stored in process memory (one 64-byte-aligned block or segments), in a
// temporary file with one mapped row, or in a platform bitmap owned by the display layer.
// Consumers reach pixels only through GetRow and the size and format accessors.
#pragma once

#include "bitmap/icc_profile.h"
#include "bitmap/pixel_format.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace im {

class TImBitmap;
class TImFileBuffer;
class TPlatformBitmap;

// Raised where the imaging layer reports an error by exception: a platform bitmap asked for a
// format it cannot hold, inside Allocate, where it is caught.
class TImBitmapError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The text of the error that a platform bitmap raises for a format it cannot hold (pf32f,
// pfCMYK, pfRGB48, pfCIELab); Allocate catches it and reports plain failure.
std::string PlatformFormatMessage(TImPixelFormat format);

// Bits of TImBaseBitmap::Access.
inline constexpr std::uint8_t kAccessRead = 1;  // mapped file rows are read from the file
inline constexpr std::uint8_t kAccessWrite = 2; // released file rows are written back

// Bytes of one palette: 256 entries of blue, green, red.
inline constexpr std::int32_t kPaletteEntries = 256;
using TImPalette = std::array<std::uint8_t, kPaletteEntries * 3>;

// Bytes per stored row: the row is padded to `row_align` bits (32 → a multiple of 4 bytes).
// A 7-pixel pf1g row is 4 bytes; a 1-pixel pf24RGB row is 4 bytes.
std::int64_t ComputeRowLen(std::int32_t width, std::int32_t bit_count, std::int32_t row_align);

// The row operations shared by every bitmap kind.
class TImBaseBitmap {
public:
    virtual ~TImBaseBitmap() = default;

    // Address of the first byte of `row` (0 = top). For a file-located TImBitmap the address
    // is valid only until the next GetRow call on the same bitmap (see GetKeptRow).
    virtual std::uint8_t* GetRow(std::int32_t row) = 0;
    virtual std::int32_t GetBitCount() = 0;
    virtual std::int32_t GetHeight() = 0;
    virtual std::int32_t GetWidth() = 0;
    // Resize keeping the top-left pixels; false when the new storage cannot be obtained (the
    // bitmap is then empty).
    [[nodiscard]] virtual bool SetWidth(std::int32_t width) = 0;
    [[nodiscard]] virtual bool SetHeight(std::int32_t height) = 0;
    virtual TImPixelFormat GetPixelFormat() = 0;
    // Low 32 bits of the row length.
    virtual std::int32_t GetRowLen() = 0;
    // 768 bytes (256 × blue, green, red) or nullptr when there is no palette.
    virtual std::uint8_t* GetPalette() = 0;
    // Copies the entry (blue, green, red) when 0 ≤ index < GetPaletteCount(); else leaves
    // `bgr` unchanged.
    virtual void GetPaletteEntry(std::int32_t index, std::uint8_t* bgr) = 0;
    // Stores the low three bytes of `colour` (blue in the low byte in memory order, i.e.
    // colour = blue | green << 8 | red << 16) when the index is in range.
    virtual void SetPaletteEntry(std::int32_t index, std::uint32_t colour) = 0;
    virtual std::int32_t GetPaletteCount() = 0;
    // False for a bad size or format or when no storage can be obtained; the bitmap is then
    // 0 × 0. Never throws.
    [[nodiscard]] virtual bool Allocate(std::int32_t width, std::int32_t height,
                                        TImPixelFormat format) = 0;
    // Copies size, format, pixels, palette (and for TImBitmap targets the alpha channel and
    // settings). False when storage cannot be obtained: the target is then empty.
    [[nodiscard]] virtual bool Assign(TImBitmap& source) = 0;
    // Pixels and palette only. False as Assign.
    [[nodiscard]] virtual bool CopyImage(TImBitmap& source) = 0;
    // Replaces the destination's palette with this bitmap's.
    virtual void CopyPaletteTo(TImBaseBitmap& destination) = 0;
    // Replaces this bitmap's palette with `count` entries of blue, green, red (none: nullptr).
    virtual void ReplacePalette(const std::uint8_t* entries, std::int32_t count) = 0;

    // kAccessRead | kAccessWrite by default.
    std::uint8_t Access = kAccessRead | kAccessWrite;
};

// A process-wide cap on single memory blocks (bytes), for tests that force storage failures:
// blocks above it are refused as if the system had none. Negative (the default) = no cap.
// Returns the previous cap.
std::int64_t SetMemoryBlockLimit(std::int64_t bytes);

// The machine's total physical memory in bytes, or 0 when it cannot be read.
std::int64_t PhysicalMemorySize();

// One block of pixel memory from the heap or from the system (anonymous, zero-filled pages),
// freed the way it was obtained.
class TImMemoryBlock {
public:
    TImMemoryBlock() = default;
    // kind 0 = heap, 1 = system block, 2 = heap below 1 MiB, else (or when the heap fails) a
    // system block. Empty (Raw() == nullptr) when the memory cannot be obtained.
    TImMemoryBlock(std::int64_t size, std::uint8_t kind);
    TImMemoryBlock(TImMemoryBlock&& other) noexcept { *this = std::move(other); }
    TImMemoryBlock& operator=(TImMemoryBlock&& other) noexcept;
    TImMemoryBlock(const TImMemoryBlock&) = delete;
    TImMemoryBlock& operator=(const TImMemoryBlock&) = delete;
    ~TImMemoryBlock() { Reset(); }

    void Reset() noexcept;
    // The block as obtained, and its first 64-byte-aligned byte.
    std::uint8_t* Raw() const { return raw_; }
    std::uint8_t* Aligned() const;
    bool IsSystemBlock() const { return mapped_; }

private:
    std::uint8_t* raw_ = nullptr;
    std::size_t size_ = 0;
    bool mapped_ = false;
};

class TImBitmap final : public TImBaseBitmap {
public:
    // Empty, located in locFile (the size rule of Allocate moves small pictures to memory).
    TImBitmap();
    // Construction then Allocate; check IsEmpty() for failure.
    TImBitmap(std::int32_t width, std::int32_t height, TImPixelFormat format);
    // A copy of the rectangle (x1, y1)–(x2, y2), corners inclusive and clipped to the source,
    // same pixel format, palette and alpha copied too. Empty when the rectangle is empty or
    // storage cannot be obtained.
    TImBitmap(TImBitmap& source, std::int32_t x1, std::int32_t y1, std::int32_t x2,
              std::int32_t y2);
    ~TImBitmap() override;
    TImBitmap(const TImBitmap&) = delete;
    TImBitmap& operator=(const TImBitmap&) = delete;

    // --- Row operations ------------------------------------------------------------------
    std::uint8_t* GetRow(std::int32_t row) override;
    std::int32_t GetBitCount() override;
    std::int32_t GetHeight() override;
    std::int32_t GetWidth() override;
    [[nodiscard]] bool SetWidth(std::int32_t width) override;
    [[nodiscard]] bool SetHeight(std::int32_t height) override;
    TImPixelFormat GetPixelFormat() override;
    std::int32_t GetRowLen() override;
    std::uint8_t* GetPalette() override;
    void GetPaletteEntry(std::int32_t index, std::uint8_t* bgr) override;
    void SetPaletteEntry(std::int32_t index, std::uint32_t colour) override;
    std::int32_t GetPaletteCount() override;
    [[nodiscard]] bool Allocate(std::int32_t width, std::int32_t height,
                                TImPixelFormat format) override;
    [[nodiscard]] bool Assign(TImBitmap& source) override;
    // A platform bitmap copied in its own format (1-bit black and white → pf1g, other 1-bit
    // and 8-bit → pf8p with the colour table, 24 → pf24RGB, 32 → pf32RGB).
    [[nodiscard]] bool Assign(TPlatformBitmap& source);
    [[nodiscard]] bool CopyImage(TImBitmap& source) override;
    void CopyPaletteTo(TImBaseBitmap& destination) override;
    void ReplacePalette(const std::uint8_t* entries, std::int32_t count) override;

    // 64-bit row length; see ComputeRowLen.
    std::int64_t RowLen();
    std::int32_t GetChannelCount();
    std::int32_t RowAlign() const { return row_align_; }
    TImLocation Location() const { return location_; }
    bool IsAlphaChannel() const { return is_alpha_channel_; }
    bool ExternalBitmap() const { return external_bitmap_; }
    bool ExternalBuffer() const { return external_buffer_; }
    // True when the pixels sit in segments rather than one block (locMemory only).
    bool IsSegmented() const { return !segments_.empty(); }
    // The platform bitmap of locPlatformBitmap, or nullptr.
    TPlatformBitmap* PlatformBitmap() const { return platform_; }
    // The temporary file of locFile (always present; open only while the bitmap is file-backed).
    TImFileBuffer& FileBuffer() { return *file_buffer_; }

    // True when width or height is 0, or when the row length or bit count is 0.
    bool IsEmpty();

    // Frees the storage (foreign memory and foreign platform bitmaps are only let go), the
    // palette, mapped file rows and the input profile; the alpha channel only when asked.
    void FreeImage(bool with_alpha);

    // Hands size, format, storage, palette and alpha channel to `target` (whose own image is
    // freed first) and copies MonoConversion, RowAlign, MemoryKind and the input profile. This
    // bitmap is left empty with a fresh file buffer; it keeps its Location and settings.
    void MoveTo(TImBitmap& target);

    // Moves the pixels to another location; false (bitmap empty) when the new storage cannot
    // be obtained. No-op when unchanged.
    [[nodiscard]] bool SetLocation(TImLocation location);
    // Changes the row alignment in bits; memory bitmaps are rebuilt at once, others on their
    // next Allocate. False (bitmap empty) when the new storage cannot be obtained.
    [[nodiscard]] bool SetRowAlign(std::int32_t bits);

    // Adopts a platform bitmap without owning it; it must outlive this bitmap or be let go
    // with FreeImage. Supported depths: 1, 8, 24, 32.
    void AttachPlatformBitmap(TPlatformBitmap* platform_bitmap, bool free_first);
    // Adopts caller memory (rows of RowLen bytes, bottom-up unless top_down) without owning it.
    void AttachBuffer(std::uint8_t* memory, std::int32_t width, std::int32_t height,
                      TImPixelFormat format, bool top_down, bool free_first);

    // A row that stays valid until ReleaseKeptRow(row) or ReleaseAllRows() (file-located
    // bitmaps; other locations simply return GetRow(row)).
    std::uint8_t* GetKeptRow(std::int32_t row);
    void ReleaseKeptRow(std::int32_t row);
    // Releases every mapped file row (kept ones and the current one), writing them back.
    void ReleaseAllRows();

    // Created on first use: pf8g, same size, filled with 255. nullptr for an alpha channel
    // itself, and when its storage cannot be obtained.
    TImBitmap* GetAlphaChannel();
    bool HasAlphaChannel() const { return alpha_ != nullptr; }
    // Drops the alpha channel; when `composite` and the format is pf24RGB every pixel is first
    // blended over `background` (red in the low byte, then green, then blue).
    void RemoveAlphaChannel(bool composite, std::uint32_t background);

    // Sets every sample from `value`: pf1g any non-zero → white; pf8p, pf8g, pf16g the
    // truncated value; colour formats a colour number (red low byte, green, blue).
    void Fill(double value);

    // Any format read back as blue, green, red (0 outside the picture).
    std::array<std::uint8_t, 3> GetPixelRGB(std::int32_t x, std::int32_t y);

    // Converts the pixels to another format (defined with the pixel-format conversions).
    void SetPixelFormat(TImPixelFormat format);

    // --- Settings ------------------------------------------------------------------------
    // Size in bytes above which pixels go to a temporary file.
    std::int64_t MinFileSize = 0;
    // 0 = heap, 1 = zero-filled system block, 2 = automatic (heap below 1 MiB).
    std::uint8_t MemoryKind = 2;
    // How conversions reach pf1g: 0 = ordered dither, 1 = threshold at mean luminance.
    std::uint8_t MonoConversion = 1;
    std::int32_t QuantizerColors = 256;
    // Gray range used when pf8g/pf16g become colour; 0 and 0 = unset.
    double DisplayRangeMin = 0.0;
    double DisplayRangeMax = 0.0;
    // 1 when the rows of an attached buffer are stored top-down.
    std::uint8_t TopDownRows = 0;
    // Every alpha sample is 255.
    bool AlphaFull = false;
    // When false, Allocate with the current size and format keeps the pixels.
    bool ForceRealloc = true;
    std::unique_ptr<TImICC> InputProfile;

private:
    void SetGeometry(std::int32_t width, std::int32_t height, TImPixelFormat format);
    [[nodiscard]] bool AllocateStorage();
    [[nodiscard]] bool AllocateMemory(std::int64_t size);
    [[nodiscard]] bool AllocateSegments(std::int64_t size);
    [[nodiscard]] bool AllocateFile(std::int64_t size);
    [[nodiscard]] bool AllocatePlatform(std::int64_t size);
    void FailToEmpty();
    void ReleaseCurrentFileRow();
    void Resync();
    void RebuildRowTable();
    void PushPaletteToPlatform();
    void EnsurePalette();
    [[nodiscard]] bool Rebuild(TImBitmap& source);
    void TakeBack(TImBitmap& temporary);
    [[nodiscard]] bool Resize(std::int32_t width, std::int32_t height);
    [[nodiscard]] bool ResizePlatform(std::int32_t width, std::int32_t height);

    std::int32_t width_ = 0;
    std::int32_t height_ = 0;
    std::int32_t bit_count_ = 0;
    std::int32_t channel_count_ = 0;
    std::int64_t row_len_ = 0;
    TImPixelFormat pixel_format_ = pfNoFormat;
    TImLocation location_ = locFile;
    std::int32_t row_align_ = 32;
    bool is_alpha_channel_ = false;
    bool external_bitmap_ = false;
    bool external_buffer_ = false;

    // locMemory, one block: rows bottom-up from base_.
    TImMemoryBlock block_;
    std::uint8_t* base_ = nullptr;
    // locMemory in segments.
    std::vector<TImMemoryBlock> segments_;
    std::int32_t rows_per_segment_ = 0;
    // locFile.
    std::unique_ptr<TImFileBuffer> file_buffer_;
    std::uint8_t* current_file_row_ = nullptr;
    std::vector<std::pair<std::int32_t, std::uint8_t*>> kept_rows_;
    // locPlatformBitmap: platform_ points at owned_platform_ or at a foreign bitmap.
    std::unique_ptr<TPlatformBitmap> owned_platform_;
    TPlatformBitmap* platform_ = nullptr;
    std::vector<std::uint8_t*> row_table_;
    std::uint64_t synced_table_version_ = ~std::uint64_t{0};

    std::unique_ptr<TImPalette> palette_;
    std::int32_t palette_count_ = 0;
    std::unique_ptr<TImBitmap> alpha_;
};

} // namespace im

// SPDX-License-Identifier: GPL-3.0-or-later
#include "bitmap/bitmap.h"

#include "bitmap/file_buffer.h"
#include "bitmap/global_settings.h"
#include "bitmap/platform_bitmap.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <sys/mman.h>
#include <unistd.h>

namespace im {

namespace {

// Memory kind 2 tries the heap first only for blocks below this size (1 MiB); larger blocks go
// straight to an anonymous mapping.
constexpr std::int64_t kHeapLimit = 1'048'576;       // automatic kind: heap below this
// AllocateSegments stops splitting once a segment would fall below 10 MiB, except on its first try
// with four segments.
constexpr std::int64_t kSegmentMinimum = 10'485'760; // segments smaller than this: give up
// MinFileSize used when the physical memory size cannot be read (32 MiB).
constexpr std::int64_t kUnknownMemoryFileSize = 33'554'432;
// Bytes added to each plain memory allocation so the row base can be moved up to a 64-byte
// boundary.
constexpr std::int64_t kAlignment = 64;

// Largest block size TImMemoryBlock accepts; a negative value means no limit.
std::atomic<std::int64_t> g_block_limit{-1};

bool BlockAllowed(std::int64_t size) {
    const std::int64_t limit = g_block_limit.load(std::memory_order_relaxed);
    // Refuses zero or negative sizes, sizes above a non-negative limit, and sizes from half the
    // size_t range up.
    return size > 0 && (limit < 0 || size <= limit) &&
           static_cast<std::uint64_t>(size) < std::numeric_limits<std::size_t>::max() / 2;
}

std::uint8_t* AlignUp(std::uint8_t* address) {
    const auto value = reinterpret_cast<std::uintptr_t>(address);
    // Adds the bytes up to the next multiple of 64: an address 40 past a boundary moves up 24. An
    // aligned address moves 0, because (64 − 0) % 64 is 0.
    return address + ((kAlignment - static_cast<std::int64_t>(value % kAlignment)) % kAlignment);
}

// The platform depth for a pixel format, or 0 when the platform cannot hold it (pf16g is
// allocated as 8-bit gray).
std::int32_t PlatformDepth(TImPixelFormat format) {
    switch (format) {
    case pf1g:
        return 1;
    case pf8p:
    case pf8g:
    case pf16g:
        return 8;
    case pf24RGB:
        return 24;
    case pf32RGB:
        return 32;
    default:
        return 0;
    }
}

// Formats whose rows a platform bitmap holds unchanged.
bool PlatformHoldsRows(TImPixelFormat format) {
    return PlatformDepth(format) != 0 && format != pf16g;
}

// Only these four formats get a name, for PlatformFormatMessage; any other format gives an empty
// string.
const char* PixelFormatName(TImPixelFormat format) {
    switch (format) {
    case pf32f:
        return "pf32f";
    case pfCMYK:
        return "pfCMYK";
    case pfRGB48:
        return "pfRGB48";
    case pfCIELab:
        return "pfCIELab";
    default:
        return "";
    }
}

// Copies the top `rows` rows, `bytes` of each, reading the source without writing it back and
// writing the target without reading it first.
void CopyRows(TImBitmap& from, TImBitmap& to, std::int32_t rows, std::int64_t bytes) {
    // Access is set on both bitmaps for the loop and restored afterwards. The two pointers come
    // from different bitmaps, so fetching the source row does not release the target row the way a
    // second GetRow on one file-held bitmap would. Callers pass the smaller row length of the two,
    // so neither row is overrun.
    const std::uint8_t from_access = from.Access;
    const std::uint8_t to_access = to.Access;
    from.Access = kAccessRead;
    to.Access = kAccessWrite;
    for (std::int32_t y = 0; y < rows; ++y) {
        std::uint8_t* target = to.GetRow(y);
        const std::uint8_t* source = from.GetRow(y);
        // Rows outside a bitmap's height come back null and are skipped.
        if (target != nullptr && source != nullptr) {
            std::memcpy(target, source, static_cast<std::size_t>(bytes));
        }
    }
    from.Access = from_access;
    to.Access = to_access;
}

// `value` truncated toward zero, held inside the 64-bit range (NaN → 0).
std::int64_t TruncateValue(double value) {
    if (std::isnan(value)) { return 0; }
    // Just below the int64 maximum (about 9.223e18), so the cast after clamping stays in range;
    // infinities clamp to ±9.2e18.
    constexpr double kLimit = 9.2e18;
    return static_cast<std::int64_t>(std::clamp(value, -kLimit, kLimit));
}

// `count` entries (blue, green, red) in a zeroed 256-entry palette; count is at most 256.
std::unique_ptr<TImPalette> MakePalette(const std::uint8_t* entries, std::int32_t count) {
    auto palette = std::make_unique<TImPalette>();
    // All 256 entries start black; only the first `count` are then copied, count × 3 bytes.
    palette->fill(0);
    if (entries != nullptr) {
        std::memcpy(palette->data(), entries, static_cast<std::size_t>(count) * 3);
    }
    return palette;
}

void StorePaletteEntry(TImPalette& palette, std::int32_t index, std::uint32_t colour) {
    // The colour number's low byte goes to entry byte 0 (blue), then green, then red. 0xFF8000
    // stores 00, 80, FF, which PlatformTable reads back as red FF, green 80, blue 00.
    std::uint8_t* entry = palette.data() + index * 3;
    entry[0] = static_cast<std::uint8_t>(colour);
    entry[1] = static_cast<std::uint8_t>(colour >> 8);
    entry[2] = static_cast<std::uint8_t>(colour >> 16);
}

// The platform colour table of a palette (red, green, blue from entry bytes 2, 1, 0).
std::vector<TPlatformColor> PlatformTable(const TImPalette& palette) {
    // Always kPaletteEntries entries, whatever the bitmap's palette count says.
    std::vector<TPlatformColor> table(kPaletteEntries);
    for (std::size_t i = 0; i < table.size(); ++i) {
        const std::uint8_t* entry = palette.data() + i * 3;
        table[i] = PlatformColor(entry[2], entry[1], entry[0]);
    }
    return table;
}

// A palette from a platform colour table (at most 256 entries; the rest stay black).
std::unique_ptr<TImPalette> PaletteFromTable(const std::vector<TPlatformColor>& table) {
    auto palette = MakePalette(nullptr, 0);
    const std::size_t count = std::min<std::size_t>(table.size(), kPaletteEntries);
    for (std::size_t i = 0; i < count; ++i) {
        StorePaletteEntry(*palette, static_cast<std::int32_t>(i), table[i]);
    }
    return palette;
}

} // namespace

std::string PlatformFormatMessage(TImPixelFormat format) {
    return std::string(PixelFormatName(format)) +
           " pixel format not allowed when Location=locPlatformBitmap Please set "
           "TImageView.LegacyBitmap=false.";
}

// Returns the previous limit. The new one applies to blocks created afterwards, not to blocks
// already held.
std::int64_t SetMemoryBlockLimit(std::int64_t bytes) { return g_block_limit.exchange(bytes); }

std::int64_t PhysicalMemorySize() {
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long page_size = ::sysconf(_SC_PAGESIZE);
    // 0 means the size could not be read. Callers then fall back to kUnknownMemoryFileSize
    // (constructor) or skip the check (AllocatePlatform).
    if (pages <= 0 || page_size <= 0) { return 0; }
    return static_cast<std::int64_t>(pages) * page_size;
}

std::int64_t ComputeRowLen(std::int32_t width, std::int32_t bit_count, std::int32_t row_align) {
    // Bits are computed in 64 bits, then rounded up to a multiple of row_align bits. Width 2480 at
    // 1 bit gives 78 words = 312 bytes with align 32, and 310 bytes with align 8. row_align is
    // expected to be a multiple of 8, as SetRowAlign makes it.
    const std::int64_t bits = static_cast<std::int64_t>(width) * bit_count;
    if (row_align == 32) { return ((bits + 31) / 32) * 4; }
    return ((bits + row_align - 1) / row_align) * (row_align / 8);
}

// --- TImMemoryBlock ----------------------------------------------------------------------

TImMemoryBlock::TImMemoryBlock(std::int64_t size, std::uint8_t kind) {
    // A refused size leaves the block empty (Raw() null), which every caller checks. Kind 0 uses
    // only the heap. Kind 2 uses the heap below kHeapLimit and falls back to a mapping if that
    // malloc fails. Any other kind maps directly.
    if (!BlockAllowed(size)) { return; }
    const auto bytes = static_cast<std::size_t>(size);
    const bool heap_first = kind == 0 || (kind == 2 && size < kHeapLimit);
    if (heap_first) {
        raw_ = static_cast<std::uint8_t*>(std::malloc(bytes));
        // Kind 0 stops here even when malloc failed, leaving size 0.
        if (raw_ != nullptr || kind == 0) {
            size_ = raw_ ? bytes : 0;
            return;
        }
    }
    void* mapped =
        ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) { return; }
    raw_ = static_cast<std::uint8_t*>(mapped);
    size_ = bytes;
    // mapped_ tells Reset to use munmap rather than free.
    mapped_ = true;
}

TImMemoryBlock& TImMemoryBlock::operator=(TImMemoryBlock&& other) noexcept {
    // The self-move guard keeps Reset from freeing the memory about to be taken. The source is
    // left null and zero-sized, so resetting it later frees nothing.
    if (this != &other) {
        Reset();
        raw_ = std::exchange(other.raw_, nullptr);
        size_ = std::exchange(other.size_, 0);
        mapped_ = std::exchange(other.mapped_, false);
    }
    return *this;
}

void TImMemoryBlock::Reset() noexcept {
    if (raw_ != nullptr) {
        if (mapped_) {
            ::munmap(raw_, size_);
        } else {
            std::free(raw_);
        }
    }
    raw_ = nullptr;
    size_ = 0;
    mapped_ = false;
}

// At most 63 bytes past the raw start; AllocateMemory asks for kAlignment extra bytes so the
// aligned size still fits.
std::uint8_t* TImMemoryBlock::Aligned() const { return raw_ ? AlignUp(raw_) : nullptr; }

// --- TImBitmap: construction -------------------------------------------------------------

TImBitmap::TImBitmap() : file_buffer_(std::make_unique<TImFileBuffer>()) {
    const TImGlobalSettings& settings = GlobalSettings();
    // MinFileSize is the size above which AllocateStorage moves pixels from memory to a file. A
    // setting of −1 means derive it: physical memory / 1.1 (16 GiB gives about 14.5 GiB), or 32
    // MiB when memory cannot be read.
    if (settings.DefaultMinFileSize != -1) {
        MinFileSize = settings.DefaultMinFileSize;
    } else {
        const std::int64_t memory = PhysicalMemorySize();
        MinFileSize = memory > 0 ? static_cast<std::int64_t>(static_cast<double>(memory) / 1.1)
                                 : kUnknownMemoryFileSize;
    }
}

// A failed allocation is ignored here; the bitmap is then simply empty, as IsEmpty reports.
TImBitmap::TImBitmap(std::int32_t width, std::int32_t height, TImPixelFormat format) : TImBitmap() {
    (void)Allocate(width, height, format);
}

TImBitmap::TImBitmap(TImBitmap& source, std::int32_t x1, std::int32_t y1, std::int32_t x2,
                     std::int32_t y2)
    : TImBitmap() {
    const std::int32_t source_width = source.GetWidth();
    const std::int32_t source_height = source.GetHeight();
    // Corners are inclusive and clamped to the source: (−5, 0)–(5000, 10) on a 2480-wide source
    // becomes (0, 0)–(2479, 10), a 2480 × 11 crop.
    x1 = std::max(x1, 0);
    y1 = std::max(y1, 0);
    x2 = std::min(x2, source_width - 1);
    y2 = std::min(y2, source_height - 1);
    if (source.IsEmpty() || x2 < x1 || y2 < y1) { return; }
    // The source's alignment is taken before Allocate, so the crop's rows are laid out the same
    // way.
    row_align_ = source.row_align_;
    if (!Allocate(x2 - x1 + 1, y2 - y1 + 1, source.GetPixelFormat())) { return; }
    const std::int32_t bits = bit_count_;
    const std::int32_t width = width_;
    const std::uint8_t access = source.Access;
    source.Access = kAccessRead;
    for (std::int32_t y = 0; y < height_; ++y) {
        std::uint8_t* target = GetRow(y);
        const std::uint8_t* from = source.GetRow(y1 + y);
        // Whole-byte formats copy the row span starting x1 pixels in.
        if (bits % 8 == 0) {
            std::memcpy(target, from + static_cast<std::int64_t>(x1) * (bits / 8),
                        static_cast<std::size_t>(static_cast<std::int64_t>(width) * (bits / 8)));
            continue;
        }
        // Rows whose pixels are not whole bytes are rebuilt one bit per pixel, since x1 need not
        // fall on a byte boundary: with x1 = 3, bit 3 of source byte 0 becomes target bit 0. The
        // row is cleared first, so padding bits are zero.
        std::memset(target, 0, static_cast<std::size_t>(row_len_));
        for (std::int32_t x = 0; x < width; ++x) {
            const std::int32_t sx = x1 + x;
            if ((from[sx >> 3] & (0x80 >> (sx & 7))) != 0) {
                target[x >> 3] = static_cast<std::uint8_t>(target[x >> 3] | (0x80 >> (x & 7)));
            }
        }
    }
    source.Access = access;
    if (source.palette_) { ReplacePalette(source.palette_->data(), source.palette_count_); }
    if (source.alpha_) {
        // The alpha channel is cropped with the same, already clamped rectangle; an empty result
        // leaves the crop without alpha.
        auto alpha = std::make_unique<TImBitmap>(*source.alpha_, x1, y1, x2, y2);
        if (!alpha->IsEmpty()) {
            alpha->is_alpha_channel_ = true;
            alpha_ = std::move(alpha);
        }
    }
    AlphaFull = source.AlphaFull;
}

TImBitmap::~TImBitmap() { FreeImage(true); }

// --- Geometry and accessors --------------------------------------------------------------

void TImBitmap::SetGeometry(std::int32_t width, std::int32_t height, TImPixelFormat format) {
    width_ = width;
    height_ = height;
    pixel_format_ = format;
    const TImPixelFormatInfo info = PixelFormatInfo(format);
    bit_count_ = info.BitCount;
    channel_count_ = info.ChannelCount;
    // Platform rows are always 32-bit aligned; a row length computed otherwise would not match
    // the rows the platform bitmap hands out.
    const std::int32_t align = location_ == locPlatformBitmap ? 32 : row_align_;
    // A width of 0 or less gives row length 0, which makes IsEmpty true.
    row_len_ = width > 0 ? ComputeRowLen(width, bit_count_, align) : 0;
}

void TImBitmap::Resync() {
    // A platform bitmap can be changed outside this object (resized, given another depth, its rows
    // moved). Every accessor calls this to bring the cached geometry, row table and palette back
    // in line. Other locations return at once.
    if (location_ != locPlatformBitmap || platform_ == nullptr) { return; }
    const std::int32_t depth = platform_->BitDepth();
    // Depth maps 1 → pf1g; 8 → pf8g for an alpha channel or a gray-ramp table, pf8p otherwise; 32
    // → pf32RGB; any other depth → pf24RGB.
    TImPixelFormat format = pf24RGB;
    if (depth == 1) {
        format = pf1g;
    } else if (depth == 8) {
        format = (is_alpha_channel_ || platform_->IsGrayRamp()) ? pf8g : pf8p;
    } else if (depth == 32) {
        format = pf32RGB;
    }
    // A changed size or format re-derives the geometry, reallocates an existing alpha channel at
    // the new size (dropping it on failure) and refetches every row pointer.
    if (platform_->Width() != width_ || platform_->Height() != height_ || format != pixel_format_) {
        SetGeometry(platform_->Width(), platform_->Height(), format);
        if (alpha_ && !alpha_->Allocate(width_, height_, pf8g)) { alpha_.reset(); }
        RebuildRowTable();
    } else if ((row_table_.empty() ? nullptr : row_table_[0]) != platform_->ScanLine(0)) {
        // Same geometry but a different first-row address means the pixel memory moved, so the
        // cached pointers are stale.
        RebuildRowTable();
    }
    // The palette is re-read only for pf8p, and only when the platform's table version differs
    // from the one last synced, so an unchanged table costs nothing.
    if (format == pf8p && synced_table_version_ != platform_->ColorTableVersion()) {
        synced_table_version_ = platform_->ColorTableVersion();
        palette_ = PaletteFromTable(platform_->ColorTable());
        palette_count_ = kPaletteEntries;
    }
}

void TImBitmap::RebuildRowTable() {
    // Caches one ScanLine pointer per row for GetRow; a negative platform height gives an empty
    // table.
    row_table_.clear();
    if (platform_ == nullptr) { return; }
    row_table_.resize(static_cast<std::size_t>(std::max(platform_->Height(), 0)));
    for (std::int32_t y = 0; y < platform_->Height(); ++y) {
        row_table_[static_cast<std::size_t>(y)] = platform_->ScanLine(y);
    }
}

std::int32_t TImBitmap::GetBitCount() {
    Resync();
    return bit_count_;
}

std::int32_t TImBitmap::GetHeight() {
    Resync();
    return height_;
}

std::int32_t TImBitmap::GetWidth() {
    Resync();
    return width_;
}

TImPixelFormat TImBitmap::GetPixelFormat() {
    Resync();
    return pixel_format_;
}

std::int32_t TImBitmap::GetRowLen() {
    Resync();
    return static_cast<std::int32_t>(row_len_);
}

std::int64_t TImBitmap::RowLen() {
    Resync();
    return row_len_;
}

std::int32_t TImBitmap::GetChannelCount() {
    Resync();
    return channel_count_;
}

bool TImBitmap::IsEmpty() {
    Resync();
    // Any zero dimension counts as empty, including a recorded size with no pixel format.
    return width_ == 0 || height_ == 0 || row_len_ == 0 || bit_count_ == 0;
}

// --- Rows ---------------------------------------------------------------------------------

std::uint8_t* TImBitmap::GetRow(std::int32_t row) {
    // With TopDownRows set, the caller's row index is flipped first: in a bitmap of height 100,
    // row 0 becomes 99.
    if (TopDownRows == 1) { row = height_ - 1 - row; }
    if (row < 0 || row >= height_) { return nullptr; }
    switch (location_) {
    case locMemory:
        // Segments hold rows in index order: with 25 rows per segment, row 60 is 10 rows into
        // segment 2.
        if (!segments_.empty()) {
            return segments_[static_cast<std::size_t>(row / rows_per_segment_)].Raw() +
                   static_cast<std::int64_t>(row % rows_per_segment_) * row_len_;
        }
        // A single block stores rows bottom-up: row 0 sits at base_ + (height − 1) × row_len,
        // while a flipped top-down row 0 sits at base_ itself.
        return base_ ? base_ + static_cast<std::int64_t>(height_ - 1 - row) * row_len_ : nullptr;
    case locFile:
        // File rows are mapped one at a time, and fetching a row unmaps the one returned before. A
        // file-held row pointer is therefore good only until the next GetRow on this bitmap;
        // GetKeptRow holds several.
        ReleaseCurrentFileRow();
        current_file_row_ = file_buffer_->Map(row * row_len_, row_len_, Access);
        return current_file_row_;
    case locPlatformBitmap:
        return static_cast<std::size_t>(row) < row_table_.size()
                   ? row_table_[static_cast<std::size_t>(row)]
                   : nullptr;
    }
    return nullptr;
}

void TImBitmap::ReleaseCurrentFileRow() {
    if (current_file_row_ != nullptr) {
        file_buffer_->Release(current_file_row_);
        current_file_row_ = nullptr;
    }
}

std::uint8_t* TImBitmap::GetKeptRow(std::int32_t row) {
    // Outside file storage, rows stay valid anyway, so a plain GetRow is returned and nothing is
    // recorded.
    if (location_ != locFile) { return GetRow(row); }
    const std::int32_t stored = TopDownRows == 1 ? height_ - 1 - row : row;
    if (stored < 0 || stored >= height_) { return nullptr; }
    std::uint8_t* address = file_buffer_->Map(stored * row_len_, row_len_, Access);
    // Recorded under the caller's row number, not the flipped one, which is what ReleaseKeptRow
    // looks up. Keeping one row twice records two entries.
    if (address != nullptr) { kept_rows_.emplace_back(row, address); }
    return address;
}

void TImBitmap::ReleaseKeptRow(std::int32_t row) {
    // Releases only the first mapping recorded for that row; a row never kept is ignored.
    const auto found = std::find_if(kept_rows_.begin(), kept_rows_.end(),
                                    [&](const auto& kept) { return kept.first == row; });
    if (found == kept_rows_.end()) { return; }
    file_buffer_->Release(found->second);
    kept_rows_.erase(found);
}

void TImBitmap::ReleaseAllRows() {
    // ReleaseAll covers the current row as well, so current_file_row_ is only cleared, not
    // released again.
    file_buffer_->ReleaseAll();
    kept_rows_.clear();
    current_file_row_ = nullptr;
}

// --- Palette -----------------------------------------------------------------------------

std::uint8_t* TImBitmap::GetPalette() {
    Resync();
    return palette_ ? palette_->data() : nullptr;
}

void TImBitmap::GetPaletteEntry(std::int32_t index, std::uint8_t* bgr) {
    Resync();
    // No palette, or an index outside it, leaves bgr unchanged.
    if (!palette_ || index < 0 || index >= palette_count_) { return; }
    std::memcpy(bgr, palette_->data() + index * 3, 3);
}

void TImBitmap::SetPaletteEntry(std::int32_t index, std::uint32_t colour) {
    Resync();
    if (!palette_ || index < 0 || index >= palette_count_) { return; }
    StorePaletteEntry(*palette_, index, colour);
    // The change also goes to an 8-bit platform bitmap's colour table.
    PushPaletteToPlatform();
}

std::int32_t TImBitmap::GetPaletteCount() {
    Resync();
    return palette_count_;
}

void TImBitmap::EnsurePalette() {
    // Replaces any existing palette with 256 black entries.
    palette_ = MakePalette(nullptr, 0);
    palette_count_ = kPaletteEntries;
}

void TImBitmap::ReplacePalette(const std::uint8_t* entries, std::int32_t count) {
    // Null entries or a count of 0 or less remove the palette, and the platform table is left as
    // it is. Larger counts are cut to kPaletteEntries, e.g. 300 → 256.
    if (entries == nullptr || count <= 0) {
        palette_.reset();
        palette_count_ = 0;
        return;
    }
    count = std::min(count, kPaletteEntries);
    palette_ = MakePalette(entries, count);
    palette_count_ = count;
    PushPaletteToPlatform();
}

void TImBitmap::CopyPaletteTo(TImBaseBitmap& destination) {
    Resync();
    // Without a palette, the destination keeps its own.
    if (palette_) { destination.ReplacePalette(palette_->data(), palette_count_); }
}

void TImBitmap::PushPaletteToPlatform() {
    // Only an 8-bit platform bitmap has a colour table to update.
    if (location_ != locPlatformBitmap || platform_ == nullptr || !palette_ ||
        platform_->BitDepth() != 8) {
        return;
    }
    platform_->SetColorTable(PlatformTable(*palette_));
    // The palette already holds what the table now says.
    synced_table_version_ = platform_->ColorTableVersion();
}

// --- Storage -----------------------------------------------------------------------------

void TImBitmap::FreeImage(bool with_alpha) {
    // Mapped rows are released before the file is closed. location_, row alignment, TopDownRows
    // and MinFileSize survive, so the next Allocate uses the same settings. with_alpha = false
    // keeps the alpha channel.
    ReleaseAllRows();
    file_buffer_->Close();
    block_.Reset();
    base_ = nullptr;
    external_buffer_ = false;
    segments_.clear();
    rows_per_segment_ = 0;
    // An owned platform bitmap is destroyed; an attached one is only forgotten.
    owned_platform_.reset();
    platform_ = nullptr;
    external_bitmap_ = false;
    row_table_.clear();
    // All-ones means no table version has been synced yet, so the next Resync re-reads the colour
    // table.
    synced_table_version_ = ~std::uint64_t{0};
    palette_.reset();
    palette_count_ = 0;
    width_ = 0;
    height_ = 0;
    bit_count_ = 0;
    channel_count_ = 0;
    row_len_ = 0;
    pixel_format_ = pfNoFormat;
    InputProfile.reset();
    if (with_alpha) { alpha_.reset(); }
}

void TImBitmap::FailToEmpty() {
    FreeImage(true);
    ForceRealloc = false;
}

bool TImBitmap::Allocate(std::int32_t width, std::int32_t height, TImPixelFormat format) {
    // ForceRealloc, set by the moving and copying methods, forces reallocation even when nothing
    // changed. It is cleared as soon as reallocation starts.
    if (!ForceRealloc && width == width_ && height == height_ && format == pixel_format_ &&
        !IsEmpty()) {
        return true;
    }
    ForceRealloc = false;
    if (external_bitmap_) {
        // The attached platform bitmap stays; it is reshaped below.
        ReleaseAllRows();
        alpha_.reset();
    } else {
        FreeImage(true);
    }
    SetGeometry(width, height, format);
    // Any failure leaves the bitmap empty and returns false.
    if (width < 1 || height < 1 || bit_count_ == 0) {
        FailToEmpty();
        return false;
    }
    // pf8p always starts with a fresh black palette, replacing any earlier one.
    if (format == pf8p) { EnsurePalette(); }
    if (!AllocateStorage()) {
        FailToEmpty();
        return false;
    }
    return true;
}

bool TImBitmap::AllocateStorage() {
    // Rejects a row length whose product with the height would overflow int64; height_ is at least
    // 1 here, as Allocate checked.
    if (row_len_ <= 0 || row_len_ > std::numeric_limits<std::int64_t>::max() / height_) {
        return false;
    }
    const std::int64_t size = row_len_ * height_;
    // The size rule moves pixels between memory and file storage in either direction, with
    // MinFileSize as the boundary; a platform location is never changed. With MinFileSize at 32
    // MiB, a 26,099,520-byte A4 RGB page requested as locFile is held in memory.
    if (location_ == locFile && size <= MinFileSize) {
        location_ = locMemory;
    } else if (location_ == locMemory && size > MinFileSize) {
        location_ = locFile;
    }
    // Fallback order: file, then one memory block, then memory segments, then (when FileFallback
    // is on) a file after all.
    if (location_ == locFile) {
        if (AllocateFile(size)) { return true; }
        location_ = locMemory;
    }
    if (location_ == locMemory) {
        if (AllocateMemory(size) || AllocateSegments(size)) { return true; }
        if (!GlobalSettings().FileFallback) { return false; }
        location_ = locFile;
        return AllocateFile(size);
    }
    return AllocatePlatform(size);
}

bool TImBitmap::AllocateMemory(std::int64_t size) {
    // kAlignment extra bytes keep size bytes behind the 64-byte aligned base, and MemoryKind picks
    // heap or mapping. The old block_ is replaced by the move.
    TImMemoryBlock block(size + kAlignment, MemoryKind);
    if (block.Raw() == nullptr) { return false; }
    block_ = std::move(block);
    base_ = block_.Aligned();
    return true;
}

bool TImBitmap::AllocateSegments(std::int64_t size) {
    (void)size;
    if (!GlobalSettings().SegmentedMemory) { return false; }
    // Tries 4, 8, 16, … segments of ceil(height / count) rows each, every segment a mapped block.
    // An A4 RGB page (row length 7440) gets 877-row segments of 6,524,880 bytes at count 4. At
    // count 8 they would be 3,266,160 bytes, under kSegmentMinimum, so only four segments are ever
    // tried.
    for (std::int64_t count = 4;; count *= 2) {
        const std::int64_t rows = (height_ + count - 1) / count;
        const std::int64_t bytes = rows * row_len_;
        if (bytes < kSegmentMinimum && count > 4) { return false; }
        std::vector<TImMemoryBlock> segments;
        // `needed` can be below `count`: 10 rows at count 8 give 2-row segments, and only 5 of
        // them.
        const std::int64_t needed = (height_ + rows - 1) / rows;
        for (std::int64_t i = 0; i < needed; ++i) {
            TImMemoryBlock segment(bytes, 1);
            if (segment.Raw() == nullptr) { break; }
            segments.push_back(std::move(segment));
        }
        // All segments or none: a partial set is dropped with its vector, and the next count is
        // tried.
        if (static_cast<std::int64_t>(segments.size()) == needed) {
            segments_ = std::move(segments);
            rows_per_segment_ = static_cast<std::int32_t>(rows);
            return true;
        }
        // Stops once count reaches the height, where each segment holds one row.
        if (count >= height_) { return false; }
    }
}

bool TImBitmap::AllocateFile(std::int64_t size) { return file_buffer_->Create(size); }

bool TImBitmap::AllocatePlatform(std::int64_t size) {
    // Refuses a picture larger than physical memory; an unknown memory size (0) skips this check.
    const std::int64_t memory = PhysicalMemorySize();
    if (memory > 0 && size > memory) { return false; }
    try {
        // A platform bitmap is created and owned here unless one is attached, in which case that
        // one is reused.
        if (!external_bitmap_ || platform_ == nullptr) {
            owned_platform_ = std::make_unique<TPlatformBitmap>();
            platform_ = owned_platform_.get();
            external_bitmap_ = false;
        }
        platform_->SetSize(1, 1);
        const std::int32_t depth = PlatformDepth(pixel_format_);
        // Formats with no platform depth end the allocation with an exception carrying
        // PlatformFormatMessage.
        if (depth == 0) { throw TImBitmapError(PlatformFormatMessage(pixel_format_)); }
        // pf16g is held as pf8g: the geometry switches to 8 bits so the row length matches the
        // platform rows, and Resync will report pf8g.
        if (pixel_format_ == pf16g) { SetGeometry(width_, height_, pf8g); }
        platform_->SetBitDepth(depth);
        platform_->SetSize(width_, height_);
        if (pixel_format_ == pf8g) {
            // A gray-ramp table makes Resync read the picture back as pf8g rather than pf8p.
            platform_->SetColorTable(GrayRampTable());
        } else if (pixel_format_ == pf8p) {
            // A table that is not the gray ramp keeps the picture pf8p when it is read back.
            PushPaletteToPlatform();
        }
        // Recording the version now keeps the next Resync from overwriting palette_ with the table
        // just written.
        synced_table_version_ = platform_->ColorTableVersion();
        RebuildRowTable();
        return true;
    } catch (const std::exception&) { return false; }
}

// --- Moving storage ----------------------------------------------------------------------

void TImBitmap::MoveTo(TImBitmap& target) {
    if (&target == this) { return; }
    // Everything describing the pixels moves to target, and this bitmap is left empty.
    // ForceRealloc makes the next Allocate here build new storage even for the same geometry.
    target.FreeImage(true);
    target.width_ = std::exchange(width_, 0);
    target.height_ = std::exchange(height_, 0);
    target.bit_count_ = std::exchange(bit_count_, 0);
    target.channel_count_ = std::exchange(channel_count_, 0);
    target.row_len_ = std::exchange(row_len_, 0);
    target.pixel_format_ = std::exchange(pixel_format_, pfNoFormat);
    target.block_ = std::move(block_);
    target.base_ = std::exchange(base_, nullptr);
    target.segments_ = std::exchange(segments_, {});
    target.rows_per_segment_ = std::exchange(rows_per_segment_, 0);
    // Swapped rather than moved, so this bitmap still has a file buffer object: the target's old
    // one, closed by its FreeImage above.
    std::swap(target.file_buffer_, file_buffer_);
    target.current_file_row_ = std::exchange(current_file_row_, nullptr);
    target.kept_rows_ = std::exchange(kept_rows_, {});
    target.owned_platform_ = std::move(owned_platform_);
    target.platform_ = std::exchange(platform_, nullptr);
    target.row_table_ = std::exchange(row_table_, {});
    target.synced_table_version_ = std::exchange(synced_table_version_, ~std::uint64_t{0});
    target.palette_ = std::move(palette_);
    target.palette_count_ = std::exchange(palette_count_, 0);
    target.alpha_ = std::move(alpha_);
    target.TopDownRows = std::exchange(TopDownRows, 0);
    target.is_alpha_channel_ = is_alpha_channel_;
    target.AlphaFull = AlphaFull;
    // Settings such as location, alignment and memory kind are copied, not cleared, so
    // reallocating here uses them again.
    target.location_ = location_;
    target.external_bitmap_ = std::exchange(external_bitmap_, false);
    target.external_buffer_ = std::exchange(external_buffer_, false);
    target.MonoConversion = MonoConversion;
    target.row_align_ = row_align_;
    target.MemoryKind = MemoryKind;
    target.InputProfile = std::move(InputProfile);
    ForceRealloc = true;
}

// Takes back from `temporary` what MoveTo handed it and the rebuilt storage does not replace:
// palette, alpha channel and input profile.
void TImBitmap::TakeBack(TImBitmap& temporary) {
    if (temporary.palette_) {
        // Goes through ReplacePalette, so an 8-bit platform table gets the palette as well.
        ReplacePalette(temporary.palette_->data(), temporary.palette_count_);
    }
    alpha_ = std::move(temporary.alpha_);
    InputProfile = std::move(temporary.InputProfile);
    AlphaFull = temporary.AlphaFull;
}

bool TImBitmap::SetLocation(TImLocation location) {
    // An empty bitmap only records the new location; pixels are allocated there on the next
    // Allocate.
    if (location == location_) { return true; }
    if (IsEmpty()) {
        location_ = location;
        ForceRealloc = true;
        return true;
    }
    // Formats the platform bitmap cannot hold stay where they are rather than being lost
    // (pf16g would come back as 8-bit rows holding half of each sample).
    if (location == locPlatformBitmap && !PlatformHoldsRows(pixel_format_)) { return false; }
    TImBitmap temporary;
    // The pixels move into temporary, this bitmap is reallocated at the new location, and the rows
    // are copied back.
    MoveTo(temporary);
    location_ = location;
    if (!Allocate(temporary.width_, temporary.height_, temporary.pixel_format_)) {
        ForceRealloc = true;
        return false;
    }
    // temporary.location_ is the old location, copied by MoveTo. For example, asking locFile for a
    // picture no larger than MinFileSize lands back in memory.
    if (location_ == temporary.location_) {
        // The size rule sent the pixels back where they were: keep the old storage.
        FreeImage(true);
        // FreeImage drops the fresh storage first, so MoveTo hands the old storage, palette and
        // alpha back intact.
        temporary.MoveTo(*this);
    } else {
        CopyRows(temporary, *this, height_, std::min(row_len_, temporary.row_len_));
        TakeBack(temporary);
    }
    ForceRealloc = true;
    return true;
}

bool TImBitmap::SetRowAlign(std::int32_t bits) {
    // Rows are whole bytes: other alignments are rounded up to the next multiple of 8 bits.
    bits = std::max(8, (bits + 7) / 8 * 8);
    // Rounded as described above: 12 → 16, and 0 or less → 8.
    if (bits == row_align_) { return true; }
    // Only a memory-held picture is re-laid out now; elsewhere the value is recorded for the next
    // allocation. Platform rows stay 32-bit aligned regardless, as SetGeometry enforces.
    if (location_ != locMemory || IsEmpty()) {
        row_align_ = bits;
        ForceRealloc = true;
        return true;
    }
    TImBitmap temporary;
    MoveTo(temporary);
    row_align_ = bits;
    if (!Allocate(temporary.width_, temporary.height_, temporary.pixel_format_)) {
        ForceRealloc = true;
        return false;
    }
    CopyRows(temporary, *this, height_, std::min(row_len_, temporary.row_len_));
    TakeBack(temporary);
    ForceRealloc = true;
    return true;
}

bool TImBitmap::SetWidth(std::int32_t width) {
    // GetWidth resyncs first, so a platform bitmap resized from outside is compared against its
    // real width.
    if (width == GetWidth()) { return true; }
    return Resize(width, height_);
}

bool TImBitmap::SetHeight(std::int32_t height) {
    if (height == GetHeight()) { return true; }
    return Resize(width_, height);
}

bool TImBitmap::Resize(std::int32_t width, std::int32_t height) {
    // The alpha channel is resized first, so TakeBack later returns one already at the new size;
    // if that fails, the alpha is dropped.
    if (alpha_ && !alpha_->Resize(width, height)) { alpha_.reset(); }
    if (location_ == locPlatformBitmap && platform_ != nullptr) {
        return ResizePlatform(width, height);
    }
    // With no format, or with the unchanged dimension at zero, there are no pixels to keep, so the
    // size is only recorded. A width change checks height_; otherwise width_ is checked.
    if (pixel_format_ == pfNoFormat || (width != width_ ? height_ : width_) <= 0) {
        width_ = width;
        height_ = height;
        row_len_ = width > 0 ? ComputeRowLen(width, bit_count_, row_align_) : 0;
        return true;
    }
    TImBitmap temporary;
    MoveTo(temporary);
    if (!Allocate(width, height, temporary.pixel_format_)) { return false; }
    // Only the overlap is copied, from the top: 100 × 50 resized to 60 × 80 copies 50 rows of the
    // 60-pixel row length, and rows 50–79 are left as allocated.
    CopyRows(temporary, *this, std::min(height, temporary.height_),
             std::min(row_len_, temporary.row_len_));
    TakeBack(temporary);
    return true;
}

bool TImBitmap::ResizePlatform(std::int32_t width, std::int32_t height) {
    try {
        // Negative sizes are clamped to 0; if the platform throws, the bitmap ends up empty.
        platform_->SetSize(std::max(width, 0), std::max(height, 0));
    } catch (const std::exception&) {
        FreeImage(true);
        return false;
    }
    // Geometry is taken from the platform's reported size, then Resync settles the format and
    // palette.
    SetGeometry(platform_->Width(), platform_->Height(), pixel_format_);
    RebuildRowTable();
    Resync();
    return true;
}

// --- Copies ------------------------------------------------------------------------------

// Allocates this bitmap like `source` in this bitmap's location and copies the pixels. On
// failure the bitmap is empty.
bool TImBitmap::Rebuild(TImBitmap& source) {
    const std::int32_t width = source.GetWidth();
    const std::int32_t height = source.GetHeight();
    const TImPixelFormat format = source.GetPixelFormat();
    if (location_ == locPlatformBitmap && !PlatformHoldsRows(format)) {
        // Rows of other formats do not fit a platform bitmap.
        FailToEmpty();
        return false;
    }
    // Forces fresh storage even when the geometry already matches, as it may for a platform bitmap
    // that was not freed.
    ForceRealloc = true;
    if (!Allocate(width, height, format)) { return false; }
    // File to file with equal buffer sizes copies the whole buffer in one step instead of row by
    // row, after releasing mapped rows.
    if (location_ == locFile && source.location_ == locFile &&
        file_buffer_->Size() == source.file_buffer_->Size()) {
        ReleaseAllRows();
        if (!file_buffer_->CopyFrom(*source.file_buffer_)) {
            FailToEmpty();
            return false;
        }
    } else {
        // Otherwise the copy goes row by row through GetRow, so rows come out in logical order
        // whatever either side's layout.
        CopyRows(source, *this, height, std::min(row_len_, source.row_len_));
    }
    if (source.palette_) { ReplacePalette(source.palette_->data(), source.palette_count_); }
    // The input profile is copied into a new object, so each bitmap holds its own.
    InputProfile = source.InputProfile ? std::make_unique<TImICC>(*source.InputProfile) : nullptr;
    return true;
}

bool TImBitmap::Assign(TImBitmap& source) {
    if (&source == this) { return true; }
    // An empty source empties this bitmap, except a platform-held one, which is left as it is;
    // both cases count as success.
    if (source.IsEmpty()) {
        if (location_ != locPlatformBitmap) { FreeImage(true); }
        return true;
    }
    if (location_ != locPlatformBitmap) { FreeImage(true); }
    alpha_.reset();
    // Alignment is taken before Rebuild allocates, so row lengths match the source's.
    row_align_ = source.row_align_;
    AlphaFull = source.AlphaFull;
    if (!Rebuild(source)) { return false; }
    // An alpha channel never gets an alpha channel of its own. The copy goes to memory when this
    // bitmap is platform-held, and a failed alpha copy empties the whole bitmap.
    if (!is_alpha_channel_ && source.alpha_) {
        auto alpha = std::make_unique<TImBitmap>();
        alpha->is_alpha_channel_ = true;
        alpha->location_ = location_ == locPlatformBitmap ? locMemory : location_;
        alpha->MinFileSize = MinFileSize;
        alpha->MemoryKind = MemoryKind;
        if (!alpha->Assign(*source.alpha_)) {
            FailToEmpty();
            return false;
        }
        alpha_ = std::move(alpha);
    }
    MonoConversion = source.MonoConversion;
    DisplayRangeMin = source.DisplayRangeMin;
    DisplayRangeMax = source.DisplayRangeMax;
    // TopDownRows is not taken over: the rows were copied top to bottom through GetRow, so
    // this bitmap's own row order already holds them the right way up.
    ForceRealloc = true;
    return true;
}

bool TImBitmap::CopyImage(TImBitmap& source) {
    // An empty source leaves this bitmap unchanged.
    if (&source == this || source.IsEmpty()) { return true; }
    // Copies pixels, palette and profile only. The alpha channel is kept, held aside around
    // Rebuild because Allocate would drop it, and AlphaFull is cleared.
    if (location_ != locPlatformBitmap) { FreeImage(false); }
    std::unique_ptr<TImBitmap> alpha = std::move(alpha_);
    const bool copied = Rebuild(source);
    alpha_ = std::move(alpha);
    AlphaFull = false;
    if (!copied) {
        alpha_.reset();
        return false;
    }
    return true;
}

bool TImBitmap::Assign(TPlatformBitmap& source) {
    const std::int32_t depth = source.BitDepth();
    const std::int32_t width = source.Width();
    const std::int32_t height = source.Height();
    TImPixelFormat format = pfNoFormat;
    const auto& table = source.ColorTable();
    // A 1-bit bitmap counts as black and white only with exactly two entries, black then white,
    // ignoring each entry's top byte. Any other 1-bit table becomes pf8p with one index byte per
    // pixel.
    const bool black_and_white = depth == 1 && table.size() == 2 && (table[0] & 0xFFFFFFu) == 0 &&
                                 (table[1] & 0xFFFFFFu) == 0xFFFFFFu;
    if (depth == 1) {
        format = black_and_white ? pf1g : pf8p;
    } else if (depth == 8) {
        format = pf8p;
    } else if (depth == 24) {
        format = pf24RGB;
    } else if (depth == 32) {
        format = pf32RGB;
    }
    if (location_ != locPlatformBitmap) { FreeImage(true); }
    alpha_.reset();
    ForceRealloc = true;
    // An unsupported depth or an empty size leaves this bitmap empty but still reports success.
    if (format == pfNoFormat || width < 1 || height < 1) {
        FailToEmpty();
        return true;
    }
    if (!Allocate(width, height, format)) { return false; }
    const std::uint8_t access = Access;
    Access = kAccessWrite;
    for (std::int32_t y = 0; y < height; ++y) {
        std::uint8_t* target = GetRow(y);
        const std::uint8_t* from = source.ScanLine(y);
        if (depth == 1 && format == pf8p) {
            for (std::int32_t x = 0; x < width; ++x) {
                // Bits are taken from the high end: pixel 10 is bit 5 of byte 1.
                target[x] = static_cast<std::uint8_t>((from[x >> 3] >> (7 - (x & 7))) & 1);
            }
        } else {
            std::memcpy(target, from,
                        static_cast<std::size_t>(std::min(row_len_, source.Stride())));
        }
    }
    Access = access;
    if (format == pf8p) {
        const auto entries = PaletteFromTable(table);
        // The palette count follows the table length, capped at 256; a two-entry 1-bit table gives
        // a two-entry palette.
        ReplacePalette(entries->data(),
                       static_cast<std::int32_t>(std::min<std::size_t>(table.size(), 256)));
    }
    ForceRealloc = true;
    return true;
}

// --- Foreign storage ---------------------------------------------------------------------

void TImBitmap::AttachPlatformBitmap(TPlatformBitmap* platform_bitmap, bool free_first) {
    // The bitmap is not owned: FreeImage only forgets it. Attaching the one already attached just
    // resyncs.
    if (platform_bitmap == nullptr) { return; }
    if (platform_bitmap == platform_) {
        Resync();
        return;
    }
    // free_first is passed as with_alpha, so false keeps the current alpha channel.
    FreeImage(free_first);
    location_ = locPlatformBitmap;
    platform_ = platform_bitmap;
    external_bitmap_ = true;
    const std::int32_t depth = platform_->BitDepth();
    // 8-bit starts as pf8p, and the Resync below may turn it into pf8g. Unknown depths give
    // pfNoFormat and an empty bitmap.
    const TImPixelFormat format = depth == 1    ? pf1g
                                  : depth == 8  ? pf8p
                                  : depth == 24 ? pf24RGB
                                  : depth == 32 ? pf32RGB
                                                : pfNoFormat;
    SetGeometry(platform_->Width(), platform_->Height(), format);
    RebuildRowTable();
    // This sentinel makes that Resync read the colour table in.
    synced_table_version_ = ~std::uint64_t{0};
    // Reading the format takes the colour table over (and tells pf8g from pf8p).
    Resync();
}

void TImBitmap::AttachBuffer(std::uint8_t* memory, std::int32_t width, std::int32_t height,
                             TImPixelFormat format, bool top_down, bool free_first) {
    // The buffer is not owned: block_ stays empty, so FreeImage only forgets base_. It must hold
    // row length × height bytes at the current row alignment. Invalid arguments leave an empty
    // memory bitmap.
    FreeImage(free_first);
    location_ = locMemory;
    if (memory == nullptr || width < 1 || height < 1 || PixelFormatInfo(format).BitCount == 0) {
        return;
    }
    SetGeometry(width, height, format);
    base_ = memory;
    external_buffer_ = true;
    // TopDownRows makes GetRow hand out row 0 at the buffer's start.
    TopDownRows = top_down ? 1 : 0;
    if (format == pf8p) { EnsurePalette(); }
}

// --- Alpha channel -----------------------------------------------------------------------

TImBitmap* TImBitmap::GetAlphaChannel() {
    // An alpha channel has no alpha of its own, so this returns null for one.
    if (is_alpha_channel_) { return nullptr; }
    if (!alpha_) {
        auto alpha = std::make_unique<TImBitmap>();
        alpha->is_alpha_channel_ = true;
        // Created on first request with the same size, pf8g, MinFileSize and MemoryKind, in memory
        // when this bitmap is platform-held. It is filled with 255, which also sets its AlphaFull.
        // A failed allocation returns null and keeps nothing.
        alpha->location_ = location_ == locPlatformBitmap ? locMemory : location_;
        alpha->MinFileSize = MinFileSize;
        alpha->MemoryKind = MemoryKind;
        if (!alpha->Allocate(GetWidth(), GetHeight(), pf8g)) { return nullptr; }
        alpha->Fill(255);
        alpha_ = std::move(alpha);
    }
    return alpha_.get();
}

void TImBitmap::RemoveAlphaChannel(bool composite, std::uint32_t background) {
    if (is_alpha_channel_ || !alpha_) { return; }
    // Only pf24RGB is blended with the background; for other formats the alpha channel is simply
    // dropped.
    if (composite && GetPixelFormat() == pf24RGB) {
        // Background channels in stored order blue, green, red.
        const int back[3] = {static_cast<int>((background >> 16) & 0xFF),
                             static_cast<int>((background >> 8) & 0xFF),
                             static_cast<int>(background & 0xFF)};
        const std::uint8_t access = alpha_->Access;
        // Rows of both bitmaps are fetched for each line; since they are separate objects, a
        // file-held alpha row does not unmap the colour row.
        alpha_->Access = kAccessRead;
        for (std::int32_t y = 0; y < height_; ++y) {
            std::uint8_t* row = GetRow(y);
            const std::uint8_t* alpha = alpha_->GetRow(y);
            if (row == nullptr || alpha == nullptr) { continue; }
            for (std::int32_t x = 0; x < width_; ++x) {
                // Alpha 0 gives the background exactly. Alpha 255 gives g + (s − g) × 255/256, so
                // white over a black background becomes 254.
                const int a = alpha[x];
                for (int c = 0; c < 3; ++c) {
                    std::uint8_t& sample = row[x * 3 + c];
                    // The difference scaled by a/256, rounded toward minus infinity:
                    // black over white with alpha 128 → 255 - 128 = 127.
                    const int g = back[c];
                    sample = static_cast<std::uint8_t>(g + (((sample - g) * a * 1024) >> 18));
                }
            }
        }
        alpha_->Access = access;
    }
    alpha_.reset();
}

// --- Fill --------------------------------------------------------------------------------

void TImBitmap::Fill(double value) {
    if (IsEmpty()) { return; }
    // The value is read as a colour number, truncated, with red in its low byte, then green, then
    // blue. Fill(255) paints a 24-bit picture pure red and Fill(65280) green. A negative value
    // wraps: −1 gives 0xFFFFFFFF.
    const std::int64_t whole = TruncateValue(value);
    const auto number = static_cast<std::uint32_t>(whole);
    const auto red = static_cast<std::uint8_t>(number);
    const auto green = static_cast<std::uint8_t>(number >> 8);
    const auto blue = static_cast<std::uint8_t>(number >> 16);
    std::uint8_t pattern[12] = {};
    std::int32_t pattern_size = 1;
    bool full = false;
    switch (pixel_format_) {
    case pf1g:
        // Any non-zero value, even 0.5, sets every bit, padding included.
        pattern[0] = value != 0.0 ? 0xFF : 0x00;
        full = value != 0.0;
        break;
    case pf8p:
    case pf8g:
        pattern[0] = static_cast<std::uint8_t>(number);
        // AlphaFull records whether the fill is the format's maximum, e.g. 255 for 8-bit.
        full = pattern[0] == 255;
        break;
    case pf16g:
        pattern[0] = static_cast<std::uint8_t>(number);
        // Little-endian word: 0x1234 stores 34, 12.
        pattern[1] = static_cast<std::uint8_t>(number >> 8);
        pattern_size = 2;
        full = (number & 0xFFFF) == 0xFFFF;
        break;
    case pf32f: {
        // The value itself, not the truncated number, becomes the float sample.
        const auto sample = static_cast<float>(value);
        std::memcpy(pattern, &sample, 4);
        pattern_size = 4;
        full = sample >= 1.0f;
        break;
    }
    case pf24RGB:
    case pf32RGB:
        pattern[0] = blue;
        pattern[1] = green;
        pattern[2] = red;
        // The fourth byte, used only by pf32RGB, is 255.
        pattern[3] = 255;
        pattern_size = pixel_format_ == pf24RGB ? 3 : 4;
        full = (number & 0xFFFFFF) == 0xFFFFFF;
        break;
    case pfCMYK:
        // The colour number's bytes from the low one: C, M, Y, K.
        for (int i = 0; i < 4; ++i) {
            pattern[i] = static_cast<std::uint8_t>(number >> (8 * i));
        }
        pattern_size = 4;
        // −1 fills all four channels with 255 and counts as full.
        full = number == 0xFFFFFFFFu;
        break;
    case pfCIELab:
        for (int i = 0; i < 3; ++i) {
            pattern[i] = static_cast<std::uint8_t>(number >> (8 * i));
        }
        pattern_size = 3;
        full = (number & 0xFFFFFF) == 0xFFFFFF;
        break;
    case pfRGB48: {
        // Words red, green, blue, each 8-bit channel widened by 257 (255 → 65535).
        const std::uint16_t words[3] = {static_cast<std::uint16_t>(red * 257),
                                        static_cast<std::uint16_t>(green * 257),
                                        static_cast<std::uint16_t>(blue * 257)};
        for (int i = 0; i < 3; ++i) {
            pattern[i * 2] = static_cast<std::uint8_t>(words[i]);
            pattern[i * 2 + 1] = static_cast<std::uint8_t>(words[i] >> 8);
        }
        pattern_size = 6;
        full = (number & 0xFFFFFF) == 0xFFFFFF;
        break;
    }
    case pfNoFormat:
        return;
    }
    // One filled row, copied into every row.
    std::vector<std::uint8_t> line(static_cast<std::size_t>(row_len_));
    // The pattern runs on through any row padding, so bytes beyond the last whole pixel get the
    // pattern's next bytes.
    for (std::size_t i = 0; i < line.size(); ++i) {
        line[i] = pattern[i % static_cast<std::size_t>(pattern_size)];
    }
    const std::uint8_t access = Access;
    // Write access while filling, so file-held rows are mapped for writing; the old access is
    // restored afterwards.
    Access = kAccessWrite;
    for (std::int32_t y = 0; y < height_; ++y) {
        std::uint8_t* row = GetRow(y);
        if (row != nullptr) { std::memcpy(row, line.data(), line.size()); }
    }
    Access = access;
    AlphaFull = full;
}

} // namespace im

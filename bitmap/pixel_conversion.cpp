// SPDX-License-Identifier: GPL-3.0-or-later
// TImBitmap::SetPixelFormat: the whole-picture side of the pixel-format conversions. The rules
// for single rows live in color_rules.cpp; here rows are fetched, passes are run (the mean
// threshold and the quantizer read the picture twice) and storage is rebuilt.
#include "bitmap/bitmap.h"

#include "bitmap/color_rules.h"
#include "bitmap/platform_bitmap.h"
#include "bitmap/quantizer.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <new>
#include <vector>

namespace im {
namespace {

// Bulk conversions read the source without writing it back and write the target without
// reading it first; the access bits are restored at the end.
class TBulkAccess {
public:
    TBulkAccess(TImBaseBitmap& source, TImBaseBitmap& target)
        : source_(source), target_(target), source_access_(source.Access),
          target_access_(target.Access) {
        source.Access = kAccessRead;
        target.Access = kAccessWrite;
    }
    ~TBulkAccess() {
        source_.Access = source_access_;
        target_.Access = target_access_;
    }
    TBulkAccess(const TBulkAccess&) = delete;
    TBulkAccess& operator=(const TBulkAccess&) = delete;

private:
    TImBaseBitmap& source_;
    TImBaseBitmap& target_;
    std::uint8_t source_access_;
    std::uint8_t target_access_;
};

// True when `from` reaches `to` in one step (a direct rule, a mono rule or the quantizer);
// every other pair goes via pf24RGB.
bool IsOneStep(TImPixelFormat from, TImPixelFormat to) {
    return HasDirectRowRule(from, to) || (to == pf1g && HasMonoRule(from)) ||
           (from == pf24RGB && to == pf8p);
}

bool UsesDisplayRange(TImPixelFormat from, TImPixelFormat to, const TImRowContext& context) {
    return (from == pf8g || from == pf16g) && to == pf24RGB &&
           context.DisplayRangeMax - context.DisplayRangeMin != 0;
}

// Pixels of any source but pf1g as blue, green, red, row by row, for the passes that need
// colours (mean threshold, quantizer).
template <class PerRow>
void ForEachBgrRow(TImBitmap& source, TImPixelFormat from, const TImRowContext& context,
                   PerRow&& per_row) {
    const std::int32_t width = source.GetWidth();
    std::vector<std::uint8_t> bgr(3 * static_cast<std::size_t>(width));
    const std::uint8_t access = source.Access;
    source.Access = kAccessRead;
    for (std::int32_t y = 0; y < source.GetHeight(); ++y) {
        const std::uint8_t* row = source.GetRow(y);
        if (row == nullptr) { continue; }
        ReadRowAsBgr(from, row, bgr.data(), width, context);
        per_row(y, bgr.data());
    }
    source.Access = access;
}

// The mean-threshold rule: the threshold from a first pass over the source.
std::uint8_t MeanThreshold(TImBitmap& source, TImPixelFormat from, const TImRowContext& context) {
    TImMeanColor mean;
    ForEachBgrRow(source, from, context, [&](std::int32_t, const std::uint8_t* bgr) {
        mean.AddRow(bgr, source.GetWidth());
    });
    return mean.Threshold(context.Weights);
}

// Writes every row of `target` (allocated, same size) from `source` by a one-step rule.
void ConvertRows(TImBitmap& source, TImBitmap& target, TImPixelFormat from, TImPixelFormat to,
                 const TImRowContext& context, std::uint8_t mono_conversion) {
    const std::int32_t width = source.GetWidth();
    const std::int32_t height = source.GetHeight();
    if (width != target.GetWidth() || height != target.GetHeight()) { return; }
    if (to == pf1g && mono_conversion != 0) {
        const std::uint8_t threshold = MeanThreshold(source, from, context);
        const TBulkAccess access(source, target);
        ForEachBgrRow(source, from, context, [&](std::int32_t y, const std::uint8_t* bgr) {
            std::uint8_t* row = target.GetRow(y);
            if (row != nullptr) { ThresholdRow(bgr, row, width, threshold, context.Weights); }
        });
        return;
    }
    if (to == pf8p && from == pf24RGB) {
        TImQuantizer quantizer(target.QuantizerColors);
        ForEachBgrRow(source, from, context,
                      [&](std::int32_t, const std::uint8_t* bgr) { quantizer.AddRow(bgr, width); });
        quantizer.Build();
        target.ReplacePalette(quantizer.Palette(), kPaletteEntries);
        const TBulkAccess access(source, target);
        for (std::int32_t y = 0; y < height; ++y) {
            std::uint8_t* row = target.GetRow(y);
            const std::uint8_t* bgr = source.GetRow(y);
            if (row != nullptr && bgr != nullptr) { quantizer.MapRow(bgr, row, width); }
        }
        return;
    }
    if (to == pf8p && WritesFixedPalette(from) && target.GetPalette() != nullptr) {
        FillTargetPalette(from, target.GetPalette());
    }
    const TBulkAccess access(source, target);
    for (std::int32_t y = 0; y < height; ++y) {
        std::uint8_t* row = target.GetRow(y);
        const std::uint8_t* pixels = source.GetRow(y);
        if (row == nullptr || pixels == nullptr) { continue; }
        if (to == pf1g) {
            DitherRow(from, pixels, row, width, y, context);
        } else {
            ConvertRow(from, to, pixels, row, width, context);
        }
    }
}

TImPixelFormat FormatOfDepth(std::int32_t depth) {
    switch (depth) {
    case 1:
        return pf1g;
    case 8:
        return pf8p;
    case 24:
        return pf24RGB;
    case 32:
        return pf32RGB;
    default:
        return pfNoFormat;
    }
}

// The formats a platform bitmap holds; their bit count is the platform depth.
bool IsPlatformFormat(TImPixelFormat format) {
    return format == pf1g || format == pf8p || format == pf8g || format == pf24RGB ||
           format == pf32RGB;
}

// The rows of a platform bitmap, `stride` bytes each, copied out.
std::vector<std::uint8_t> CopyPlatformRows(TPlatformBitmap& platform) {
    const auto stride = static_cast<std::size_t>(platform.Stride());
    std::vector<std::uint8_t> rows(stride * static_cast<std::size_t>(platform.Height()));
    for (std::int32_t y = 0; y < platform.Height(); ++y) {
        std::memcpy(rows.data() + stride * static_cast<std::size_t>(y), platform.ScanLine(y),
                    stride);
    }
    return rows;
}

// A 1-bit platform bitmap rebuilt as 24-bit: bit 1 white, bit 0 black; the colour table is
// not consulted.
void ExpandPlatformBits(TPlatformBitmap& platform) {
    const std::vector<std::uint8_t> bits = CopyPlatformRows(platform);
    const auto stride = static_cast<std::size_t>(platform.Stride());
    platform.SetBitDepth(24);
    TImRowContext context;
    for (std::int32_t y = 0; y < platform.Height(); ++y) {
        ConvertRow(pf1g, pf24RGB, bits.data() + stride * static_cast<std::size_t>(y),
                   platform.ScanLine(y), platform.Width(), context);
    }
}

// A 24-bit platform bitmap reduced to 1 bit. The ordered dither here always whitens pixels
// whose red, green and blue are all at least 251.
void ReducePlatformToBits(TPlatformBitmap& platform, std::uint8_t mono_conversion,
                          const TImGrayWeights& weights) {
    const std::int32_t width = platform.Width();
    const std::int32_t height = platform.Height();
    const std::int64_t bit_stride = (static_cast<std::int64_t>(width) + 31) / 32 * 4;
    std::vector<std::uint8_t> bits(static_cast<std::size_t>(bit_stride * height), 0);
    TImRowContext context;
    context.Weights = weights;
    const auto bit_row = [&](std::int32_t y) { return bits.data() + bit_stride * y; };
    if (mono_conversion != 0) {
        TImMeanColor mean;
        for (std::int32_t y = 0; y < height; ++y) {
            mean.AddRow(platform.ScanLine(y), width);
        }
        const std::uint8_t threshold = mean.Threshold(weights);
        for (std::int32_t y = 0; y < height; ++y) {
            ThresholdRow(platform.ScanLine(y), bit_row(y), width, threshold, weights);
        }
    } else {
        for (std::int32_t y = 0; y < height; ++y) {
            const std::uint8_t* bgr = platform.ScanLine(y);
            std::uint8_t* row = bit_row(y);
            DitherRow(pf24RGB, bgr, row, width, y, context);
            for (std::int32_t x = 0; x < width; ++x) {
                const std::uint8_t* p = bgr + 3 * x;
                if (p[0] >= 251 && p[1] >= 251 && p[2] >= 251) {
                    row[x >> 3] = static_cast<std::uint8_t>(row[x >> 3] | (0x80 >> (x & 7)));
                }
            }
        }
    }
    platform.SetBitDepth(1);
    for (std::int32_t y = 0; y < height; ++y) {
        std::memcpy(platform.ScanLine(y), bit_row(y), static_cast<std::size_t>(bit_stride));
    }
}

// Every other pair: the platform pixels are taken into a memory bitmap, converted there by the
// full rules and written back at the depth of the result. Targets the platform cannot hold
// leave it unchanged (pf16g becomes pf8g, as it does when allocated there).
void ConvertPlatformGenerally(TPlatformBitmap& platform, TImPixelFormat format) {
    if (format == pf16g) { format = pf8g; }
    if (!IsPlatformFormat(format)) { return; }
    TImBitmap work;
    if (!work.Assign(platform) || work.IsEmpty()) { throw std::bad_alloc(); }
    work.SetPixelFormat(format);
    const TImPixelFormat produced = work.GetPixelFormat();
    if (work.IsEmpty() || !IsPlatformFormat(produced)) { throw std::bad_alloc(); }
    platform.SetBitDepth(work.GetBitCount());
    const auto bytes = static_cast<std::size_t>(std::min(platform.Stride(), work.RowLen()));
    const std::uint8_t access = work.Access;
    work.Access = kAccessRead;
    for (std::int32_t y = 0; y < platform.Height(); ++y) {
        const std::uint8_t* row = work.GetRow(y);
        if (row != nullptr) { std::memcpy(platform.ScanLine(y), row, bytes); }
    }
    work.Access = access;
    if (produced == pf8g) {
        platform.SetColorTable(GrayRampTable());
    } else if (produced == pf8p) {
        std::vector<TPlatformColor> table(kPaletteEntries);
        const std::uint8_t* palette = work.GetPalette();
        for (std::size_t i = 0; palette != nullptr && i < table.size(); ++i) {
            table[i] = PlatformColor(palette[3 * i + 2], palette[3 * i + 1], palette[3 * i]);
        }
        platform.SetColorTable(std::move(table));
    }
}

// The platform-bitmap conversion. Throws std::bad_alloc (or what the platform bitmap throws)
// when storage runs out.
void ConvertPlatform(TPlatformBitmap& platform, TImPixelFormat format, std::uint8_t mono_conversion,
                     const TImGrayWeights& weights) {
    const std::int32_t depth = platform.BitDepth();
    if (platform.Width() == 0 || platform.Height() == 0) {
        if (format == pf1g) { platform.SetBitDepth(1); }
        if (format == pf24RGB) { platform.SetBitDepth(24); }
    } else if (depth == 1 && format == pf24RGB) {
        ExpandPlatformBits(platform);
    } else if (depth == 24 && format == pf1g) {
        ReducePlatformToBits(platform, mono_conversion, weights);
    } else {
        ConvertPlatformGenerally(platform, format);
    }
}

} // namespace

void TImBitmap::SetPixelFormat(TImPixelFormat format) {
    const TImPixelFormat current = GetPixelFormat();
    if (format == current || static_cast<std::uint8_t>(format) >= kPixelFormatCount) { return; }

    if (location_ == locPlatformBitmap) {
        if (platform_ == nullptr) { return; }
        try {
            ConvertPlatform(*platform_, format, MonoConversion, CurrentGrayWeights());
        } catch (const std::exception&) {
            FreeImage(true);
            ForceRealloc = true;
            return;
        }
        // The colour table is read again; the format follows the platform bitmap's real depth.
        palette_.reset();
        palette_count_ = 0;
        synced_table_version_ = ~std::uint64_t{0};
        const TImPixelFormat produced = FormatOfDepth(platform_->BitDepth());
        SetGeometry(platform_->Width(), platform_->Height(),
                    produced == pf8p && platform_->IsGrayRamp() ? pf8g : produced);
        RebuildRowTable();
        Resync();
        return;
    }

    TImBitmap temporary;
    temporary.MinFileSize = MinFileSize;
    MoveTo(temporary);
    const std::int32_t width = temporary.width_;
    const std::int32_t height = temporary.height_;
    TImPixelFormat from = current;
    if (from != pfNoFormat && !IsOneStep(from, format)) {
        temporary.SetPixelFormat(pf24RGB);
        if (temporary.IsEmpty()) {
            FailToEmpty();
            return;
        }
        from = pf24RGB;
    }
    if (!Allocate(width, height, format)) { return; }
    TImRowContext context;
    context.Weights = CurrentGrayWeights();
    context.SourcePalette = temporary.palette_ ? temporary.palette_->data() : nullptr;
    TImPalette blank{};
    if (from == pf8p && context.SourcePalette == nullptr) { context.SourcePalette = blank.data(); }
    context.DisplayRangeMin = DisplayRangeMin;
    context.DisplayRangeMax = DisplayRangeMax;
    if (from != pfNoFormat) {
        ConvertRows(temporary, *this, from, format, context, MonoConversion);
        if (UsesDisplayRange(from, format, context)) { DisplayRangeMin = DisplayRangeMax = 0; }
    }
    alpha_ = std::move(temporary.alpha_);
}

} // namespace im

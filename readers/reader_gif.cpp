// SPDX-License-Identifier: GPL-3.0-or-later
// GIF through giflib's record-level interface, so that only the wanted frame is decoded and the
// others are skipped as raw data blocks while they are counted.
#include "readers/image_readers.h"
#include "readers/reader_support.h"

#include <gif_lib.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace im {

namespace {

using readers::Fail;

// Lets unique_ptr close the file. The close error code is discarded, since the outcome is already
// decided.
struct TGifCloser {
    void operator()(GifFileType* gif) const {
        int error = 0;
        DGifCloseFile(gif, &error);
    }
};

// giflib's input callback. UserData is the stream handed to DGifOpen in ReadGif. A short return
// count is how giflib notices the end of data.
int StreamRead(GifFileType* gif, GifByteType* data, int count) {
    return static_cast<int>(static_cast<TImStream*>(gif->UserData)->Read(data, count));
}

// Walks the frame's compressed sub-blocks without decoding them. giflib sets block to null after
// the last one.
bool SkipImageData(GifFileType* gif) {
    int code_size = 0;
    GifByteType* block = nullptr;
    if (DGifGetCode(gif, &code_size, &block) == GIF_ERROR) { return false; }
    while (block != nullptr) {
        if (DGifGetCodeNext(gif, &block) == GIF_ERROR) { return false; }
    }
    return true;
}

// The rows of an interlaced frame in the order they are stored: every 8th from 0, every 8th
// from 4, every 4th from 2, every 2nd from 1.
std::vector<std::int32_t> RowOrder(std::int32_t height, bool interlaced) {
    // For height 10, interlaced storage gives 0, 8, 4, 2, 6, 1, 3, 5, 7, 9.
    std::vector<std::int32_t> order;
    order.reserve(static_cast<std::size_t>(height));
    if (!interlaced) {
        for (std::int32_t y = 0; y < height; ++y) {
            order.push_back(y);
        }
        return order;
    }
    constexpr std::int32_t kStart[] = {0, 4, 2, 1};
    constexpr std::int32_t kStep[] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass) {
        for (std::int32_t y = kStart[pass]; y < height; y += kStep[pass]) {
            order.push_back(y);
        }
    }
    return order;
}

// Decodes the frame whose descriptor was just read, at the frame's own size rather than the
// logical screen size. transparent is -1 when no graphics control extension gave an index.
bool DecodeFrame(GifFileType* gif, std::int32_t transparent, TImBitmap& bitmap, TIOParams& params,
                 IOProgress& progress) {
    const GifImageDesc& desc = gif->Image;
    if (!readers::SizeAllowed(desc.Width, desc.Height)) { return false; }
    // The frame's local colour table takes precedence over the global one.
    const ColorMapObject* map = desc.ColorMap != nullptr ? desc.ColorMap : gif->SColorMap;
    // All 256 entries are set, so indexes beyond a short table show black rather than undefined
    // colours.
    std::uint8_t bgr[kPaletteEntries * 3] = {};
    if (map != nullptr && map->Colors != nullptr) {
        for (int i = 0; i < map->ColorCount && i < kPaletteEntries; ++i) {
            bgr[i * 3] = map->Colors[i].Blue;
            bgr[i * 3 + 1] = map->Colors[i].Green;
            bgr[i * 3 + 2] = map->Colors[i].Red;
        }
    } else {
        // No colour table at all: a gray ramp.
        for (int i = 0; i < kPaletteEntries; ++i) {
            bgr[i * 3] = bgr[i * 3 + 1] = bgr[i * 3 + 2] = static_cast<std::uint8_t>(i);
        }
    }
    const std::int32_t w = desc.Width;
    const std::int32_t h = desc.Height;
    // Row order and the line buffer are prepared before allocating. Every later failure still
    // returns false with the bitmap at the new size.
    const std::vector<std::int32_t> order = RowOrder(h, desc.Interlace);
    std::vector<GifPixelType> line(static_cast<std::size_t>(w));
    if (!readers::AllocateImage(bitmap, w, h, pf8p)) { return false; }
    readers::SetPalette(bitmap, bgr, kPaletteEntries);
    // Bits per sample reports the colour table's depth, or 8 when the ramp was used.
    readers::SetImageInfo(params, w, h, map != nullptr ? map->BitsPerPixel : 8, 1);
    readers::TAlphaWriter alpha;
    if (transparent >= 0 && !alpha.Create(bitmap)) { return false; }
    readers::StartRows(progress, h);
    // giflib returns rows in stored order, and each is written straight to its picture row.
    for (const std::int32_t y : order) {
        if (DGifGetLine(gif, line.data(), w) == GIF_ERROR) { return false; }
        std::copy(line.begin(), line.end(), bitmap.GetRow(y));
        if (alpha.Active()) {
            std::uint8_t* alpha_row = alpha.Row(y);
            for (std::int32_t x = 0; x < w; ++x) {
                // Alpha 0 only for the transparent index. Every other index stays opaque.
                alpha_row[x] = line[static_cast<std::size_t>(x)] == transparent ? 0 : 255;
            }
            alpha.Written(alpha_row, w);
        }
        progress.Advance();
        if (progress.Aborted()) { return false; }
    }
    alpha.Finish();
    return true;
}

} // namespace

bool ReadGif(TImStream& input, TImBitmap& bitmap, TIOParams& params, IOProgress& progress) {
    int error = 0;
    // The stream itself is passed as user data and read through StreamRead, so the file never has
    // to be held in memory.
    const std::unique_ptr<GifFileType, TGifCloser> gif(DGifOpen(&input, StreamRead, &error));
    if (!gif) { return Fail(progress); }
    // A negative index reads the first frame. An index past the last frame leaves decoded false
    // and fails.
    const std::int32_t wanted = std::max(0, params.ImageIndex);
    std::int32_t images = 0;
    // Set by a graphics control extension and consumed by the next image descriptor only.
    std::int32_t transparent = -1;
    bool decoded = false;
    bool finished = false;
    while (!finished) {
        GifRecordType type = UNDEFINED_RECORD_TYPE;
        if (DGifGetRecordType(gif.get(), &type) == GIF_ERROR) { break; }
        switch (type) {
        case IMAGE_DESC_RECORD_TYPE:
            if (DGifGetImageDesc(gif.get()) == GIF_ERROR) {
                finished = true;
                break;
            }
            // After the wanted frame is decoded, the loop goes on and skips the remaining frames,
            // only to count them.
            if (images == wanted) {
                if (!DecodeFrame(gif.get(), transparent, bitmap, params, progress)) {
                    return Fail(progress);
                }
                decoded = true;
            } else if (!SkipImageData(gif.get())) {
                finished = true;
            }
            ++images;
            // A transparency index never carries over to a later frame.
            transparent = -1;
            break;
        case EXTENSION_RECORD_TYPE: {
            int code = 0;
            GifByteType* extension = nullptr;
            if (DGifGetExtension(gif.get(), &code, &extension) == GIF_ERROR) {
                finished = true;
                break;
            }
            // extension[0] is the length of the first sub-block, and a graphics control block
            // needs 4 bytes.
            if (code == GRAPHICS_EXT_FUNC_CODE && extension != nullptr && extension[0] >= 4) {
                GraphicsControlBlock control{};
                if (DGifExtensionToGCB(extension[0], extension + 1, &control) == GIF_OK) {
                    transparent = control.TransparentColor;
                }
            }
            // The remaining sub-blocks must be drained before giflib can return the next record.
            while (extension != nullptr && !finished) {
                if (DGifGetExtensionNext(gif.get(), &extension) == GIF_ERROR) { finished = true; }
            }
            break;
        }
        default: // the trailer, or anything unknown
            finished = true;
            break;
        }
    }
    // Damage after the wanted frame costs only the count of the frames behind it.
    if (!decoded) { return Fail(progress); }
    // This counts the frames seen up to the trailer or the first damage, so it can be lower than
    // the true total.
    params.ImageCount = images;
    return !progress.Aborted();
}

} // namespace im

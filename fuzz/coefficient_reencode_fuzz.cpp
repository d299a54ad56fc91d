// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzzes the re-encoding of JPEG files from their coefficients: the file through
// ReencodeJpegFile (requantisation, turns, Huffman tables of its own counts, one block store kept
// from input to input as a batch keeps it), whose page must be a JPEG the reader decodes whole at
// the source's size or turned; and the arithmetic beneath it on numbers taken from the same
// bytes: the block requantiser against RequantiseCoefficient, and optimal Huffman tables of any
// counts, which must be complete prefix codes of at most 16 bits without the all-ones code.
//
// Input: byte 0 options (bit 0 optimised tables, bit 1 turned upright, bits 2-3 chroma sampling,
// bit 4 progressive, bit 5 optimal Huffman in the settings), byte 1 the quality; the rest is the
// file.
#include "bitmap/bitmap.h"
#include "bitmap/global_settings.h"
#include "bitmap/streams.h"
#include "io/jpeg_reencode.h"
#include "jpeg/jpeg_block_store.h"
#include "jpeg/jpeg_codec.h"
#include "jpeg/jpeg_huffman.h"
#include "jpeg/jpeg_transcode.h"
#include "params/io_params.h"
#include "params/io_progress.h"

#include <sys/mman.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

void Check(bool sound, const char* what) {
    if (!sound) {
        std::fprintf(stderr, "%s\n", what);
        std::abort();
    }
}

// The byte at `i` of the data, repeating.
std::uint8_t At(const std::uint8_t* data, std::size_t size, std::size_t i) {
    return data[i % size];
}

// Every coefficient of a block of the data's numbers, requantised between two tables of them
// (source entries of 8 or 16 bits, page entries of 1 to 255 as the page's baseline tables hold),
// the same as one by one.
void CheckRequantisation(const std::uint8_t* data, std::size_t size) {
    im::TImBlockRequantiser::TEntries from{};
    im::TImBlockRequantiser::TEntries to{};
    std::array<std::int16_t, 64> block{};
    const bool wide = (At(data, size, 0) & 1) != 0;
    for (std::size_t k = 0; k < 64; ++k) {
        from[k] = wide ? At(data, size, 2 * k) << 8 | At(data, size, 2 * k + 1) : At(data, size, k);
        to[k] = 1 + At(data, size, 128 + k) % 255;
        block[k] = static_cast<std::int16_t>(At(data, size, 192 + 2 * k) << 8 |
                                             At(data, size, 193 + 2 * k));
    }
    std::array<std::int16_t, 64> requantised = block;
    im::TImBlockRequantiser(from, to).Apply(requantised.data(), 1);
    for (std::size_t k = 0; k < 64; ++k) {
        Check(requantised[k] == im::RequantiseCoefficient(block[k], from[k], to[k], k != 0),
              "block requantiser differs from RequantiseCoefficient");
    }
    im::TImSymbolCounts counts{};
    (void)im::CountAcSymbols(block.data(), counts);
    (void)im::CountDcSymbol(block[0] - block[1], counts);
}

// An optimal table of counts made of the data: every symbol that occurs gets one code, no other
// does, and the code lengths fill at most the code space less the all-ones code.
void CheckHuffmanTable(const std::uint8_t* data, std::size_t size) {
    im::TImSymbolCounts counts{};
    std::size_t occurring = 0;
    for (std::size_t symbol = 0; symbol < 256; ++symbol) {
        // Mostly absent symbols, the others of counts up to 2^24.
        const std::uint8_t kind = At(data, size, 3 * symbol);
        if (kind % 4 != 0) { continue; }
        counts[symbol] = 1 + (std::int64_t{kind} << 16 | At(data, size, 3 * symbol + 1) << 8 |
                              At(data, size, 3 * symbol + 2));
        ++occurring;
    }
    const im::TImHuffmanTable table = im::OptimalHuffmanTable(counts);
    Check(table.Count == occurring, "a table with other symbols than occur");
    std::size_t coded = 0;
    std::uint64_t space = 0; // in units of 2^-16
    for (std::size_t length = 1; length <= 16; ++length) {
        coded += table.Bits[length];
        space += std::uint64_t{table.Bits[length]} << (16 - length);
    }
    Check(coded == table.Count, "code lengths do not add up to the symbols");
    Check(occurring == 0 || space <= 0xFFFF, "codes overfill the code space");
    std::array<bool, 256> seen{};
    for (std::size_t i = 0; i < table.Count; ++i) {
        const std::uint8_t symbol = table.Values[i];
        Check(!seen[symbol] && counts[symbol] > 0, "a symbol coded twice or never counted");
        seen[symbol] = true;
    }
}

// A file of `bytes` in memory that the re-encoder can open by its name.
class TMemoryFile {
public:
    TMemoryFile(const std::uint8_t* bytes, std::size_t size)
        : fd_(memfd_create("coefficient-reencode", MFD_CLOEXEC)) {
        written_ = fd_ >= 0 && write(fd_, bytes, size) == static_cast<ssize_t>(size);
    }
    ~TMemoryFile() {
        if (fd_ >= 0) { close(fd_); }
    }
    TMemoryFile(const TMemoryFile&) = delete;
    TMemoryFile& operator=(const TMemoryFile&) = delete;
    bool Written() const { return written_; }
    std::string Path() const { return "/proc/self/fd/" + std::to_string(fd_); }

private:
    int fd_;
    bool written_ = false;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3 || size > 1 << 18) { return 0; }
    CheckRequantisation(data + 2, size - 2);
    CheckHuffmanTable(data + 2, size - 2);

    im::GlobalSettings().MaxImagePixels = 1'000'000;
    const std::uint8_t options = data[0];
    const std::uint8_t* file = data + 2;
    const std::size_t file_size = size - 2;
    // The re-encoder reads every block the frame declares: pictures beyond the size cap are
    // left out here, as the readers' pixel limit leaves them out of the loader.
    im::TIOParams header;
    header.AutoAdjustOrientation = 0;
    {
        im::TImMemoryStream stream;
        if (!stream.WriteAll(file, static_cast<std::int64_t>(file_size)) || !stream.Seek(0)) {
            return 0;
        }
        im::TImBitmap unused;
        im::IOProgress progress;
        im::TImJpegReadOptions read;
        read.HeaderOnly = true;
        (void)im::ReadJpegStream(stream, unused, read, progress, header);
        if (progress.Aborted() ||
            std::int64_t{header.ImageWidth} * header.ImageHeight > 1'000'000) {
            return 0;
        }
    }

    im::TImJpegSettings settings;
    settings.Quality = 1 + data[1] % 100;
    settings.ChromaSampling = static_cast<std::uint8_t>((options >> 2 & 3) % 3);
    settings.Progressive = (options & 0x10) != 0;
    settings.OptimalHuffman = (options & 0x20) != 0;
    static im::TImJpegBlockStore blocks;
    const TMemoryFile memory(file, file_size);
    if (!memory.Written()) { return 0; }
    const auto page = im::ReencodeJpegFile(memory.Path(), settings, (options & 2) != 0,
                                           (options & 1) != 0, &blocks);
    if (!page) { return 0; }
    const bool same =
        page->Info.Width == header.ImageWidth && page->Info.Height == header.ImageHeight;
    const bool turned =
        page->Info.Width == header.ImageHeight && page->Info.Height == header.ImageWidth;
    Check(same || turned, "the page is not the source's size, nor turned");

    im::TImMemoryStream stream;
    if (!stream.WriteAll(page->Bytes.data(), static_cast<std::int64_t>(page->Bytes.size())) ||
        !stream.Seek(0)) {
        return 0;
    }
    im::TImBitmap decoded;
    im::IOProgress progress;
    im::TIOParams read_back;
    read_back.AutoAdjustOrientation = 0;
    (void)im::ReadJpegStream(stream, decoded, im::TImJpegReadOptions{}, progress, read_back);
    Check(!progress.Aborted(), "the page does not decode");
    Check(decoded.GetWidth() == page->Info.Width && decoded.GetHeight() == page->Info.Height,
          "the page decodes to another size");
    return 0;
}

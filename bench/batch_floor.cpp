// SPDX-License-Identifier: GPL-3.0-or-later
// The decode-and-encode floor of the batch benchmarks (bench/run_batch_benchmarks.sh): what a
// converter cannot go below when it decodes every picture fully and compresses it again, with
// no document around the data.
//
//   batch_floor jpeg FILE...   JPEG files: libjpeg-turbo decodes each one fully into one
//                              buffer (blue, green, red, as our bitmaps hold it) and
//                              compresses it again: quality 80, 4:2:0, integer DCT, no
//                              optimised Huffman tables.
//   batch_floor g4 FILE...     1-bit PNG files (libpng) or bilevel TIFF files, every page
//                              (libtiff): each page is decoded fully and compressed again as
//                              CCITT Group 4 by libtiff, one strip per page.
//
// The compressed bytes are counted, not kept: the JPEG destination reuses one buffer and the
// TIFF pages go to a reused memory file. Prints "files=N pages=P bytes=B" on success; any
// unreadable file ends the program with status 1 and a message.
#include <cstdio> // before jpeglib.h, which uses FILE without including it

#include <jpeglib.h>
#include <png.h>
#include <tiffio.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

// Ends the program with status 1 after the message. It is also libpng's error callback, which must
// never return to libpng; exit keeps that rule.
[[noreturn]] void Fail(const std::string& what) {
    std::fprintf(stderr, "batch_floor: %s\n", what.c_str());
    std::exit(1);
}

struct TFileCloser {
    void operator()(std::FILE* file) const noexcept { std::fclose(file); }
};
using TFile = std::unique_ptr<std::FILE, TFileCloser>;

// Never returns an empty handle: a file that cannot be opened ends the program.
TFile OpenForReading(const char* path) {
    TFile file(std::fopen(path, "rb"));
    if (!file) { Fail(std::string("cannot open ") + path); }
    return file;
}

// Totals over all files; 64-bit counters keep large batches from overflowing the byte sum.
struct TTotals {
    std::int64_t files = 0;
    std::int64_t pages = 0;
    std::int64_t bytes = 0;
};

// ---- JPEG -----------------------------------------------------------------------------------

// A destination that counts the compressed bytes and reuses one buffer for all of them.
class TCountingDestination {
public:
    // libjpeg calls init_destination from jpeg_start_compress, empty_output_buffer each time the
    // buffer is full, and term_destination from jpeg_finish_compress; each callback finds this
    // object again through client_data.
    explicit TCountingDestination(jpeg_compress_struct& info) {
        manager_.init_destination = [](j_compress_ptr cinfo) { Self(cinfo).Restart(); };
        // A full buffer counts all 64 KiB, then its contents are dropped and writing starts again
        // at its front. Returning TRUE tells libjpeg that space was made, so it never suspends.
        manager_.empty_output_buffer = [](j_compress_ptr cinfo) -> boolean {
            Self(cinfo).count_ += kBufferSize;
            Self(cinfo).Restart();
            return TRUE;
        };
        // Only the used part of the last buffer counts. For a 150,000-byte result two full buffers
        // add 131,072 and this adds the remaining 18,928.
        manager_.term_destination = [](j_compress_ptr cinfo) {
            TCountingDestination& self = Self(cinfo);
            self.count_ += static_cast<std::int64_t>(kBufferSize - self.manager_.free_in_buffer);
        };
        info.dest = &manager_;
        info.client_data = this;
    }
    TCountingDestination(TCountingDestination&&) = delete; // client_data holds `this`

    // Resets the count to zero so the next file is measured from nothing.
    std::int64_t TakeCount() { return std::exchange(count_, 0); }

private:
    static constexpr std::size_t kBufferSize = 64 * 1024;

    static TCountingDestination& Self(j_compress_ptr cinfo) {
        return *static_cast<TCountingDestination*>(cinfo->client_data);
    }
    void Restart() {
        // Restarting discards the bytes already written; only their number is kept.
        manager_.next_output_byte = buffer_.data();
        manager_.free_in_buffer = buffer_.size();
    }

    jpeg_destination_mgr manager_{};
    std::vector<JOCTET> buffer_ = std::vector<JOCTET>(kBufferSize);
    std::int64_t count_ = 0;
};

// One decompressor and one compressor serve every file. libjpeg's default error handler
// prints the message and ends the process, which is all a benchmark tool needs.
class TJpegFloor {
public:
    // Each error manager is set before its jpeg_create call, as libjpeg needs err in place first.
    // The destination is made after compress_ is created and lives on the heap, so its address
    // does not move.
    TJpegFloor() {
        decompress_.err = jpeg_std_error(&decompress_errors_);
        jpeg_create_decompress(&decompress_);
        compress_.err = jpeg_std_error(&compress_errors_);
        jpeg_create_compress(&compress_);
        destination_ = std::make_unique<TCountingDestination>(compress_);
    }
    ~TJpegFloor() {
        jpeg_destroy_compress(&compress_);
        jpeg_destroy_decompress(&decompress_);
    }
    TJpegFloor(TJpegFloor&&) = delete; // the destination points into compress_

    // Decodes the whole file into pixels_, then compresses that buffer with fixed settings and
    // returns the compressed size. jpeg_finish_decompress leaves the decompressor ready for the
    // next file's source, and the file closes when TFile leaves scope.
    std::int64_t Recompress(const char* path) {
        const TFile file = OpenForReading(path);
        jpeg_stdio_src(&decompress_, file.get());
        jpeg_read_header(&decompress_, TRUE);
        const bool gray = decompress_.jpeg_color_space == JCS_GRAYSCALE;
        // Gray and three-component files pass; a four-component file such as CMYK ends the
        // program.
        if (!gray && decompress_.num_components != 3) {
            Fail(std::string(path) + ": only gray and colour JPEG files are measured");
        }
        // JCS_EXT_BGR is a libjpeg-turbo extension that delivers bytes in blue, green, red order.
        decompress_.out_color_space = gray ? JCS_GRAYSCALE : JCS_EXT_BGR;
        decompress_.dct_method = JDCT_ISLOW;
        jpeg_start_decompress(&decompress_);
        const JDIMENSION width = decompress_.output_width;
        const JDIMENSION height = decompress_.output_height;
        // For example a 1600 × 1200 colour photo has a stride of 4800 bytes and needs 5,760,000
        // bytes of pixels.
        const std::size_t stride = std::size_t{width} * (gray ? 1 : 3);
        // The vector keeps its capacity across files, so it only reallocates for a larger picture.
        pixels_.resize(stride * height);
        while (decompress_.output_scanline < height) {
            // output_scanline is advanced by jpeg_read_scanlines, so each call fills the next row
            // of the buffer.
            JSAMPROW row = pixels_.data() + stride * decompress_.output_scanline;
            jpeg_read_scanlines(&decompress_, &row, 1);
        }
        jpeg_finish_decompress(&decompress_);

        compress_.image_width = width;
        compress_.image_height = height;
        compress_.input_components = gray ? 1 : 3;
        compress_.in_color_space = gray ? JCS_GRAYSCALE : JCS_EXT_BGR;
        // jpeg_set_defaults picks its defaults from in_color_space, so that must be set first. The
        // quality, DCT method, Huffman and sampling choices come after it because it would reset
        // them.
        jpeg_set_defaults(&compress_);
        // TRUE limits the quantisation tables to baseline (8-bit) values.
        jpeg_set_quality(&compress_, 80, TRUE);
        compress_.dct_method = JDCT_ISLOW;
        compress_.optimize_coding = FALSE;
        if (!gray) { // 4:2:0: luma 2 x 2, chroma 1 x 1
            compress_.comp_info[0].h_samp_factor = 2;
            compress_.comp_info[0].v_samp_factor = 2;
            for (int component = 1; component < 3; ++component) {
                compress_.comp_info[component].h_samp_factor = 1;
                compress_.comp_info[component].v_samp_factor = 1;
            }
        }
        // TRUE writes the full set of tables; this call also runs init_destination.
        jpeg_start_compress(&compress_, TRUE);
        while (compress_.next_scanline < height) {
            JSAMPROW row = pixels_.data() + stride * compress_.next_scanline;
            jpeg_write_scanlines(&compress_, &row, 1);
        }
        jpeg_finish_compress(&compress_);
        // jpeg_finish_compress has already run term_destination, so the count covers the whole
        // file.
        return destination_->TakeCount();
    }

private:
    jpeg_decompress_struct decompress_{};
    jpeg_error_mgr decompress_errors_{};
    jpeg_compress_struct compress_{};
    jpeg_error_mgr compress_errors_{};
    std::unique_ptr<TCountingDestination> destination_;
    std::vector<JSAMPLE> pixels_;
};

// ---- Group 4 --------------------------------------------------------------------------------

// A 1-bit page, 0 = white as Group 4 codes it, rows padded to whole bytes.
struct TBilevelPage {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> bits;

    // Bytes per row rounded up to whole bytes, for example a width of 2481 gives 311.
    std::size_t Stride() const { return (std::size_t{width} + 7) / 8; }
    // No bounds check: callers size bits to Stride() × height before using any row.
    std::uint8_t* Row(std::uint32_t y) { return bits.data() + Stride() * y; }
};

// A TIFF file in memory that keeps its buffer between pages, so writing a page costs only
// the encoding.
class TMemoryTiff {
public:
    // Empties the file while keeping the buffer's capacity, writes the page as a single-strip
    // Group 4 TIFF through the callbacks below, and returns the length of the memory file, header
    // and directory included. That length is read before the owner closes the handle.
    std::int64_t Encode(TBilevelPage& page) {
        bytes_.clear();
        position_ = 0;
        TIFF* tiff = TIFFClientOpen("floor.tif", "w", static_cast<thandle_t>(this), Read, Write,
                                    Seek, Close, Size, Map, Unmap);
        if (tiff == nullptr) { Fail("libtiff cannot open a memory file"); }
        const std::unique_ptr<TIFF, decltype(&TIFFClose)> owner(tiff, &TIFFClose);
        TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, page.width);
        TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, page.height);
        TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 1);
        TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
        TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
        // MINISWHITE makes 0 bits white, the convention TBilevelPage holds.
        TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
        TIFFSetField(tiff, TIFFTAG_FILLORDER, FILLORDER_MSB2LSB);
        // A strip as tall as the page puts the whole page in one strip.
        TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, page.height);
        for (std::uint32_t y = 0; y < page.height; ++y) {
            // Rows are written in order from 0, as libtiff needs for a compressed strip.
            if (TIFFWriteScanline(tiff, page.Row(y), y, 0) < 0) { Fail("libtiff cannot encode"); }
        }
        // Writing the directory flushes the encoded strip and finishes the page.
        if (TIFFWriteDirectory(tiff) == 0) { Fail("libtiff cannot finish a page"); }
        return static_cast<std::int64_t>(bytes_.size());
    }

private:
    static TMemoryTiff& Self(thandle_t handle) { return *static_cast<TMemoryTiff*>(handle); }
    // Copies no more than what lies between position_ and the end; at or past the end it returns 0
    // bytes instead of failing.
    static tmsize_t Read(thandle_t handle, void* data, tmsize_t size) {
        TMemoryTiff& self = Self(handle);
        const std::size_t available =
            self.position_ < self.bytes_.size() ? self.bytes_.size() - self.position_ : 0;
        const std::size_t count = std::min(available, static_cast<std::size_t>(size));
        std::memcpy(data, self.bytes_.data() + self.position_, count);
        self.position_ += count;
        return static_cast<tmsize_t>(count);
    }
    // Grows the buffer to cover the write, so a write after a seek past the end leaves a
    // zero-filled gap; a write before the end overwrites bytes in place.
    static tmsize_t Write(thandle_t handle, void* data, tmsize_t size) {
        TMemoryTiff& self = Self(handle);
        const std::size_t end = self.position_ + static_cast<std::size_t>(size);
        if (end > self.bytes_.size()) { self.bytes_.resize(end); }
        std::memcpy(self.bytes_.data() + self.position_, data, static_cast<std::size_t>(size));
        self.position_ = end;
        return size;
    }
    // Any whence other than SEEK_CUR or SEEK_END counts from 0. For example SEEK_END with offset 0
    // on a 1000-byte file gives 1000; positions past the end are allowed.
    static toff_t Seek(thandle_t handle, toff_t offset, int whence) {
        TMemoryTiff& self = Self(handle);
        const toff_t base = whence == SEEK_CUR   ? self.position_
                            : whence == SEEK_END ? self.bytes_.size()
                                                 : 0;
        self.position_ = static_cast<std::size_t>(base + offset);
        return self.position_;
    }
    // Nothing to release: the buffer belongs to the object and is reused for the next page.
    static int Close(thandle_t) { return 0; }
    static toff_t Size(thandle_t handle) { return Self(handle).bytes_.size(); }
    // Returning 0 offers no mapping, so libtiff reads through Read.
    static int Map(thandle_t, void**, toff_t*) { return 0; }
    static void Unmap(thandle_t, void*, toff_t) {}

    std::vector<std::uint8_t> bytes_;
    std::size_t position_ = 0;
};

void ReadPng(const char* path, TFile& file, TBilevelPage& page) {
    // The error callback calls Fail, so control never comes back to libpng and no setjmp is
    // needed; warnings use libpng's default handler.
    png_structp png = png_create_read_struct(
        PNG_LIBPNG_VER_STRING, nullptr,
        [](png_structp, png_const_charp message) { Fail(std::string("libpng: ") + message); },
        nullptr);
    if (png == nullptr) { Fail("libpng cannot start"); }
    png_infop info = png_create_info_struct(png);
    // Frees the read and info structs when the function returns.
    struct TPngReader {
        png_structp png;
        png_infop info;
        ~TPngReader() { png_destroy_read_struct(&png, &info, nullptr); }
    } reader{png, info};
    png_init_io(png, file.get());
    png_read_info(png, info);
    if (png_get_bit_depth(png, info) != 1 || png_get_channels(png, info) != 1 ||
        png_get_color_type(png, info) != PNG_COLOR_TYPE_GRAY) {
        Fail(std::string(path) + ": only 1-bit gray PNG files are measured");
    }
    // Each row is read exactly once with png_read_row, which only gives whole rows for a picture
    // that is not interlaced.
    if (png_get_interlace_type(png, info) != PNG_INTERLACE_NONE) {
        Fail(std::string(path) + ": interlaced PNG files are not measured");
    }
    png_set_invert_mono(png); // PNG gray 0 is black; Group 4 codes 0 as white
    page.width = png_get_image_width(png, info);
    page.height = png_get_image_height(png, info);
    page.bits.resize(page.Stride() * page.height);
    for (std::uint32_t y = 0; y < page.height; ++y) {
        // A 1-bit gray row is exactly Stride() bytes, so libpng fills one page row per call.
        png_read_row(png, page.Row(y), nullptr);
    }
    // The null info pointer discards any chunks after the image data.
    png_read_end(png, nullptr);
}

// Decodes every page of a TIFF file into page and encodes it again through output. It adds to
// totals.pages itself but returns the byte sum for the caller to add.
std::int64_t RecompressTiffPages(const char* path, TMemoryTiff& output, TBilevelPage& page,
                                 TTotals& totals) {
    const std::unique_ptr<TIFF, decltype(&TIFFClose)> tiff(TIFFOpen(path, "r"), &TIFFClose);
    if (!tiff) { Fail(std::string("libtiff cannot open ") + path); }
    std::int64_t bytes = 0;
    do {
        // The starting values stay when a tag is missing: TIFFGetFieldDefaulted supplies libtiff's
        // default for bits and samples, while a missing photometric tag leaves MINISWHITE.
        std::uint16_t bits = 1;
        std::uint16_t samples = 1;
        std::uint16_t photometric = PHOTOMETRIC_MINISWHITE;
        TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_BITSPERSAMPLE, &bits);
        TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_SAMPLESPERPIXEL, &samples);
        TIFFGetField(tiff.get(), TIFFTAG_PHOTOMETRIC, &photometric);
        if (bits != 1 || samples != 1) {
            Fail(std::string(path) + ": only bilevel TIFF pages are measured");
        }
        // Read straight into the page's 32-bit fields, the type libtiff uses for these tags.
        TIFFGetField(tiff.get(), TIFFTAG_IMAGEWIDTH, &page.width);
        TIFFGetField(tiff.get(), TIFFTAG_IMAGELENGTH, &page.height);
        page.bits.resize(page.Stride() * page.height);
        for (std::uint32_t y = 0; y < page.height; ++y) {
            if (TIFFReadScanline(tiff.get(), page.Row(y), y, 0) < 0) {
                Fail(std::string(path) + ": libtiff cannot decode a row");
            }
            // A MINISBLACK page is inverted byte by byte over the whole stride, so 0 means white
            // as the encoder expects.
            if (photometric == PHOTOMETRIC_MINISBLACK) {
                std::uint8_t* row = page.Row(y);
                for (std::size_t x = 0; x < page.Stride(); ++x) {
                    row[x] = static_cast<std::uint8_t>(~row[x]);
                }
            }
        }
        bytes += output.Encode(page);
        ++totals.pages;
    } while (TIFFReadDirectory(tiff.get()) != 0);
    return bytes;
}

// A file shorter than 8 bytes, or one without the PNG signature, is treated as TIFF. The rewind
// puts the reader back at byte 0, where libpng expects the signature.
bool IsPng(std::FILE* file) {
    unsigned char signature[8] = {};
    const bool png = std::fread(signature, 1, 8, file) == 8 && png_sig_cmp(signature, 0, 8) == 0;
    std::rewind(file);
    return png;
}

} // namespace

int main(int argc, char** argv) {
    const std::string_view mode = argc > 1 ? argv[1] : "";
    // Usage errors exit with 2, kept apart from the 1 that Fail uses for unreadable files.
    if (argc < 3 || (mode != "jpeg" && mode != "g4")) {
        std::fputs("Usage: batch_floor jpeg|g4 FILE...\n", stderr);
        return 2;
    }
    TTotals totals;
    if (mode == "jpeg") {
        // One decompressor and compressor pair serves every file; each JPEG counts as one page.
        TJpegFloor floor;
        for (int i = 2; i < argc; ++i) {
            totals.bytes += floor.Recompress(argv[i]);
            ++totals.pages;
            ++totals.files;
        }
    } else {
        // Reused across files so the TIFF buffer and page bits keep their capacity.
        TMemoryTiff output;
        TBilevelPage page;
        for (int i = 2; i < argc; ++i) {
            TFile file = OpenForReading(argv[i]);
            if (IsPng(file.get())) {
                ReadPng(argv[i], file, page);
                totals.bytes += output.Encode(page);
                ++totals.pages;
            } else {
                // Closes the stdio handle before libtiff opens the path on its own.
                file.reset();
                totals.bytes += RecompressTiffPages(argv[i], output, page, totals);
            }
            ++totals.files;
        }
    }
    // Cast to long long so %lld matches on every platform.
    std::printf("files=%lld pages=%lld bytes=%lld\n", static_cast<long long>(totals.files),
                static_cast<long long>(totals.pages), static_cast<long long>(totals.bytes));
    return 0;
}

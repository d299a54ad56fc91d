// SPDX-License-Identifier: GPL-3.0-or-later
// The libjpeg objects of one read or one write, wrapped so that no library error can unwind C++
// frames: the error manager jumps back into Run(), whose frame owns nothing with a destructor.
#pragma once

#include "bitmap/streams.h"

#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include <jpeglib.h>

namespace im {

// What a library error carries out of the error manager: the message code and its text.
// Never thrown; the adapter reads it after Run() returned false.
struct EImJpegException {
    std::int32_t Code = 0;
    std::string Message;
};

// The library's code for "Application transferred too few scanlines": the error exit only
// records it and returns, so a read that stops early can still finish.
inline constexpr int kJpegTooFewScanlines = 67;

// The text of a library message with every format directive replaced by "?"
// ("Not a JPEG file: starts with 0x? 0x?"); a code outside the table gives "Corrupted".
std::string JpegMessageText(int code);

// One record per read or write; `Manager` comes first so the library's pointer is ours.
struct TJpegErrorManager {
    jpeg_error_mgr Manager{};
    bool* AbortFlag = nullptr; // set on every error exit while attached
    std::int32_t WarningCount = 0;
    EImJpegException Error;
    std::jmp_buf Jump{};
};

// The stream source: a 65,536-byte buffer; once the stream has nothing more it supplies a fake
// end-of-image marker, so a cut file still decodes to the end with a library warning.
struct TJpegSource {
    static constexpr std::size_t kBufferSize = 65536;
    jpeg_source_mgr Manager{};
    TImStream* Stream = nullptr;
    bool* AbortFlag = nullptr; // set when the stream is empty at the very start
    bool StartOfFile = true;
    std::unique_ptr<JOCTET[]> Buffer;
};

// The stream destination: a 65,536-byte buffer; a short write sets the abort flag.
struct TJpegDestination {
    static constexpr std::size_t kBufferSize = 65536;
    jpeg_destination_mgr Manager{};
    TImStream* Stream = nullptr;
    bool* AbortFlag = nullptr;
    std::unique_ptr<JOCTET[]> Buffer;
};

void InstallErrorManager(TJpegErrorManager& errors, jpeg_common_struct& info);

class TJpegDecompressor {
public:
    // `abort_flag` is set by every library error and by an empty stream.
    explicit TJpegDecompressor(bool* abort_flag) noexcept;
    ~TJpegDecompressor();
    TJpegDecompressor(TJpegDecompressor&&) = delete; // the library holds pointers into this

    // False when the library object could not be created (no memory).
    bool Created() const { return created_; }
    jpeg_decompress_struct& Info() { return info_; }
    TJpegErrorManager& Errors() { return errors_; }
    // Reads compressed data from `stream` from now on.
    void AttachSource(TImStream& stream);

    // Runs `step`, which may only call libjpeg and touch plain data (nothing with a
    // destructor). False when the library raised an error; Errors().Error holds it.
    template <class Step> [[nodiscard]] bool Run(Step&& step) {
        if (setjmp(errors_.Jump) != 0) { return false; }
        step(info_);
        return true;
    }

private:
    jpeg_decompress_struct info_{};
    TJpegErrorManager errors_;
    TJpegSource source_;
    bool created_ = false;
};

class TJpegCompressor {
public:
    explicit TJpegCompressor(bool* abort_flag) noexcept;
    ~TJpegCompressor();
    TJpegCompressor(TJpegCompressor&&) = delete;

    bool Created() const { return created_; }
    jpeg_compress_struct& Info() { return info_; }
    TJpegErrorManager& Errors() { return errors_; }
    // Writes compressed data to `stream`; a short write sets `abort_flag`.
    void AttachDestination(TImStream& stream, bool* abort_flag);

    template <class Step> [[nodiscard]] bool Run(Step&& step) {
        if (setjmp(errors_.Jump) != 0) { return false; }
        step(info_);
        return true;
    }

private:
    jpeg_compress_struct info_{};
    TJpegErrorManager errors_;
    TJpegDestination destination_;
    bool created_ = false;
};

} // namespace im

// SPDX-License-Identifier: GPL-3.0-or-later
#include "jpeg/jpeg_library.h"

#include <cstring>
#include <vector>

namespace im {

namespace {

// The library's own message table, read once: its texts with the printf directives blanked.
std::vector<std::string> BuildMessageTable() {
    // jpeg_std_error fills this stack copy only to reach the library's default message table and
    // last_jpeg_message. The copy is never attached to a decoder or an encoder.
    jpeg_error_mgr standard{};
    jpeg_std_error(&standard);
    std::vector<std::string> table;
    for (int code = 0; code <= standard.last_jpeg_message; ++code) {
        const char* text = standard.jpeg_message_table[code];
        std::string plain;
        // A null table entry becomes an empty string, so the table keeps one slot per code and
        // each index stays equal to its message code.
        for (const char* c = text != nullptr ? text : ""; *c != '\0'; ++c) {
            if (*c != '%') {
                plain += *c;
                continue;
            }
            // Flags, width, precision and length modifiers, then the conversion character.
            ++c;
            // Skips the flags, digits, dots and length letters after '%'. One '?' then stands for
            // the whole directive, e.g. "0x%02x" becomes "0x?": the loop stops on 'x', and the
            // for-loop's ++c steps past it.
            while (*c != '\0' && std::strchr("-+ #0123456789.hlLqjzt", *c) != nullptr) {
                ++c;
            }
            plain += '?';
            // A '%' or modifier at the very end leaves c on the NUL; breaking here keeps the
            // for-loop's ++c from stepping past the terminator.
            if (*c == '\0') { break; }
        }
        table.push_back(std::move(plain));
    }
    return table;
}

TJpegErrorManager& ErrorsOf(j_common_ptr info) {
    // `Manager` is the first member of a standard-layout record.
    return *reinterpret_cast<TJpegErrorManager*>(info->err);
}

// The abort flag is set before the code is looked at, so even the too-few-scanlines case reaches
// the caller. For that code only, control returns into the library. Any other code is stored with
// its text and jumps back to the setjmp in Run(), which then returns false.
void ErrorExit(j_common_ptr info) {
    TJpegErrorManager& errors = ErrorsOf(info);
    if (errors.AbortFlag != nullptr) { *errors.AbortFlag = true; }
    const int code = errors.Manager.msg_code;
    if (code == kJpegTooFewScanlines) { return; }
    errors.Error.Code = code;
    errors.Error.Message = JpegMessageText(code);
    std::longjmp(errors.Jump, 1);
}

// The library passes -1 for warnings and 0 or more for trace messages. Only warnings are counted,
// and nothing is printed.
void EmitMessage(j_common_ptr info, int level) {
    if (level == -1) { ++ErrorsOf(info).WarningCount; }
}

void OutputMessage(j_common_ptr) {}

// Writes an empty string, so nothing gets formatted text from the library here; JpegMessageText is
// the text source instead.
void FormatMessage(j_common_ptr, char* buffer) {
    if (buffer != nullptr) { buffer[0] = '\0'; }
}

// Installed as reset_error_mgr. It clears both our warning count and the library's own, so counts
// start again from zero for the next image.
void ResetErrors(j_common_ptr info) {
    TJpegErrorManager& errors = ErrorsOf(info);
    errors.WarningCount = 0;
    errors.Manager.num_warnings = 0;
    errors.Manager.msg_code = 0;
}

TJpegSource& SourceOf(j_decompress_ptr info) { return *reinterpret_cast<TJpegSource*>(info->src); }

// Marks that no byte has been read yet, so a stream that is empty on the first fill can be told
// apart from one cut short later.
void InitSource(j_decompress_ptr info) { SourceOf(info).StartOfFile = true; }

boolean FillInputBuffer(j_decompress_ptr info) {
    TJpegSource& source = SourceOf(info);
    std::int64_t got = source.Stream->Read(source.Buffer.get(), TJpegSource::kBufferSize);
    // On end of stream or a failed read, the abort flag is set only if nothing was read before.
    // Either way the buffer then holds two bytes: FF and JPEG_EOI.
    if (got <= 0) {
        if (source.StartOfFile && source.AbortFlag != nullptr) { *source.AbortFlag = true; }
        // A fake end-of-image marker lets the library finish a cut file with a warning.
        source.Buffer[0] = 0xFF;
        source.Buffer[1] = JPEG_EOI;
        got = 2;
    }
    source.Manager.next_input_byte = source.Buffer.get();
    source.Manager.bytes_in_buffer = static_cast<std::size_t>(got);
    // Every later fill counts as past the start, including one that supplied the fake marker.
    source.StartOfFile = false;
    return TRUE;
}

// Skips by using up whole buffers. With 10,000 bytes left, skipping 100,000 drops those bytes and
// refills. If each refill is full, it drops 65,536 more, refills again and lands 24,464 bytes into
// the third buffer.
void SkipInputData(j_decompress_ptr info, long count) {
    if (count <= 0) { return; }
    TJpegSource& source = SourceOf(info);
    auto remaining = static_cast<std::size_t>(count);
    while (remaining > source.Manager.bytes_in_buffer) {
        remaining -= source.Manager.bytes_in_buffer;
        FillInputBuffer(info);
    }
    source.Manager.next_input_byte += remaining;
    source.Manager.bytes_in_buffer -= remaining;
}

void TermSource(j_decompress_ptr) {}

TJpegDestination& DestinationOf(j_compress_ptr info) {
    return *reinterpret_cast<TJpegDestination*>(info->dest);
}

// Hands the whole buffer to the library; it is also called after each flush, so new bytes start at
// the buffer's beginning again.
void InitDestination(j_compress_ptr info) {
    TJpegDestination& destination = DestinationOf(info);
    destination.Manager.next_output_byte = destination.Buffer.get();
    destination.Manager.free_in_buffer = TJpegDestination::kBufferSize;
}

// A write that stores fewer bytes than it was given sets the abort flag, if one is attached. The
// bytes are not written again, and the buffer is reused as free.
void WriteOut(TJpegDestination& destination, std::size_t count) {
    if (count == 0) { return; }
    const auto size = static_cast<std::int64_t>(count);
    if (destination.Stream->Write(destination.Buffer.get(), size) != size &&
        destination.AbortFlag != nullptr) {
        *destination.AbortFlag = true;
    }
}

// Called by the library when the buffer is full, so all 65,536 bytes are flushed. Returning TRUE
// means the encoder does not suspend.
boolean EmptyOutputBuffer(j_compress_ptr info) {
    TJpegDestination& destination = DestinationOf(info);
    WriteOut(destination, TJpegDestination::kBufferSize);
    InitDestination(info);
    return TRUE;
}

// Flushes only the used part: with 1,000 bytes free, 64,536 are written.
void TermDestination(j_compress_ptr info) {
    TJpegDestination& destination = DestinationOf(info);
    WriteOut(destination, TJpegDestination::kBufferSize - destination.Manager.free_in_buffer);
    InitDestination(info);
}

} // namespace

// The table is built on the first call and shared after that; initialising a function-local static
// is thread-safe in C++11.
std::string JpegMessageText(int code) {
    static const std::vector<std::string> table = BuildMessageTable();
    if (code < 0 || static_cast<std::size_t>(code) >= table.size()) { return "Corrupted"; }
    return table[static_cast<std::size_t>(code)];
}

// The defaults are filled first and then the handlers are replaced. info.err points at Manager,
// which ErrorsOf uses to reach the enclosing record.
void InstallErrorManager(TJpegErrorManager& errors, jpeg_common_struct& info) {
    info.err = jpeg_std_error(&errors.Manager);
    errors.Manager.error_exit = ErrorExit;
    errors.Manager.emit_message = EmitMessage;
    errors.Manager.output_message = OutputMessage;
    errors.Manager.format_message = FormatMessage;
    errors.Manager.reset_error_mgr = ResetErrors;
}

// The error manager must be in place before jpeg_create_decompress, which reports out of memory
// through it. Running creation inside Run turns that error into created_ == false, so the
// destructor skips an object that was never made.
TJpegDecompressor::TJpegDecompressor(bool* abort_flag) noexcept {
    errors_.AbortFlag = abort_flag;
    source_.AbortFlag = abort_flag;
    InstallErrorManager(errors_, *reinterpret_cast<jpeg_common_struct*>(&info_));
    created_ = Run([](jpeg_decompress_struct& info) { jpeg_create_decompress(&info); });
}

TJpegDecompressor::~TJpegDecompressor() {
    if (created_) { jpeg_destroy_decompress(&info_); }
}

// The buffer is allocated only once and kept across attachments. With bytes_in_buffer at 0, the
// library calls FillInputBuffer before it needs its first byte.
void TJpegDecompressor::AttachSource(TImStream& stream) {
    if (!source_.Buffer) { source_.Buffer = std::make_unique<JOCTET[]>(TJpegSource::kBufferSize); }
    source_.Stream = &stream;
    source_.StartOfFile = true;
    source_.Manager.init_source = InitSource;
    source_.Manager.fill_input_buffer = FillInputBuffer;
    source_.Manager.skip_input_data = SkipInputData;
    source_.Manager.resync_to_restart = jpeg_resync_to_restart;
    source_.Manager.term_source = TermSource;
    source_.Manager.next_input_byte = nullptr;
    source_.Manager.bytes_in_buffer = 0;
    info_.src = &source_.Manager;
}

// Same order as the decompressor. The destination's own abort flag is given only to
// AttachDestination.
TJpegCompressor::TJpegCompressor(bool* abort_flag) noexcept {
    errors_.AbortFlag = abort_flag;
    InstallErrorManager(errors_, *reinterpret_cast<jpeg_common_struct*>(&info_));
    created_ = Run([](jpeg_compress_struct& info) { jpeg_create_compress(&info); });
}

TJpegCompressor::~TJpegCompressor() {
    if (created_) { jpeg_destroy_compress(&info_); }
}

// next_output_byte and free_in_buffer are set by InitDestination when the library starts writing,
// not here.
void TJpegCompressor::AttachDestination(TImStream& stream, bool* abort_flag) {
    if (!destination_.Buffer) {
        destination_.Buffer = std::make_unique<JOCTET[]>(TJpegDestination::kBufferSize);
    }
    destination_.Stream = &stream;
    destination_.AbortFlag = abort_flag;
    destination_.Manager.init_destination = InitDestination;
    destination_.Manager.empty_output_buffer = EmptyOutputBuffer;
    destination_.Manager.term_destination = TermDestination;
    info_.dest = &destination_.Manager;
}

} // namespace im

// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzzes the invisible text of searchable pages: words of any bytes in boxes of any numbers
// through the placement, the PDF operators and the PostScript lines. Each must stay within what
// its document can carry: codes the ToUnicode map and the Type 3 fonts name (no controls, no
// surrogates), finite sizes, balanced operators, 7-bit text.
//
// Input: bytes 0-1 and 2-3 the picture's width and height for PostScript (signed, big-endian);
// then words, each a length byte (0 to 63 bytes of text), the text, and six signed 32-bit
// numbers (left, top, right, bottom, baseline, ascent).
#include "params/text_layer.h"
#include "pdf/pdf_text_layer.h"
#include "ps/ps_text_layer.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

void Check(bool sound, const char* what) {
    if (!sound) {
        std::fprintf(stderr, "%s\n", what);
        std::abort();
    }
}

class TReader {
public:
    TReader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    bool Has(std::size_t count) const { return size_ - at_ >= count; }
    std::uint8_t Byte() { return data_[at_++]; }
    std::int32_t Signed(int bytes) {
        std::uint32_t value = 0;
        for (int i = 0; i < bytes; ++i) {
            value = value << 8 | Byte();
        }
        if (bytes == 2) { return static_cast<std::int16_t>(value); }
        return static_cast<std::int32_t>(value);
    }
    std::string Text(std::size_t count) {
        std::string text(reinterpret_cast<const char*>(data_ + at_), count);
        at_ += count;
        return text;
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

std::size_t Count(std::string_view text, std::string_view what) {
    std::size_t count = 0;
    for (std::size_t at = text.find(what); at != std::string_view::npos;
         at = text.find(what, at + what.size())) {
        ++count;
    }
    return count;
}

bool Printable(std::string_view text, bool crlf) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '\n' && (!crlf || (i > 0 && text[i - 1] == '\r'))) { continue; }
        if (c == '\r' && crlf && i + 1 < text.size() && text[i + 1] == '\n') { continue; }
        if (c < 0x20 || c > 0x7E) { return false; }
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 4 || size > 16 * 1024) { return 0; }
    TReader input(data, size);
    const std::int32_t width = input.Signed(2);
    const std::int32_t height = input.Signed(2);
    im::TImTextLayer layer;
    while (input.Has(1)) {
        const std::size_t length = input.Byte() % 64;
        if (!input.Has(length + 24)) { break; }
        im::TImTextWord word;
        word.Text = input.Text(length);
        word.Left = input.Signed(4);
        word.Top = input.Signed(4);
        word.Right = input.Signed(4);
        word.Bottom = input.Signed(4);
        word.Baseline = input.Signed(4);
        word.Ascent = input.Signed(4);
        layer.Words.push_back(std::move(word));
    }

    const std::vector<im::TImPlacedWord> placed = im::PlaceTextLayer(layer);
    for (const im::TImPlacedWord& word : placed) {
        Check(!word.Codes.empty(), "a placed word without codes");
        Check(std::isfinite(word.Scale) && word.Scale > 0, "scale not finite and positive");
        Check(std::isfinite(word.Size) && word.Size > 0, "size not finite and positive");
        for (const char16_t code : word.Codes) {
            Check(code >= 0x20 && (code < 0x7F || code > 0x9F), "a control character placed");
            Check(code < 0xD800 || code > 0xDFFF, "a surrogate placed");
        }
    }

    const std::string pdf = im::PdfTextLayerOperators(layer);
    Check(pdf.empty() == placed.empty(), "PDF operators for nothing, or none for words");
    if (!pdf.empty()) {
        Check(pdf.starts_with("BT\n3 Tr\n/Ocr1 1 Tf\n") && pdf.ends_with("\nET"),
              "PDF text object not closed");
        Check(Count(pdf, " Tm\n<") == placed.size() && Count(pdf, "> Tj\n") == placed.size(),
              "PDF operators do not match the words");
        Check(Printable(pdf, false), "PDF operators not printable");
        Check(pdf.find("nan") == std::string::npos && pdf.find("inf") == std::string::npos,
              "PDF number not finite");
    }

    const std::string ps = im::PsTextLayerLines(layer, width, height);
    Check(ps.empty() == (placed.empty() || width < 1 || height < 1),
          "PostScript lines for nothing, or none for words");
    if (!ps.empty()) {
        Check(ps.starts_with("gsave\r\n") && ps.ends_with("grestore\r\n"),
              "PostScript layer not in its own graphics state");
        Check(Count(ps, "gsave") == Count(ps, "grestore"), "PostScript gsave unbalanced");
        Check(Count(ps, "> show grestore\r\n") == placed.size(),
              "PostScript lines do not match the words");
        Check(Printable(ps, true), "PostScript lines not 7-bit text with CR LF");
    }
    return 0;
}

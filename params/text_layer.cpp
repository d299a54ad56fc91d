// SPDX-License-Identifier: GPL-3.0-or-later
#include "params/text_layer.h"

namespace im {

namespace {

constexpr char16_t kReplacement = 0xFFFD;

// This covers the C0 controls, DEL and the C1 controls.
bool IsControl(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

} // namespace

std::u16string TextLayerCodes(std::string_view text) {
    std::u16string codes;
    // Each input byte yields at most one code, so the byte count bounds the result.
    codes.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        // The sequence's length and the smallest character it may encode (no overlong forms).
        std::size_t length = 1;
        char32_t c = lead;
        char32_t least = 0;
        // Lead bytes C0, C1 and F5 to FF, and stray continuation bytes 80 to BF, all fall to the
        // last branch and become one U+FFFD each.
        if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            // The lead byte keeps only its payload bits (3, 4 or 5); the continuation bytes add 6
            // bits each.
            c = lead & 0x07u;
            least = 0x10000;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            c = lead & 0x0Fu;
            least = 0x800;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            c = lead & 0x1Fu;
            least = 0x80;
        } else if (lead >= 0x80) {
            codes.push_back(kReplacement);
            ++i;
            continue;
        }
        std::size_t taken = 1;
        // This stops at the end of the text or at the first byte that is not a continuation byte;
        // that byte is not consumed and is decoded next as a lead of its own.
        while (taken < length && i + taken < text.size() &&
               (static_cast<unsigned char>(text[i + taken]) & 0xC0u) == 0x80u) {
            c = (c << 6) | (static_cast<unsigned char>(text[i + taken]) & 0x3Fu);
            ++taken;
        }
        i += taken;
        // This rejects cut-off sequences, overlong forms (E0 80 80 gives 0, below 0x800),
        // surrogates and anything beyond the Basic Multilingual Plane. Every four-byte sequence
        // therefore becomes U+FFFD, since its least is 0x10000.
        if (taken < length || c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF) ||
            c > 0xFFFF) {
            codes.push_back(kReplacement);
        } else if (!IsControl(c)) {
            codes.push_back(static_cast<char16_t>(c));
        }
    }
    return codes;
}

std::vector<TImPlacedWord> PlaceTextLayer(const TImTextLayer& layer) {
    std::vector<TImPlacedWord> placed;
    for (const TImTextWord& word : layer.Words) {
        std::u16string codes = TextLayerCodes(word.Text);
        // From edge to edge of 32-bit coordinates is 2^32 - 1 pixels.
        const std::int64_t width = std::int64_t{word.Right} - word.Left;
        // This also keeps advances above zero for the division below: a word whose codes are all
        // controls is skipped, as is one with an empty or inverted box or no ascent.
        if (codes.empty() || width <= 0 || word.Ascent <= 0) { continue; }
        // This is the word's advance in text units: 3 codes are 1.5 units.
        const double advances = static_cast<double>(codes.size()) * kTextLayerAdvance / 1000.0;
        // Those 3 codes in a 60-pixel box give a scale of 40, and a 16-pixel ascent gives a size
        // of 20.
        placed.push_back({std::move(codes), word.Left, word.Baseline,
                          static_cast<double>(width) / advances,
                          word.Ascent * 1000.0 / kTextLayerAscent});
    }
    return placed;
}

} // namespace im

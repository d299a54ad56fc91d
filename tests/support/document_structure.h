// SPDX-License-Identifier: GPL-3.0-or-later
// Structure checks of whole documents, without an outside tool: used by the page-writing fuzz
// target, where a call to qpdf or Ghostscript per input would be far too slow. Each returns an
// empty text when the document is sound, or what is wrong with it.
#pragma once

#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>

namespace im::test {

namespace detail {

inline bool ParseNumber(std::string_view text, std::int64_t& value) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size();
}

// The number written after `key` up to the next line feed.
inline bool NumberAfter(std::string_view text, std::size_t at, std::int64_t& value) {
    const std::size_t end = text.find('\n', at);
    return end != std::string_view::npos && ParseNumber(text.substr(at, end - at), value);
}

} // namespace detail

// A PDF file as our writer makes it: header, objects numbered 1..n each reached by its
// cross-reference entry, every stream exactly /Length bytes long, trailer, startxref, %%EOF.
inline std::string CheckPdfStructure(std::string_view text) {
    using detail::NumberAfter;
    if (!text.starts_with("%PDF-1.4\n")) { return "no PDF header"; }
    const std::size_t startxref = text.rfind("startxref\n");
    std::int64_t xref = 0;
    if (startxref == std::string_view::npos || !NumberAfter(text, startxref + 10, xref) ||
        xref < 0 || static_cast<std::size_t>(xref) >= text.size() ||
        !text.substr(static_cast<std::size_t>(xref)).starts_with("xref\n0 ")) {
        return "startxref does not point at the cross-reference table";
    }
    std::size_t at = static_cast<std::size_t>(xref) + 7;
    std::int64_t count = 0;
    if (!NumberAfter(text, at, count) || count < 1) { return "bad cross-reference count"; }
    at = text.find('\n', at) + 1;
    if (text.substr(at, 20) != "0000000000 65535 f \n") { return "bad free entry"; }
    at += 20;
    for (std::int64_t number = 1; number < count; ++number, at += 20) {
        const std::string_view entry = text.substr(at, 20);
        std::int64_t offset = 0;
        if (entry.size() != 20 || entry.substr(10) != " 00000 n \n" ||
            !detail::ParseNumber(entry.substr(0, 10), offset) || offset < 0 ||
            static_cast<std::size_t>(offset) >= text.size()) {
            return "bad cross-reference entry " + std::to_string(number);
        }
        const std::string head = std::to_string(number) + " 0 obj\n";
        std::string_view object = text.substr(static_cast<std::size_t>(offset));
        if (!object.starts_with(head)) {
            return "entry " + std::to_string(number) + " does not point at its object";
        }
        const std::size_t end = object.find("\nendobj\n");
        const std::size_t stream = object.find(">>\nstream\n");
        if (stream != std::string_view::npos && (end == std::string_view::npos || stream < end)) {
            const std::size_t length_at = object.find("/Length ");
            std::int64_t length = 0;
            if (length_at == std::string_view::npos || length_at > stream ||
                !NumberAfter(object, length_at + 8, length) || length < 0) {
                return "stream without a length in object " + std::to_string(number);
            }
            const std::size_t data = stream + 10;
            if (object.size() < data + static_cast<std::size_t>(length) ||
                !object.substr(data + static_cast<std::size_t>(length))
                     .starts_with("\nendstream\nendobj\n")) {
                return "stream length wrong in object " + std::to_string(number);
            }
        } else if (end == std::string_view::npos) {
            return "object " + std::to_string(number) + " has no end";
        }
    }
    if (!text.substr(at).starts_with("trailer\n<< /Size " + std::to_string(count) + "\n")) {
        return "no trailer after the cross-reference table";
    }
    if (!text.ends_with("%%EOF\n")) { return "no %%EOF at the end"; }
    return {};
}

// A PostScript document as our writer makes it: 7-bit text with CR LF line ends, the DSC header
// with a "%%Pages:" count equal to the number of "%%Page:" comments, and the trailer at the end.
inline std::string CheckPostScriptStructure(std::string_view text) {
    if (!text.starts_with("%!PS-Adobe-3.0\r\n")) { return "no PostScript header"; }
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x80 || (c < 0x20 && c != '\r' && c != '\n')) {
            return "byte " + std::to_string(c) + " at " + std::to_string(i) + " is not 7-bit text";
        }
        if (c == '\n' && (i == 0 || text[i - 1] != '\r')) {
            return "bare line feed at " + std::to_string(i);
        }
        if (c == '\r' && (i + 1 >= text.size() || text[i + 1] != '\n')) {
            return "bare carriage return at " + std::to_string(i);
        }
    }
    const std::size_t pages_at = text.find("\r\n%%Pages:");
    if (pages_at == std::string_view::npos) { return "no %%Pages: line"; }
    // The count is left-aligned in a fixed-width field.
    std::size_t digits = pages_at + 10;
    while (digits < text.size() && text[digits] == ' ') {
        ++digits;
    }
    std::size_t digits_end = digits;
    while (digits_end < text.size() && text[digits_end] >= '0' && text[digits_end] <= '9') {
        ++digits_end;
    }
    std::int64_t pages = 0;
    if (!detail::ParseNumber(text.substr(digits, digits_end - digits), pages) ||
        text.find_first_not_of(' ', digits_end) != text.find("\r\n", digits_end)) {
        return "no page count in %%Pages:";
    }
    std::int64_t found = 0;
    for (std::size_t at = text.find("\r\n%%Page: "); at != std::string_view::npos;
         at = text.find("\r\n%%Page: ", at + 1)) {
        ++found;
    }
    if (found != pages) {
        return "%%Pages: says " + std::to_string(pages) + ", found " + std::to_string(found);
    }
    if (!text.ends_with("%%EOF\r\n")) { return "no %%EOF at the end"; }
    return {};
}

} // namespace im::test

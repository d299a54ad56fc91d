// SPDX-License-Identifier: GPL-3.0-or-later
// Reading what poppler's tools print by name rather than by position, so that a tool's next
// version, which may add, widen or move columns, reads the same: pdfinfo's "Key: value" lines
// by key, the tables of pdfimages -list and pdffonts by their column headings, and text by its
// words, whatever spaces the tool sets between them.
#pragma once

#include <cstddef>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace im::test {

// The words of a text, one space between each, whatever spaces and line breaks divided them.
inline std::string SingleSpaced(const std::string& text) {
    std::istringstream in(text);
    std::string joined;
    for (std::string word; in >> word;) {
        joined += (joined.empty() ? "" : " ") + word;
    }
    return joined;
}

// The value of each "Key: value" line (pdfinfo), trimmed; the key single-spaced ("Page 1 size").
inline std::map<std::string, std::string> ToolFields(const std::string& output) {
    std::map<std::string, std::string> fields;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        const std::size_t colon = line.find(':');
        if (colon == std::string::npos) { continue; }
        const std::size_t start = line.find_first_not_of(' ', colon + 1);
        const std::size_t end = line.find_last_not_of(" \r");
        fields.emplace(SingleSpaced(line.substr(0, colon)),
                       start == std::string::npos || end < start
                           ? std::string()
                           : line.substr(start, end - start + 1));
    }
    return fields;
}

// One row of a tool's table: column heading → cell.
using TToolRow = std::map<std::string, std::string>;

// A table printed as a heading line, a line of dashes, then one line per row. When the dashes
// are one group per column (pdffonts), the cells are the text under each group, so that they may
// hold spaces ("Type 1C"); when they are one line (pdfimages -list), every heading word and every
// cell is one word ("object ID" is two columns, "object" and "ID").
inline std::vector<TToolRow> ToolTable(const std::string& output) {
    std::vector<std::string> lines;
    std::istringstream stream(output);
    for (std::string line; std::getline(stream, line);) {
        if (!line.empty() && line.back() == '\r') { line.pop_back(); }
        lines.push_back(line);
    }
    std::vector<TToolRow> rows;
    if (lines.size() < 2) { return rows; }
    const auto words = [](const std::string& text) {
        std::vector<std::string> found;
        std::istringstream in(text);
        for (std::string word; in >> word;) {
            found.push_back(word);
        }
        return found;
    };
    const auto trimmed = [](const std::string& text) {
        const std::size_t start = text.find_first_not_of(' ');
        const std::size_t end = text.find_last_not_of(' ');
        return start == std::string::npos ? std::string() : text.substr(start, end - start + 1);
    };
    // The columns: where each group of dashes starts and ends.
    std::vector<std::pair<std::size_t, std::size_t>> spans;
    const std::string& dashes = lines[1];
    for (std::size_t at = dashes.find('-'); at != std::string::npos;) {
        const std::size_t end = dashes.find(' ', at);
        spans.emplace_back(at, end == std::string::npos ? dashes.size() : end);
        at = end == std::string::npos ? end : dashes.find('-', end);
    }
    if (spans.size() > 1) {
        // The last column runs to the end of its line.
        spans.back().second = std::string::npos;
        std::vector<std::string> headings;
        for (const auto& [start, end] : spans) {
            headings.push_back(trimmed(
                lines[0].substr(std::min(start, lines[0].size()),
                                end == std::string::npos ? std::string::npos : end - start)));
        }
        for (std::size_t i = 2; i < lines.size(); ++i) {
            if (trimmed(lines[i]).empty()) { continue; }
            TToolRow row;
            for (std::size_t c = 0; c < spans.size(); ++c) {
                const auto& [start, end] = spans[c];
                // A cell may run over its dashes into the gap before the next column.
                const std::size_t stop = c + 1 < spans.size() ? spans[c + 1].first : end;
                row[headings[c]] =
                    start >= lines[i].size()
                        ? std::string()
                        : trimmed(lines[i].substr(start,
                                                  stop == std::string::npos ? stop : stop - start));
            }
            rows.push_back(row);
        }
        return rows;
    }
    const std::vector<std::string> headings = words(lines[0]);
    for (std::size_t i = 2; i < lines.size(); ++i) {
        const std::vector<std::string> cells = words(lines[i]);
        if (cells.empty()) { continue; }
        TToolRow row;
        for (std::size_t c = 0; c < headings.size() && c < cells.size(); ++c) {
            row[headings[c]] = cells[c];
        }
        rows.push_back(row);
    }
    return rows;
}

} // namespace im::test

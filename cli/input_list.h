// SPDX-License-Identifier: GPL-3.0-or-later
// The inputs of a run in page order. A run may take a hundred thousand pictures, so plain files
// are held as text in one block (a folder's pictures by their names, the folder once) and only
// the few inputs with something of their own (standard input, scanned pages, inputs that give
// no page) as records.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace orvandel::cli {

class TInputList {
public:
    // A picture file; its path is also what messages call it.
    void AddFile(std::string_view path);
    // The pictures of `folder` in name order: its plain files whose extension names a format
    // this build reads, hidden files left out. False with the system's text when it cannot be
    // listed; `count` is set to the number added.
    [[nodiscard]] bool AddFolder(const std::string& folder, std::size_t& count,
                                 std::string& reason);
    // An input read from `path` (empty when there is nothing to read) that messages call
    // `subject`; `failure`, when not empty, is why it gives no page.
    void AddOther(std::string path, std::string subject, std::string failure);

    std::size_t Size() const { return entries_.size(); }
    std::string Path(std::size_t index) const;
    std::string Subject(std::size_t index) const;
    // Why the input gives no page; empty when it may give one.
    std::string Failure(std::size_t index) const;

private:
    struct TOther {
        std::string Path;
        std::string Subject;
        std::string Failure;
    };
    static constexpr std::int32_t kNoFolder = -1;
    static constexpr std::int32_t kOther = -2;
    struct TEntry {
        std::uint64_t Begin = 0;  // in text_, or the index in others_
        std::uint32_t Length = 0; // of the name in text_
        std::int32_t Folder = kNoFolder;
    };

    std::string text_;
    std::vector<TEntry> entries_;
    std::vector<std::string> folders_;
    std::vector<TOther> others_;
};

} // namespace orvandel::cli

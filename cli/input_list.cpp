// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/input_list.h"

#include "io/image_io.h"
#include "readers/file_formats.h"

#include <algorithm>
#include <filesystem>

namespace orvandel::cli {

// Appends a plain path: its bytes go to the end of text_ and the entry keeps their offset and
// length, with kNoFolder so that Path returns the text itself. With text_ holding "a.jpgb.png" (10
// bytes), adding "c.tif" records {10, 5, kNoFolder}.
void TInputList::AddFile(std::string_view path) {
    entries_.push_back({text_.size(), static_cast<std::uint32_t>(path.size()), kNoFolder});
    text_ += path;
}

bool TInputList::AddFolder(const std::string& folder, std::size_t& count, std::string& reason) {
    count = 0;
    std::error_code error;
    // The error_code form does not throw; a folder that is missing, unreadable or not a folder
    // sets `error`, and nothing is added.
    std::filesystem::directory_iterator listing(folder, error);
    if (error) {
        reason = error.message();
        return false;
    }
    // The names go straight into the block of text and are put in order there.
    const std::size_t first = entries_.size();
    // The index the folder will get in folders_; it is only pushed below when at least one name
    // was added, so every entry written here refers to it.
    const auto folder_index = static_cast<std::int32_t>(folders_.size());
    for (const std::filesystem::directory_entry& entry : listing) {
        const std::string name = entry.path().filename().string();
        std::error_code ignored;
        // A failed type check leaves `ignored` set and the call false, so such an entry is skipped
        // like any file that is not plain.
        if (name.starts_with('.') || !entry.is_regular_file(ignored)) { continue; }
        const im::TImFileFormatInfo* format = im::FindFileFormat(im::LoadExtension(name));
        // Only the extension decides; a file with a readable format's extension but other contents
        // is still added.
        if (format == nullptr || !format->Readable) { continue; }
        entries_.push_back({text_.size(), static_cast<std::uint32_t>(name.size()), folder_index});
        text_ += name;
    }
    const auto name = [this](const TEntry& entry) {
        return std::string_view(text_).substr(entry.Begin, entry.Length);
    };
    // Only the entries added here are sorted, so earlier inputs keep their order. The names are
    // compared byte by byte: "B.jpg" comes before "a.jpg" and "10.jpg" before "9.jpg". text_
    // itself is not reordered; the entries still point at their own bytes.
    std::sort(entries_.begin() + static_cast<std::ptrdiff_t>(first), entries_.end(),
              [&name](const TEntry& a, const TEntry& b) { return name(a) < name(b); });
    count = entries_.size() - first;
    if (count > 0) { folders_.push_back(folder); }
    return true;
}

void TInputList::AddOther(std::string path, std::string subject, std::string failure) {
    // For a record, Begin holds its index in others_ and Length is unused.
    entries_.push_back({others_.size(), 0, kOther});
    others_.push_back({std::move(path), std::move(subject), std::move(failure)});
}

std::string TInputList::Path(std::size_t index) const {
    // at() throws std::out_of_range for an index not below Size().
    const TEntry& entry = entries_.at(index);
    if (entry.Folder == kOther) { return others_[entry.Begin].Path; }
    const std::string name = text_.substr(entry.Begin, entry.Length);
    if (entry.Folder == kNoFolder) { return name; }
    // As the folder's listing names it.
    return (std::filesystem::path(folders_[static_cast<std::size_t>(entry.Folder)]) / name)
        .string();
}

std::string TInputList::Subject(std::size_t index) const {
    const TEntry& entry = entries_.at(index);
    return entry.Folder == kOther ? others_[entry.Begin].Subject : Path(index);
}

std::string TInputList::Failure(std::size_t index) const {
    const TEntry& entry = entries_.at(index);
    // Plain files and folder pictures have no recorded failure.
    return entry.Folder == kOther ? others_[entry.Begin].Failure : std::string();
}

} // namespace orvandel::cli

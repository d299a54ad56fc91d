// SPDX-License-Identifier: GPL-3.0-or-later
// A document's appended pages kept in a folder so that another run can end the document after
// this one was killed: the spill file holding the pages' bytes ("pages") and an index of one
// fixed-size entry per page ("index"), both written through to the disk as each page comes.
#pragma once

#include "bitmap/spill_file.h"
#include "bitmap/streams.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace im {

// The index: a header naming the kind of document and the entry size, then entries each
// followed by a check sum of its bytes, so that an entry a kill cut off, or one the disk never
// got, is known as such.
class TImKeptPages {
public:
    // Keeps the pages of a document of `kind` (four characters: "PDF ", "PS  ") with index
    // entries of `entry_size` bytes in `folder`, which exists: `spill` (not yet used) becomes
    // the file "pages" there and the index is created. Raises EImFileError.
    void Start(const std::string& folder, std::string_view kind, std::size_t entry_size,
               TImSpillFile& spill);
    // Takes over the pages a run left in `folder`: `spill` reopens its "pages" and the entries
    // of the index up to the first one cut off or damaged are returned (the index then ends
    // after them); new entries follow them. Raises EImFileError "No pages of a <what> document
    // are kept in "<folder>"" when the folder holds no index of `kind`, or an error opening
    // the files.
    std::vector<std::vector<std::uint8_t>> Resume(const std::string& folder, std::string_view kind,
                                                  std::size_t entry_size, std::string_view what,
                                                  TImSpillFile& spill);
    // Drops the entries from `count` on (pages found incomplete after Resume).
    void KeepFirst(std::size_t count);
    // Writes the spill file through to the disk, then adds `entry` (entry_size bytes) to the
    // index and writes it through. Raises EImFileError "Cannot write file ..." naming the file
    // that failed.
    void Add(const void* entry, TImSpillFile& spill);

    bool IsKeeping() const { return index_ != nullptr; }
    // Removes the two files (the folder stays) and stops keeping.
    void Remove() noexcept;
    // Stops keeping; the files stay.
    void Close() noexcept;

private:
    std::string folder_;
    std::unique_ptr<TImFileStream> index_;
    std::size_t entry_size_ = 0;
    std::int64_t end_ = 0; // where the next entry goes
};

} // namespace im

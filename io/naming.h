// SPDX-License-Identifier: GPL-3.0-or-later
// Path helpers that propose the output file: joining, stripping extensions, avoiding existing
// files, and the user's documents folder. Paths are UTF-8 with "/" as delimiter.
#pragma once

#include <string>
#include <string_view>

namespace im {

// dir followed by "/" unless it already ends with one. dir is not empty.
std::string AppendPathDelimiter(std::string_view dir);

// path without the extension of its file-name part: "report.final.pdf" → "report.final";
// a name without a dot comes back unchanged; a dot in a folder name is not an extension.
std::string StripExtension(std::string_view path);

// path itself when no file of that name exists, otherwise the first free "name(n).ext" for
// n = 1 … 32767, and the variant 32768 untested when all are taken. A folder of that name does
// not count as a file.
std::string MakeUniqueFileName(std::string_view path);

// The folder the named shell folder stands for. "Personal" is the user's documents folder:
// XDG_DOCUMENTS_DIR from user-dirs.dirs, else ~/Documents. Any other name, or a documents
// folder that does not exist, gives the home folder. Never empty; no trailing "/" unless "/".
std::string GetShellFolder(std::string_view value_name);

} // namespace im

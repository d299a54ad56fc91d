// SPDX-License-Identifier: GPL-3.0-or-later
#include "io/naming.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace im {

namespace {

std::string_view FileNamePart(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string_view Extension(std::string_view path) {
    const std::string_view name = FileNamePart(path);
    // The dot is searched only in the name part and is kept with the extension: "dir.v2/file" has
    // none, and "a.tar.gz" gives ".gz".
    const std::size_t dot = name.rfind('.');
    return dot == std::string_view::npos ? std::string_view{} : name.substr(dot);
}

// A directory entry of that name exists and is not a folder (a link to a folder is a folder;
// a dangling link is an entry).
bool FileExists(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0) { return !S_ISDIR(info.st_mode); }
    return ::lstat(path.c_str(), &info) == 0;
}

bool IsFolder(const std::string& path) {
    struct stat info {};
    return !path.empty() && ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::string HomeFolder() {
    // An empty HOME counts as unset; the password database comes next, then the root folder.
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') { return home; }
    if (const passwd* entry = ::getpwuid(::getuid());
        entry != nullptr && entry->pw_dir != nullptr) {
        return entry->pw_dir;
    }
    return "/";
}

// XDG_DOCUMENTS_DIR from user-dirs.dirs: a line XDG_DOCUMENTS_DIR="$HOME/Documents", where the
// value is either absolute or starts with $HOME.
std::string XdgDocumentsFolder(const std::string& home) {
    std::string config;
    // Only an absolute XDG_CONFIG_HOME is used; a relative or unset one falls back to home +
    // "/.config".
    if (const char* dir = std::getenv("XDG_CONFIG_HOME"); dir != nullptr && *dir == '/') {
        config = dir;
    } else {
        config = home + "/.config";
    }
    std::ifstream file(config + "/user-dirs.dirs");
    std::string line;
    constexpr std::string_view kKey = "XDG_DOCUMENTS_DIR=";
    while (std::getline(file, line)) {
        const std::size_t start = line.find_first_not_of(" \t");
        // Leading spaces and tabs are skipped; blank lines and lines for other keys are ignored.
        if (start == std::string::npos || line.compare(start, kKey.size(), kKey) != 0) { continue; }
        std::string value = line.substr(start + kKey.size());
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
            value = value.substr(1, value.size() - 2);
        }
        // rfind at position 0 tests a prefix: "$HOME/Documents" becomes home + "/Documents".
        if (value.rfind("$HOME", 0) == 0) {
            value = home + value.substr(5);
        } else if (value.empty() || value.front() != '/') {
            // A value that is empty, or neither absolute nor starting with $HOME, gives an empty
            // result; the first matching line decides either way.
            return {};
        }
        return value;
    }
    return {};
}

} // namespace

std::string AppendPathDelimiter(std::string_view dir) {
    std::string result(dir);
    if (result.empty() || result.back() != '/') { result += '/'; }
    return result;
}

std::string StripExtension(std::string_view path) {
    // Only the name part's extension is removed: "a.b/c" stays whole, and "x/y.txt" gives "x/y".
    return std::string(path.substr(0, path.size() - Extension(path).size()));
}

std::string MakeUniqueFileName(std::string_view path) {
    const std::string whole(path);
    if (!FileExists(whole)) { return whole; }
    const std::string_view name = FileNamePart(path);
    // dir keeps its trailing slash: "out/scan.pdf" gives dir "out/" and ext ".pdf".
    const std::string_view dir = path.substr(0, path.size() - name.size());
    const std::string_view ext = Extension(name);
    // A bare name has no folder to join: its variants stay bare.
    const std::string prefix =
        (dir.empty() ? std::string() : AppendPathDelimiter(dir)) + StripExtension(name) + "(";
    constexpr int kLastTested = 32767;
    // Tries "out/scan(1).pdf", "out/scan(2).pdf" and so on, up to "(32767)".
    for (int n = 1; n <= kLastTested; ++n) {
        std::string candidate = prefix + std::to_string(n) + ")" + std::string(ext);
        if (!FileExists(candidate)) { return candidate; }
    }
    // When every tested name exists, "(32768)" is returned without being tested.
    return prefix + std::to_string(kLastTested + 1) + ")" + std::string(ext);
}

std::string GetShellFolder(std::string_view value_name) {
    const std::string home = HomeFolder();
    if (value_name == "Personal") {
        std::string documents = XdgDocumentsFolder(home);
        if (documents.empty()) { documents = home + "/Documents"; }
        // Trailing slashes are trimmed, but a lone "/" is kept.
        while (documents.size() > 1 && documents.back() == '/') {
            documents.pop_back();
        }
        // A documents folder that does not exist falls back to the home folder.
        if (IsFolder(documents)) { return documents; }
    }
    // Every value name other than "Personal" gives the home folder.
    return home;
}

} // namespace im

// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/test_support.h"

#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string_view>
#include <sys/wait.h>
#include <unistd.h>

namespace im::test {

namespace fs = std::filesystem;

// The process id and a process-wide counter keep names apart across parallel test processes and
// among folders within one process. remove_all clears what a past process with the same id left
// behind.
TTempDir::TTempDir() {
    static std::atomic<int> counter{0};
    const fs::path base = fs::temp_directory_path();
    path_ = base / ("orvandel-test-" + std::to_string(::getpid()) + "-" +
                    std::to_string(counter.fetch_add(1)));
    fs::remove_all(path_);
    fs::create_directories(path_);
}

// Only the error_code overloads are used, so the destructor never throws.
TTempDir::~TTempDir() {
    std::error_code ignored;
    // Restore write permission first: some tests make folders read-only.
    for (auto it = fs::recursive_directory_iterator(path_, ignored);
         it != fs::recursive_directory_iterator(); it.increment(ignored)) {
        // Adds owner read, write and search to each entry so that remove_all can enter and empty
        // read-only folders.
        fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    }
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(path_, ignored);
}

std::vector<std::uint8_t> ReadFileBytes(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) { throw std::runtime_error("cannot read " + path); }
    // Throws when the file cannot be opened; otherwise it returns every byte of the file.
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

std::string ReadFileText(const std::string& path) {
    const std::vector<std::uint8_t> bytes = ReadFileBytes(path);
    return {bytes.begin(), bytes.end()};
}

void WriteFileBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    // Checked after the write, so a failed open and a failed write both throw.
    if (!file) { throw std::runtime_error("cannot write " + path); }
}

void WriteFileText(const std::string& path, const std::string& text) {
    WriteFileBytes(path, std::vector<std::uint8_t>(text.begin(), text.end()));
}

TCommandResult RunCommand(const std::string& command_line) {
    TCommandResult result;
    // The parentheses make 2>&1 apply to the whole line, including pipelines and several commands.
    const std::string full = "(" + command_line + ") 2>&1";
    FILE* pipe = ::popen(full.c_str(), "r");
    // When popen fails, the result keeps ExitCode -1 and empty Output.
    if (pipe == nullptr) { return result; }
    std::array<char, 4096> buffer{};
    std::size_t n = 0;
    while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0) {
        result.Output.append(buffer.data(), n);
    }
    const int status = ::pclose(pipe);
    // A command ended by a signal also gives -1.
    result.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

// Wraps the text in single quotes and writes each single quote as '\'' : it's becomes 'it'\''s'.
std::string ShellQuote(const std::string& text) {
    std::string quoted = "'";
    for (const char c : text) {
        if (c == '\'') {
            quoted += "'\\''";
        } else {
            quoted += c;
        }
    }
    return quoted + "'";
}

// Returns the first executable candidate in this order.
std::string FindTool(const std::string& name) {
    // /usr/bin first: /usr/local/bin may hold stand-ins of the same name.
    for (const char* folder : {"/usr/bin/", "/bin/", "/usr/local/bin/"}) {
        const std::string candidate = folder + name;
        if (::access(candidate.c_str(), X_OK) == 0) { return candidate; }
    }
    return {};
}

std::int64_t FirstDifference(const std::vector<std::uint8_t>& a,
                             const std::vector<std::uint8_t>& b) {
    const std::size_t common = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < common; ++i) {
        if (a[i] != b[i]) { return static_cast<std::int64_t>(i); }
    }
    // When one input is a prefix of the other, the offset is the shorter length: "ab" against
    // "abc" gives 2.
    return a.size() == b.size() ? -1 : static_cast<std::int64_t>(common);
}

std::string SourcePath(const std::string& relative) {
    // Joined with one slash.
    return std::string(ORVANDEL_SOURCE_DIR) + "/" + relative;
}

bool SkipsAreFailures() {
    const char* ci = std::getenv("CI");
    // An empty value or "false" means not CI; any other value, such as "1" or "true", means CI.
    return ci != nullptr && *ci != '\0' && std::string_view(ci) != "false";
}

} // namespace im::test

// SPDX-License-Identifier: GPL-3.0-or-later
// Helpers shared by the test suites: scratch folders, files, and running external tools.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace im::test {

// A fresh folder under the test temporary folder, removed with everything in it at the end.
class TTempDir {
public:
    TTempDir();
    ~TTempDir();
    TTempDir(const TTempDir&) = delete;
    TTempDir& operator=(const TTempDir&) = delete;

    const std::filesystem::path& Path() const { return path_; }
    std::string File(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

std::vector<std::uint8_t> ReadFileBytes(const std::string& path);
std::string ReadFileText(const std::string& path);
void WriteFileBytes(const std::string& path, const std::vector<std::uint8_t>& bytes);
void WriteFileText(const std::string& path, const std::string& text);

struct TCommandResult {
    int ExitCode = -1;
    std::string Output; // standard output and standard error, interleaved
};

// Runs a shell command line and collects what it prints.
TCommandResult RunCommand(const std::string& command_line);

// Quotes a path for the shell.
std::string ShellQuote(const std::string& text);

// The absolute path of an external tool, or empty when it is not installed. Cross-check tests
// fail (not skip) when it is missing: the set-up step installs every tool.
std::string FindTool(const std::string& name);

// The offset of the first differing byte, or -1 when both are equal (sizes included).
std::int64_t FirstDifference(const std::vector<std::uint8_t>& a,
                             const std::vector<std::uint8_t>& b);

// A folder of the source tree (tests/data and the like).
std::string SourcePath(const std::string& relative);

// Whether this is a CI run (the environment variable CI is set and not "false"): CI installs
// every tool, locale and permission the tests use, so nothing may be skipped there.
bool SkipsAreFailures();

} // namespace im::test

// Skips the current test, saying why, so that ctest reports it as skipped; in a CI run the same
// is a failure. Use only at the top level of the test body (it returns from the function).
#define ORVANDEL_SKIP(why)                                                                         \
    do {                                                                                           \
        if (::im::test::SkipsAreFailures()) { FAIL() << (why) << " (CI skips nothing)"; }          \
        GTEST_SKIP() << (why);                                                                     \
    } while (false)

// SPDX-License-Identifier: GPL-3.0-or-later
// Runs orvandel-convert for the end-to-end tests: the program's status, standard output and
// standard error, with the document's date fixed.
#pragma once

#include "tests/support/test_support.h"
#include "tests/support/tool_output.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orvandel::cli::test {

using im::test::ReadFileText;
using im::test::RunCommand;
using im::test::ShellQuote;
using im::test::TCommandResult;
using im::test::TTempDir;

inline const std::string kProgram = ORVANDEL_CONVERT_PROGRAM;

inline void Make(const std::string& command) {
    const TCommandResult result = RunCommand(command);
    ASSERT_EQ(result.ExitCode, 0) << command << "\n" << result.Output;
}

// What one run of the program gave: status, standard output, standard error.
struct TRun {
    int Status = -1;
    std::string Out;
    std::string Err;
};

// Standard error without the notes about uncompressed colour pages (ConvertNotesTest has them).
inline std::string WithoutNotes(const std::string& text) {
    std::string kept;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        end = end == std::string::npos ? text.size() : end + 1;
        const std::string line = text.substr(at, end - at);
        if (line.find(": note: colour page ") == std::string::npos) { kept += line; }
        at = end;
    }
    return kept;
}

// `shell` runs in the same shell first ("ulimit -n 32 &&").
inline TRun Convert(const TTempDir& dir, const std::string& arguments, bool notes = false,
                    const std::string& shell = "") {
    const std::string out = dir.File("stdout.txt");
    const std::string err = dir.File("stderr.txt");
    const TCommandResult result =
        RunCommand(shell + "SOURCE_DATE_EPOCH=1780000000 " + ShellQuote(kProgram) + " " +
                   arguments + " >" + ShellQuote(out) + " 2>" + ShellQuote(err));
    const std::string text = ReadFileText(err);
    return {result.ExitCode, ReadFileText(out), notes ? text : WithoutNotes(text)};
}

// The images of a PDF as pdfimages lists them, one row each.
inline std::vector<im::test::TToolRow> PdfImages(const std::string& pdf) {
    return im::test::ToolTable(
        RunCommand(im::test::FindTool("pdfimages") + " -list " + ShellQuote(pdf)).Output);
}

} // namespace orvandel::cli::test

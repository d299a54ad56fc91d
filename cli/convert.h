// SPDX-License-Identifier: GPL-3.0-or-later
// The batch conversion behind orvandel-convert: the same load path as the wizard, one page per
// input picture, into one PDF or PostScript document.
#pragma once

#include "cli/convert_options.h"

#include <cstdio>

namespace orvandel::cli {

// Exit statuses.
inline constexpr int kExitOk = 0;           // every input became a page
inline constexpr int kExitInputFailed = 1;  // some inputs could not be read; document complete
inline constexpr int kExitUsage = 2;        // bad arguments
inline constexpr int kExitOutputFailed = 3; // the document could not be created or finished

// Runs the conversion; the input "-" is read from `in`, the written path goes to `out`, every
// complaint to `err`. Returns the exit status. A document that cannot be completed is removed,
// so no cut-off file looks done.
int RunConvert(const TConvertOptions& options, std::FILE* in, std::FILE* out, std::FILE* err);

} // namespace orvandel::cli

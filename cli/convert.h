// The batch conversion behind orvandel-convert: the same I/O component path as the wizard, one
// page per input picture, into one PDF or PostScript document.
#pragma once

#include "cli/convert_options.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace im {
class TImageIO;
}

namespace orvandel::cli {

// Exit statuses.
inline constexpr int kExitOk = 0;           // every input became a page
inline constexpr int kExitInputFailed = 1;  // some inputs could not be read; document complete
inline constexpr int kExitUsage = 2;        // bad arguments
inline constexpr int kExitOutputFailed = 3; // the document could not be created or finished

// Loads `input` (image `index` of it when that is 1 or more) into the component's bitmap. False
// with the reason in `reason` (the text after "orvandel-convert: INPUT: "): missing file,
// unreadable file, unknown format, a format this build does not read, damaged data, a picture
// over the pixel limit.
[[nodiscard]] bool LoadInput(im::TImageIO& io, const std::string& input, std::string& reason,
                             std::int32_t index = -1);

// The extension of the reader for a picture that starts with `head` (".jpg", ".png", ...), or
// empty when the bytes are not a format recognised by its signature.
std::string SniffExtension(const std::string& head);

// Runs the conversion; the input "-" is read from `in`, the written path goes to `out`, every
// complaint to `err`. Returns the exit status. A document that cannot be completed is removed,
// so no cut-off file looks done.
int RunConvert(const TConvertOptions& options, std::FILE* in, std::FILE* out, std::FILE* err);

} // namespace orvandel::cli

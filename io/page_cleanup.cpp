// SPDX-License-Identifier: GPL-3.0-or-later
#include "io/page_cleanup.h"

#include "cleanup/binarize.h"
#include "cleanup/deskew.h"

namespace im {

TImPageCleanup MakePageCleanup(bool deskew, bool black_and_white) {
    if (!deskew && !black_and_white) { return {}; }
    return [deskew, black_and_white](TImBitmap& page, std::int32_t dpi) {
        std::string note;
        const auto add = [&note](const std::string& part) {
            if (part.empty()) { return; }
            note += note.empty() ? part : "; " + part;
        };
        if (deskew) { add(DeskewNote(DeskewPage(page, dpi))); }
        if (black_and_white) { add(BinarizeNote(BinarizePage(page, dpi))); }
        return note;
    };
}

} // namespace im

// SPDX-License-Identifier: GPL-3.0-or-later
#include "io/page_cleanup.h"

#include "cleanup/binarize.h"
#include "cleanup/deskew.h"

#include <optional>
#include <utility>

namespace im {

TImPageSteps MakePageSteps(bool deskew, bool black_and_white, TImPageRecognizer recognize) {
    TImPageSteps steps;
    steps.Recognize = std::move(recognize);
    // Neither step is asked for, so Cleanup stays empty and `recognize` comes back as it was
    // given.
    if (!deskew && !black_and_white) { return steps; }
    // The words of the page the clean-up recognised, until Recognize asks for them.
    static thread_local std::optional<TImTextLayer> recognised;
    const bool recognise_gray = black_and_white && steps.Recognize;
    // The capture copies the recognizer as given, before steps.Recognize is replaced below.
    // Without recognition on the gray page it captures an empty one, and Cleanup skips it.
    steps.Cleanup = [deskew, black_and_white,
                     recognize = recognise_gray ? steps.Recognize : TImPageRecognizer()](
                        TImBitmap& page, std::int32_t dpi) {
        std::string note;
        const auto add = [&note](const std::string& part) {
            if (part.empty()) { return; }
            note += note.empty() ? part : "; " + part;
        };
        if (deskew) { add(DeskewNote(DeskewPage(page, dpi))); }
        if (recognize) {
            (void)ClearPaper(page, dpi);
            // The words stay in this thread's slot until the next Recognize; a second Cleanup
            // before that overwrites them.
            recognised = recognize(page, dpi);
        }
        if (black_and_white) { add(BinarizeNote(BinarizePage(page, dpi))); }
        return note;
    };
    if (recognise_gray) {
        steps.Recognize = [](TImBitmap&, std::int32_t) {
            // No words stored on this thread gives an empty layer. The reset is needed because a
            // moved-from optional still holds a value.
            TImTextLayer layer = std::move(recognised).value_or(TImTextLayer{});
            recognised.reset();
            return layer;
        };
    }
    return steps;
}

} // namespace im

// SPDX-License-Identifier: GPL-3.0-or-later
// Text recognition of page pictures with Tesseract (its C interface, loaded on first use): the
// words and their boxes that become a searchable page's invisible text, and the orientation a
// sideways page must be turned by.
//
// Tesseract parallelises parts of its work with OpenMP; pages are already recognised on
// threads of their own, so each engine must work on one thread. OpenMP reads its thread limit
// from OMP_THREAD_LIMIT once, when the program starts: the programs set OMP_THREAD_LIMIT=1 for
// themselves (RestartWithOneOcrThread) before any engine is made.
#pragma once

#include "params/text_layer.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tesseract {
class TessBaseAPI;
}

namespace im {

// Deletes an engine through the loaded library (tesseract_library.h).
struct TImTesseractEngineDelete {
    void operator()(tesseract::TessBaseAPI* engine) const noexcept;
};
using TImTesseractEngine = std::unique_ptr<tesseract::TessBaseAPI, TImTesseractEngineDelete>;

// True when the recognition library can be loaded (it is loaded on first use, not at start).
bool OcrEngineInstalled();

// The Debian package of the recognition library ("libtesseract5").
std::string OcrEnginePackage();

// The language names of a list like "deu+eng", or nothing when the list is malformed (empty
// names, characters other than letters, digits and "_").
std::vector<std::string> SplitOcrLanguages(std::string_view languages);

// The Debian package that installs a language's data: "chi_sim" → "tesseract-ocr-chi-sim".
std::string OcrLanguagePackage(std::string_view language);

// The folder Tesseract reads its data from, ending in "/".
std::string OcrDataFolder();

// The installed recognition languages (data files in OcrDataFolder, "osd" left out), sorted.
std::vector<std::string> InstalledOcrLanguages();

// The languages of the list whose data are not installed, in list order.
std::vector<std::string> MissingOcrLanguages(std::string_view languages);

// When OMP_THREAD_LIMIT is not set, sets it to 1 and starts the program again with the same
// arguments (`argv` as main got it); returns only when it is set already or the start failed.
void RestartWithOneOcrThread(char** argv);

// One Tesseract engine for one thread: not shareable, owns its engine.
class TImTextRecognizer {
public:
    TImTextRecognizer();
    ~TImTextRecognizer();
    TImTextRecognizer(const TImTextRecognizer&) = delete;
    TImTextRecognizer& operator=(const TImTextRecognizer&) = delete;

    // Loads the data of `languages` ("eng", "deu+eng"). False when some language's data are
    // missing; the recognizer is then unusable.
    [[nodiscard]] bool Open(std::string_view languages);
    // Loads the orientation data (package tesseract-ocr-osd); false when missing.
    [[nodiscard]] bool OpenOrientation();

    // The words of a pf1g or pf24RGB picture; `dpi` 0 when unknown. Other formats give none.
    TImTextLayer Recognize(TImBitmap& page, std::int32_t dpi);
    // The quarter turns clockwise that make the picture's text upright (0 to 3); 0 when the
    // detection is unsure or finds no text. Needs OpenOrientation.
    std::int32_t UprightTurns(TImBitmap& page, std::int32_t dpi);

private:
    // False when the picture cannot be handed to the engine.
    bool SetPicture(TImBitmap& page, std::int32_t dpi);

    TImTesseractEngine api_;
    TImTesseractEngine orientation_;
    std::vector<std::uint8_t> pixels_; // the picture as the engine reads it
};

// The recognition of a batch's pages: each thread that calls it gets its own engine, made on its
// first call and kept for the thread's life. With `orient`, a page is first turned upright by
// its detected orientation. The languages (and, with `orient`, the orientation data) must be
// installed.
TImPageRecognizer MakePageRecognizer(std::string languages, bool orient);

} // namespace im

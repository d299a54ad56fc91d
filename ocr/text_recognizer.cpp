// SPDX-License-Identifier: GPL-3.0-or-later
#include "ocr/text_recognizer.h"

#include "bitmap/bitmap.h"
#include "bitmap/bitmap_turn.h"
#include "ocr/tesseract_library.h"

#include <tesseract/version.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>

namespace im {

namespace {

// What the engine writes about its work (resolution estimates, missing files) goes nowhere:
// the programs report failures themselves.
constexpr const char* kQuiet = "/dev/null";
// The orientation detection's confidence below which a page is left as it is.
constexpr float kOrientationConfidence = 2.0f;

bool IsLanguageCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// A new engine with nothing loaded, or nothing when the library is missing.
TImTesseractEngine NewEngine() {
    const TImTesseractLibrary* library = LoadTesseract();
    if (library == nullptr) { return nullptr; }
    TImTesseractEngine engine(library->Create());
    if (engine != nullptr) { library->SetVariable(engine.get(), "debug_file", kQuiet); }
    return engine;
}

// An engine with its data loaded, or nothing when they (or the library) are missing.
TImTesseractEngine OpenEngine(const std::string& languages, TessOcrEngineMode mode) {
    TImTesseractEngine engine = NewEngine();
    if (engine == nullptr) { return nullptr; }
    const TImTesseractLibrary& library = *LoadTesseract();
    if (library.Init(engine.get(), nullptr, languages.c_str(), mode) != 0) { return nullptr; }
    library.SetVariable(engine.get(), "debug_file", kQuiet);
    return engine;
}

// The pixel rows handed to the engine: pf1g as it is (1 = white, leftmost pixel in the high
// bit, as the engine takes bilevel rows), pf24RGB as 8-bit gray.
bool EnginePixels(TImBitmap& page, std::vector<std::uint8_t>& pixels, std::int32_t& row_bytes) {
    const std::int32_t width = page.GetWidth();
    const std::int32_t height = page.GetHeight();
    const TImPixelFormat format = page.GetPixelFormat();
    if (width < 1 || height < 1 || (format != pf1g && format != pf24RGB)) { return false; }
    row_bytes = format == pf1g ? (width + 7) / 8 : width;
    pixels.resize(static_cast<std::size_t>(row_bytes) * static_cast<std::size_t>(height));
    for (std::int32_t y = 0; y < height; ++y) {
        const std::uint8_t* row = page.GetRow(y);
        std::uint8_t* target = pixels.data() + static_cast<std::size_t>(y) * row_bytes;
        if (format == pf1g) {
            std::memcpy(target, row, static_cast<std::size_t>(row_bytes));
            continue;
        }
        // Blue, green, red → luma (0.114, 0.587, 0.299), rounded.
        for (std::int32_t x = 0; x < width; ++x) {
            const std::uint8_t* pixel = row + 3 * static_cast<std::size_t>(x);
            target[x] = static_cast<std::uint8_t>(
                (114 * pixel[0] + 587 * pixel[1] + 299 * pixel[2] + 500) / 1000);
        }
    }
    return true;
}

} // namespace

void TImTesseractEngineDelete::operator()(tesseract::TessBaseAPI* engine) const noexcept {
    LoadTesseract()->Delete(engine);
}

bool OcrEngineInstalled() { return LoadTesseract() != nullptr; }

std::string OcrEnginePackage() { return "libtesseract" + std::to_string(TESSERACT_MAJOR_VERSION); }

std::vector<std::string> SplitOcrLanguages(std::string_view languages) {
    std::vector<std::string> names;
    std::size_t start = 0;
    while (true) {
        const std::size_t plus = languages.find('+', start);
        const std::string_view name =
            languages.substr(start, plus == std::string_view::npos ? plus : plus - start);
        if (name.empty() || !std::all_of(name.begin(), name.end(), IsLanguageCharacter)) {
            return {};
        }
        names.emplace_back(name);
        if (plus == std::string_view::npos) { return names; }
        start = plus + 1;
    }
}

std::string OcrLanguagePackage(std::string_view language) {
    std::string package = "tesseract-ocr-";
    for (const char c : language) {
        package += c == '_' ? '-' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return package;
}

std::string OcrDataFolder() {
    // An engine asked for data that cannot exist still tells where it looked.
    const TImTesseractEngine engine = NewEngine();
    if (engine == nullptr) { return ""; }
    const TImTesseractLibrary& library = *LoadTesseract();
    (void)library.Init(engine.get(), nullptr, "-", tesseract::OEM_LSTM_ONLY);
    const char* folder = library.GetDatapath(engine.get());
    std::string text = folder != nullptr ? folder : "";
    if (!text.empty() && !text.ends_with('/')) { text += '/'; }
    return text;
}

std::vector<std::string> InstalledOcrLanguages() {
    std::vector<std::string> languages;
    if (!OcrEngineInstalled()) { return languages; }
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(OcrDataFolder(), error)) {
        const std::filesystem::path& path = entry.path();
        if (path.extension() != ".traineddata") { continue; }
        const std::string name = path.stem().string();
        if (name != "osd" && !SplitOcrLanguages(name).empty()) { languages.push_back(name); }
    }
    std::sort(languages.begin(), languages.end());
    return languages;
}

std::vector<std::string> MissingOcrLanguages(std::string_view languages) {
    const std::string folder = OcrDataFolder();
    std::vector<std::string> missing;
    for (const std::string& name : SplitOcrLanguages(languages)) {
        std::error_code error;
        if (folder.empty() ||
            !std::filesystem::is_regular_file(folder + name + ".traineddata", error)) {
            missing.push_back(name);
        }
    }
    return missing;
}

void RestartWithOneOcrThread(char** argv) {
    if (std::getenv("OMP_THREAD_LIMIT") != nullptr) { return; }
    ::setenv("OMP_THREAD_LIMIT", "1", 1);
    ::execv("/proc/self/exe", argv);
    // Not restarted: recognition still works, its engines perhaps on more threads.
}

TImTextRecognizer::TImTextRecognizer() = default;
TImTextRecognizer::~TImTextRecognizer() = default;

bool TImTextRecognizer::Open(std::string_view languages) {
    // The engine would start with the languages it finds and leave the others out.
    if (SplitOcrLanguages(languages).empty() || !MissingOcrLanguages(languages).empty()) {
        return false;
    }
    // The LSTM recogniser alone: it keeps nothing from one page to the next, so a page's words
    // do not depend on which pages the engine saw before.
    api_ = OpenEngine(std::string(languages), tesseract::OEM_LSTM_ONLY);
    return api_ != nullptr;
}

bool TImTextRecognizer::OpenOrientation() {
    orientation_ = OpenEngine("osd", tesseract::OEM_TESSERACT_ONLY);
    return orientation_ != nullptr;
}

bool TImTextRecognizer::SetPicture(TImBitmap& page, std::int32_t dpi) {
    std::int32_t row_bytes = 0;
    if (!EnginePixels(page, pixels_, row_bytes)) { return false; }
    const bool one_bit = page.GetPixelFormat() == pf1g;
    const TImTesseractLibrary& library = *LoadTesseract();
    for (TessBaseAPI* engine : {api_.get(), orientation_.get()}) {
        if (engine == nullptr) { continue; }
        library.SetImage(engine, pixels_.data(), page.GetWidth(), page.GetHeight(), one_bit ? 0 : 1,
                         row_bytes);
        // Outside this range the engine would guess the resolution from the text's size.
        if (dpi >= 70 && dpi <= 2400) { library.SetSourceResolution(engine, dpi); }
    }
    return true;
}

TImTextLayer TImTextRecognizer::Recognize(TImBitmap& page, std::int32_t dpi) {
    TImTextLayer layer;
    if (api_ == nullptr || !SetPicture(page, dpi)) { return layer; }
    const TImTesseractLibrary& library = *LoadTesseract();
    if (library.Recognize(api_.get(), nullptr) != 0) {
        library.Clear(api_.get());
        return layer;
    }
    const TImTesseractIterator words(library.GetIterator(api_.get()));
    if (words == nullptr) {
        library.Clear(api_.get());
        return layer;
    }
    const TessPageIterator* place = library.IteratorPage(words.get());
    constexpr auto kWord = tesseract::RIL_WORD;
    constexpr auto kLine = tesseract::RIL_TEXTLINE;
    // The current line's baseline (from (x1, y1) to (x2, y2)) and top.
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0, line_top = 0;
    bool has_baseline = false;
    do {
        // No text here (a picture region, for one): nothing to place.
        const TImTesseractText text(library.IteratorText(words.get(), kWord));
        if (text == nullptr) { continue; }
        if (library.IsAtBeginningOf(place, kLine)) {
            int left = 0, right = 0, bottom = 0;
            has_baseline = library.Baseline(place, kLine, &x1, &y1, &x2, &y2) &&
                           library.BoundingBox(place, kLine, &left, &line_top, &right, &bottom);
        }
        TImTextWord word;
        if (!library.BoundingBox(place, kWord, &word.Left, &word.Top, &word.Right, &word.Bottom)) {
            continue;
        }
        word.Text = text.get();
        if (word.Text.empty() || word.Right <= word.Left || word.Bottom <= word.Top) { continue; }
        word.Baseline = word.Bottom;
        if (has_baseline) {
            // The line's baseline where the word starts (it may slope on a skewed page).
            const double along = x2 != x1 ? static_cast<double>(word.Left - x1) / (x2 - x1) : 0.0;
            word.Baseline = static_cast<std::int32_t>(std::lround(y1 + along * (y2 - y1)));
            word.Baseline = std::clamp(word.Baseline, word.Top + 1, word.Bottom);
        }
        const std::int32_t top = has_baseline ? std::min(line_top, word.Top) : word.Top;
        word.Ascent = std::max(1, word.Baseline - top);
        layer.Words.push_back(std::move(word));
    } while (library.IteratorNext(words.get(), kWord));
    library.Clear(api_.get());
    return layer;
}

std::int32_t TImTextRecognizer::UprightTurns(TImBitmap& page, std::int32_t dpi) {
    if (orientation_ == nullptr || !SetPicture(page, dpi)) { return 0; }
    int degrees = 0;
    float confidence = 0.0f;
    const char* script = nullptr;
    float script_confidence = 0.0f;
    const TImTesseractLibrary& library = *LoadTesseract();
    const bool found = library.DetectOrientationScript(orientation_.get(), &degrees, &confidence,
                                                       &script, &script_confidence);
    library.Clear(orientation_.get());
    if (!found || confidence < kOrientationConfidence) { return 0; }
    // `degrees` is how far the text is turned clockwise; turning back clockwise by the rest
    // of a full turn sets it upright.
    return ((360 - degrees) / 90) % 4;
}

TImPageRecognizer MakePageRecognizer(std::string languages, bool orient) {
    return [languages = std::move(languages), orient](TImBitmap& page, std::int32_t dpi) {
        // One engine per thread and language list, made on the thread's first page.
        thread_local std::map<std::pair<std::string, bool>, std::unique_ptr<TImTextRecognizer>>
            engines;
        auto& recognizer = engines[{languages, orient}];
        if (recognizer == nullptr) {
            recognizer = std::make_unique<TImTextRecognizer>();
            (void)recognizer->Open(languages);
            if (orient) { (void)recognizer->OpenOrientation(); }
        }
        if (orient) {
            const std::int32_t turns = recognizer->UprightTurns(page, dpi);
            if (turns != 0) { (void)TurnBitmap(page, turns); }
        }
        return recognizer->Recognize(page, dpi);
    };
}

} // namespace im

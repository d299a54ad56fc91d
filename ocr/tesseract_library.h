// SPDX-License-Identifier: GPL-3.0-or-later
// Tesseract's C interface, loaded when the first recognition engine is made rather than when
// the program starts: the library and what it needs (networking, archives, the image library
// it reads through) take longer to load than a short conversion takes to run, and a program
// that never recognises text need not pay for them.
#pragma once

#include <tesseract/capi.h>

#include <memory>

namespace im {

// The functions of the C interface the recognizer uses, resolved in the loaded library.
struct TImTesseractLibrary {
    decltype(&TessBaseAPICreate) Create;
    decltype(&TessBaseAPIDelete) Delete;
    decltype(&TessBaseAPISetVariable) SetVariable;
    decltype(&TessBaseAPIInit2) Init;
    decltype(&TessBaseAPIGetDatapath) GetDatapath;
    decltype(&TessBaseAPISetImage) SetImage;
    decltype(&TessBaseAPISetSourceResolution) SetSourceResolution;
    decltype(&TessBaseAPIRecognize) Recognize;
    decltype(&TessBaseAPIClear) Clear;
    decltype(&TessBaseAPIDetectOrientationScript) DetectOrientationScript;
    decltype(&TessBaseAPIGetIterator) GetIterator;
    decltype(&TessResultIteratorDelete) IteratorDelete;
    decltype(&TessResultIteratorNext) IteratorNext;
    decltype(&TessResultIteratorGetUTF8Text) IteratorText;
    decltype(&TessResultIteratorGetPageIteratorConst) IteratorPage;
    decltype(&TessPageIteratorIsAtBeginningOf) IsAtBeginningOf;
    decltype(&TessPageIteratorBoundingBox) BoundingBox;
    decltype(&TessPageIteratorBaseline) Baseline;
    decltype(&TessDeleteText) DeleteText;
};

// The loaded library, or nullptr when it is not installed or lacks a function. It is loaded
// once for the program's life; later calls return the same answer.
const TImTesseractLibrary* LoadTesseract();

// Owners of the library's objects (engines: TImTesseractEngine in text_recognizer.h); only made
// once LoadTesseract has succeeded.
struct TImTesseractIteratorDelete {
    void operator()(TessResultIterator* words) const noexcept {
        LoadTesseract()->IteratorDelete(words);
    }
};
using TImTesseractIterator = std::unique_ptr<TessResultIterator, TImTesseractIteratorDelete>;

struct TImTesseractTextDelete {
    void operator()(char* text) const noexcept { LoadTesseract()->DeleteText(text); }
};
using TImTesseractText = std::unique_ptr<char, TImTesseractTextDelete>;

} // namespace im

// SPDX-License-Identifier: GPL-3.0-or-later
#include "ocr/tesseract_library.h"

#include "bitmap/shared_library.h"

#include <tesseract/version.h>

namespace im {

namespace {

// Two levels so TESSERACT_MAJOR_VERSION expands to its number before # turns it into text; with
// one level the macro's name itself would become the text.
#define IM_STRING(x) #x
#define IM_EXPAND_STRING(x) IM_STRING(x)
// The library's major version is its soname's number.
constexpr const char* kLibraryName = "libtesseract.so." IM_EXPAND_STRING(TESSERACT_MAJOR_VERSION);
#undef IM_EXPAND_STRING
#undef IM_STRING

} // namespace

const TImTesseractLibrary* LoadTesseract() {
    // A function-local static runs the lambda once, even when threads call at the same time; a
    // failed load is kept as nullptr and never retried.
    static const TImTesseractLibrary* const loaded = []() -> const TImTesseractLibrary* {
        // Both are static so the library stays loaded and the pointers resolved into f stay valid
        // after the lambda returns, for the rest of the program.
        static const TImSharedLibrary library(kLibraryName);
        static TImTesseractLibrary f;
        // The && chain stops at the first name that does not resolve and leaves the later members
        // unset; the table is then not returned at all.
        const bool complete =
            library.Resolve("TessBaseAPICreate", f.Create) &&
            library.Resolve("TessBaseAPIDelete", f.Delete) &&
            library.Resolve("TessBaseAPISetVariable", f.SetVariable) &&
            library.Resolve("TessBaseAPIInit2", f.Init) &&
            library.Resolve("TessBaseAPIGetDatapath", f.GetDatapath) &&
            library.Resolve("TessBaseAPISetImage", f.SetImage) &&
            library.Resolve("TessBaseAPISetSourceResolution", f.SetSourceResolution) &&
            library.Resolve("TessBaseAPIRecognize", f.Recognize) &&
            library.Resolve("TessBaseAPIClear", f.Clear) &&
            library.Resolve("TessBaseAPIDetectOrientationScript", f.DetectOrientationScript) &&
            library.Resolve("TessBaseAPIGetIterator", f.GetIterator) &&
            library.Resolve("TessResultIteratorDelete", f.IteratorDelete) &&
            library.Resolve("TessResultIteratorNext", f.IteratorNext) &&
            library.Resolve("TessResultIteratorGetUTF8Text", f.IteratorText) &&
            library.Resolve("TessResultIteratorGetPageIteratorConst", f.IteratorPage) &&
            library.Resolve("TessPageIteratorIsAtBeginningOf", f.IsAtBeginningOf) &&
            library.Resolve("TessPageIteratorBoundingBox", f.BoundingBox) &&
            library.Resolve("TessPageIteratorBaseline", f.Baseline) &&
            library.Resolve("TessDeleteText", f.DeleteText);
        return complete ? &f : nullptr;
    }();
    return loaded;
}

} // namespace im

#include "ocr/tesseract_library.h"

#include <tesseract/version.h>

#include <dlfcn.h>

namespace im {

namespace {

#define IM_STRING(x) #x
#define IM_EXPAND_STRING(x) IM_STRING(x)
// The library's major version is its soname's number.
constexpr const char* kLibraryName = "libtesseract.so." IM_EXPAND_STRING(TESSERACT_MAJOR_VERSION);
#undef IM_EXPAND_STRING
#undef IM_STRING

template <typename TFunction> bool Resolve(void* library, const char* name, TFunction& function) {
    function = reinterpret_cast<TFunction>(::dlsym(library, name));
    return function != nullptr;
}

// The library stays loaded until the program ends: engines may be deleted as late as the exit
// of the threads that own them.
const TImTesseractLibrary* Load() {
    void* library = ::dlopen(kLibraryName, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) { return nullptr; }
    static TImTesseractLibrary functions;
    TImTesseractLibrary& f = functions;
    const bool complete =
        Resolve(library, "TessBaseAPICreate", f.Create) &&
        Resolve(library, "TessBaseAPIDelete", f.Delete) &&
        Resolve(library, "TessBaseAPISetVariable", f.SetVariable) &&
        Resolve(library, "TessBaseAPIInit2", f.Init) &&
        Resolve(library, "TessBaseAPIGetDatapath", f.GetDatapath) &&
        Resolve(library, "TessBaseAPISetImage", f.SetImage) &&
        Resolve(library, "TessBaseAPISetSourceResolution", f.SetSourceResolution) &&
        Resolve(library, "TessBaseAPIRecognize", f.Recognize) &&
        Resolve(library, "TessBaseAPIClear", f.Clear) &&
        Resolve(library, "TessBaseAPIDetectOrientationScript", f.DetectOrientationScript) &&
        Resolve(library, "TessBaseAPIGetIterator", f.GetIterator) &&
        Resolve(library, "TessResultIteratorDelete", f.IteratorDelete) &&
        Resolve(library, "TessResultIteratorNext", f.IteratorNext) &&
        Resolve(library, "TessResultIteratorGetUTF8Text", f.IteratorText) &&
        Resolve(library, "TessResultIteratorGetPageIteratorConst", f.IteratorPage) &&
        Resolve(library, "TessPageIteratorIsAtBeginningOf", f.IsAtBeginningOf) &&
        Resolve(library, "TessPageIteratorBoundingBox", f.BoundingBox) &&
        Resolve(library, "TessPageIteratorBaseline", f.Baseline) &&
        Resolve(library, "TessDeleteText", f.DeleteText);
    if (!complete) {
        ::dlclose(library);
        return nullptr;
    }
    return &functions;
}

} // namespace

const char* TesseractLibraryName() { return kLibraryName; }

const TImTesseractLibrary* LoadTesseract() {
    static const TImTesseractLibrary* const library = Load();
    return library;
}

} // namespace im

#include "cli/convert.h"

#include "bitmap/global_settings.h"
#include "io/file_formats.h"
#include "io/image_io.h"
#include "io/naming.h"

#include <cerrno>
#include <cstring>
#include <exception>
#include <filesystem>
#include <sys/stat.h>

namespace orvandel::cli {

namespace {

constexpr const char* kProgram = "orvandel-convert";

void Complain(std::FILE* err, const std::string& subject, const std::string& reason) {
    std::fprintf(err, "%s: %s: %s\n", kProgram, subject.c_str(), reason.c_str());
}

void Complain(std::FILE* err, const std::string& message) {
    std::fprintf(err, "%s: %s\n", kProgram, message.c_str());
}

// The document being written: opens it, adds pages, finishes it, and removes a file that
// could not be completed.
class TDocument {
public:
    TDocument(im::TImageIO& io, const TConvertOptions& options) : io_(io), options_(options) {}

    void Open(const std::string& path) {
        path_ = path;
        std::error_code ignored;
        existed_before_ = std::filesystem::exists(path, ignored);
        if (options_.Kind == TOutputKind::Pdf) {
            io_.Params().PdfPaperWidth = options_.PaperWidth;
            io_.Params().PdfPaperHeight = options_.PaperHeight;
            io_.OpenPdfOutput(path);
        } else {
            io_.Params().PsPaperWidth = options_.PaperWidth;
            io_.Params().PsPaperHeight = options_.PaperHeight;
            io_.OpenPsOutput(path);
        }
        created_ = true;
    }

    // False when the writer stopped on the page (AbortFlag); throws when the file fails.
    bool AddPage() {
        // Set for every page: the PDF writer turns JPEG into G3 for a black-and-white page and
        // leaves that in the record.
        if (options_.Kind == TOutputKind::Pdf) {
            io_.Params().PdfCompression = options_.Compression;
            io_.AddPdfPage();
        } else {
            io_.Params().PsCompression = options_.Compression;
            io_.AddPsPage();
        }
        return !io_.AbortFlag;
    }

    void Close() {
        if (options_.Kind == TOutputKind::Pdf) {
            io_.ClosePdfOutput();
        } else {
            io_.ClosePsOutput();
        }
    }

    // Drops the open document and the file, so nothing cut off is left looking finished.
    void Abandon() noexcept {
        try {
            Close();
        } catch (...) {
            // Already failing; the file goes below.
        }
        // A file that was there before and could not even be created is left alone, and so is
        // anything that is not a plain file (a device such as /dev/full).
        std::error_code ignored;
        const bool ours = created_ || !existed_before_;
        if (ours && std::filesystem::is_regular_file(path_, ignored)) {
            std::filesystem::remove(path_, ignored);
        }
    }

private:
    im::TImageIO& io_;
    const TConvertOptions& options_;
    std::string path_;
    bool existed_before_ = false;
    bool created_ = false;
};

bool SameFile(const std::string& a, const std::string& b) {
    std::error_code error;
    return std::filesystem::equivalent(a, b, error) && !error;
}

} // namespace

bool LoadInput(im::TImageIO& io, const std::string& input, std::string& reason) {
    struct stat info {};
    if (::stat(input.c_str(), &info) != 0) {
        reason = std::strerror(errno);
        return false;
    }
    if (S_ISDIR(info.st_mode)) {
        reason = "is a folder, not a picture";
        return false;
    }
    const std::string extension = im::LoadExtension(input);
    const im::TImFileFormatInfo* entry = im::FindFileFormat(extension);
    if (entry == nullptr) {
        reason = extension.empty() ? "unknown format (the name has no extension)"
                                   : "unknown format (no reader for \"" + extension + "\")";
        return false;
    }
    if (!entry->Readable) {
        reason = "this program does not read " + entry->DisplayName + " files";
        return false;
    }
    im::ClearRefusedPictureSize();
    bool loaded = false;
    try {
        loaded = io.LoadImageFile(input, -1);
    } catch (const im::EImFileError& error) {
        reason = error.SystemError() != 0 ? std::strerror(error.SystemError()) : error.what();
        return false;
    }
    if (loaded) { return true; }
    const im::TImPictureSize refused = im::RefusedPictureSize();
    if (refused.Width > 0) {
        reason = "picture too large (" + std::to_string(refused.Width) + " x " +
                 std::to_string(refused.Height) + " pixels; the limit is " +
                 std::to_string(im::GlobalSettings().MaxImagePixels) + " pixels)";
    } else {
        reason = "damaged data or not a " + entry->DisplayName + " file";
    }
    return false;
}

int RunConvert(const TConvertOptions& options, std::FILE* out, std::FILE* err) {
    const std::string path =
        options.Overwrite ? options.Output : im::MakeUniqueFileName(options.Output);
    for (const std::string& input : options.Inputs) {
        if (SameFile(input, path)) {
            Complain(err, input, "is also the output; choose another output name");
            return kExitUsage;
        }
    }

    im::TImageIO io;
    TDocument document(io, options);
    try {
        document.Open(path);
    } catch (const std::exception& error) {
        Complain(err, error.what());
        document.Abandon();
        return kExitOutputFailed;
    }

    int status = kExitOk;
    try {
        for (const std::string& input : options.Inputs) {
            std::string reason;
            if (!LoadInput(io, input, reason)) {
                Complain(err, input, reason);
                status = kExitInputFailed;
                continue;
            }
            if (!document.AddPage()) {
                Complain(err, input, "the page could not be encoded");
                status = kExitInputFailed;
            }
        }
        document.Close();
    } catch (const std::exception& error) {
        Complain(err, error.what());
        document.Abandon();
        return kExitOutputFailed;
    }
    std::fprintf(out, "%s\n", path.c_str());
    return status;
}

} // namespace orvandel::cli

#include "cli/convert.h"

#include "bitmap/global_settings.h"
#include "bitmap/streams.h"
#include "io/file_formats.h"
#include "io/image_io.h"
#include "io/naming.h"
#include "pdf/pdf_writer.h"
#include "ps/ps_writer.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <exception>
#include <filesystem>
#include <future>
#include <memory>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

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

// Standard input copied to a temporary file named for its format, so that the loader chooses
// the reader as it does for any file. The file is removed with the object.
class TStdinPicture {
public:
    TStdinPicture() = default;
    TStdinPicture(const TStdinPicture&) = delete;
    TStdinPicture& operator=(const TStdinPicture&) = delete;
    ~TStdinPicture() {
        if (!path_.empty()) { ::unlink(path_.c_str()); }
    }

    // False with the reason when nothing could be read or the format is not recognised.
    bool Read(std::FILE* in, std::string& reason) {
        std::string bytes;
        char buffer[65536];
        for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, in)) > 0;) {
            bytes.append(buffer, got);
        }
        if (std::ferror(in) != 0) {
            reason = std::strerror(errno);
            return false;
        }
        const std::string extension = SniffExtension(bytes.substr(0, 16));
        if (extension.empty()) {
            reason = bytes.empty() ? "nothing to read"
                                   : "unknown format (not a picture format "
                                     "recognised by its first bytes)";
            return false;
        }
        std::string name = im::TemporaryFolder() + "orvandel-stdin-XXXXXX" + extension;
        im::TImFileDescriptor fd(::mkstemps(name.data(), static_cast<int>(extension.size())));
        if (!fd.IsOpen()) {
            reason = std::string("cannot hold it in a temporary file: ") + std::strerror(errno);
            return false;
        }
        path_ = name;
        im::TImFileStream file(std::move(fd));
        if (!file.WriteAll(bytes.data(), static_cast<std::int64_t>(bytes.size()))) {
            reason = std::string("cannot hold it in a temporary file: ") + std::strerror(errno);
            return false;
        }
        return true;
    }

    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

bool IsMultiPageType(std::int32_t file_type) {
    return file_type == im::kFileTypeTiff || file_type == im::kFileTypeGif ||
           file_type == im::kFileTypeDcx;
}

bool SameFile(const std::string& a, const std::string& b) {
    std::error_code error;
    return std::filesystem::equivalent(a, b, error) && !error;
}

} // namespace

bool LoadInput(im::TImageIO& io, const std::string& input, std::string& reason,
               std::int32_t index) {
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
        loaded = io.LoadImageFile(input, index);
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

bool FolderPictures(const std::string& folder, std::vector<std::string>& pictures,
                    std::string& reason) {
    pictures.clear();
    std::error_code error;
    std::filesystem::directory_iterator entries(folder, error);
    if (error) {
        reason = error.message();
        return false;
    }
    for (const std::filesystem::directory_entry& entry : entries) {
        const std::string name = entry.path().filename().string();
        std::error_code ignored;
        if (name.starts_with('.') || !entry.is_regular_file(ignored)) { continue; }
        const im::TImFileFormatInfo* format = im::FindFileFormat(im::LoadExtension(name));
        if (format != nullptr && format->Readable) { pictures.push_back(entry.path().string()); }
    }
    std::sort(pictures.begin(), pictures.end());
    return true;
}

std::string SniffExtension(const std::string& head) {
    struct TSignature {
        std::string_view Bytes;
        const char* Extension;
    };
    using namespace std::string_view_literals;
    static constexpr TSignature kSignatures[] = {
        {"\xFF\xD8\xFF"sv, ".jpg"},
        {"\x89PNG\r\n\x1A\n"sv, ".png"},
        {"GIF87a"sv, ".gif"},
        {"GIF89a"sv, ".gif"},
        {"II*\0"sv, ".tif"},
        {"MM\0*"sv, ".tif"},
        {"BM"sv, ".bmp"},
        {"\0\0\0\x0CjP  \r\n\x87\n"sv, ".jp2"},
        {"\xFF\x4F\xFF\x51"sv, ".j2k"},
    };
    for (const TSignature& signature : kSignatures) {
        if (head.starts_with(signature.Bytes)) { return signature.Extension; }
    }
    // PBM, PGM and PPM, plain and raw: "P1" to "P6" and white space.
    if (head.size() >= 3 && head[0] == 'P' && head[1] >= '1' && head[1] <= '6' &&
        std::isspace(static_cast<unsigned char>(head[2])) != 0) {
        return ".ppm";
    }
    // PCX: manufacturer 10, version 0 to 5, run-length encoding 1.
    if (head.size() >= 3 && head[0] == '\x0A' && head[1] >= 0 && head[1] <= 5 && head[2] == 1) {
        return ".pcx";
    }
    if (head.size() >= 12 && head.starts_with("RIFF") && head.substr(8, 4) == "WEBP") {
        return ".webp";
    }
    return {};
}

namespace {

// One input file to turn into pages, or a complaint to print in its place.
struct TInputFile {
    std::string Path;
    std::string Subject;
    std::string Failure; // not empty: the file gives no pages, this is why
};

// One picture, decoded by a component of its own so that decoding can run on other threads.
struct TDecoded {
    std::unique_ptr<im::TImageIO> Loader;
    bool Loaded = false;
    std::string Reason;
};

TDecoded Decode(const TConvertOptions& options, const std::string& path, std::int32_t index) {
    TDecoded decoded;
    decoded.Loader = std::make_unique<im::TImageIO>();
    decoded.Loader->Params().AutoAdjustOrientation = options.AutoOrient ? 1 : 0;
    decoded.Loaded = LoadInput(*decoded.Loader, path, decoded.Reason, index);
    return decoded;
}

// Hands the picture and everything a load wrote into the parameter record to the document's
// component, as if it had loaded the picture itself. Every page thus depends on its own input
// only, whichever thread decoded it and whatever came before.
void TakePicture(im::TImageIO& from, im::TImageIO& to) {
    from.Bitmap().MoveTo(to.Bitmap());
    im::TIOParams& source = from.Params();
    im::TIOParams& target = to.Params();
    target.BitsPerSample = source.BitsPerSample;
    target.FileName = source.FileName;
    target.SamplesPerPixel = source.SamplesPerPixel;
    target.ImageWidth = source.ImageWidth;
    target.ImageHeight = source.ImageHeight;
    target.SetDpiX(source.DpiX());
    target.SetDpiY(source.DpiY());
    target.FileType = source.FileType;
    target.ImageCount = source.ImageCount;
    target.StoredWidth = source.StoredWidth;
    target.StoredHeight = source.StoredHeight;
    target.JpegColorSpace = source.JpegColorSpace;
    target.JpegProgressive = source.JpegProgressive;
    target.JpegMarkers = std::move(source.JpegMarkers);
    target.JpegScaleUsed = source.JpegScaleUsed;
    target.JpegWarningCount = source.JpegWarningCount;
    target.JpegWarningCode = source.JpegWarningCode;
    target.ExifOrientation = source.ExifOrientation;
    target.ExifThumbnail = std::move(source.ExifThumbnail);
    target.ExifXResolution = source.ExifXResolution;
    target.ExifYResolution = source.ExifYResolution;
    target.ExifResolutionUnit = source.ExifResolutionUnit;
    target.ExifInteropIndex = std::move(source.ExifInteropIndex);
    target.IptcRecords = std::move(source.IptcRecords);
    target.XmpText = std::move(source.XmpText);
    target.AnnotationData = std::move(source.AnnotationData);
    target.InputProfile = std::move(source.InputProfile);
    target.InputProfileApplied = source.InputProfileApplied;
}

// SOURCE_DATE_EPOCH fixes the creation date of both document kinds (UTC), so that a document
// can be made again byte for byte.
void ApplySourceDateEpoch() {
    const char* text = std::getenv("SOURCE_DATE_EPOCH");
    if (text == nullptr || *text == '\0') { return; }
    char* end = nullptr;
    const long long seconds = std::strtoll(text, &end, 10);
    if (*end != '\0' || seconds < 0) { return; }
    const std::time_t when = static_cast<std::time_t>(seconds);
    std::tm utc{};
    if (::gmtime_r(&when, &utc) == nullptr) { return; }
    im::SetPsClock([utc] { return utc; });
    im::SetPdfClock([utc] {
        return im::TImDateTime{utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday,
                               utc.tm_hour,        utc.tm_min,     utc.tm_sec};
    });
}

} // namespace

int RunConvert(const TConvertOptions& options, std::FILE* in, std::FILE* out, std::FILE* err) {
    const std::string path =
        options.Overwrite ? options.Output : im::MakeUniqueFileName(options.Output);
    for (const std::string& input : options.Inputs) {
        if (SameFile(input, path)) {
            Complain(err, input, "is also the output; choose another output name");
            return kExitUsage;
        }
    }
    ApplySourceDateEpoch();

    im::TImageIO io;
    im::TIOParams& params = io.Params();
    if (options.Quality.has_value()) { params.JpegQuality = *options.Quality; }
    if (options.Title.has_value()) {
        params.PdfTitle = *options.Title;
        params.PsTitle = *options.Title;
    }
    params.PdfAuthor = options.Author.value_or("");
    params.PdfSubject = options.Subject.value_or("");
    params.PdfKeywords = options.Keywords.value_or("");
    TDocument document(io, options);
    try {
        document.Open(path);
    } catch (const std::exception& error) {
        Complain(err, error.what());
        document.Abandon();
        return kExitOutputFailed;
    }

    // The files in page order: folders opened, standard input held in a temporary file.
    std::vector<TInputFile> files;
    std::unique_ptr<TStdinPicture> stdin_picture;
    for (const std::string& input : options.Inputs) {
        std::string reason;
        if (input == "-") {
            stdin_picture = std::make_unique<TStdinPicture>();
            if (stdin_picture->Read(in, reason)) {
                files.push_back({stdin_picture->Path(), "standard input", ""});
            } else {
                files.push_back({"", "standard input", reason});
            }
            continue;
        }
        std::error_code ignored;
        if (!std::filesystem::is_directory(input, ignored)) {
            files.push_back({input, input, ""});
            continue;
        }
        std::vector<std::string> pictures;
        if (!FolderPictures(input, pictures, reason) || pictures.empty()) {
            files.push_back({"", input, reason.empty() ? "no pictures in the folder" : reason});
        }
        for (const std::string& picture : pictures) {
            files.push_back({picture, picture, ""});
        }
    }

    int status = kExitOk;
    int pages = 0;
    // One decoded picture becomes one page; a complaint makes the status 1.
    const auto add_page = [&](TDecoded& decoded, const std::string& subject) {
        if (!decoded.Loaded) {
            Complain(err, subject, decoded.Reason);
            status = kExitInputFailed;
            return false;
        }
        TakePicture(*decoded.Loader, io);
        decoded.Loader.reset();
        if (!document.AddPage()) {
            Complain(err, subject, "the page could not be encoded");
            status = kExitInputFailed;
        } else if (options.Progress) {
            std::fprintf(err, "%s: page %d: %s\n", kProgram, ++pages, subject.c_str());
        }
        return true;
    };
    // The first pictures of the next files decode on other threads while this one writes
    // pages in file order; with one job everything runs here, in the same order.
    const std::size_t jobs = static_cast<std::size_t>(std::max(options.Jobs, 1));
    std::vector<std::future<TDecoded>> decoding(files.size());
    const auto start = [&](std::size_t i) {
        if (i >= files.size() || !files[i].Failure.empty()) { return; }
        decoding[i] = std::async(jobs > 1 ? std::launch::async : std::launch::deferred, Decode,
                                 std::cref(options), files[i].Path, -1);
    };
    try {
        for (std::size_t i = 0; i < std::min(jobs, files.size()); ++i) {
            start(i);
        }
        for (std::size_t i = 0; i < files.size(); ++i) {
            const TInputFile& file = files[i];
            if (!file.Failure.empty()) {
                Complain(err, file.Subject, file.Failure);
                status = kExitInputFailed;
                start(i + jobs);
                continue;
            }
            TDecoded first = decoding[i].get();
            start(i + jobs);
            if (!add_page(first, file.Subject) || !IsMultiPageType(params.FileType)) { continue; }
            // The further images of a multi-page TIFF, GIF or DCX file, in file order.
            const std::int32_t count = params.ImageCount;
            for (std::int32_t index = 1; index < count; ++index) {
                TDecoded next = Decode(options, file.Path, index);
                add_page(next, file.Subject + " (image " + std::to_string(index + 1) + " of " +
                                   std::to_string(count) + ")");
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

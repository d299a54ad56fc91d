// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/convert.h"

#include "cli/input_list.h"
#include "io/output_file.h"

#include "bitmap/global_settings.h"
#include "bitmap/streams.h"
#include "cli/progress_bar.h"
#include "cli/scan_source.h"
#include "io/batch_converter.h"
#include "io/document_writers.h"
#include "io/image_io.h"
#include "io/naming.h"
#include "io/page_cleanup.h"
#include "ocr/text_recognizer.h"
#include "params/io_params.h"
#include "params/io_progress.h"
#include "pdf/pdf_writer.h"
#include "ps/ps_writer.h"
#include "readers/file_formats.h"
#include "scan/scanner.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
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

// The document being written, through the writer of its kind: under a temporary name beside
// its path, which it takes once it is complete and on the disk. A document that cannot be
// completed leaves nothing behind.
class TDocument {
public:
    explicit TDocument(const TConvertOptions& options)
        : options_(options), writer_(im::MakeDocumentWriter(options.Kind)) {}

    void Open(const std::string& path, const im::TImDocumentSettings& settings) {
        path_ = path;
        std::string error;
        if (!file_.Create(path, options_.Overwrite, error)) {
            throw std::runtime_error("Cannot create file \"" +
                                     std::filesystem::absolute(path).string() + "\". " + error);
        }
        writer_->Begin(file_.WritePath(), settings);
    }

    // Where the batch puts its pages.
    im::TImDocumentWriter& Writer() { return *writer_; }

    void Close(const std::vector<im::TImArrangedPage>& pages) {
        writer_->End(pages);
        std::string error;
        if (!file_.Commit(error)) {
            throw std::runtime_error("Cannot create file \"" +
                                     std::filesystem::absolute(path_).string() + "\". " + error);
        }
    }

    // Drops the open document and its temporary file; the target's name is never touched.
    void Abandon() noexcept {
        writer_->Abort();
        file_.Discard();
    }

private:
    const TConvertOptions& options_;
    std::unique_ptr<im::TImDocumentWriter> writer_;
    std::string path_;
    im::TImOutputFile file_;
};

// Standard input copied to a temporary file, which the loader recognises by its content as it
// does any file. The file is removed with the object, or by the interrupt handler when the run
// is stopped.
class TStdinPicture {
public:
    TStdinPicture() = default;
    TStdinPicture(const TStdinPicture&) = delete;
    TStdinPicture& operator=(const TStdinPicture&) = delete;
    ~TStdinPicture() {
        if (!path_.empty()) { ::unlink(path_.c_str()); }
        im::UnregisterInterruptCleanup(cleanup_slot_);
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
        const auto* head = reinterpret_cast<const std::uint8_t*>(bytes.data());
        if (im::FindFileFormatByContent(std::span(head, bytes.size())) == nullptr) {
            reason = bytes.empty() ? "nothing to read"
                                   : "unknown format (not a picture format "
                                     "recognised by its first bytes)";
            return false;
        }
        std::string name = im::TemporaryFolder() + "orvandel-stdin-XXXXXX";
        im::TImFileDescriptor fd(::mkstemp(name.data()));
        if (!fd.IsOpen()) {
            reason = std::string("cannot hold it in a temporary file: ") + std::strerror(errno);
            return false;
        }
        path_ = name;
        cleanup_slot_ = im::RegisterInterruptCleanup(path_);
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
    int cleanup_slot_ = -1;
};

// "0.4 MB", "12.0 MB": the size of a page in the note about uncompressed colour pages.
std::string FormatMegabytes(std::int64_t bytes) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(bytes) / 1e6);
    return text;
}

bool SameFile(const std::string& a, const std::string& b) {
    std::error_code error;
    return std::filesystem::equivalent(a, b, error) && !error;
}

// A note for a picture whose name's extension belongs to another format than the one its
// content is: " (a Portable Network Graphics file)" for a PNG file named "photo.jpg".
std::string RealFormatNote(const std::string& path, std::int32_t file_type) {
    const im::TImFileFormatInfo* named = im::FindFileFormat(im::LoadExtension(path));
    const im::TImFileFormatInfo* real = im::FindFileFormatByType(file_type);
    if (named == nullptr || real == nullptr || named->FileType == real->FileType) { return {}; }
    return " (a " + real->DisplayName + " file)";
}

// ", reduced from 600 to 150 dpi" for a picture --dpi reduced, and of a JPEG file that would
// have gone into its page as it is, that its data were encoded again.
std::string ReductionNote(const im::TImBatchPage& page) {
    if (page.ReducedToDpi == 0) { return {}; }
    return ", reduced from " + std::to_string(page.ReducedFromDpi) + " to " +
           std::to_string(page.ReducedToDpi) + " dpi" +
           (page.JpegNotKept ? " (the JPEG file encoded again, not kept)" : "");
}

// The recognition library and data --ocr and --ocr-orient need, each missing one named with the
// package that installs it.
bool OcrDataInstalled(const TConvertOptions& options, std::FILE* err) {
    if (!im::OcrEngineInstalled()) {
        Complain(err, "the text recognition library cannot be loaded (install the package " +
                          im::OcrEnginePackage() + ")");
        return false;
    }
    std::vector<std::string> missing = im::MissingOcrLanguages(*options.OcrLanguages);
    if (options.OcrOrient && !im::MissingOcrLanguages("osd").empty()) {
        missing.emplace_back("osd");
    }
    for (const std::string& language : missing) {
        Complain(err, "no text recognition data for \"" + language + "\" (install the package " +
                          im::OcrLanguagePackage(language) + ")");
    }
    if (!missing.empty()) { return false; }
    // Data that are there but cannot be loaded (damaged, another Tesseract's format) would
    // leave every page without text: one engine is started here to find out first.
    im::TImTextRecognizer probe;
    if (!probe.Open(*options.OcrLanguages) || (options.OcrOrient && !probe.OpenOrientation())) {
        Complain(err, "the text recognition data for \"" + *options.OcrLanguages +
                          "\" cannot be loaded (reinstall their packages)");
        return false;
    }
    return true;
}

// The scanner's pages into the batch: each page is encoded and joins `document` as soon as it
// is whole, while the device reads the next sheet, and becomes an input ("scan page 3") that
// `report` tells of. What ended the scan early is said, and the pages before it are kept.
void ScanIntoBatch(im::TScanDevice& scanner, const TConvertOptions& options, TInputList& files,
                   const im::TImBatchOptions& batch, im::TImDocumentWriter& document,
                   const im::TImBatchInputDone& report, TProgressBar& bar, std::FILE* err,
                   int& status) {
    const im::TScanBatchResult scanned = ScanPages(scanner, options, [&](im::TScannedPage page) {
        const std::size_t input = files.Size();
        files.AddOther("", "scan page " + std::to_string(page.Number), "");
        const im::TImBatchLoader loader = [&page](std::size_t, const std::string&, std::int32_t,
                                                  im::TImBitmap& bitmap, im::TIOParams& picture,
                                                  std::int32_t& count, std::string&) {
            count = 1;
            page.Bitmap->MoveTo(bitmap);
            if (page.DpiX > 0) {
                picture.SetDpiX(page.DpiX);
                picture.SetDpiY(page.DpiY);
            }
            return true;
        };
        im::ConvertBatch(
            1, [](std::size_t) { return std::string(); }, batch, loader, document,
            [&](std::size_t, const std::string& name, const std::vector<im::TImBatchPage>& done) {
                report(input, name, done);
            });
    });
    const std::string next_page = "scan page " + std::to_string(scanned.Pages + 1);
    bar.Clear();
    if (!scanned.Ok()) {
        Complain(err, next_page,
                 ScanEndReason(scanned) +
                     (scanned.Pages > 0 ? "; the pages scanned before it are kept" : ""));
        status = kExitInputFailed;
    } else if (options.ScanPages && scanned.Pages < *options.ScanPages && scanned.Pages > 0) {
        Complain(err, "note: the document feeder was empty after page " +
                          std::to_string(scanned.Pages) + " of the " +
                          std::to_string(*options.ScanPages) + " asked for");
    }
}

// The document's paper, title, author, subject, keywords and JPEG quality.
void FillDocumentParams(const TConvertOptions& options, im::TIOParams& params) {
    if (options.Quality.has_value()) { params.JpegQuality = *options.Quality; }
    if (options.Title.has_value()) {
        params.PdfTitle = *options.Title;
        params.PsTitle = *options.Title;
    }
    params.PdfAuthor = options.Author.value_or("");
    params.PdfSubject = options.Subject.value_or("");
    params.PdfKeywords = options.Keywords.value_or("");
    params.PdfPaperWidth = params.PsPaperWidth = options.PaperWidth;
    params.PdfPaperHeight = params.PsPaperHeight = options.PaperHeight;
}

// The files in page order: folders opened, standard input held in a temporary file
// (`stdin_picture`, which must outlive the run).
void ListInputs(const TConvertOptions& options, std::FILE* in, TInputList& files,
                std::unique_ptr<TStdinPicture>& stdin_picture) {
    for (const std::string& input : options.Inputs) {
        std::string reason;
        if (input == "-") {
            stdin_picture = std::make_unique<TStdinPicture>();
            if (stdin_picture->Read(in, reason)) {
                files.AddOther(stdin_picture->Path(), "standard input", "");
            } else {
                files.AddOther("", "standard input", reason);
            }
            continue;
        }
        std::error_code ignored;
        if (!std::filesystem::is_directory(input, ignored)) {
            files.AddFile(input);
            continue;
        }
        std::size_t count = 0;
        if (!files.AddFolder(input, count, reason) || count == 0) {
            files.AddOther("", input, reason.empty() ? "no pictures in the folder" : reason);
        }
    }
}

// How the batch makes pages of the pictures.
im::TImBatchOptions MakeBatchOptions(const TConvertOptions& options, std::int32_t jpeg_quality) {
    im::TImBatchOptions batch;
    batch.Compression = options.Compression;
    batch.PaperWidth = options.PaperWidth;
    batch.PaperHeight = options.PaperHeight;
    batch.Layout = options.Layout;
    // A page the picture's size takes 72 dpi for a picture that names no resolution, as a
    // picture shown at one pixel a point.
    if (options.Layout && options.Layout->PictureSize) { im::GlobalSettings().DefaultDpi = 72; }
    batch.JpegQuality = jpeg_quality;
    batch.AutoOrient = options.AutoOrient;
    // The automatic choice keeps what can be kept; pictures that are all gray make gray pages.
    batch.KeepJpeg = options.KeepJpeg || options.Compression == im::TImCompression::Automatic;
    batch.ExactColours = true;
    batch.OptimizeJpeg = options.Optimize;
    batch.CoefficientReencode = !options.PixelReencode;
    batch.Jobs = options.Scan ? 1 : options.Jobs;
    batch.Blank = options.Blank;
    batch.BlankThreshold = options.BlankThreshold;
    batch.MaxDpi = options.MaxDpi;
    im::TImPageSteps steps = im::MakePageSteps(
        options.Deskew, options.BlackAndWhite,
        options.OcrLanguages ? im::MakePageRecognizer(*options.OcrLanguages, options.OcrOrient)
                             : im::TImPageRecognizer());
    batch.Cleanup = std::move(steps.Cleanup);
    batch.Recognize = std::move(steps.Recognize);
    if (options.OcrLanguages) {
        // A page turned upright is encoded again from its pixels; neither its file's bytes nor
        // its coefficients fit it.
        batch.KeepJpeg = batch.KeepJpeg && !options.OcrOrient;
        batch.CoefficientReencode = batch.CoefficientReencode && !options.OcrOrient;
    }
    return batch;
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
    im::ApplySourceDateEpoch();
    if (options.OcrLanguages && !OcrDataInstalled(options, err)) { return kExitUsage; }

    // The scanner is opened and set before the document exists: a setting the device does not
    // take ends the run with nothing written.
    std::unique_ptr<im::TScanDevice> scanner;
    if (options.Scan) {
        int scan_status = kExitOk;
        scanner = OpenScanner(options, err, scan_status);
        if (scanner == nullptr) { return scan_status; }
    }

    im::TIOParams params;
    FillDocumentParams(options, params);
    im::TImDocumentSettings settings = im::DocumentSettingsOf(params, options.Kind);
    settings.PagesOwnPaper = options.Layout.has_value();
    TDocument document(options);
    try {
        document.Open(path, settings);
    } catch (const std::exception& error) {
        Complain(err, error.what());
        document.Abandon();
        return kExitOutputFailed;
    }

    TInputList files;
    std::unique_ptr<TStdinPicture> stdin_picture;
    ListInputs(options, in, files, stdin_picture);

    int status = kExitOk;
    int pages = 0;
    int left_out = 0;
    im::TImBatchOptions batch = MakeBatchOptions(options, params.JpegQuality);
    // Scanned pages join the list as they come; a feeder emptied by --pages all has no known
    // total.
    TProgressBar bar(err, !options.Quiet,
                     options.Scan ? static_cast<std::size_t>(options.ScanPages.value_or(0))
                                  : files.Size());
    // Complaints and notes in input order, on this thread, as each file's pages join.
    const im::TImBatchInputDone report = [&](std::size_t input, const std::string&,
                                             const std::vector<im::TImBatchPage>& done) {
        bar.Clear();
        const std::string file_subject = files.Subject(input);
        for (const im::TImBatchPage& page : done) {
            const std::string subject =
                done.size() < 2 ? file_subject
                                : file_subject + " (image " + std::to_string(page.Image + 1) +
                                      " of " + std::to_string(done.size()) + ")";
            if (!page.Failure.empty()) {
                // An input known to give no page (standard input that is no picture, a folder
                // that cannot be listed) says why in its own words.
                const std::string known = files.Failure(input);
                Complain(err, subject, known.empty() ? page.Failure : known);
                status = kExitInputFailed;
                continue;
            }
            if (page.LeftOut) {
                // Never silently: each page left out is named.
                Complain(err, subject, "blank page left out");
                ++left_out;
                continue;
            }
            ++pages;
            if (page.Blank) {
                Complain(err, subject, "blank page (page " + std::to_string(pages) + ")");
            }
            if (page.EncoderFailed) {
                Complain(err, subject, "the page could not be encoded");
                status = kExitInputFailed;
            } else if (options.Progress) {
                const std::string cleanup = page.Cleanup.empty() ? "" : page.Cleanup + "; ";
                std::fprintf(err, "%s: page %d: %s: %s%s%s%s\n", kProgram, pages, subject.c_str(),
                             cleanup.c_str(), page.Encoding.c_str(), ReductionNote(page).c_str(),
                             RealFormatNote(files.Path(input), page.FileType).c_str());
            }
            if (page.UncompressedColourBytes > 0) {
                Complain(err, subject,
                         "note: colour page " + std::to_string(pages) + " stored uncompressed (" +
                             std::to_string(page.Width) + " x " + std::to_string(page.Height) +
                             " pixels, " + FormatMegabytes(page.UncompressedColourBytes) +
                             "): in a PDF, rle, g3 and g4 compress black-and-white pages only");
            }
        }
        bar.Update(input + 1, file_subject);
    };
    try {
        bar.Update(0, files.Size() == 0 ? std::string() : files.Subject(0));
        if (scanner) {
            ScanIntoBatch(*scanner, options, files, batch, document.Writer(), report, bar, err,
                          status);
        } else {
            ConvertBatch(
                files.Size(), [&files](std::size_t i) { return files.Path(i); }, batch, {},
                document.Writer(), report);
        }
        bar.Finish();
        if (pages == 0) {
            // Every input has said why it gave no page; a document without pages helps nobody.
            Complain(err, left_out > 0 && status == kExitOk
                              ? "every page was blank and left out; no document was written"
                              : "no input gave a page; no document was written");
            document.Abandon();
            return kExitInputFailed;
        }
        std::vector<im::TImArrangedPage> arranged;
        std::string arrange_error;
        if (!ArrangePages(document.Writer().AppendedCount(), options, arranged, arrange_error)) {
            Complain(err, arrange_error + "; no document was written");
            document.Abandon();
            return kExitUsage;
        }
        document.Close(arranged);
    } catch (const std::exception& error) {
        Complain(err, error.what());
        document.Abandon();
        return kExitOutputFailed;
    }
    std::fprintf(out, "%s\n", path.c_str());
    return status;
}

} // namespace orvandel::cli

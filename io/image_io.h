// SPDX-License-Identifier: GPL-3.0-or-later
// The I/O component: the one object through which the wizard and the command line reach
// pictures and documents. It holds the current bitmap, the parameter record, the abort flag and
// progress plumbing, and the state of one open PDF and one open PostScript document.
#pragma once

#include "bitmap/streams.h"
#include "params/io_params.h"
#include "params/text_layer.h"

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace im {

class IOProgress;
class TImBitmap;
struct TImFileFormatInfo;
struct PdfOutput;
struct PsOutput;
struct TImPdfEncodedPage;
struct TImPsEncodedPage;
class TImSpillFile;

// The lower-cased extension of the file-name part that chooses the reader, dot included:
// "/a.b/Photo.JPG" → ".jpg"; empty when the name has none.
std::string LoadExtension(std::string_view file_name);

// What the component asks of the viewer it is attached to (all optional to implement).
class TImageIOViewer {
public:
    virtual ~TImageIOViewer() = default;
    // The resolution of the shown picture changed.
    virtual void SetViewerDpi(std::int32_t dpi_x, std::int32_t dpi_y) = 0;
    // The bitmap changed: repaint. Called on the thread that changed it.
    virtual void RefreshViewer() = 0;
    // Runs `call` on the user-interface thread (progress and completion from workers).
    virtual void PostToViewer(std::function<void()> call) = 0;
};

class TImageIO : public TIOParamsOwner {
public:
    TImageIO();
    // Waits for workers, then finishes an open PostScript document and then an open PDF
    // document, so a document left open is complete on disk. Never throws.
    ~TImageIO() override;
    TImageIO(const TImageIO&) = delete;
    TImageIO& operator=(const TImageIO&) = delete;

    // The current picture: owned by the component until a viewer shares its own.
    TImBitmap& Bitmap() { return *bitmap_; }
    bool OwnsBitmap() const { return owned_bitmap_ != nullptr; }
    // Shares `bitmap` (not owned) and reports to `viewer`; nullptr arguments go back to an
    // owned bitmap / no viewer.
    void AttachBitmap(TImBitmap* bitmap);
    void AttachViewer(TImageIOViewer* viewer) { viewer_ = viewer; }
    bool HasBitmap() const { return bitmap_ != nullptr; }

    TIOParams& Params() { return params_; }

    // Set by a reader or writer that fails or is told to stop; cleared before each operation.
    bool AbortFlag = false;
    bool AutoAdjustDPI = false;
    bool AsyncMode = false;
    std::function<void(TImageIO* sender, int percent)> OnProgress;
    // When set, AddPdfPage and AddPsPage lay the words recognised on the page's picture under
    // it as invisible text (see TImPageRecognizer).
    TImPageRecognizer Recognize;
    std::function<void(TImageIO* sender)> OnFinishWork;

    // Multi-page outputs. Open raises EImFileError; opening a kind that is already open first
    // closes the open one. Adding a page with no output of that kind open does nothing. A
    // document that cannot be written completely (full disk, I/O error) raises EImFileError
    // "Cannot write file "<path>". <system text>" from the add or close that failed.
    // `pages_own_paper`: the pages come with papers of their own (PsBeginDocument).
    void OpenPsOutput(const std::string& file_name, bool pages_own_paper = false);
    void AddPsPage();
    void ClosePsOutput();
    void OpenPdfOutput(const std::string& file_name);
    void AddPdfPage();
    void ClosePdfOutput();
    // Pages encoded elsewhere (EncodePdfPage, EncodePsPage: on other threads, say) join the open
    // document of their kind, placed on its paper; nothing when none is open. Write failures
    // raise as for AddPsPage.
    void AddEncodedPdfPage(TImPdfEncodedPage&& page);
    void AddEncodedPsPage(const TImPsEncodedPage& page);
    bool PsOutputOpen() const { return ps_output_ != nullptr; }
    bool PdfOutputOpen() const { return pdf_output_ != nullptr; }
    // The open PDF document's spill file, for pages encoded elsewhere; null when none is open.
    TImSpillFile* PdfSpillFile() const;

    // One-page documents of the current bitmap. A PostScript file that cannot be written
    // completely raises EImFileError "Cannot write file ..."; a PDF one sets AbortFlag.
    void WritePsDocument(TImStream& stream);
    void SavePsDocument(const std::string& file_name);
    void WritePdfDocument(TImStream& stream);
    void SavePdfDocument(const std::string& file_name);

    // Loading: true when the picture was read. The file's content says its format, its name's
    // extension only when the content says nothing (RecognizePictureFile), and that format's
    // reader of the registry reads it (ReadPicture). May raise the file-open error. An index of
    // 1 or more reads that image of a multi-image file (TIFF, GIF, DCX, icons) for this call
    // only; ImageCount then tells how many there are.
    [[nodiscard]] bool LoadImageFile(const std::string& file_name, std::int32_t index);

    virtual void FinishWork();
    virtual void ReportProgress(TImageIO* sender, int percent);
    virtual void ApplyDpiToViewer();
    // Waits until no worker thread of this component runs; set_abort asks them to stop first.
    void WaitForWorkers(bool set_abort = false);

    // TIOParamsOwner
    void DpiChanged(std::int32_t dpi_x, std::int32_t dpi_y) override;
    bool PlatformBitmapSize(std::int32_t& width, std::int32_t& height) const override;

private:
    bool IsWorkerThread();
    // Loads and one-page saves run on a worker when AsyncMode is on and the bitmap is shared,
    // unless the caller is already a worker.
    bool RunsAsync();
    void StartWorker(std::function<void()> job);
    void PrepareProgress(IOProgress& progress);
    void RefreshViewer();
    // MakePagePicture on the bitmap (transparency onto white, then pf1g or pf24RGB); false
    // when it is empty.
    bool NormaliseBitmap();
    void WriteSinglePage(TImStream& stream, bool pdf);
    void SaveSinglePage(const std::string& file_name, bool pdf);
    bool FailLoad();
    bool LoadWithReader(const std::string& file_name, const TImFileFormatInfo& entry);

    std::unique_ptr<TImBitmap> owned_bitmap_;
    TImBitmap* bitmap_ = nullptr;
    TImageIOViewer* viewer_ = nullptr;
    TIOParams params_;
    std::unique_ptr<PsOutput> ps_output_;
    std::unique_ptr<TImNamedFileStream> ps_stream_;
    std::unique_ptr<PdfOutput> pdf_output_;
    std::unique_ptr<TImNamedFileStream> pdf_stream_;
    // Worker registry for AsyncMode.
    std::mutex workers_mutex_;
    std::condition_variable workers_done_;
    std::vector<std::thread::id> worker_ids_;
    std::vector<std::thread> workers_;
};

} // namespace im

// SPDX-License-Identifier: GPL-3.0-or-later
// The I/O component: the one object through which the wizard reaches pictures. It holds the
// current bitmap, the parameter record, the abort flag and progress plumbing, and adds the
// current picture as a page to a document (TImDocumentWriter).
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
class TImDocumentWriter;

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
    // Waits for workers. Never throws.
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
    // When set, AddPage lays the words recognised on the page's picture under it as invisible
    // text (see TImPageRecognizer).
    TImPageRecognizer Recognize;
    std::function<void(TImageIO* sender)> OnFinishWork;

    // Adds the current picture as a page of the open document of `document`: made a page
    // picture (MakePagePicture), its words recognised when Recognize is set, encoded on this
    // thread as the record says for the document's kind (PageEncodingOf) and appended; the
    // record's BitsPerSample and SamplesPerPixel then describe the page picture. Nothing without
    // a bitmap or an open document; AbortFlag when the picture could not be a page or its
    // encoder stopped. Raises what the document raises when it cannot take the page.
    void AddPage(TImDocumentWriter& document);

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
    bool FailLoad();
    bool LoadWithReader(const std::string& file_name, const TImFileFormatInfo& entry);

    std::unique_ptr<TImBitmap> owned_bitmap_;
    TImBitmap* bitmap_ = nullptr;
    TImageIOViewer* viewer_ = nullptr;
    TIOParams params_;
    // Worker registry for AsyncMode.
    std::mutex workers_mutex_;
    std::condition_variable workers_done_;
    std::vector<std::thread::id> worker_ids_;
    std::vector<std::thread> workers_;
};

} // namespace im

// SPDX-License-Identifier: GPL-3.0-or-later
#include "io/image_io.h"

#include "bitmap/bitmap.h"
#include "bitmap/page_picture.h"
#include "bitmap/platform_bitmap.h"
#include "io/picture_loading.h"
#include "params/document_writer.h"
#include "params/io_progress.h"
#include "readers/file_formats.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace im {

namespace {

std::string LowerCase(std::string text) {
    // Each char goes through unsigned char before tolower, because a negative char value is
    // undefined behaviour there.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

bool IsPlatformFormat(TImPixelFormat format) {
    // Only these formats pass; LoadWithReader converts any other read result to pf24RGB before
    // handing it to a platform bitmap.
    return format == pf1g || format == pf8p || format == pf8g || format == pf24RGB ||
           format == pf32RGB;
}

} // namespace

std::string LoadExtension(std::string_view file_name) {
    const std::size_t slash = file_name.rfind('/');
    const std::size_t start = slash == std::string_view::npos ? 0 : slash + 1;
    const std::size_t dot = file_name.rfind('.');
    // A dot before the last slash belongs to a folder, not to an extension: "/a.b/Photo" gives dot
    // < start and an empty result.
    if (dot == std::string_view::npos || dot < start) { return {}; }
    return LowerCase(std::string(file_name.substr(dot)));
}

// --- TImageIO --------------------------------------------------------------------------------

TImageIO::TImageIO()
    : owned_bitmap_(std::make_unique<TImBitmap>()), bitmap_(owned_bitmap_.get()), params_(this) {}

TImageIO::~TImageIO() {
    // WaitForWorkers joins the threads it collects; the loop below joins any still left in
    // workers_.
    WaitForWorkers();
    for (std::thread& worker : workers_) {
        if (worker.joinable()) { worker.join(); }
    }
}

void TImageIO::AttachBitmap(TImBitmap* bitmap) {
    if (bitmap != nullptr) {
        // Sharing a bitmap drops the owned one, so OwnsBitmap becomes false and RunsAsync may then
        // use workers.
        bitmap_ = bitmap;
        owned_bitmap_.reset();
    } else if (owned_bitmap_ == nullptr) {
        owned_bitmap_ = std::make_unique<TImBitmap>();
        bitmap_ = owned_bitmap_.get();
    }
}

// --- Progress and completion ---------------------------------------------------------------

bool TImageIO::IsWorkerThread() {
    std::lock_guard lock(workers_mutex_);
    return std::find(worker_ids_.begin(), worker_ids_.end(), std::this_thread::get_id()) !=
           worker_ids_.end();
}

void TImageIO::ReportProgress(TImageIO* sender, int percent) {
    if (!OnProgress) { return; }
    // From a worker thread the callback is posted to the viewer's thread. OnProgress is checked
    // again when the post runs, because it may have been cleared meanwhile.
    if (viewer_ != nullptr && IsWorkerThread()) {
        viewer_->PostToViewer([this, sender, percent] {
            if (OnProgress) { OnProgress(sender, percent); }
        });
        return;
    }
    OnProgress(sender, percent);
}

void TImageIO::FinishWork() {
    // Completion always reports 100% first, even when the work aborted.
    ReportProgress(this, 100);
    if (!OnFinishWork) { return; }
    if (viewer_ != nullptr && IsWorkerThread()) {
        viewer_->PostToViewer([this] {
            if (OnFinishWork) { OnFinishWork(this); }
        });
        return;
    }
    OnFinishWork(this);
}

void TImageIO::ApplyDpiToViewer() {
    if (viewer_ != nullptr) { viewer_->SetViewerDpi(params_.DpiX(), params_.DpiY()); }
}

void TImageIO::DpiChanged(std::int32_t dpi_x, std::int32_t dpi_y) {
    if (viewer_ != nullptr) { viewer_->SetViewerDpi(dpi_x, dpi_y); }
}

bool TImageIO::PlatformBitmapSize(std::int32_t& width, std::int32_t& height) const {
    // Returns false when no platform bitmap holds the picture, leaving width and height untouched.
    if (bitmap_ == nullptr || bitmap_->PlatformBitmap() == nullptr) { return false; }
    width = bitmap_->GetWidth();
    height = bitmap_->GetHeight();
    return true;
}

void TImageIO::PrepareProgress(IOProgress& progress) {
    // Readers report through this handler, so their progress takes the same worker-to-viewer path
    // as ReportProgress.
    progress.ProgressHandler = [this](TImageIO* sender, int percent) {
        ReportProgress(sender, percent);
    };
    progress.Sender = this;
}

void TImageIO::RefreshViewer() {
    if (viewer_ != nullptr) { viewer_->RefreshViewer(); }
}

// --- Workers ---------------------------------------------------------------------------------

bool TImageIO::RunsAsync() { return AsyncMode && !OwnsBitmap() && !IsWorkerThread(); }

void TImageIO::StartWorker(std::function<void()> job) {
    std::lock_guard lock(workers_mutex_);
    // The job runs outside the lock, and an exception from it sets AbortFlag instead of ending the
    // program. Because StartWorker holds workers_mutex_ until the id is pushed, the thread's erase
    // cannot run before its id is registered.
    workers_.emplace_back([this, job = std::move(job)] {
        try {
            job();
        } catch (...) { AbortFlag = true; }
        std::lock_guard done_lock(workers_mutex_);
        std::erase(worker_ids_, std::this_thread::get_id());
        // The last worker to finish wakes WaitForWorkers.
        if (worker_ids_.empty()) { workers_done_.notify_all(); }
    });
    worker_ids_.push_back(workers_.back().get_id());
}

void TImageIO::WaitForWorkers(bool set_abort) {
    std::vector<std::thread> finished;
    {
        std::unique_lock lock(workers_mutex_);
        if (set_abort) { AbortFlag = true; }
        // Waits until every registered worker has removed its id. The thread objects are moved out
        // under the lock and joined after it is released.
        workers_done_.wait(lock, [this] { return worker_ids_.empty(); });
        finished.swap(workers_);
    }
    for (std::thread& worker : finished) {
        if (worker.joinable()) { worker.join(); }
    }
}

// --- Multi-page outputs ----------------------------------------------------------------------

bool TImageIO::NormaliseBitmap() {
    // An empty picture (nothing loaded, or a conversion without storage) makes no page.
    return MakePagePicture(*bitmap_);
}

void TImageIO::AddPage(TImDocumentWriter& document) {
    // Without an open document or a bitmap, nothing happens and AbortFlag keeps its value.
    if (!document.IsOpen() || !HasBitmap()) { return; }
    if (!NormaliseBitmap()) {
        AbortFlag = true;
        return;
    }
    // The flag is cleared only after the picture became a page, so a failed normalisation leaves
    // it set for the caller.
    AbortFlag = false;
    IOProgress progress(AbortFlag);
    PrepareProgress(progress);
    TImTextLayer text;
    // Recognition runs on the normalised picture before encoding, at the record's horizontal
    // resolution.
    if (Recognize) { text = Recognize(*bitmap_, params_.DpiX()); }
    TImEncodedPage page =
        document.EncodePage(*bitmap_, PageEncodingOf(params_, document.Kind()), progress);
    if (page.IsPage()) {
        // A pf1g page is recorded as 1 sample of 1 bit; any other format as 3 samples of 8 bits.
        const bool one_bit = bitmap_->GetPixelFormat() == pf1g;
        params_.BitsPerSample = one_bit ? 1 : 8;
        params_.SamplesPerPixel = one_bit ? 1 : 3;
    }
    // The text is attached while the page is still here, before it moves into the document.
    if (Recognize) { document.SetText(page, text); }
    document.AppendPage(std::move(page));
}

// --- Loading ---------------------------------------------------------------------------------

bool TImageIO::FailLoad() {
    AbortFlag = true;
    FinishWork();
    return false;
}

bool TImageIO::LoadImageFile(const std::string& file_name, std::int32_t index) {
    if (!HasBitmap()) { return false; }
    // An empty name, or one that IsInternetName accepts, fails with AbortFlag set and OnFinishWork
    // called.
    if (file_name.empty() || IsInternetName(file_name)) { return FailLoad(); }
    const TImFileFormatInfo* entry = RecognizePictureFile(file_name);
    if (entry == nullptr) { return FailLoad(); }
    // A recognised format without a reader clears the record's file name, type and picture
    // information, so nothing still describes the previous picture.
    if (entry->ReadFunction == nullptr) {
        params_.FileName.clear();
        params_.FileType = 0;
        params_.ResetImageInfo();
        return FailLoad();
    }
    // The worker calls LoadImageFile again; on that thread RunsAsync is false, so it loads
    // synchronously. The caller gets true at once, before the picture is read.
    if (RunsAsync()) {
        StartWorker([this, file_name, index] { (void)LoadImageFile(file_name, index); });
        return true;
    }
    if (index < 1) { return LoadWithReader(file_name, *entry); }
    // Image `index` of a multi-image file for this load only: loads with index 0 or -1 keep
    // reading the image the record names (the first, unless a dialog chose another).
    struct IndexGuard {
        TIOParams& params;
        std::int32_t kept;
        // Restores the record's index on every exit, including an exception from LoadWithReader.
        ~IndexGuard() { params.ImageIndex = kept; }
    } restore{params_, params_.ImageIndex};
    params_.ImageIndex = index;
    return LoadWithReader(file_name, *entry);
}

bool TImageIO::LoadWithReader(const std::string& file_name, const TImFileFormatInfo& entry) {
    struct FinishGuard {
        TImageIO& io;
        // FinishWork runs on every return, and also when opening the file throws.
        ~FinishGuard() { io.FinishWork(); }
    } finish{*this};
    // Set while the file is opened, so an exception from OpenRead leaves the load marked failed
    // when FinishGuard calls FinishWork.
    AbortFlag = true;
    params_.ResetImageInfo();
    std::unique_ptr<TImNamedFileStream> file = TImNamedFileStream::OpenRead(file_name);
    TImBufferedReadStream input(*file);
    AbortFlag = false;
    IOProgress progress(AbortFlag);
    PrepareProgress(progress);
    // Drops any alpha channel of the previous picture before the reader fills the bitmap.
    bitmap_->RemoveAlphaChannel(false, 0);
    if (bitmap_->Location() == locPlatformBitmap) {
        // The viewer's platform bitmap holds only 1-, 8-, 24- and 32-bit pictures: read into
        // a private bitmap and hand over a picture the platform can hold.
        TImBitmap scratch;
        if (ReadPicture(input, entry, scratch, params_, progress)) {
            if (!IsPlatformFormat(scratch.GetPixelFormat())) { scratch.SetPixelFormat(pf24RGB); }
            // An empty result or a failed Assign marks the load failed. The return value of the
            // read matters only here; the result of the load comes from AbortFlag.
            if (scratch.IsEmpty() || !bitmap_->Assign(scratch)) { AbortFlag = true; }
        }
    } else {
        (void)ReadPicture(input, entry, *bitmap_, params_, progress);
    }
    // The name is recorded even when the read failed.
    params_.FileName = file_name;
    ApplyDpiToViewer();
    RefreshViewer();
    return !AbortFlag;
}

} // namespace im

// SPDX-License-Identifier: GPL-3.0-or-later
// The wizard window: four stacked pages on a fixed-size skinned form. Page 1 chooses PDF or
// PostScript, page 2 the folder, paper size and compression, page 3 adds pictures as pages,
// page 4 says the document is finished.
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QStringList>
#include <QToolButton>
#include <QWidget>

#include "app/image_button.h"
#include "app/image_view.h"
#include "app/page_strip.h"
#include "app/recovery_folder.h"
#include "params/document_writer.h"
#include "params/text_layer.h"

#include <memory>
#include <optional>

namespace im {
class TImOutputFile;
struct TImLoadFailure;
struct TScannedPage;
} // namespace im

namespace orvandel {

// Page 3 takes image files dropped on it.
class TDropPage : public QFrame {
    Q_OBJECT
public:
    explicit TDropPage(QWidget* parent) : QFrame(parent) { setAcceptDrops(true); }

signals:
    void FilesDropped(const QStringList& file_names);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    // Accepts the drop and hands the files on after the event has returned, so the program they
    // were dragged from is released before any page is written.
    void dropEvent(QDropEvent* event) override;
};

class TWizardWindow : public QWidget {
    Q_OBJECT
public:
    // `program_folder` is the executable's folder: it holds the companion program, and
    // "version.dat" and the help page are found from it (see DataFolder).
    explicit TWizardWindow(const QString& program_folder, QWidget* parent = nullptr);
    ~TWizardWindow() override;

    // Handlers, named after their control and event.
    void FormCreate();
    void WMAfterShow();
    void FormActivate();
    void btnChoosePDFClick();
    void btnChoosePSClick();
    void Page1NextClick();
    void Page2NextClick();
    void Page3NextClick();
    void Page4NextClick();
    void ButtonBrowseClick();
    void FileButtonClick();
    void ScanButtonClick();
    void ButtonCloseClick();
    void ButtonHelpClick();

    // Document actions.
    void StartDocument();
    // Adds the shared bitmap as a page; true when a document took it. `picture_file` is the file
    // the bitmap is the only picture of: under the automatic compression a JPEG file's page is
    // then made from its data without decoding where it can be, as the command line makes it.
    bool AddPageToOutput(const std::string* picture_file = nullptr);
    // Closes the open document and gives it its name. False when it could not be written
    // completely: the message is shown and the cut-off file removed.
    bool FinishDocument();
    // Files dropped on page 3 or chosen together in the open dialog, in that order: every image
    // of every file that can be read becomes a page, then one message lists the files (or
    // images) that could not be added and why.
    void AddPagesFromFiles(const QStringList& file_names);
    // Adds a page from the scanner dialog, keeping its resolution and pixel format; true when the
    // document took it.
    bool AddScannedPage(im::TScannedPage page);
    // Files to add, in this order, as the first pages of the next document opened when page 2
    // is left (the files the wizard was started with).
    void QueuePages(const QStringList& file_names);
    // A document a run before did not finish: asks whether to finish it (its pages then open
    // on page 3 with the choices they were added with) or discard it.
    void OfferRecovery();
    // What is kept of the open document against a crash; its arrangement is stored through it.
    TRecoveryFolder& Recovery() { return recovery_; }

    // The output kind is the state of btnChoosePDF: disabled means PDF.
    bool PdfChosen() const { return !btnChoosePDF->isEnabled(); }
    im::TImDocumentKind DocumentKind() const {
        return PdfChosen() ? im::TImDocumentKind::Pdf : im::TImDocumentKind::PostScript;
    }
    // A document is open (page 3, its file created).
    bool DocumentOpen() const { return document_ != nullptr && document_->IsOpen(); }
    // The page in front (1 … 4).
    int CurrentPage() const;
    // The pages of the open document as arranged (of the last one on page 4), and its file.
    int PageCount() const { return page_count_; }
    // The organiser's pages: its arrangement is what a recovery record stores, and its signal
    // ArrangementChanged says when that changed.
    TPageListModel* Pages() const { return pages_; }
    const QString& DocumentPath() const { return document_path_; }
    // The filter of the open dialog, built from the readable formats.
    static QString OpenDialogFilter();

    QLabel* background_;
    QFrame* Page1;
    QFrame* Page2;
    TDropPage* Page3;
    QFrame* Page4;
    TImageButton* Page1Next;
    TImageButton* Page2Next;
    TImageButton* Page3Next;
    TImageButton* Page4Next;
    TImageButton* ButtonClose;
    TImageButton* ButtonHelp;
    QLabel* format_prompt_;
    TImageButton* btnChoosePDF;
    TImageButton* btnChoosePS;
    QLabel* pdf_logo_;
    QLabel* pdf_paragraph_;
    QLabel* ps_logo_;
    QLabel* ps_paragraph_;
    QLabel* output_title_;
    QLineEdit* EditFileName;
    TImageButton* ButtonBrowse;
    QComboBox* paper_box_;
    QComboBox* compression_box_;
    // Searchable text: recognise every page in the chosen languages. Shown only when some
    // recognition language is installed; the list is enabled while the box is checked.
    QCheckBox* CheckOcr;
    QComboBox* ocr_languages_box_;
    // Clean-up of every page added (the command line's --deskew and --bw), off until checked;
    // the scanner dialog shows the same two choices.
    QCheckBox* CheckStraighten;
    QCheckBox* CheckBlackWhite;
    TImageView* page_view_;
    // The organiser: the strip of pages, and what its buttons do to the selected pages (or, for
    // Interleave and Reverse, to all of them).
    TPageStrip* page_strip_;
    QToolButton* turn_left_button_;
    QToolButton* turn_right_button_;
    QToolButton* turn_half_button_;
    QToolButton* delete_button_;
    QToolButton* undo_button_;
    QToolButton* redo_button_;
    QToolButton* interleave_button_;
    QToolButton* reverse_button_;
    // Removes every page the strip marks blank, in one step; enabled while there is one.
    QToolButton* delete_blank_button_;
    TImageButton* file_button_;
    TImageButton* scan_button_;
    QProgressBar* ProgressPage3;
    QLabel* LabelPageCount; // page 3: "3 pages"
    // Page 3: what the clean-up did to the last page added ("Page 2: straightened by 1.25
    // degrees; black and white by a local threshold"); empty without clean-up.
    QLabel* LabelPageStatus;
    QLabel* finish_picture_;
    QLabel* LabelDocument; // page 4: the document's full path and page count
    TImageButton* ButtonOpenDocument;
    TImageButton* ButtonShowFolder;

    void ButtonOpenDocumentClick();
    void ButtonShowFolderClick();

protected:
    void showEvent(QShowEvent* event) override;
    // Finishes a document left open before the window goes.
    void closeEvent(QCloseEvent* event) override;

private:
    // The viewer's I/O component, with its progress shown on page 3.
    im::TImageIO& IO();
    QString DefaultFileName() const;
    // Brings `page` and its Next button to front; the others are hidden so that none of their
    // controls takes keys, and the focus moves to the first control of the page.
    void BringToFront(QWidget* page, QWidget* next);
    void FocusFirstControl(QWidget* page, QWidget* next);
    // Loads every image of one file into the shared bitmap in turn and adds each as a page;
    // the reasons for images that could not be added go to `failures`.
    void AddPageFromFile(const QString& file_name, QStringList& failures);
    void ShowPageCount();
    // Page 3 after the arrangement changed: the count, the buttons and the selected page.
    void ShowArrangement();
    // The large view shows the selected page (the current one of several), turned.
    void ShowSelectedPage();
    // A page's clean-up note ("straightened by 1.25 degrees; black and white by a local
    // threshold") in the user's language.
    static QString CleanupNoteText(const std::string& note);
    // Why a file gave no picture, in the user's language.
    static QString LoadFailureText(const im::TImLoadFailure& failure);

    // Opens a new document (StartDocument), or resumes the one kept in the recovery folder:
    // the number of pages resumed.
    std::size_t OpenDocument(bool resume);
    // Opens `document` again on page 3 with the pages its writer kept, in their arrangement.
    void RecoverDocument(const TRecoveredDocument& document);
    // Stores the organiser's order and turns with the kept pages.
    void KeepArrangement();
    // Keeps the pictures of the writer's page `appended` with it.
    void KeepPictures(std::size_t appended);
    // Completes the open document and renames it into place; raises the error that stopped it
    // (then nothing of it stays).
    void CommitDocument();
    // Runs `action` on the open document; a file error that names the document's temporary
    // file names the document instead.
    template <class Action> void OnDocument(Action&& action);

    // The open document (or the last one), and the file it is written to; empty when none is
    // open. The document is written under a temporary name beside that file and takes its name
    // when it is finished (output_file_).
    std::unique_ptr<im::TImDocumentWriter> document_;
    std::unique_ptr<im::TImOutputFile> output_file_;
    // The open document's text recognition; none without OCR.
    im::TImPageRecognizer recognize_;
    TRecoveryFolder recovery_;
    QString document_path_;
    QString finished_path_; // the last document finished, shown on page 4
    int page_count_ = 0;
    TPageListModel* pages_;
    // The page the large view shows, as turned there; none: no page.
    std::optional<im::TImArrangedPage> shown_;

    // Every control that takes keys, in Tab order.
    QList<QWidget*> tab_order_;
    QString program_folder_;
    QString data_folder_;
    QStringList queued_pages_;
    bool first_shown_ = false;
};

} // namespace orvandel

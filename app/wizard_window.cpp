// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/wizard_window.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLocale>
#include <QMimeData>
#include <QScreen>
#include <QSettings>
#include <QShortcut>
#include <QStandardPaths>
#include <QUrl>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "app/application.h"
#include "app/artwork.h"
#include "app/data_folder.h"
#include "app/ocr_languages.h"
#include "app/scan_dialog.h"
#include "app/version_file.h"
#include "app/wizard_dialogs.h"
#include "bitmap/bitmap.h"
#include "io/naming.h"
#include "io/output_file.h"
#include "io/wizard_tables.h"
#include "ocr/text_recognizer.h"

namespace orvandel {

namespace {

// Page frames sit at (40, 112) with size 785x337 inside the 861x563 window, and all four Next
// buttons share (680, 496); BringToFront hides the three not in use.
constexpr int kPageLeft = 40;
constexpr int kPageTop = 112;
constexpr QSize kPageSize(785, 337);
constexpr QPoint kNextPosition(680, 496);

QString FromStd(const std::string& text) { return QString::fromStdString(text); }

// The list items as the translation tools see them; the lists show the translations of the
// tables' own texts.
[[maybe_unused]] constexpr const char* kTranslatedPaperItems[] = {
    QT_TRANSLATE_NOOP("orvandel::TWizardWindow", "letter (8.5\"x11\")"),
    QT_TRANSLATE_NOOP("orvandel::TWizardWindow", "Legal (8.5\"x14\")"),
    QT_TRANSLATE_NOOP("orvandel::TWizardWindow", "ledger (17\"x11\")"),
    QT_TRANSLATE_NOOP("orvandel::TWizardWindow", "11\"x17\""),
};
[[maybe_unused]] constexpr const char* kTranslatedCompressionItems[] = {
    QT_TRANSLATE_NOOP("orvandel::TWizardWindow", "Automatic (smallest)"),
    QT_TRANSLATE_NOOP("orvandel::TWizardWindow", "RLE"),
    QT_TRANSLATE_NOOP("orvandel::TWizardWindow", "G3Fax"),
    QT_TRANSLATE_NOOP("orvandel::TWizardWindow", "G4Fax"),
    QT_TRANSLATE_NOOP("orvandel::TWizardWindow", "Jpeg"),
};

// The organiser's keys besides the strip's own (TPageStrip).
const QKeySequence kTurnLeftKey(Qt::CTRL | Qt::Key_Left);
const QKeySequence kTurnRightKey(Qt::CTRL | Qt::Key_Right);
const QKeySequence kTurnHalfKey(Qt::CTRL | Qt::Key_U);
const QKeySequence kUndoKey(Qt::CTRL | Qt::Key_Z);
const QKeySequence kRedoKey(Qt::CTRL | Qt::SHIFT | Qt::Key_Z);

QString DocumentsFolder() { return FromStd(im::GetShellFolder("Personal")); }

// The choices the wizard remembers between runs, beside the scanner memory:
// $XDG_CONFIG_HOME/orvandel/wizard.conf (~/.config when the variable is unset).
QString ChoicesFile() {
    // The path is worked out at every read and write, so the configuration folder in force at that
    // moment is the one used.
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           "/orvandel/wizard.conf";
}

// The compression list's item chosen last, by its untranslated text; the first (automatic)
// for a person who has not chosen before or whose choice is no longer in the list.
int RememberedCompressionIndex() {
    // The stored text must equal an item exactly, case and blanks included; anything else gives
    // index 0.
    const QSettings choices(ChoicesFile(), QSettings::IniFormat);
    const QString text = choices.value("page2/compression").toString();
    for (std::size_t i = 0; i < kCompressionItems.size(); ++i) {
        if (text == QLatin1String(kCompressionItems[i])) { return static_cast<int>(i); }
    }
    return 0;
}

void RememberCompression(int index) {
    // An index outside the table, such as -1 when the box has no current item, writes nothing and
    // the earlier choice stays remembered.
    if (index < 0 || static_cast<std::size_t>(index) >= kCompressionItems.size()) { return; }
    QSettings choices(ChoicesFile(), QSettings::IniFormat);
    choices.setValue("page2/compression",
                     QLatin1String(kCompressionItems[static_cast<std::size_t>(index)]));
}

// The page-2 clean-up boxes, remembered under their keys; off for a person who never checked
// them.
constexpr const char* kStraightenKey = "page2/straighten";
constexpr const char* kBlackWhiteKey = "page2/blackAndWhite";

bool RememberedCheck(const char* key) {
    // A temporary settings object per call: read once and gone; a missing key reads as false.
    return QSettings(ChoicesFile(), QSettings::IniFormat).value(key, false).toBool();
}

void RememberCheck(const char* key, bool checked) {
    // The temporary object is destroyed at the end of the statement, which writes the value out.
    QSettings(ChoicesFile(), QSettings::IniFormat).setValue(key, checked);
}

QString JoinFolder(const QString& folder, const QString& file_name) {
    return FromStd(im::AppendPathDelimiter(folder.toStdString())) + file_name;
}

// Every page is an unframed panel of the same colour at the same rectangle; auto fill paints that
// colour so the page behind does not show through.
QFrame* NewPage(QWidget* parent) {
    auto* page = new QFrame(parent);
    page->setFrameShape(QFrame::NoFrame);
    page->setAutoFillBackground(true);
    QPalette palette = page->palette();
    palette.setColor(QPalette::Window, QColor(kPageColor));
    page->setPalette(palette);
    page->setGeometry(QRect(QPoint(kPageLeft, kPageTop), kPageSize));
    return page;
}

// The label takes the pixmap's own size, so the picture is shown unscaled at (left, top).
QLabel* NewPicture(QWidget* parent, const QPixmap& pixmap, int left, int top) {
    auto* label = new QLabel(parent);
    label->setPixmap(pixmap);
    label->setGeometry(left, top, pixmap.width(), pixmap.height());
    return label;
}

TImageButton* NewTextButton(QWidget* parent, const QString& text, QSize size,
                            TTextButtonStyle style, QPoint position) {
    auto* button = new TImageButton(parent);
    button->SetPictures(
        [&](TButtonState state) { return TextButtonPicture(text, size, style, state); });
    button->move(position);
    return button;
}

} // namespace

// Only drags that carry URLs are accepted; any other drag never reaches dropEvent.
void TDropPage::dragEnterEvent(QDragEnterEvent* event) {
    if (event->mimeData()->hasUrls()) { event->acceptProposedAction(); }
}

void TDropPage::dropEvent(QDropEvent* event) {
    const QStringList file_names = DroppedFiles(*event->mimeData());
    // The drop is accepted even when no file name comes out of it; then nothing is emitted.
    event->acceptProposedAction();
    if (file_names.isEmpty()) { return; }
    // Queued, so the signal is emitted from the event loop after dropEvent has returned; the list
    // is copied into the lambda so it outlives the event.
    QMetaObject::invokeMethod(
        this, [this, file_names] { emit FilesDropped(file_names); }, Qt::QueuedConnection);
}

// CustomizeWindowHint with only these hints gives a title bar, system menu, minimize and close
// button, and no maximize button.
TWizardWindow::TWizardWindow(const QString& program_folder, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint),
      program_folder_(program_folder), data_folder_(DataFolder(program_folder)) {
    setObjectName("wizardWindow");
    setWindowTitle("Orvandel %s");
    setFont(WizardFont(11));
    setFixedSize(861, 563);
    if (const QScreen* screen = QGuiApplication::primaryScreen(); screen != nullptr) {
        // Shifting by the difference of the two centres centres the window on the available area:
        // with 1920x1040 at the origin it moves to (529, 238).
        move(screen->availableGeometry().center() - rect().center());
    }

    // Made first, so every page made after it stacks above the background.
    background_ = NewPicture(this, MainFormBackground(), 0, 0);

    Page1 = NewPage(this);
    Page2 = NewPage(this);
    Page3 = new TDropPage(this);
    {
        // The drop page is a panel like the others.
        QFrame* model = NewPage(this);
        Page3->setPalette(model->palette());
        Page3->setAutoFillBackground(true);
        Page3->setGeometry(model->geometry());
        // The model frame is deleted at once, so it is never shown and never appears among the
        // children CurrentPage walks.
        delete model;
    }
    Page4 = NewPage(this);

    // page 1: output kind
    format_prompt_ = NewPicture(Page1, FormatPrompt(), 60, 18);
    btnChoosePDF = new TImageButton(Page1);
    btnChoosePDF->SetPictures(
        [](TButtonState state) { return KindButtonPicture(TDocumentKind::Pdf, state); });
    btnChoosePDF->move(60, 80);
    btnChoosePS = new TImageButton(Page1);
    btnChoosePS->SetPictures(
        [](TButtonState state) { return KindButtonPicture(TDocumentKind::PostScript, state); });
    btnChoosePS->move(60, 208);
    pdf_logo_ = NewPicture(Page1, KindLogo(TDocumentKind::Pdf), 344, 96);
    pdf_paragraph_ = NewPicture(Page1, KindParagraph(TDocumentKind::Pdf), 472, 120);
    ps_logo_ = NewPicture(Page1, KindLogo(TDocumentKind::PostScript), 344, 232);
    // Both logo and paragraph pairs live on page 1 together; the two kind handlers show one pair
    // and hide the other.
    ps_paragraph_ = NewPicture(Page1, KindParagraph(TDocumentKind::PostScript), 472, 128);

    // page 2: location, paper size, compression
    output_title_ = NewPicture(Page2, OutputTitles(), 96, 48);
    EditFileName = new QLineEdit(Page2);
    EditFileName->setReadOnly(true);
    EditFileName->setGeometry(336, 61, 329, 24);
    // This bare name holds only until FormActivate runs btnChoosePDFClick, which puts the
    // documents folder in front of it.
    EditFileName->setText(kPdfFileName);
    ButtonBrowse = NewTextButton(Page2, tr("Browse..."), QSize(100, 42), TTextButtonStyle::Browse,
                                 QPoint(672, 50));
    paper_box_ = new QComboBox(Page2);
    paper_box_->setGeometry(336, 152, 200, 24);
    for (const char* item : kPaperItems) {
        // Each table text is translated as it is added, so the list shows the user's language
        // while RememberCompression stores the table's own text.
        paper_box_->addItem(tr(item));
    }
    compression_box_ = new QComboBox(Page2);
    compression_box_->setGeometry(336, 240, 200, 24);
    for (const char* item : kCompressionItems) {
        compression_box_->addItem(tr(item));
    }
    // Below the compression, in the panel's free space: the languages installed one by one,
    // and all of them together when there are several ("deu", "eng", "deu+eng").
    CheckOcr = new QCheckBox(tr("Searchable text (OCR)"), Page2);
    CheckOcr->setGeometry(336, 292, 200, 24);
    ocr_languages_box_ = new QComboBox(Page2);
    ocr_languages_box_->setGeometry(546, 292, 150, 24);
    // Without installed languages the OCR controls are hidden below.
    const std::vector<std::string> languages = im::InstalledOcrLanguages();
    QStringList installed;
    for (const std::string& language : languages) {
        installed << QString::fromStdString(language);
    }
    // The user's language with English ("deu+eng" on a German desktop), as far as installed.
    const QString preferred = PreferredOcrLanguages(installed, QLocale::system().uiLanguages());
    const QStringList items = OcrLanguageItems(installed, preferred);
    ocr_languages_box_->addItems(items);
    // indexOf gives -1 when the preferred combination is not an item, and std::max turns that into
    // the first item.
    ocr_languages_box_->setCurrentIndex(std::max(0, static_cast<int>(items.indexOf(preferred))));
    ocr_languages_box_->setEnabled(false);
    // The language box starts disabled and from then on follows the check box.
    connect(CheckOcr, &QCheckBox::toggled, ocr_languages_box_, &QWidget::setEnabled);
    if (languages.empty()) {
        // Hidden controls also drop out of the Tab chain and are skipped by FocusFirstControl's
        // search only through being disabled or not, so both are hidden together.
        CheckOcr->hide();
        ocr_languages_box_->hide();
    }
    CheckStraighten = new QCheckBox(tr("Straighten pages"), Page2);
    CheckStraighten->setGeometry(336, 316, 200, 20);
    CheckBlackWhite = new QCheckBox(tr("Text document: black and white"), Page2);
    CheckBlackWhite->setGeometry(546, 316, 236, 20);

    // page 3: the strip of pages, what can be done to them, the selected page large, and the two
    // ways to add a page
    page_view_ = new TImageView(Page3);
    page_view_->setGeometry(140, 42, 328, 287);
    page_view_->SetBackground(QColor(kPageColor));
    // The model is given the view's size, 328x287, and belongs to the window rather than to page
    // 3.
    pages_ = new TPageListModel(page_view_->size(), this);
    page_strip_ = new TPageStrip(pages_, Page3);
    page_strip_->setGeometry(8, 8, 124, 321);
    // Button n sits at x = 140 + 41n: place 7 starts at 427 and ends at 466, just inside the
    // view's right edge at 468; StrongFocus lets Tab reach it.
    const auto new_tool = [this](const QString& glyph, int place) {
        auto* button = new QToolButton(Page3);
        button->setText(glyph);
        button->setGeometry(140 + place * 41, 8, 39, 28);
        button->setFocusPolicy(Qt::StrongFocus);
        return button;
    };
    turn_left_button_ = new_tool(QString::fromUtf8("\u21BA"), 0);
    turn_right_button_ = new_tool(QString::fromUtf8("\u21BB"), 1);
    turn_half_button_ = new_tool(QString::fromUtf8("180\u00B0"), 2);
    delete_button_ = new_tool(QString::fromUtf8("\u2715"), 3);
    undo_button_ = new_tool(QString::fromUtf8("\u21B6"), 4);
    redo_button_ = new_tool(QString::fromUtf8("\u21B7"), 5);
    interleave_button_ = new_tool(QString::fromUtf8("\u21C4"), 6);
    reverse_button_ = new_tool(QString::fromUtf8("\u21C5"), 7);
    file_button_ = new TImageButton(Page3);
    file_button_->SetPictures(
        [](TButtonState state) { return NewPageButtonPicture(TPageSource::File, state); });
    file_button_->move(476, 64);
    scan_button_ = new TImageButton(Page3);
    scan_button_->SetPictures(
        [](TButtonState state) { return NewPageButtonPicture(TPageSource::Scanner, state); });
    scan_button_->move(476, 184);
    delete_blank_button_ = new QToolButton(Page3);
    delete_blank_button_->setText(tr("Delete blank pages"));
    // Placed above the label for the last page added, across the width of the column of add
    // buttons.
    delete_blank_button_->setGeometry(476, 8, 272, 28);
    delete_blank_button_->setFocusPolicy(Qt::StrongFocus);
    LabelPageStatus = new QLabel(Page3);
    LabelPageStatus->setGeometry(478, 38, 268, 22);
    LabelPageStatus->setFont(WizardFont(9));
    LabelPageCount = new QLabel(Page3);
    LabelPageCount->setGeometry(478, 294, 268, 20);
    LabelPageCount->setFont(WizardFont(13, true));
    ProgressPage3 = new QProgressBar(Page3);
    // The bar counts in percent and starts hidden and without text, under the page count.
    ProgressPage3->setGeometry(478, 318, 268, 12);
    ProgressPage3->setRange(0, 100);
    ProgressPage3->setTextVisible(false);
    ProgressPage3->hide();

    // page 4: the document written, and what to do with it
    finish_picture_ = NewPicture(Page4, FinishPicture(), 152, 48);
    LabelDocument = new QLabel(Page4);
    LabelDocument->setGeometry(40, 244, 705, 36);
    LabelDocument->setWordWrap(true);
    LabelDocument->setFont(WizardFont(13));
    // The path text can be selected and copied but not edited.
    LabelDocument->setTextInteractionFlags(Qt::TextSelectableByMouse);
    ButtonOpenDocument = NewTextButton(Page4, tr("Open document"), QSize(170, 42),
                                       TTextButtonStyle::Browse, QPoint(40, 284));
    ButtonShowFolder = NewTextButton(Page4, tr("Show in folder"), QSize(170, 42),
                                     TTextButtonStyle::Browse, QPoint(220, 284));

    // One translated text shared by the four Next buttons and their descriptions.
    const QString next = tr("Next");
    Page1Next = NewTextButton(this, next, QSize(168, 52), TTextButtonStyle::Next, kNextPosition);
    Page2Next = NewTextButton(this, next, QSize(168, 52), TTextButtonStyle::Next, kNextPosition);
    Page3Next = NewTextButton(this, next, QSize(168, 52), TTextButtonStyle::Next, kNextPosition);
    Page4Next = NewTextButton(this, next, QSize(168, 52), TTextButtonStyle::Next, kNextPosition);
    ButtonClose =
        NewTextButton(this, tr("Close"), QSize(120, 40), TTextButtonStyle::Plain, QPoint(37, 504));
    ButtonHelp =
        NewTextButton(this, tr("Help"), QSize(88, 34), TTextButtonStyle::Help, QPoint(741, 32));

    // What screen readers say for the pictures and picture buttons.
    const auto describe = [](QWidget* control, const QString& name, const QString& description) {
        control->setAccessibleName(name);
        control->setAccessibleDescription(description);
    };
    describe(btnChoosePDF, tr("Adobe PDF"), tr("Make a PDF document"));
    describe(btnChoosePS, tr("PostScript"), tr("Make a PostScript document"));
    describe(ButtonBrowse, tr("Browse..."), tr("Choose the folder of the new document"));
    describe(file_button_, tr("New page from file"), tr("Add pictures from files as new pages"));
    describe(scan_button_, tr("New page from scanner"), tr("Scan a picture as a new page"));
    describe(ButtonOpenDocument, tr("Open document"), tr("Open the finished document"));
    describe(ButtonShowFolder, tr("Show in folder"),
             tr("Show the folder that holds the finished document"));
    for (TImageButton* button : {Page1Next, Page2Next, Page3Next, Page4Next}) {
        describe(button, next, tr("Go to the next step"));
    }
    describe(ButtonClose, tr("Close"), tr("Quit the program"));
    describe(ButtonHelp, tr("Help"), tr("Open the help page"));
    describe(format_prompt_, tr("Please select the output format"),
             tr("Every picture you add becomes one page of the document."));
    describe(output_title_, tr("Output location, paper size and compression"),
             tr("Choose where the document goes, the paper its pages fit and how the pictures "
                "are stored"));
    describe(EditFileName, tr("Output location"), tr("The file the document is written to"));
    describe(paper_box_, tr("Paper size"), tr("Every page fits this paper"));
    describe(compression_box_, tr("Compression"), tr("How the pictures are stored"));
    describe(CheckOcr, tr("Searchable text (OCR)"),
             tr("Recognise the text of every page so that the document can be searched"));
    describe(ocr_languages_box_, tr("Text languages"), tr("The languages the text is written in"));
    describe(CheckStraighten, tr("Straighten pages"),
             tr("Turn every page added so that its lines of text are level"));
    describe(CheckBlackWhite, tr("Text document: black and white"),
             tr("Make every page added black and white, keeping text legible in shadows and on "
                "coloured paper"));
    describe(finish_picture_, tr("Finish"),
             tr("Your document is complete and saved in the folder you chose."));
    page_view_->setAccessibleName(tr("Selected page"));
    describe(page_strip_, tr("Pages"),
             tr("Every page of the document in order; select pages to move, turn or delete "
                "them"));
    // The keys are the buttons' tooltips too.
    const auto describe_tool = [&describe](QToolButton* button, const QString& name,
                                           const QString& description, const QKeySequence& key) {
        describe(button, name, description);
        // With a key the tooltip reads, for instance, "Turn left (Ctrl+Left)" in the platform's
        // notation; without one it is the name alone.
        button->setToolTip(
            key.isEmpty() ? name
                          : QString("%1 (%2)").arg(name, key.toString(QKeySequence::NativeText)));
    };
    describe_tool(turn_left_button_, tr("Turn left"), tr("Turn the selected pages a quarter left"),
                  kTurnLeftKey);
    describe_tool(turn_right_button_, tr("Turn right"),
                  tr("Turn the selected pages a quarter right"), kTurnRightKey);
    describe_tool(turn_half_button_, tr("Turn upside down"),
                  tr("Turn the selected pages half round"), kTurnHalfKey);
    // The Delete key only appears in the tooltip: organise below makes no shortcut for it, as it
    // belongs to the strip's own keys.
    describe_tool(delete_button_, tr("Delete"), tr("Remove the selected pages from the document"),
                  QKeySequence(Qt::Key_Delete));
    describe_tool(undo_button_, tr("Undo"), tr("Undo the last change to the pages"), kUndoKey);
    describe_tool(redo_button_, tr("Redo"), tr("Redo the change undone last"), kRedoKey);
    describe_tool(interleave_button_, tr("Interleave"),
                  tr("Fronts first, then backs last to first: make front 1, back 1, front 2, ..."),
                  {});
    describe_tool(reverse_button_, tr("Reverse"), tr("Put the pages in reverse order"), {});
    describe_tool(delete_blank_button_, tr("Delete blank pages"),
                  tr("Remove every page marked blank in the strip"), {});
    LabelPageStatus->setAccessibleName(tr("Last page added"));

    // Keyboard: Tab goes through the page in front, then Next, Close and Help; hidden pages
    // drop out of the chain by themselves.
    tab_order_ = {btnChoosePDF,       btnChoosePS,        Page1Next,        EditFileName,
                  ButtonBrowse,       paper_box_,         compression_box_, CheckOcr,
                  ocr_languages_box_, CheckStraighten,    CheckBlackWhite,  Page2Next,
                  file_button_,       scan_button_,       page_strip_,      turn_left_button_,
                  turn_right_button_, turn_half_button_,  delete_button_,   undo_button_,
                  redo_button_,       interleave_button_, reverse_button_,  delete_blank_button_,
                  Page3Next,          ButtonOpenDocument, ButtonShowFolder, Page4Next,
                  ButtonClose,        ButtonHelp};
    // Each control is chained to the next one in tab_order_, from the first to the last.
    for (qsizetype index = 1; index < tab_order_.size(); ++index) {
        setTabOrder(tab_order_[index - 1], tab_order_[index]);
    }
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    // Escape clicks Close, so it asks the same question before quitting.
    connect(escape, &QShortcut::activated, ButtonClose, &QAbstractButton::click);
    auto* next_key = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_N), this);
    connect(next_key, &QShortcut::activated, this, [this] {
        const QList<TImageButton*> nexts{Page1Next, Page2Next, Page3Next, Page4Next};
        // Alt+N clicks the Next of the page in front: page 3 gives Page3Next; when no page is in
        // front nothing happens.
        if (const int page = CurrentPage(); page >= 1) { nexts[page - 1]->click(); }
    });

    // The pointer to a member lets one lambda serve each of the thirteen buttons below; each click
    // calls its handler inside RunHandler.
    const auto wire = [this](QAbstractButton* button, void (TWizardWindow::*handler)()) {
        connect(button, &QAbstractButton::clicked, this,
                [this, handler] { RunHandler([this, handler] { (this->*handler)(); }); });
    };
    wire(btnChoosePDF, &TWizardWindow::btnChoosePDFClick);
    wire(btnChoosePS, &TWizardWindow::btnChoosePSClick);
    wire(Page1Next, &TWizardWindow::Page1NextClick);
    wire(Page2Next, &TWizardWindow::Page2NextClick);
    wire(Page3Next, &TWizardWindow::Page3NextClick);
    wire(Page4Next, &TWizardWindow::Page4NextClick);
    wire(ButtonBrowse, &TWizardWindow::ButtonBrowseClick);
    wire(file_button_, &TWizardWindow::FileButtonClick);
    wire(scan_button_, &TWizardWindow::ScanButtonClick);
    wire(ButtonClose, &TWizardWindow::ButtonCloseClick);
    wire(ButtonHelp, &TWizardWindow::ButtonHelpClick);
    wire(ButtonOpenDocument, &TWizardWindow::ButtonOpenDocumentClick);
    wire(ButtonShowFolder, &TWizardWindow::ButtonShowFolderClick);
    const auto add_dropped = [this](const QStringList& file_names) {
        // The drop may come after page 3 was left: then there is no document to add to.
        if (CurrentPage() != 3) { return; }
        // The list is taken by reference, so it is used while this slot runs.
        RunHandler([this, &file_names] { AddPagesFromFiles(file_names); });
    };
    connect(Page3, &TDropPage::FilesDropped, this, add_dropped);
    // Files dropped on the strip take the same path as files dropped on the page around it.
    connect(page_strip_, &TPageStrip::FilesDropped, this, add_dropped);

    // The organiser's buttons and keys; the keys work while page 3 has the focus.
    using TArrangement = im::TImPageOrganiser;
    const auto organise = [this](QToolButton* button, const QKeySequence& key,
                                 void (*change)(TArrangement&)) {
        const auto run = [this, change] { pages_->Apply(change); };
        connect(button, &QAbstractButton::clicked, this, run);
        if (!key.isEmpty()) {
            // The shortcut belongs to page 3 with WidgetWithChildrenShortcut, so Ctrl+Z and the
            // turn keys do nothing while another page is in front.
            auto* shortcut = new QShortcut(key, Page3);
            shortcut->setContext(Qt::WidgetWithChildrenShortcut);
            connect(shortcut, &QShortcut::activated, this, run);
        }
    };
    organise(turn_left_button_, kTurnLeftKey,
             [](TArrangement& a) { a.TurnSelected(im::TImPageTurn::Left); });
    organise(turn_right_button_, kTurnRightKey,
             [](TArrangement& a) { a.TurnSelected(im::TImPageTurn::Right); });
    organise(turn_half_button_, kTurnHalfKey,
             [](TArrangement& a) { a.TurnSelected(im::TImPageTurn::Half); });
    organise(delete_button_, {}, [](TArrangement& a) { a.DeleteSelected(); });
    organise(undo_button_, kUndoKey, [](TArrangement& a) { a.Undo(); });
    organise(redo_button_, kRedoKey, [](TArrangement& a) { a.Redo(); });
    organise(interleave_button_, {}, [](TArrangement& a) { a.Interleave(); });
    organise(reverse_button_, {}, [](TArrangement& a) { a.Reverse(); });
    // Each change to the arrangement refreshes the buttons, count and view, then KeepArrangement
    // runs.
    connect(pages_, &TPageListModel::ArrangementChanged, this, [this] {
        ShowArrangement();
        KeepArrangement();
    });
    // The model removes the blank pages itself; its change signal then updates the window like any
    // other change.
    connect(delete_blank_button_, &QAbstractButton::clicked, pages_,
            &TPageListModel::DeleteBlankPages);
    connect(pages_, &TPageListModel::PictureReady, this, [this](std::size_t appended) {
        // A newly made picture can change which pages count as blank, so the button is updated
        // here as well as in ShowArrangement.
        delete_blank_button_->setEnabled(!pages_->BlankPages().empty());
        ShowSelectedPage();
        KeepPictures(appended);
    });
    connect(page_strip_->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this] { ShowSelectedPage(); });
    // The buttons and the count are set before any page exists: with no pages, only what needs no
    // selection is left enabled.
    ShowArrangement();
    ShowPageCount();

    FormCreate();
}

// The I/O component outlives this part of the window (it finishes an open document when the
// viewer goes): it must not report progress to page 3 any more.
TWizardWindow::~TWizardWindow() {
    if (page_view_->HasIO()) { page_view_->IO().OnProgress = nullptr; }
    // A document still open is finished as its writer would finish it when it goes; nothing can
    // be reported any more.
    try {
        // Exceptions are caught because one leaving a destructor would end the program.
        CommitDocument();
    } catch (...) {
        // The document and its temporary file are removed.
    }
}

void TWizardWindow::FormCreate() {
    const QString version_file =
        FromStd(im::AppendPathDelimiter(data_folder_.toStdString())) + kVersionFileName;
    // "Orvandel %s": a missing file or key leaves the title and one blank.
    setWindowTitle(windowTitle().replace("%s", ReadVersionFile(version_file)));
    QMetaObject::invokeMethod(
        this, [this] { RunHandler([this] { WMAfterShow(); }); }, Qt::QueuedConnection);
}

void TWizardWindow::WMAfterShow() {
    show();
    activateWindow();
    // The companion program is started once and not waited for; a missing one changes nothing.
    const QString companion = QDir(program_folder_).filePath("vintral");
    // The companion is started only when it is a regular file with execute permission.
    if (QFileInfo(companion).isFile() && QFileInfo(companion).isExecutable()) {
        WizardDialogs().StartDetached(companion, program_folder_);
    }
    // Runs last, once the window is shown and activated and the companion has been started.
    OfferRecovery();
}

void TWizardWindow::showEvent(QShowEvent* event) {
    // The first showing sets the first state, whether or not the window manager activates the
    // window; later showings and activations (back from a dialog or another program) must not
    // throw away a run in progress.
    if (!first_shown_) {
        first_shown_ = true;
        // FormActivate runs before the base class's handling of the event.
        RunHandler([this] { FormActivate(); });
    }
    QWidget::showEvent(event);
}

// Moving pages 2 to 4 onto page 1's position lines the four up again; the paper box always goes
// back to index 4, the compression and the two clean-up boxes to the remembered choices.
void TWizardWindow::FormActivate() {
    Page1->move(kPageLeft, kPageTop);
    for (QFrame* page : {Page2, static_cast<QFrame*>(Page3), Page4}) {
        page->move(Page1->pos());
    }
    paper_box_->setCurrentIndex(4);
    compression_box_->setCurrentIndex(RememberedCompressionIndex());
    CheckStraighten->setChecked(RememberedCheck(kStraightenKey));
    CheckBlackWhite->setChecked(RememberedCheck(kBlackWhiteKey));
    // btnChoosePDFClick also sets the file name to the documents folder.
    btnChoosePDFClick();
    BringToFront(Page1, Page1Next);
}

// Unlike raising alone, hiding the other pages and Next buttons takes their controls out of the
// Tab chain and out of reach of clicks and keys.
void TWizardWindow::BringToFront(QWidget* page, QWidget* next) {
    const QList<QWidget*> pages{Page1, Page2, Page3, Page4};
    const QList<QWidget*> nexts{Page1Next, Page2Next, Page3Next, Page4Next};
    page->show();
    next->show();
    page->raise();
    next->raise();
    for (qsizetype index = 0; index < pages.size(); ++index) {
        if (pages[index] != page) { pages[index]->hide(); }
        if (nexts[index] != next) { nexts[index]->hide(); }
    }
    // Focus moves only after the page is shown, since a hidden widget cannot take it.
    FocusFirstControl(page, next);
}

// Controls are tried in tab_order_ order: on page 1 with PDF chosen btnChoosePDF is disabled, so
// btnChoosePS gets the focus. Next buttons are children of the window, never of a page, so they
// are only the fallback.
void TWizardWindow::FocusFirstControl(QWidget* page, QWidget* next) {
    // The first control of the page that takes keys, else its Next button.
    QWidget* first = next;
    for (QWidget* candidate : tab_order_) {
        if (page->isAncestorOf(candidate) && candidate->isEnabled() &&
            (candidate->focusPolicy() & Qt::TabFocus) != 0) {
            first = candidate;
            break;
        }
    }
    first->setFocus(Qt::TabFocusReason);
}

// Hiding leaves the order of children() unchanged, and Qt moves a raised widget to its end; after
// Page2NextClick page 3 is the last page met, giving 3, and 0 comes only when none is a child.
int TWizardWindow::CurrentPage() const {
    // The page in front is the last of the four among the window's children in stacking order.
    int current = 0;
    const QList<QWidget*> pages{Page1, Page2, Page3, Page4};
    for (QObject* child : children()) {
        if (const auto index = pages.indexOf(qobject_cast<QWidget*>(child)); index >= 0) {
            current = static_cast<int>(index) + 1;
        }
    }
    return current;
}

// Used when Browse changes the folder, so the file keeps the name of the kind chosen.
QString TWizardWindow::DefaultFileName() const { return PdfChosen() ? kPdfFileName : kPsFileName; }

void TWizardWindow::btnChoosePDFClick() {
    btnChoosePDF->setEnabled(false);
    btnChoosePS->setEnabled(true);
    pdf_logo_->show();
    pdf_paragraph_->show();
    ps_logo_->hide();
    ps_paragraph_->hide();
    // Choosing a kind resets the folder to the documents folder, so a folder chosen with Browse is
    // replaced; the disabled button marks the kind in use.
    EditFileName->setText(JoinFolder(DocumentsFolder(), kPdfFileName));
}

void TWizardWindow::btnChoosePSClick() {
    btnChoosePDF->setEnabled(true);
    btnChoosePS->setEnabled(false);
    pdf_logo_->hide();
    pdf_paragraph_->hide();
    ps_logo_->show();
    ps_paragraph_->show();
    EditFileName->setText(JoinFolder(DocumentsFolder(), kPsFileName));
}

void TWizardWindow::Page1NextClick() { BringToFront(Page2, Page2Next); }

void TWizardWindow::ButtonBrowseClick() {
    const QString folder = WizardDialogs().BrowseForFolder(this, tr("Please select a folder"));
    // Cancelling leaves the current path as it is.
    if (folder.isEmpty()) { return; }
    EditFileName->setText(JoinFolder(folder, DefaultFileName()));
}

void TWizardWindow::Page2NextClick() {
    // The choices are written before the document is started, so they are kept even when it cannot
    // be opened.
    RememberCompression(compression_box_->currentIndex());
    RememberCheck(kStraightenKey, CheckStraighten->isChecked());
    RememberCheck(kBlackWhiteKey, CheckBlackWhite->isChecked());
    BringToFront(Page3, Page3Next);
    StartDocument();
    // Reached only when the document could be opened: otherwise the queued files wait for the
    // next one.
    AddPagesFromFiles(std::exchange(queued_pages_, {}));
}

void TWizardWindow::Page3NextClick() {
    // BringToFront runs before the document is finished, while the document buttons may still be
    // disabled, so its focus often lands on Page4Next.
    BringToFront(Page4, Page4Next);
    FinishDocument();
    // Refreshes the count and the saved path now that finished_path_ is known.
    ShowPageCount();
    // The buttons for the document are usable only now.
    FocusFirstControl(Page4, Page4Next);
}

// Back to page 1 without FormActivate, so the choices of the last run stay as they were.
void TWizardWindow::Page4NextClick() { BringToFront(Page1, Page1Next); }

void TWizardWindow::ScanButtonClick() {
    // The dialog hands over each page as it is scanned; a page the document cannot take ends
    // the batch, and the error is shown like any other.
    auto* dialog = new TScanDialog(this, [this](im::TScannedPage page) {
        // added stays false unless AddScannedPage ran and returned true, so a page that failed in
        // any way ends the batch.
        bool added = false;
        RunHandler([&] { added = AddScannedPage(std::move(page)); });
        return added;
    });
    // The dialog's clean-up boxes are page 2's: checked there, checked here, and back.
    for (const auto& [mine, its] : {std::pair{CheckStraighten, dialog->straighten_box_},
                                    std::pair{CheckBlackWhite, dialog->black_white_box_}}) {
        its->setChecked(mine->isChecked());
        // Page 2's state is copied once at opening; toggles in the dialog are copied back while it
        // lives, and the connection goes with the dialog.
        connect(its, &QCheckBox::toggled, mine, &QCheckBox::setChecked);
    }
    // open shows the dialog window-modal and returns at once; the dialog deletes itself when
    // closed.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
}

void TWizardWindow::ButtonCloseClick() {
    const QString title = QCoreApplication::applicationName();
    if (WizardDialogs().AskOkCancel(this, tr("Are you sure you want to exit %1?").arg(title),
                                    title)) {
        close();
    }
}

void TWizardWindow::closeEvent(QCloseEvent* event) {
    // Finished here and not by the writer when it goes with the window: a document that cannot
    // be written must be reported, and the writer's destructor can report nothing.
    if (!document_path_.isEmpty()) {
        RunHandler([this] { FinishDocument(); });
    }
    QWidget::closeEvent(event);
}

void TWizardWindow::ButtonHelpClick() {
    // The help page from the data folder is handed to the desktop's program for it.
    WizardDialogs().OpenInShell(QUrl::fromLocalFile(HelpPage(data_folder_)));
}

void TWizardWindow::ButtonOpenDocumentClick() {
    // An empty path means no document was saved; the button is disabled then too.
    if (finished_path_.isEmpty()) { return; }
    WizardDialogs().OpenInShell(QUrl::fromLocalFile(finished_path_));
}

void TWizardWindow::ButtonShowFolderClick() {
    if (finished_path_.isEmpty()) { return; }
    // The folder holding the file is opened, not the file.
    WizardDialogs().OpenInShell(QUrl::fromLocalFile(QFileInfo(finished_path_).absolutePath()));
}

void TWizardWindow::ShowArrangement() {
    const im::TImPageOrganiser& arrangement = pages_->Arrangement();
    const bool selected = !arrangement.Selected().empty();
    for (QToolButton* button :
         {turn_left_button_, turn_right_button_, turn_half_button_, delete_button_}) {
        button->setEnabled(selected);
    }
    undo_button_->setEnabled(arrangement.CanUndo());
    redo_button_->setEnabled(arrangement.CanRedo());
    interleave_button_->setEnabled(arrangement.PageCount() > 2);
    reverse_button_->setEnabled(arrangement.PageCount() > 1);
    delete_blank_button_->setEnabled(!pages_->BlankPages().empty());
    // The count follows the arrangement only while a document is open, so after finishing it keeps
    // the number of pages written.
    if (DocumentOpen()) { page_count_ = arrangement.PageCount(); }
    ShowPageCount();
    ShowSelectedPage();
}

void TWizardWindow::ShowSelectedPage() {
    const im::TImPageOrganiser& arrangement = pages_->Arrangement();
    if (arrangement.PageCount() == 0) {
        if (shown_.has_value()) {
            shown_.reset();
            page_view_->Blank();
            page_view_->setAccessibleDescription(tr("No page yet"));
        }
        return;
    }
    const std::vector<std::int32_t>& selected = arrangement.Selected();
    if (selected.empty()) { return; }
    // The current row is shown only when it is selected, else the first selected row: with rows 2
    // and 5 selected and row 4 current, row 2 is shown.
    int row = page_strip_->currentIndex().row();
    if (std::find(selected.begin(), selected.end(), row) == selected.end()) {
        row = selected.front();
    }
    const im::TImArrangedPage& page = arrangement.Pages()[static_cast<std::size_t>(row)];
    // The same page is not drawn again.
    if (shown_ == page) { return; }
    // Until its picture is made, the view keeps showing what it showed.
    const QImage preview = pages_->Preview(row);
    if (preview.isNull()) { return; }
    page_view_->ShowImage(preview);
    shown_ = page;
    page_view_->setAccessibleDescription(
        pages_->data(pages_->index(row), Qt::AccessibleTextRole).toString());
}

void TWizardWindow::ShowPageCount() {
    // Only a count of exactly one takes the singular: 0 reads "0 pages".
    const QString count = page_count_ == 1 ? tr("1 page") : tr("%1 pages").arg(page_count_);
    LabelPageCount->setText(count);
    LabelPageCount->setAccessibleName(count);
    const bool finished = !finished_path_.isEmpty();
    LabelDocument->setText(finished ? tr("Saved as %1 (%2)").arg(finished_path_, count)
                                    : tr("The document could not be saved."));
    // The label is its own accessible name, so screen readers say the path and count or the
    // failure.
    LabelDocument->setAccessibleName(LabelDocument->text());
    ButtonOpenDocument->setEnabled(finished);
    ButtonShowFolder->setEnabled(finished);
}

} // namespace orvandel

/*
 * Builds and drives Tmainform, a fixed-size four-step wizard. Page 1 chooses the output kind, page
 * 2 the output file, paper and compression, page 3 shows a page viewer with buttons to add a page
 * from a file or the scanner and accepts dropped files, and page 4 ends the run. The four pages
 * are frames at the same place, and BringToFront raises one of them with its own Next button.
 * CurrentPage reads the window's stacking order to tell which page is in front. Every button click
 * and every drop runs through RunHandler. The constructor ends in FormCreate, which titles the
 * window and queues WMAfterShow; the first activation then resets the wizard to page 1 with PDF
 * chosen.
 */
#include "app/umain.h"

#include <QCoreApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMimeData>
#include <QScreen>
#include <QSettings>
#include <QUrl>

#include <utility>

#include "app/application.h"
#include "app/artwork.h"
#include "app/data_folder.h"
#include "app/wizard_dialogs.h"
#include "io/naming.h"
#include "io/wizard_tables.h"

namespace orvandel {

namespace {

// Page frames sit at (40, 112) with size 785x337 inside the 861x563 window, and all four Next
// buttons share (680, 496), so only the one raised last can be seen and clicked.
constexpr int kPageLeft = 40;
constexpr int kPageTop = 112;
constexpr QSize kPageSize(785, 337);
constexpr QPoint kNextPosition(680, 496);

QString FromStd(const std::string& text) { return QString::fromStdString(text); }

QString DocumentsFolder() { return FromStd(im::GetShellFolder("Personal")); }

QString JoinFolder(const QString& folder, const QString& file_name) {
    return FromStd(im::AppendPathDelimiter(folder.toStdString())) + file_name;
}

// Every page is an unframed panel of the same colour at the same rectangle, so the pages cover
// each other exactly and the one raised last is the one seen.
QFrame* NewPage(QWidget* parent) {
    auto* page = new QFrame(parent);
    page->setFrameShape(QFrame::NoFrame);
    // Without auto fill the Window colour would not be painted, and the page behind would show
    // through.
    page->setAutoFillBackground(true);
    QPalette palette = page->palette();
    palette.setColor(QPalette::Window, QColor(kPageColor));
    page->setPalette(palette);
    page->setGeometry(QRect(QPoint(kPageLeft, kPageTop), kPageSize));
    return page;
}

// The label takes the pixmap's own size, so the picture is shown unscaled with its top left corner
// at (left, top).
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

// Only drags that carry URLs are accepted; any other drag is refused here, so its drop never
// reaches dropEvent.
void TDropPage::dragEnterEvent(QDragEnterEvent* event) {
    if (event->mimeData()->hasUrls()) { event->acceptProposedAction(); }
}

void TDropPage::dropEvent(QDropEvent* event) {
    QStringList file_names;
    // Remote URLs are left out without notice, and a drop of only remote URLs is accepted but
    // emits nothing.
    for (const QUrl& url : event->mimeData()->urls()) {
        if (url.isLocalFile()) { file_names << url.toLocalFile(); }
    }
    event->acceptProposedAction();
    if (!file_names.isEmpty()) { emit FilesDropped(file_names); }
}

// CustomizeWindowHint with only these hints gives a title bar, system menu, minimize and close
// button and no maximize button; the size is fixed below.
Tmainform::Tmainform(const QString& program_folder, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint),
      program_folder_(program_folder), data_folder_(DataFolder(program_folder)) {
    setObjectName("mainform");
    setWindowTitle("Orvandel %s");
    setFont(WizardFont(11));
    setFixedSize(861, 563);
    if (const QScreen* screen = QGuiApplication::primaryScreen(); screen != nullptr) {
        // Shifting by the difference of the two centres centres the window: on an available area
        // of 1920x1040 at the origin the centres are (959, 519) and (430, 281), so the window
        // moves to (529, 238).
        move(screen->availableGeometry().center() - rect().center());
    }

    // The background is made first, so every page made after it stacks above it.
    imgMainForm = NewPicture(this, MainFormBackground(), 0, 0);

    Page1 = NewPage(this);
    Page2 = NewPage(this);
    Page3 = new TDropPage(this);
    {
        // The drop page is a panel like the others.
        QFrame* model = NewPage(this);
        Page3->setPalette(model->palette());
        Page3->setAutoFillBackground(true);
        Page3->setGeometry(model->geometry());
        delete model;
    }
    Page4 = NewPage(this);

    // page 1: output kind
    img2 = NewPicture(Page1, FormatPrompt(), 60, 18);
    btnChoosePDF = new TImageButton(Page1);
    btnChoosePDF->SetPictures(
        [](TButtonState state) { return KindButtonPicture(TDocumentKind::Pdf, state); });
    btnChoosePDF->move(60, 80);
    btnChoosePS = new TImageButton(Page1);
    btnChoosePS->SetPictures(
        [](TButtonState state) { return KindButtonPicture(TDocumentKind::PostScript, state); });
    btnChoosePS->move(60, 208);
    imgPDF1 = NewPicture(Page1, KindLogo(TDocumentKind::Pdf), 344, 96);
    imgPDF2 = NewPicture(Page1, KindParagraph(TDocumentKind::Pdf), 472, 120);
    imgPS1 = NewPicture(Page1, KindLogo(TDocumentKind::PostScript), 344, 232);
    // Both logo and paragraph pairs live on page 1 together; the two kind handlers show one pair
    // and hide the other.
    imgPS2 = NewPicture(Page1, KindParagraph(TDocumentKind::PostScript), 472, 128);

    // page 2: location, paper size, compression
    imgTitle = NewPicture(Page2, OutputTitles(), 96, 48);
    EditFileName = new QLineEdit(Page2);
    // Read-only, so the path changes only through the two kind buttons and Browse.
    EditFileName->setReadOnly(true);
    EditFileName->setGeometry(336, 61, 329, 24);
    // This bare name holds only until FormActivate runs btnChoosePDFClick, which puts the
    // documents folder in front of it.
    EditFileName->setText(kPdfFileName);
    ButtonBrowse = NewTextButton(Page2, "Browse...", QSize(100, 42), TTextButtonStyle::Browse,
                                 QPoint(672, 50));
    cbb1 = new QComboBox(Page2);
    cbb1->setGeometry(336, 152, 200, 24);
    // FormActivate selects index 4 of this list, so the order of kPaperItems decides the default
    // paper.
    for (const char* item : kPaperItems) {
        cbb1->addItem(item);
    }
    cbb2 = new QComboBox(Page2);
    cbb2->setGeometry(336, 240, 200, 24);
    // FormActivate selects index 0, the first item of kCompressionItems.
    for (const char* item : kCompressionItems) {
        cbb2->addItem(item);
    }

    // page 3: the viewer and the two ways to add a page
    ImageView1 = new TImageView(Page3);
    ImageView1->setGeometry(48, 36, 417, 293);
    ImageView1->SetBackground(QColor(kPageColor));
    Button2 = new TImageButton(Page3);
    Button2->SetPictures(
        [](TButtonState state) { return NewPageButtonPicture(TPageSource::File, state); });
    Button2->move(476, 64);
    Button3 = new TImageButton(Page3);
    Button3->SetPictures(
        [](TButtonState state) { return NewPageButtonPicture(TPageSource::Scanner, state); });
    Button3->move(476, 184);
    ProgressPage3 = new QProgressBar(Page3);
    ProgressPage3->setGeometry(478, 300, 268, 14);
    // The bar counts in percent and starts hidden and without text.
    ProgressPage3->setRange(0, 100);
    ProgressPage3->setTextVisible(false);
    ProgressPage3->hide();

    // page 4
    Image1 = NewPicture(Page4, FinishPicture(), 152, 48);

    // The Next buttons are children of the window, not of the pages, so raising a page alone would
    // leave them beneath the other buttons; BringToFront raises the matching one as well.
    Page1Next = NewTextButton(this, "Next", QSize(168, 52), TTextButtonStyle::Next, kNextPosition);
    Page2Next = NewTextButton(this, "Next", QSize(168, 52), TTextButtonStyle::Next, kNextPosition);
    Page3Next = NewTextButton(this, "Next", QSize(168, 52), TTextButtonStyle::Next, kNextPosition);
    Page4Next = NewTextButton(this, "Next", QSize(168, 52), TTextButtonStyle::Next, kNextPosition);
    ButtonClose =
        NewTextButton(this, "Close", QSize(120, 40), TTextButtonStyle::Plain, QPoint(37, 504));
    ButtonHelp =
        NewTextButton(this, "Help", QSize(88, 34), TTextButtonStyle::Help, QPoint(741, 32));

    // The pointer to a member lets one lambda serve each of the eleven buttons below; each click
    // calls its handler inside RunHandler rather than directly.
    const auto wire = [this](QAbstractButton* button, void (Tmainform::*handler)()) {
        connect(button, &QAbstractButton::clicked, this,
                [this, handler] { RunHandler([this, handler] { (this->*handler)(); }); });
    };
    wire(btnChoosePDF, &Tmainform::btnChoosePDFClick);
    wire(btnChoosePS, &Tmainform::btnChoosePSClick);
    wire(Page1Next, &Tmainform::Page1NextClick);
    wire(Page2Next, &Tmainform::Page2NextClick);
    wire(Page3Next, &Tmainform::Page3NextClick);
    wire(Page4Next, &Tmainform::Page4NextClick);
    wire(ButtonBrowse, &Tmainform::ButtonBrowseClick);
    wire(Button2, &Tmainform::Button2Click);
    wire(Button3, &Tmainform::Button3Click);
    wire(ButtonClose, &Tmainform::ButtonCloseClick);
    wire(ButtonHelp, &Tmainform::ButtonHelpClick);
    // A drop goes straight to AddPagesFromFiles through RunHandler, whichever page is in front at
    // the time.
    connect(Page3, &TDropPage::FilesDropped, this, [this](const QStringList& file_names) {
        RunHandler([this, &file_names] { AddPagesFromFiles(file_names); });
    });

    // Runs last, once every control it and its queued call touch exists.
    FormCreate();
}

// The I/O component outlives this part of the window (it finishes an open document when the
// viewer goes): it must not report progress to page 3 any more.
Tmainform::~Tmainform() {
    // The handler is cleared only when the viewer has an I/O component.
    if (ImageView1->HasIO()) { ImageView1->IO().OnProgress = nullptr; }
}

// The version comes from key Version in section Info of kVersionFileName in the data folder.
void Tmainform::FormCreate() {
    const QString version_file =
        FromStd(im::AppendPathDelimiter(data_folder_.toStdString())) + kVersionFileName;
    QString version;
    {
        // Kept in its own block so the settings object is gone before the title is set.
        const QSettings ini(version_file, QSettings::IniFormat);
        version = ini.value("Info/Version").toString();
    }
    // "Orvandel %s": a missing file or key leaves the title and one blank.
    setWindowTitle(windowTitle().replace("%s", version));
    // Queued, so WMAfterShow runs from the event loop after the constructor and its caller have
    // returned.
    QMetaObject::invokeMethod(
        this, [this] { RunHandler([this] { WMAfterShow(); }); }, Qt::QueuedConnection);
}

void Tmainform::WMAfterShow() {
    show();
    activateWindow();
    // The companion program is started once and not waited for; a missing one changes nothing.
    const QString companion = QDir(program_folder_).filePath("vintral");
    // The companion is started only when it is a regular file with execute permission.
    if (QFileInfo(companion).isFile() && QFileInfo(companion).isExecutable()) {
        WizardDialogs().StartDetached(companion, program_folder_);
    }
}

void Tmainform::changeEvent(QEvent* event) {
    // The base class handles the event first, so isActiveWindow already reflects the new state.
    QWidget::changeEvent(event);
    // Only the first activation resets the wizard: coming back from a dialog or from another
    // program must not throw away a run in progress.
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && !activated_) {
        activated_ = true;
        RunHandler([this] { FormActivate(); });
    }
}

// Moving pages 2 to 4 onto page 1's position lines the four up again; btnChoosePDFClick also sets
// the file name to the documents folder.
void Tmainform::FormActivate() {
    Page1->move(kPageLeft, kPageTop);
    for (QFrame* page : {Page2, static_cast<QFrame*>(Page3), Page4}) {
        page->move(Page1->pos());
    }
    cbb1->setCurrentIndex(4);
    cbb2->setCurrentIndex(0);
    btnChoosePDFClick();
    BringToFront(Page1, Page1Next);
}

// Only raises: the other pages stay visible beneath, covered because all pages share one
// rectangle.
void Tmainform::BringToFront(QWidget* page, QWidget* next) {
    page->raise();
    next->raise();
}

// Qt moves a raised widget to the end of children(), so after Page1NextClick raises Page2 it is
// the last page met and the result is 2; 0 comes only when none of the pages is a child.
int Tmainform::CurrentPage() const {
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
QString Tmainform::DefaultFileName() const { return PdfChosen() ? kPdfFileName : kPsFileName; }

void Tmainform::btnChoosePDFClick() {
    btnChoosePDF->setEnabled(false);
    btnChoosePS->setEnabled(true);
    imgPDF1->show();
    imgPDF2->show();
    imgPS1->hide();
    imgPS2->hide();
    // Choosing a kind resets the folder to the documents folder, so a folder chosen with Browse is
    // replaced; the disabled button marks the kind in use.
    EditFileName->setText(JoinFolder(DocumentsFolder(), kPdfFileName));
}

void Tmainform::btnChoosePSClick() {
    btnChoosePDF->setEnabled(true);
    btnChoosePS->setEnabled(false);
    imgPDF1->hide();
    imgPDF2->hide();
    imgPS1->show();
    imgPS2->show();
    EditFileName->setText(JoinFolder(DocumentsFolder(), kPsFileName));
}

void Tmainform::Page1NextClick() { BringToFront(Page2, Page2Next); }

void Tmainform::ButtonBrowseClick() {
    const QString folder = WizardDialogs().BrowseForFolder(this, "Please select a folder");
    // Cancelling leaves the current path as it is.
    if (folder.isEmpty()) { return; }
    EditFileName->setText(JoinFolder(folder, DefaultFileName()));
}

void Tmainform::Page2NextClick() {
    BringToFront(Page3, Page3Next);
    StartDocument();
    // Reached only when the document could be opened: otherwise the queued files wait for the
    // next one.
    AddPagesFromFiles(std::exchange(queued_pages_, {}));
}

void Tmainform::Page3NextClick() {
    BringToFront(Page4, Page4Next);
    // Page 4 is raised before the document is finished.
    FinishDocument();
}

// Back to page 1 without FormActivate, so the kind, file name, paper and compression of the last
// run stay as they were.
void Tmainform::Page4NextClick() { BringToFront(Page1, Page1Next); }

void Tmainform::ButtonCloseClick() {
    const QString title = QCoreApplication::applicationName();
    // The window closes only when the user answers OK.
    if (WizardDialogs().AskOkCancel(this, "Are you sure you want to exit " + title + "?", title)) {
        close();
    }
}

void Tmainform::ButtonHelpClick() {
    // The help page in the data folder is handed to the desktop's program for it.
    WizardDialogs().OpenInShell(QUrl::fromLocalFile(QDir(data_folder_).filePath(kHelpPageName)));
}

} // namespace orvandel

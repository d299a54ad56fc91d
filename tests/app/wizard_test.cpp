// SPDX-License-Identifier: GPL-3.0-or-later
// The wizard window driven like a user would: clicks land on whatever control is on top at that
// place, dialogs are answered from a script.
#include "app/application.h"
#include "app/open_filter.h"
#include "app/wizard_window.h"
#include "io/image_io.h"
#include "tests/app/wizard_fixture.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QPointer>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <cstdlib>
#include <memory>

using namespace orvandel;

using test::ClickAt;
using test::kNextCentre;

// Each test function gets a fresh fixture from init; cleanup fails the test if any dialog came up
// that the script had no answer for, then destroys the fixture and its window.
class WizardTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<test::TWizardFixture> fixture_;
    // Points into fixture_, so it is valid only until cleanup resets the fixture.
    test::TScriptedDialogs* dialogs_ = nullptr;
    // Set by Start; tests that delete the window and call Start again get a new one here.
    TWizardWindow* form_ = nullptr;

    QString Documents() const { return fixture_->Documents(); }

    void Start() {
        QVERIFY(fixture_->Start());
        form_ = fixture_->Form();
    }

private slots:
    void init() {
        fixture_ = std::make_unique<test::TWizardFixture>();
        dialogs_ = &fixture_->Dialogs();
    }

    void cleanup() {
        // Checked before the fixture goes, so an unscripted dialog fails the test that raised it.
        QCOMPARE(dialogs_->Unexpected, 0);
        fixture_.reset();
        form_ = nullptr;
    }

    void firstStartResetsToPdfA4Automatic() {
        Start();
        QCOMPARE(form_->CurrentPage(), 1);
        // The four Next buttons share one place; childAt finds only the one of the page in front.
        QCOMPARE(form_->childAt(kNextCentre), form_->Page1Next);
        QVERIFY(form_->PdfChosen());
        // The button of the chosen kind is disabled and the other stays available.
        QVERIFY(!form_->btnChoosePDF->isEnabled());
        QVERIFY(form_->btnChoosePS->isEnabled());
        QVERIFY(form_->pdf_logo_->isVisible() && form_->pdf_paragraph_->isVisible());
        QVERIFY(!form_->ps_logo_->isVisible() && !form_->ps_paragraph_->isVisible());
        QCOMPARE(form_->paper_box_->currentText(), QString("A4"));
        QCOMPARE(form_->compression_box_->currentText(), QString("Automatic (smallest)"));
        // The default path is the Documents folder plus the fixed name of the chosen kind.
        QCOMPARE(form_->EditFileName->text(), Documents() + "/Velmora_PDF.pdf");
        QVERIFY(form_->EditFileName->isReadOnly());
    }

    void windowAndControlsSitWhereTheyBelong() {
        Start();
        QCOMPARE(form_->size(), QSize(861, 563));
        // Equal minimum and maximum sizes mean the window cannot be resized.
        QCOMPARE(form_->minimumSize(), form_->maximumSize());
        QCOMPARE(form_->font().pixelSize(), 11);
        struct Place {
            QWidget* control;
            QRect geometry; // an empty size: only the position is fixed
        };
        const Place places[] = {
            {form_->Page1, {40, 112, 785, 337}},         {form_->Page2, {40, 112, 785, 337}},
            {form_->Page3, {40, 112, 785, 337}},         {form_->Page4, {40, 112, 785, 337}},
            {form_->Page1Next, {680, 496, 168, 52}},     {form_->Page2Next, {680, 496, 168, 52}},
            {form_->Page3Next, {680, 496, 168, 52}},     {form_->Page4Next, {680, 496, 168, 52}},
            {form_->ButtonClose, {37, 504, 0, 0}},       {form_->ButtonHelp, {741, 32, 0, 0}},
            {form_->btnChoosePDF, {60, 80, 0, 0}},       {form_->btnChoosePS, {60, 208, 0, 0}},
            {form_->pdf_logo_, {344, 96, 0, 0}},         {form_->pdf_paragraph_, {472, 120, 0, 0}},
            {form_->ps_logo_, {344, 232, 0, 0}},         {form_->ps_paragraph_, {472, 128, 0, 0}},
            {form_->output_title_, {96, 48, 0, 0}},      {form_->EditFileName, {336, 61, 329, 0}},
            {form_->ButtonBrowse, {672, 50, 0, 0}},      {form_->paper_box_, {336, 152, 0, 0}},
            {form_->compression_box_, {336, 240, 0, 0}}, {form_->page_view_, {140, 42, 328, 287}},
            {form_->file_button_, {476, 64, 0, 0}},      {form_->scan_button_, {476, 184, 0, 0}},
            {form_->finish_picture_, {152, 48, 0, 0}},
        };
        for (const Place& place : places) {
            const QRect actual = place.control->geometry();
            QCOMPARE(actual.topLeft(), place.geometry.topLeft());
            // A zero width or height in the table leaves that dimension unchecked; EditFileName
            // {336, 61, 329, 0} checks its position and a width of 329 only.
            if (place.geometry.width() > 0) { QCOMPARE(actual.width(), place.geometry.width()); }
            if (place.geometry.height() > 0) { QCOMPARE(actual.height(), place.geometry.height()); }
            // Everything on a page stays inside it.
            if (place.control->parentWidget() != form_) {
                QVERIFY(place.control->parentWidget()->rect().contains(actual));
            }
        }
        // The order matters: later tests pick index 10, which is "ledger (17\"x11\")".
        const QStringList paper{"A0",
                                "A1",
                                "A2",
                                "A3",
                                "A4",
                                "A5",
                                "A6",
                                "B5",
                                "letter (8.5\"x11\")",
                                "Legal (8.5\"x14\")",
                                "ledger (17\"x11\")",
                                "11\"x17\""};
        QCOMPARE(form_->paper_box_->count(), paper.size());
        for (int index = 0; index < paper.size(); ++index) {
            QCOMPARE(form_->paper_box_->itemText(index), paper[index]);
        }
        // Index 1 is RLE, the item the page-cycle and focus tests select.
        const QStringList compression{"Automatic (smallest)", "RLE", "G3Fax", "G4Fax", "Jpeg"};
        QCOMPARE(form_->compression_box_->count(), compression.size());
        for (int index = 0; index < compression.size(); ++index) {
            QCOMPARE(form_->compression_box_->itemText(index), compression[index]);
        }
        for (const TImageButton* button : {form_->Page1Next, form_->ButtonClose, form_->ButtonHelp,
                                           form_->btnChoosePDF, form_->file_button_}) {
            QCOMPARE(button->cursor().shape(), Qt::PointingHandCursor);
        }
    }

    // Each row's content is written to version.dat. A null content writes no file. The caption is
    // the name, a space and the value, so a missing key or file leaves only the trailing space.
    void captionCarriesTheVersion_data() {
        QTest::addColumn<QString>("content");
        QTest::addColumn<QString>("caption");
        QTest::newRow("version") << "[Info]\nVersion=2.0\n"
                                 << "Orvandel 2.0";
        QTest::newRow("no key") << "[Info]\nBuild=7\n"
                                << "Orvandel ";
        QTest::newRow("no file") << QString() << "Orvandel ";
        // The value is the text after "Version=", whatever it holds.
        QTest::newRow("comma") << "[Info]\nVersion=2.0, beta 3\n"
                               << "Orvandel 2.0, beta 3";
        QTest::newRow("semicolon") << "[Info]\nVersion=2.0;nightly\n"
                                   << "Orvandel 2.0;nightly";
        // The CR LF line end and the surrounding quotes and space are removed, while the inner
        // quotes stay: "2.0, \"beta\"" ends as 2.0, "beta".
        QTest::newRow("quotes and CR LF") << "[Info]\r\nVersion=\"2.0, \"beta\"\" \r\n"
                                          << "Orvandel 2.0, \"beta\"";
        // Section and key names match regardless of case, spaces around "=" are dropped, the line
        // starting with ";" is skipped and the [Build] section's Version is not used.
        QTest::newRow("other section first")
            << "; build\n[Build]\nVersion=7\n[info]\nversion = 2.1\n"
            << "Orvandel 2.1";
    }
    void captionCarriesTheVersion() {
        QFETCH(QString, content);
        QFETCH(QString, caption);
        // The "no file" row gives a null string, so no file is written.
        if (!content.isNull()) {
            // The file is written before Start, so the new window can read it.
            QFile file(QDir(fixture_->ProgramFolder()).filePath("version.dat"));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(content.toUtf8());
        }
        Start();
        QCOMPARE(form_->windowTitle(), caption);
    }

    void pageCycleBringsEachNextButtonToFront() {
        Start();
        // Choices made on the way survive the whole cycle.
        ClickAt(form_, form_->btnChoosePS->geometry().center() + form_->Page1->pos());
        QVERIFY(!form_->PdfChosen());
        const QList<QWidget*> nexts{form_->Page1Next, form_->Page2Next, form_->Page3Next,
                                    form_->Page4Next};
        for (int step = 1; step <= 4; ++step) {
            QCOMPARE(form_->CurrentPage(), step);
            QCOMPARE(form_->childAt(kNextCentre), nexts[step - 1]);
            // On page 2 the paper is set to ledger and the compression to RLE, and both are
            // checked once the cycle returns to page 1.
            if (step == 2) {
                form_->paper_box_->setCurrentIndex(10);
                form_->compression_box_->setCurrentIndex(1);
            }
            // Next on page 4 wraps round to page 1, as checked after the loop.
            ClickAt(form_, kNextCentre);
        }
        QCOMPARE(form_->CurrentPage(), 1);
        QCOMPARE(form_->childAt(kNextCentre), form_->Page1Next);
        QVERIFY(!form_->PdfChosen());
        QCOMPARE(form_->paper_box_->currentIndex(), 10);
        QCOMPARE(form_->compression_box_->currentIndex(), 1);
        // The path keeps the PostScript name in Documents, because page 1's choice survived the
        // cycle.
        QCOMPARE(form_->EditFileName->text(), Documents() + "/Velmora_PS.ps");
        // Coming back to the window does not reset the wizard.
        form_->activateWindow();
        // Delivers the activation events, which must not reset the choices.
        QCoreApplication::processEvents();
        QVERIFY(!form_->PdfChosen());
    }

    // The compression used last is where the next start begins; the first start, and a
    // remembered item the list no longer has, begin on the automatic choice.
    void compressionUsedLastIsRemembered() {
        Start();
        ClickAt(form_, kNextCentre);
        QCOMPARE(form_->compression_box_->currentIndex(), 0);
        form_->compression_box_->setCurrentIndex(form_->compression_box_->findText("G4Fax"));
        ClickAt(form_, kNextCentre); // the choice is used: page 3 opens a document with it
        QCOMPARE(form_->CurrentPage(), 3);
        // Deleting the window ends this run; the next Start builds a new window that has to read
        // the stored choice.
        delete form_;
        Start();
        QCOMPARE(form_->compression_box_->currentText(), QString("G4Fax"));
        // A choice shown but not used is not remembered.
        ClickAt(form_, kNextCentre);
        // Jpeg is only shown and Next is not pressed, so G4Fax stays the stored value.
        form_->compression_box_->setCurrentIndex(form_->compression_box_->findText("Jpeg"));
        delete form_;
        Start();
        QCOMPARE(form_->compression_box_->currentText(), QString("G4Fax"));
        delete form_;
        // The settings file lives in the home folder's .config, and the key holds the item's text.
        QSettings choices(QDir::home().filePath(".config/orvandel/wizard.conf"),
                          QSettings::IniFormat);
        QCOMPARE(choices.value("page2/compression").toString(), QString("G4Fax"));
        // "Zip" is not an item of the list, so the next start falls back to item 0, the automatic
        // choice.
        choices.setValue("page2/compression", "Zip");
        choices.sync();
        Start();
        QCOMPARE(form_->compression_box_->currentText(), QString("Automatic (smallest)"));
    }

    // Shown and never activated (a window manager that does not focus new windows): the first
    // state is there all the same.
    void firstStateIsSetWhenShownWithoutActivation() {
        // Made by hand instead of through Start, so WA_ShowWithoutActivating can be set before
        // show; it is stored in the fixture's window pointer.
        auto* form = new TWizardWindow(fixture_->ProgramFolder());
        fixture_->FormPointer() = form;
        form->setAttribute(Qt::WA_ShowWithoutActivating);
        form->show();
        // The window must really be inactive, or the test would not show anything.
        QVERIFY(!form->isActiveWindow());
        QCOMPARE(form->CurrentPage(), 1);
        QVERIFY(form->PdfChosen());
        QCOMPARE(form->paper_box_->currentText(), QString("A4"));
        QCOMPARE(form->compression_box_->currentText(), QString("Automatic (smallest)"));
        QCOMPARE(form->EditFileName->text(), Documents() + "/Velmora_PDF.pdf");
    }

    // After a compression is picked, the keys go to page 3 and not to the list behind it.
    void focusFollowsThePageInFront() {
        Start();
        ClickAt(form_, kNextCentre);
        // Focuses the list as a mouse click would; Down then moves it from item 0 to item 1.
        form_->compression_box_->setFocus(Qt::MouseFocusReason);
        QTest::keyClick(form_->compression_box_, Qt::Key_Down);
        QCOMPARE(form_->compression_box_->currentIndex(), 1);
        ClickAt(form_, kNextCentre);
        QCOMPARE(form_->CurrentPage(), 3);
        QWidget* focus = QApplication::focusWidget();
        // On arrival at page 3 the focus lands on its first control.
        QCOMPARE(focus, form_->file_button_);
        // Each key would change a focused combo box, so item 1 staying selected shows that none of
        // them reached the hidden list.
        for (const Qt::Key key : {Qt::Key_Down, Qt::Key_Up, Qt::Key_J, Qt::Key_End}) {
            QTest::keyClick(QApplication::focusWidget(), key);
        }
        QCOMPARE(form_->compression_box_->currentIndex(), 1);
        QVERIFY(!form_->Page2->isVisible() && !form_->compression_box_->isVisible());
        // Space presses the focused picture button: the open dialog, here cancelled.
        dialogs_->OpenAnswers.push_back({});
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        // One recorded filter means the open dialog was asked for exactly once.
        QCOMPARE(dialogs_->OpenFilters.size(), 1);
        QVERIFY(!form_->compression_box_->view()->isVisible());
    }

    // Tab goes round the controls of the page in front, then Next, Close and Help.
    void tabReachesEveryControlOfThePageInFront_data() {
        QTest::addColumn<int>("page");
        QTest::addColumn<QStringList>("order");
        QTest::newRow("page 1") << 1
                                << QStringList{"btnChoosePS", "Page1Next", "ButtonClose",
                                               "ButtonHelp"};
        // ocr_languages_box_ is named in the map but not in this order, so in the start state the
        // tab chain skips it; if it gained focus its name would appear in visited.
        QTest::newRow("page 2") << 2 << QStringList{"EditFileName",    "ButtonBrowse",
                                                    "paper_box_",      "compression_box_",
                                                    "CheckOcr",        "CheckStraighten",
                                                    "CheckBlackWhite", "Page2Next",
                                                    "ButtonClose",     "ButtonHelp"};
        QTest::newRow("page 3") << 3 << QStringList{"file_button_", "scan_button_", "page_strip_",
                                                    "Page3Next",    "ButtonClose",  "ButtonHelp"};
        QTest::newRow("page 4") << 4
                                << QStringList{"ButtonOpenDocument", "ButtonShowFolder",
                                               "Page4Next", "ButtonClose", "ButtonHelp"};
    }
    void tabReachesEveryControlOfThePageInFront() {
        QFETCH(int, page);
        QFETCH(QStringList, order);
        Start();
        const QMap<QWidget*, QString> names{
            {form_->btnChoosePDF, "btnChoosePDF"},
            {form_->btnChoosePS, "btnChoosePS"},
            {form_->Page1Next, "Page1Next"},
            {form_->EditFileName, "EditFileName"},
            {form_->ButtonBrowse, "ButtonBrowse"},
            {form_->paper_box_, "paper_box_"},
            {form_->compression_box_, "compression_box_"},
            {form_->CheckOcr, "CheckOcr"},
            {form_->ocr_languages_box_, "ocr_languages_box_"},
            {form_->CheckStraighten, "CheckStraighten"},
            {form_->CheckBlackWhite, "CheckBlackWhite"},
            {form_->Page2Next, "Page2Next"},
            {form_->file_button_, "file_button_"},
            {form_->scan_button_, "scan_button_"},
            {form_->page_strip_, "page_strip_"},
            {form_->Page3Next, "Page3Next"},
            {form_->ButtonOpenDocument, "ButtonOpenDocument"},
            {form_->ButtonShowFolder, "ButtonShowFolder"},
            {form_->Page4Next, "Page4Next"},
            {form_->ButtonClose, "ButtonClose"},
            {form_->ButtonHelp, "ButtonHelp"},
        };
        // Alt+N is Next.
        for (int step = 1; step < page; ++step) {
            // Each Alt+N goes to the focused widget and moves the wizard one page on.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_N, Qt::AltModifier);
        }
        QCOMPARE(form_->CurrentPage(), page);
        QStringList visited;
        // There are order.size() + 1 readings, so the last one checks that the chain wraps round;
        // page 1 has 4 names and 5 readings, ending on btnChoosePS again.
        for (qsizetype step = 0; step <= order.size(); ++step) {
            // "?" stands for a focused widget that is not in the map.
            visited << names.value(QApplication::focusWidget(), "?");
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        }
        QCOMPARE(visited, order + QStringList{order.first()});
    }

    // Enter presses the focused picture button, the ring shows where the focus is, and Escape
    // is Close.
    void enterEscapeAndTheFocusRing() {
        Start();
        // With PDF chosen its button is disabled, so the focus starts on the PostScript button.
        QCOMPARE(QApplication::focusWidget(), form_->btnChoosePS);
        // Grabs taken before the change; the comparisons below need the look of the buttons to
        // change with focus and choice.
        const QImage unfocused = form_->btnChoosePDF->grab().toImage();
        const QImage focused_before = form_->btnChoosePS->grab().toImage();
        QTest::keyClick(form_->btnChoosePS, Qt::Key_Return);
        QVERIFY(!form_->PdfChosen());
        // The focus moves on from the button that was chosen (now disabled).
        QVERIFY(QApplication::focusWidget() != form_->btnChoosePS);
        form_->btnChoosePDF->setFocus(Qt::TabFocusReason);
        QVERIFY(form_->btnChoosePDF->grab().toImage() != unfocused);
        QVERIFY(form_->btnChoosePS->grab().toImage() != focused_before);
        // A false answer to the exit question keeps the window open.
        dialogs_->QuestionAnswers.push_back(false);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        // Questions are recorded as "title|text".
        QCOMPARE(dialogs_->Questions,
                 QStringList{"Orvandel|Are you sure you want to exit Orvandel?"});
    }

    // Screen readers get a name and a description for every picture button and for the view.
    void pictureControlsHaveAccessibleNames() {
        Start();
        const QList<QWidget*> controls{
            form_->btnChoosePDF,    form_->btnChoosePS,  form_->ButtonBrowse,
            form_->file_button_,    form_->scan_button_, form_->Page1Next,
            form_->Page2Next,       form_->Page3Next,    form_->Page4Next,
            form_->ButtonClose,     form_->ButtonHelp,   form_->ButtonOpenDocument,
            form_->ButtonShowFolder};
        for (QWidget* control : controls) {
            QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(control);
            QVERIFY(accessible != nullptr);
            QVERIFY2(!accessible->text(QAccessible::Name).isEmpty(),
                     qPrintable(control->objectName()));
            QVERIFY(!accessible->text(QAccessible::Description).isEmpty());
            QCOMPARE(accessible->role(), QAccessible::Button);
        }
        // The texts of one button are checked word for word.
        QAccessibleInterface* button2 = QAccessible::queryAccessibleInterface(form_->file_button_);
        QCOMPARE(button2->text(QAccessible::Name), QString("New page from file"));
        QCOMPARE(button2->text(QAccessible::Description),
                 QString("Add pictures from files as new pages"));
        // Two Next clicks reach page 3, which holds the view; no page has been added yet, which
        // the description reports.
        ClickAt(form_, kNextCentre);
        ClickAt(form_, kNextCentre);
        QAccessibleInterface* view = QAccessible::queryAccessibleInterface(form_->page_view_);
        QCOMPARE(view->text(QAccessible::Name), QString("Selected page"));
        QCOMPARE(view->text(QAccessible::Description), QString("No page yet"));
    }

    void choosingAKindResetsThePathAfterABrowse() {
        Start();
        ClickAt(form_, kNextCentre);
        // Answer for the folder dialog that the Browse click opens.
        dialogs_->FolderAnswers.push_back("/srv/out");
        ClickAt(form_, form_->ButtonBrowse->geometry().center() + form_->Page2->pos());
        QCOMPARE(form_->EditFileName->text(), QString("/srv/out/Velmora_PDF.pdf"));
        // Choosing a kind drops the browsed folder and goes back to Documents with that kind's
        // name.
        form_->btnChoosePSClick();
        QCOMPARE(form_->EditFileName->text(), Documents() + "/Velmora_PS.ps");
        // Page 1 is behind (hidden): what it would show.
        QVERIFY(!form_->ps_logo_->isHidden() && form_->pdf_logo_->isHidden());
        form_->btnChoosePDFClick();
        QCOMPARE(form_->EditFileName->text(), Documents() + "/Velmora_PDF.pdf");
    }

    // The name is appended with a single separator: "/" gives "/Velmora_PS.ps" and a trailing
    // slash is not doubled.
    void browseGivesFolderAndFixedName_data() {
        QTest::addColumn<bool>("postscript");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("path");
        QTest::newRow("PostScript, folder") << true << "/data/out"
                                            << "/data/out/Velmora_PS.ps";
        QTest::newRow("PostScript, root") << true << "/"
                                          << "/Velmora_PS.ps";
        QTest::newRow("PDF, trailing slash") << false << "/data/out/"
                                             << "/data/out/Velmora_PDF.pdf";
    }
    void browseGivesFolderAndFixedName() {
        QFETCH(bool, postscript);
        QFETCH(QString, folder);
        QFETCH(QString, path);
        Start();
        if (postscript) { form_->btnChoosePSClick(); }
        dialogs_->FolderAnswers.push_back(folder);
        form_->ButtonBrowseClick();
        // The folder dialog is asked for once, with this title.
        QCOMPARE(dialogs_->FolderTitles, QStringList{"Please select a folder"});
        QCOMPARE(form_->EditFileName->text(), path);
    }

    void cancelledBrowseKeepsThePath() {
        Start();
        const QString before = form_->EditFileName->text();
        // An empty answer cancels the folder dialog.
        dialogs_->FolderAnswers.push_back(QString());
        form_->ButtonBrowseClick();
        QCOMPARE(form_->EditFileName->text(), before);
    }

    void closeAsksAndCancelKeepsTheWindow() {
        Start();
        dialogs_->QuestionAnswers.push_back(false);
        // ButtonClose is placed directly on the form, so its geometry is used without adding a
        // page position.
        ClickAt(form_, form_->ButtonClose->geometry().center());
        QCOMPARE(dialogs_->Questions,
                 QStringList{"Orvandel|Are you sure you want to exit Orvandel?"});
        QVERIFY(form_->isVisible());
        dialogs_->QuestionAnswers.push_back(true);
        ClickAt(form_, form_->ButtonClose->geometry().center());
        // Answering yes closes the window; the fixture's window pointer becomes null once the
        // window is gone.
        QVERIFY(QTest::qWaitFor([&] { return fixture_->FormPointer().isNull(); }));
    }

    void helpOpensTheShippedPage() {
        Start();
        ClickAt(form_, form_->ButtonHelp->geometry().center());
        // Opened records each URL handed on to be opened; the help page is docs/help.html inside
        // the program folder.
        QCOMPARE(dialogs_->Opened.size(), 1);
        QCOMPARE(dialogs_->Opened[0],
                 QUrl::fromLocalFile(QDir(fixture_->ProgramFolder()).filePath("docs/help.html")));
    }

    void companionProgramStartsOnceAfterShow() {
        // The companion is an owner-executable shell script in the program folder.
        const QString companion = QDir(fixture_->ProgramFolder()).filePath("vintral");
        QFile script(companion);
        QVERIFY(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\n");
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        Start();
        // The start is waited for, because it happens after the window is shown rather than inside
        // Start.
        QVERIFY(QTest::qWaitFor([&] { return !dialogs_->Started.isEmpty(); }));
        // Each start is recorded as "program|working folder", with the program folder as the
        // working folder.
        const QStringList once{companion + "|" + fixture_->ProgramFolder()};
        QCOMPARE(dialogs_->Started, once);
        // Hiding, showing and activating the window again starts it no more.
        form_->hide();
        form_->show();
        QVERIFY(QTest::qWaitForWindowActive(form_));
        // Delivers any call posted by hiding and showing again, so a second start would have been
        // recorded before the check.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        QCOMPARE(dialogs_->Started, once);
    }

    void errorsOfAnEventAreShownAndTheProgramGoesOn() {
        // An object whose events raise the file error, as a handler would.
        class TThrowing : public QObject {
        public:
            bool event(QEvent*) override {
                // Every event sent to this object throws, the way a failing handler would.
                throw im::EImFileError("Cannot open file \"/x/y.jpg\". No such file or directory");
            }
        } throwing;
        // One message box is allowed by the script.
        dialogs_->ExpectedMessages = 1;
        QEvent event(QEvent::User);
        // The error is caught outside the handler and the event counts as not handled, so
        // sendEvent returns false.
        QCOMPARE(QCoreApplication::sendEvent(&throwing, &event), false);
        QCOMPARE(dialogs_->Messages,
                 QStringList{"Orvandel|Cannot open file \"/x/y.jpg\". No such file or directory"});
        // The message is shown as critical, with the program name as its title.
        QCOMPARE(dialogs_->MessageIcons, QList{TWizardDialogs::TIcon::Critical});
        // Each error is one message box: a second event shows a second one, which the script
        // did not allow.
        QCOMPARE(QCoreApplication::sendEvent(&throwing, &event), false);
        QCOMPARE(dialogs_->Messages.size(), 2);
        // The second message is outside the script and is counted as unexpected; the count is
        // cleared so cleanup still passes.
        QCOMPARE(dialogs_->Unexpected, 1);
        dialogs_->Unexpected = 0;
    }

    void openFilterListsEveryReadableExtension() {
        // Each extension is listed in lower and upper case. The "All pictures" entry merges the
        // extensions without repeats, so TIF from the second row appears once: tif TIF tiff TIFF
        // jpg JPG.
        QCOMPARE(BuildOpenDialogFilter({{"TIFF Bitmap", "TIF;TIFF"}, {"JPEG Bitmap", "JPG;TIF"}}),
                 QString("All pictures (*.tif *.TIF *.tiff *.TIFF *.jpg *.JPG);;"
                         "TIFF Bitmap (*.tif *.TIF *.tiff *.TIFF);;"
                         "JPEG Bitmap (*.jpg *.JPG *.tif *.TIF);;All files (*)"));
        // Without any readable format only the catch-all entry is left.
        QCOMPARE(BuildOpenDialogFilter({}), QString("All files (*)"));
    }

    // An empty kind creates nothing, "file" writes a script without execute permission and
    // "folder" makes a directory of that name.
    void companionThatCannotRunChangesNothing_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("missing") << "";
        QTest::newRow("not executable") << "file";
        QTest::newRow("a folder") << "folder";
    }

    void companionThatCannotRunChangesNothing() {
        QFETCH(QString, kind);
        const QString companion = QDir(fixture_->ProgramFolder()).filePath("vintral");
        if (kind == "file") {
            QFile file(companion);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("#!/bin/sh\n");
        } else if (kind == "folder") {
            QVERIFY(QDir(fixture_->ProgramFolder()).mkdir("vintral"));
        }
        Start();
        // The companion is looked for in a call posted when the window was made: run it now.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        // Nothing was started, and the window is still shown on page 1.
        QVERIFY(dialogs_->Started.isEmpty());
        QVERIFY(form_->isVisible());
        QCOMPARE(form_->CurrentPage(), 1);
    }
};

int main(int argc, char** argv) {
    // The application object is made before the tests run, because every test builds widgets.
    TOrvandelApplication application(argc, argv);
    WizardTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "wizard_test.moc"

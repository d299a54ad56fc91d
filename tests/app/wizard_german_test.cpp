// SPDX-License-Identifier: GPL-3.0-or-later
// The wizard in a German session (LANG=de_DE.UTF-8): the shipped translation is chosen by the
// system locale and every text the user meets is German; the file errors of the library are
// shown in German too.
#include "app/application.h"
#include "app/wizard_window.h"
#include "ocr/text_recognizer.h"
#include "tests/app/wizard_fixture.h"

#include <QAccessible>
#include <QFile>
#include <QLocale>

#include <algorithm>
#include <string>
#include <vector>

using namespace orvandel;
using test::Click;
using test::ClickAt;
using test::kNextCentre;

class WizardGermanTest : public QObject {
    Q_OBJECT

private slots:
    // The system default locale has to be German before any German text can be expected, so this
    // comparison runs first and stops the test at once when the session's language is set wrongly.
    void systemLocaleChoosesGerman() {
        QCOMPARE(QLocale().language(), QLocale::German);
        test::TWizardFixture fixture;
        QVERIFY(fixture.Start());
        TWizardWindow* form = fixture.Form();
        // Item 8 of the paper list shows the German decimal comma in its size.
        QCOMPARE(form->paper_box_->itemText(8), QString("Letter (8,5\"x11\")"));
        // The file button's name is read through QAccessible, so the check covers the text that
        // screen readers get.
        QCOMPARE(QAccessible::queryAccessibleInterface(form->file_button_)->text(QAccessible::Name),
                 QString("Neue Seite aus Datei"));
        QCOMPARE(form->Page1Next->accessibleName(), QString("Weiter"));

        ClickAt(form, kNextCentre);
        ClickAt(form, kNextCentre);
        QCOMPARE(form->LabelPageCount->text(), QString("0 Seiten"));
        // The folder and the bad file go away when the test returns.
        const QTemporaryDir pictures;
        const QString notes = pictures.filePath("notes.xyz");
        {
            // The file has an unknown extension and text for content, and it is closed at the end
            // of this block, so its bytes are written before the wizard reads it.
            QFile file(notes);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("not a picture");
        }
        // The fixture's file dialog answers with this one file, and the single message box that
        // follows is counted as expected, not as unexpected.
        fixture.Dialogs().OpenAnswers.push_back({notes});
        fixture.Dialogs().ExpectedMessages = 1;
        Click(form, form->file_button_);
        // The message is recorded as "title|text", and the library's reason comes with German
        // quotation marks around the extension.
        QCOMPARE(fixture.Dialogs().Messages,
                 QStringList{"Orvandel|Diese Datei konnte nicht hinzugefügt werden:\n\n" + notes +
                             ": unbekanntes Format (kein Leser für „.xyz“)"});
        // With no pages, Next still writes the document, and its label reports 0 pages.
        ClickAt(form, kNextCentre);
        QCOMPARE(form->LabelDocument->text(),
                 "Gespeichert als " + fixture.Documents() + "/Velmora_PDF.pdf (0 Seiten)");

        // Help opens the German page when the program has one.
        QVERIFY(QDir(fixture.ProgramFolder()).mkpath("docs"));
        // An empty file is enough, because only its existence decides which help page is opened.
        const QString help = QDir(fixture.ProgramFolder()).filePath("docs/help_de.html");
        {
            QFile file(help);
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        Click(form, form->ButtonHelp);
        // The fixture records the opened URL, so the test needs no browser.
        QCOMPARE(fixture.Dialogs().Opened, QList<QUrl>{QUrl::fromLocalFile(help)});

        // The scanner dialog speaks German too (SANE finds no device here).
        ClickAt(form, kNextCentre);
        ClickAt(form, kNextCentre);
        ClickAt(form, kNextCentre);
        TScanDialog* dialog = test::OpenScanDialog(form);
        QVERIFY(dialog != nullptr);
        QCOMPARE(dialog->windowTitle(), QString("Seiten scannen"));
        QCOMPARE(dialog->status_label_->text(),
                 QString("Auf Ihrem Computer wurden keine Erfassungsgeräte gefunden."));
        // The ampersand marks the keyboard mnemonic of the button.
        QCOMPARE(dialog->scan_button_->text(), QString("&Scannen"));
        // The dialog is closed so that the next click reaches the wizard.
        dialog->close_button_->click();

        // The quit question is answered no, so the window stays open.
        fixture.Dialogs().QuestionAnswers.push_back(false);
        Click(form, form->ButtonClose);
        QCOMPARE(fixture.Dialogs().Questions,
                 QStringList{"Orvandel|Möchten Sie Orvandel wirklich beenden?"});
        // Every dialog the run showed was one the test asked for.
        QCOMPARE(fixture.Dialogs().Unexpected, 0);
    }

    // A German desktop recognises German and English text unless told otherwise, and the
    // automatic compression is offered in German.
    void pageTwoStartsOnGermanWithEnglish() {
        // When German or English recognition data is missing, the test is skipped, not failed.
        const std::vector<std::string> installed = im::InstalledOcrLanguages();
        for (const char* language : {"deu", "eng"}) {
            if (std::find(installed.begin(), installed.end(), language) == installed.end()) {
                ORVANDEL_QSKIP(QString("no recognition data for ") + language);
            }
        }
        test::TWizardFixture fixture;
        QVERIFY(fixture.Start());
        TWizardWindow* form = fixture.Form();
        ClickAt(form, kNextCentre);
        // The two languages are joined with a plus in the box.
        QCOMPARE(form->ocr_languages_box_->currentText(), QString("deu+eng"));
        QCOMPARE(form->compression_box_->currentText(), QString("Automatisch (kleinste Datei)"));
    }

    // Each of the three English phrasings is translated with its path and trailing text kept, and
    // any other text comes back unchanged.
    void fileErrorsAreShownInGerman() {
        QCOMPARE(TranslatedErrorMessage("Cannot write file \"/srv/a.pdf\". E"),
                 QString("Die Datei „/srv/a.pdf“ kann nicht geschrieben werden. E"));
        QCOMPARE(TranslatedErrorMessage("Cannot create file \"/x/y.ps\". E"),
                 QString("Die Datei „/x/y.ps“ kann nicht angelegt werden. E"));
        QCOMPARE(TranslatedErrorMessage("Cannot open file \"/p.jpg\". E"),
                 QString("Die Datei „/p.jpg“ kann nicht geöffnet werden. E"));
        QCOMPARE(TranslatedErrorMessage("anything else"), QString("anything else"));
    }
};

int main(int argc, char** argv) {
    // No backend at all.
    QTemporaryDir sane;
    // An empty backend list gives SANE no device to find; it is set up before the application
    // exists, and if it fails, the run exits with 1.
    if (!test::ConfigureSane(sane.path(), {})) { return 1; }
    TOrvandelApplication application(argc, argv);
    // The build's translations, as the program finds them beside itself or installed.
    if (!InstallTranslations(ORVANDEL_TRANSLATIONS_DIR)) { return 1; }
    WizardGermanTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "wizard_german_test.moc"

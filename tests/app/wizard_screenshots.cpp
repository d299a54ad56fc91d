// SPDX-License-Identifier: GPL-3.0-or-later
// Shows the wizard on the current display, walks through its four pages and saves a picture of
// each: wizard_screenshots <output folder> [pictures for page 3...]. Run by tools/screenshots.sh.
#include "app/application.h"
#include "app/wizard_window.h"
#include "tests/app/scripted_dialogs.h"

#include <QDir>
#include <QTest>

#include <cstdio>

using namespace orvandel;

// Returns 2 when the output folder is missing, 1 when any picture could not be saved and 0
// otherwise, and it still tries every page after a failed save.
int main(int argc, char** argv) {
    TOrvandelApplication application(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: wizard_screenshots <output folder> [picture...]\n");
        return 2;
    }
    const QString output = QString::fromLocal8Bit(argv[1]);
    // The browse step is answered with this folder, so it is created first and the answer names a
    // folder that exists.
    const QString documents = QDir::home().filePath("Documents");
    QDir().mkpath(documents);
    auto owned = std::make_unique<test::TScriptedDialogs>();
    // The reference is taken before the pointer is moved away, so answers can still be queued
    // after the dialogs are handed over.
    test::TScriptedDialogs& dialogs = *owned;
    SetWizardDialogs(std::move(owned));

    TWizardWindow form(QCoreApplication::applicationDirPath() + "/../../app");
    form.show();
    // When no window manager activates the window, the activation handler is called directly so
    // the wizard still sets up its first page.
    if (!QTest::qWaitForWindowActive(&form)) { form.FormActivate(); }
    QTest::qWait(300);
    // Each save waits 200 ms for repaints, then grabs the window into the output folder; page 3
    // becomes wizard-page3.png.
    const auto save = [&](int page) {
        QTest::qWait(200);
        const QString name = QDir(output).filePath(QString("wizard-page%1.png").arg(page));
        if (!form.grab().save(name)) {
            std::fprintf(stderr, "cannot save %s\n", qPrintable(name));
            return false;
        }
        return true;
    };
    bool saved = save(1);
    RunHandler([&] { form.Page1NextClick(); });
    dialogs.FolderAnswers.push_back(documents);
    RunHandler([&] { form.ButtonBrowseClick(); });
    // save runs before the && so an earlier failure never skips a later picture, while the failure
    // is still kept in saved.
    saved = save(2) && saved;
    RunHandler([&] { form.Page2NextClick(); });
    // Arguments after the output folder are queued as one answer to the open dialog of page 3.
    if (argc > 2) {
        QStringList pictures;
        for (int index = 2; index < argc; ++index) {
            pictures << QString::fromLocal8Bit(argv[index]);
        }
        dialogs.OpenAnswers.push_back(pictures);
        RunHandler([&] { form.FileButtonClick(); });
        // The strip shows every page once its pictures are made.
        if (!QTest::qWaitFor([&] { return form.Pages()->PicturesPending() == 0; }, 60000)) {
            std::fprintf(stderr, "the page pictures were not made\n");
        }
    }
    saved = save(3) && saved;
    RunHandler([&] { form.Page3NextClick(); });
    saved = save(4) && saved;
    return saved ? 0 : 1;
}

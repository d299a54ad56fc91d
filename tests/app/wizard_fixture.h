// SPDX-License-Identifier: GPL-3.0-or-later
// What the wizard's GUI tests share: a home folder with a documents folder, a program folder,
// scripted dialogs, and clicks that land on whatever control is on top.
#pragma once

#include "app/scan_dialog.h"
#include "app/wizard_window.h"
#include "tests/app/scripted_dialogs.h"
#include "tests/support/test_support.h"

#include <QDir>
#include <QFile>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace orvandel::test {

// The middle of the Next buttons, which all lie at 680,496 (168 × 52).
inline constexpr QPoint kNextCentre(680 + 84, 496 + 26);

// Runs `tool` (found by FindTool) with shell-quoted `arguments`, its error output after its
// output; exit code 127 when it is not installed.
inline im::test::TCommandResult RunTool(const std::string& tool, const std::string& arguments) {
    const std::string path = im::test::FindTool(tool);
    if (path.empty()) { return {127, tool + " is not installed"}; }
    return im::test::RunCommand(im::test::ShellQuote(path) + " " + arguments + " 2>&1");
}

inline std::string Quote(const QString& path) { return im::test::ShellQuote(path.toStdString()); }

// Clicks the form where a user would: the event goes to the topmost control at `position`.
inline void ClickAt(QWidget* form, QPoint position) {
    QWidget* target = form->childAt(position);
    QVERIFY2(target != nullptr, "no control at the click position");
    QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(form, position));
}

// Clicks the middle of `control`, wherever it sits in the form.
inline void Click(QWidget* form, QWidget* control) {
    ClickAt(form, control->mapTo(form, control->rect().center()));
}

// Points SANE at `folder` (SANE reads its configuration folder once per process, so this comes
// before anything scans): a dll.conf that loads the test backend, or none when `test_options`
// is empty, and the test backend's test.conf holding `test_options`. False when a file cannot be
// written.
inline bool ConfigureSane(const QString& folder, const QByteArray& test_options) {
    QFile dll(QDir(folder).filePath("dll.conf"));
    QFile options(QDir(folder).filePath("test.conf"));
    if (!dll.open(QIODevice::WriteOnly) || !options.open(QIODevice::WriteOnly)) { return false; }
    const QByteArray backends = test_options.isEmpty() ? "" : "test\n";
    if (dll.write(backends) != backends.size() ||
        options.write(test_options) != test_options.size()) {
        return false;
    }
    qputenv("SANE_CONFIG_DIR", folder.toLocal8Bit());
    return true;
}

// How long a wait on the scanner may take at most on a busy machine; the waits end with the
// event they wait for.
inline constexpr int kScannerWait = 120000;

// The scanner dialog that the scan button opens, once its first job (finding devices and opening
// the remembered one) has ended; nullptr when none opened or it stayed busy.
inline TScanDialog* OpenScanDialog(TWizardWindow* form) {
    Click(form, form->scan_button_);
    TScanDialog* dialog = nullptr;
    for (TScanDialog* candidate : form->findChildren<TScanDialog*>()) {
        if (candidate->isVisible()) { dialog = candidate; }
    }
    if (dialog == nullptr || !QTest::qWaitFor([&] { return !dialog->Busy(); }, kScannerWait)) {
        return nullptr;
    }
    return dialog;
}

// Scans with the dialog's settings, waits for the batch to end and closes the dialog.
inline bool ScanAndClose(TScanDialog* dialog) {
    if (dialog == nullptr || !dialog->scan_button_->isEnabled()) { return false; }
    QPointer<TScanDialog> alive(dialog);
    dialog->scan_button_->click();
    if (!QTest::qWaitFor([&] { return !dialog->Busy(); }, kScannerWait)) { return false; }
    dialog->close_button_->click();
    return QTest::qWaitFor([&] { return alive.isNull(); }, kScannerWait);
}

class TWizardFixture {
public:
    TWizardFixture() {
        QVERIFY(QDir(home_.path()).mkpath("Documents"));
        qputenv("HOME", home_.path().toLocal8Bit());
        qunsetenv("XDG_CONFIG_HOME");
        qunsetenv("XDG_STATE_HOME");
        auto dialogs = std::make_unique<TScriptedDialogs>();
        dialogs_ = dialogs.get();
        SetWizardDialogs(std::move(dialogs));
    }
    ~TWizardFixture() {
        delete form_.data();
        SetWizardDialogs(nullptr);
    }
    TWizardFixture(const TWizardFixture&) = delete;
    TWizardFixture& operator=(const TWizardFixture&) = delete;

    // Shows a new window and waits until it is active (and so reset to its defaults).
    bool Start() { return Start(program_.path()); }
    // The same for a wizard whose executable lies in `program_folder`.
    bool Start(const QString& program_folder) {
        form_ = new TWizardWindow(program_folder);
        form_->setAttribute(Qt::WA_DeleteOnClose);
        form_->show();
        return QTest::qWaitForWindowActive(form_);
    }

    QString Documents() const { return home_.filePath("Documents"); }
    QString ProgramFolder() const { return program_.path(); }
    TScriptedDialogs& Dialogs() { return *dialogs_; }
    TWizardWindow* Form() { return form_.data(); }
    QPointer<TWizardWindow>& FormPointer() { return form_; }

private:
    QTemporaryDir home_;
    QTemporaryDir program_;
    TScriptedDialogs* dialogs_ = nullptr;
    QPointer<TWizardWindow> form_;
};

// The exit status that tells ctest a test program passed but skipped something
// (SKIP_RETURN_CODE of the wizard's tests).
inline constexpr int kSkippedExitStatus = 77;

// Set when a test function was skipped (ORVANDEL_QSKIP).
inline bool& SomethingSkipped() {
    static bool skipped = false;
    return skipped;
}

// Runs the test functions of `test`: the number of failures, or kSkippedExitStatus when none
// failed and one was skipped, so that ctest shows the skip instead of a pass.
inline int RunWizardTests(QObject& test, int argc, char** argv) {
    const int failures = QTest::qExec(&test, argc, argv);
    return failures == 0 && SomethingSkipped() ? kSkippedExitStatus : failures;
}

} // namespace orvandel::test

// Skips the current test function, saying why, and makes the program's exit status say so; in a
// CI run the same is a failure.
#define ORVANDEL_QSKIP(why)                                                                        \
    do {                                                                                           \
        if (::im::test::SkipsAreFailures()) {                                                      \
            QFAIL(qPrintable(QString(why) + " (CI skips nothing)"));                               \
        }                                                                                          \
        ::orvandel::test::SomethingSkipped() = true;                                               \
        QSKIP(qPrintable(QString(why)));                                                           \
    } while (false)

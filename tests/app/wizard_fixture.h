// SPDX-License-Identifier: GPL-3.0-or-later
// What the wizard's GUI tests share: a home folder with a documents folder, a program folder,
// scripted dialogs, and clicks that land on whatever control is on top.
#pragma once

#include "app/wizard_window.h"
#include "tests/app/scripted_dialogs.h"
#include "tests/support/test_support.h"

#include <QDir>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace orvandel::test {

// The middle of the Next buttons, which all lie at 680,496 (168 × 52).
inline constexpr QPoint kNextCentre(680 + 84, 496 + 26);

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

class TWizardFixture {
public:
    TWizardFixture() {
        QVERIFY(QDir(home_.path()).mkpath("Documents"));
        qputenv("HOME", home_.path().toLocal8Bit());
        qunsetenv("XDG_CONFIG_HOME");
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

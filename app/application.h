// SPDX-License-Identifier: GPL-3.0-or-later
// The application object: its title, its icon and the default error display. A file that
// cannot be created or opened raises an error that no handler catches; it ends here and is shown
// in a message box, and the program goes on.
#pragma once

#include <QApplication>
#include <QStringList>

#include <exception>
#include <functional>

namespace orvandel {

// "Orvandel": the message-box caption and part of the close question.
inline constexpr const char* kApplicationTitle = "Orvandel";

class TOrvandelApplication : public QApplication {
public:
    // Takes Qt's own options out of argc and argv; every window and dialog carries the owl.
    TOrvandelApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;

    // The files named on the command line (what a desktop passes for its "%F"), in the order
    // given, as absolute paths: every argument after the program name that Qt left.
    QStringList PageFiles() const;
};

// Loads the translation of the system locale's language from `folder` (orvandel_de.qm, ...) and
// Qt's own for its dialogs; English, the source language, needs none. True when one of ours
// was found.
bool InstallTranslations(const QString& folder);

// The file errors' messages ("Cannot create file "%s". %s", "Cannot open file ...", "Cannot
// write file ...") in the user's language; other texts as they are.
QString TranslatedErrorMessage(const QString& message);

// Shows the message of `error` in the application's message box.
void ShowApplicationError(const std::exception& error);

// Runs a window handler. An error it raises is shown by the default error display instead of
// unwinding through the toolkit's event dispatch.
void RunHandler(const std::function<void()>& handler);

} // namespace orvandel

// The application object: its title and the default error display. A file that cannot be
// created or opened raises an error that no handler catches; it ends here and is shown in a
// message box, and the program goes on.
#pragma once

#include <QApplication>

#include <exception>
#include <functional>

namespace orvandel {

// "Orvandel": the message-box caption and part of the close question.
inline constexpr const char* kApplicationTitle = "Orvandel";

class TOrvandelApplication : public QApplication {
public:
    TOrvandelApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

// Shows the message of `error` in the application's message box.
void ShowApplicationError(const std::exception& error);

// Runs a window handler. An error it raises is shown by the default error display instead of
// unwinding through the toolkit's event dispatch.
void RunHandler(const std::function<void()>& handler);

} // namespace orvandel

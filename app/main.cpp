// SPDX-License-Identifier: GPL-3.0-or-later
// The wizard's entry point: `orvandel [FILE]...`.
#include "app/application.h"
#include "app/wizard_window.h"
#include "io/document_writers.h"
#include "io/output_file.h"
#include "scan/scanner.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

// Where there is no display the wizard says so in one line, instead of the toolkit's advice to
// reinstall, and names the program that works without one.
constexpr const char* kNoDisplayHint =
    "; to convert pictures without a display, use orvandel-convert (see orvandel-convert --help)";
constexpr int kExitNoDisplay = 1;

[[noreturn]] void ExitWithoutDisplay(const std::string& why) {
    std::fprintf(stderr, "orvandel: %s%s\n", why.c_str(), kNoDisplayHint);
    std::fflush(stderr);
    _exit(kExitNoDisplay);
}

bool IsSet(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
}

// The window-system platforms (X11 and Wayland, Qt's choice when none is named) need a display
// named in the environment; offscreen and the like need none.
void RequireDisplay() {
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    const bool window_system = platform == nullptr || *platform == '\0' ||
                               std::strncmp(platform, "xcb", 3) == 0 ||
                               std::strncmp(platform, "wayland", 7) == 0;
    if (window_system && !IsSet("DISPLAY") && !IsSet("WAYLAND_DISPLAY")) {
        ExitWithoutDisplay("no display to show the wizard on (neither DISPLAY nor "
                           "WAYLAND_DISPLAY is set)");
    }
}

// While the application object connects to the display: the platform plugin's complaints are
// held back, and its fatal end ("no Qt platform plugin could be initialized") becomes our one
// line.
QtMessageHandler previous_handler = nullptr;

void StartupMessages(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type == QtFatalMsg) {
        const char* display = std::getenv("DISPLAY");
        ExitWithoutDisplay(display != nullptr && *display != '\0'
                               ? "cannot open the display \"" + std::string(display) + "\""
                               : std::string("cannot open a display"));
    }
    if (context.category != nullptr && std::strncmp(context.category, "qt.qpa", 6) == 0) { return; }
    if (previous_handler != nullptr) {
        previous_handler(type, context, message);
    } else {
        std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
    }
}

} // namespace

int main(int argc, char** argv) {
    RequireDisplay();
    previous_handler = qInstallMessageHandler(StartupMessages);
    orvandel::TOrvandelApplication application(argc, argv);
    qInstallMessageHandler(previous_handler);
    // SIGTERM, SIGINT and SIGHUP remove the temporary file of a document not yet finished.
    im::InstallInterruptCleanup();
    im::ApplySourceDateEpoch();
    // Closing the window finishes a document left open (and says so when it cannot be written),
    // then destroys the window.
    auto* form = new orvandel::TWizardWindow(QCoreApplication::applicationDirPath());
    form->QueuePages(application.PageFiles());
    form->setAttribute(Qt::WA_DeleteOnClose);
    form->show();
    const int status = QApplication::exec();
    if (!im::EndScanning()) {
        // The document was finished when the window closed; only the backend is left waiting.
        std::fprintf(stderr, "orvandel: the scanner did not answer when scanning ended; ending "
                             "without it\n");
        std::fflush(nullptr);
        _exit(status);
    }
    return status;
}

// SPDX-License-Identifier: GPL-3.0-or-later
// The wizard's entry point: `orvandel [FILE]...`.
#include "app/application.h"
#include "app/wizard_window.h"
#include "scan/scanner.h"

#include <cstdio>
#include <unistd.h>

int main(int argc, char** argv) {
    orvandel::TOrvandelApplication application(argc, argv);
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

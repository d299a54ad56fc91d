#include "app/application.h"

#include "app/artwork.h"
#include "app/wizard_dialogs.h"

#include <QFileInfo>

namespace orvandel {

TOrvandelApplication::TOrvandelApplication(int& argc, char** argv) : QApplication(argc, argv) {
    setApplicationName(kApplicationTitle);
    setWindowIcon(ApplicationIcon());
}

QStringList TOrvandelApplication::PageFiles() const {
    QStringList files;
    const QStringList given = arguments();
    for (qsizetype index = 1; index < given.size(); ++index) {
        files << QFileInfo(given[index]).absoluteFilePath();
    }
    return files;
}

bool TOrvandelApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& error) { ShowApplicationError(error); }
    return false;
}

void ShowApplicationError(const std::exception& error) {
    WizardDialogs().ShowMessage(QApplication::activeWindow(), QString::fromUtf8(error.what()),
                                QApplication::applicationName(), TWizardDialogs::TIcon::Critical);
}

void RunHandler(const std::function<void()>& handler) {
    try {
        handler();
    } catch (const std::exception& error) { ShowApplicationError(error); }
}

} // namespace orvandel

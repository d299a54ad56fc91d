// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/application.h"

#include "app/artwork.h"
#include "app/data_folder.h"
#include "app/wizard_dialogs.h"

#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QTranslator>

namespace orvandel {

// The translation folder is found from the executable's own directory, so the lookup does not
// depend on the current working directory. Translators are installed here, after the QApplication
// base is constructed, because InstallTranslations parents them to qApp.
TOrvandelApplication::TOrvandelApplication(int& argc, char** argv) : QApplication(argc, argv) {
    setApplicationName(kApplicationTitle);
    setWindowIcon(ApplicationIcon());
    InstallTranslations(QDir(DataFolder(applicationDirPath())).filePath("translations"));
}

// A default-constructed QLocale is the application's default locale, which is the system locale
// unless something has set another one. Qt's own translation is optional: when it fails to load,
// the function still goes on and tries ours.
bool InstallTranslations(const QString& folder) {
    const QLocale locale;
    // The translator is parented to qApp so that it lives as long as the application. One that
    // fails to load is deleted at once rather than kept.
    auto* qt = new QTranslator(qApp);
    if (qt->load(locale, "qtbase", "_", QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QCoreApplication::installTranslator(qt);
    } else {
        delete qt;
    }
    auto* own = new QTranslator(qApp);
    // The load tries names from the most specific locale name down, such as orvandel_de_DE then
    // orvandel_de. The "_" is the separator placed between the base name and the locale part.
    if (own->load(locale, "orvandel", "_", folder)) {
        QCoreApplication::installTranslator(own);
        return true;
    }
    delete own;
    return false;
}

QString TranslatedErrorMessage(const QString& message) {
    // The anchored pattern must match the whole message. DotMatchesEverything lets the trailing
    // reason span line breaks. Because the path group is greedy, a path that itself contains `". `
    // splits at the last such occurrence.
    static const QRegularExpression kFileError(
        QRegularExpression::anchoredPattern("Cannot (create|open|write) file \"(.*)\"\\. (.*)"),
        QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch match = kFileError.match(message);
    if (!match.hasMatch()) { return message; }
    const QString verb = match.captured(1);
    // Each format is a separate literal, so the translation tools can extract all three. A verb
    // that matched neither "create" nor "open" can only be "write".
    const QString format =
        verb == "create" ? QCoreApplication::translate("orvandel", "Cannot create file \"%1\". %2")
        : verb == "open" ? QCoreApplication::translate("orvandel", "Cannot open file \"%1\". %2")
                         : QCoreApplication::translate("orvandel", "Cannot write file \"%1\". %2");
    // The two-argument arg fills %1 and %2 in one pass. A path that contains "%2" is therefore not
    // substituted again. For example, `Cannot open file "a.pdf". No such file` yields the
    // translated open format with a.pdf and the reason.
    return format.arg(match.captured(2), match.captured(3));
}

QStringList TOrvandelApplication::PageFiles() const {
    QStringList files;
    const QStringList given = arguments();
    // Index 0 is the program name and is skipped. Relative names are resolved against the current
    // directory, and existence is not checked.
    for (qsizetype index = 1; index < given.size(); ++index) {
        files << QFileInfo(given[index]).absoluteFilePath();
    }
    return files;
}

bool TOrvandelApplication::notify(QObject* receiver, QEvent* event) {
    try {
        // Only std::exception is caught here; anything else still propagates. After an error the
        // event counts as not handled.
        return QApplication::notify(receiver, event);
    } catch (const std::exception& error) { ShowApplicationError(error); }
    return false;
}

void ShowApplicationError(const std::exception& error) {
    WizardDialogs().ShowMessage(QApplication::activeWindow(),
                                TranslatedErrorMessage(QString::fromUtf8(error.what())),
                                QApplication::applicationName(), TWizardDialogs::TIcon::Critical);
}

void RunHandler(const std::function<void()>& handler) {
    try {
        handler();
    } catch (const std::exception& error) { ShowApplicationError(error); }
}

} // namespace orvandel

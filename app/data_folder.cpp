// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/data_folder.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>

namespace orvandel {

QString DataFolder(const QString& program_folder) {
    const QDir program(program_folder);
    if (program.exists(kVersionFileName)) { return program_folder; }
    // The build puts the installed data folder relative to the installed executable's folder.
    const QString installed = QDir::cleanPath(program.filePath(ORVANDEL_INSTALLED_DATA_FOLDER));
    if (QDir(installed).exists(kVersionFileName)) { return installed; }
    return program_folder;
}

QString HelpPage(const QString& data_folder) {
    const QDir data(data_folder);
    for (QString language : QLocale().uiLanguages()) {
        // "de-DE", then "de": help_de_DE.html, then help_de.html
        language.replace('-', '_');
        for (const QString& name : {language, language.section('_', 0, 0)}) {
            if (name.isEmpty() || name.startsWith("en")) { continue; }
            const QString page = data.filePath("docs/help_" + name + ".html");
            if (QFileInfo(page).isFile()) { return page; }
        }
    }
    return data.filePath(kHelpPageName);
}

} // namespace orvandel

#include "app/data_folder.h"

#include <QDir>

namespace orvandel {

QString DataFolder(const QString& program_folder) {
    const QDir program(program_folder);
    if (program.exists(kVersionFileName)) { return program_folder; }
    // The build puts the installed data folder relative to the installed executable's folder.
    const QString installed = QDir::cleanPath(program.filePath(ORVANDEL_INSTALLED_DATA_FOLDER));
    if (QDir(installed).exists(kVersionFileName)) { return installed; }
    return program_folder;
}

} // namespace orvandel

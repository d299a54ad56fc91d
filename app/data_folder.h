// SPDX-License-Identifier: GPL-3.0-or-later
// Where the wizard finds the files it ships: "version.dat" and the help page "docs/help.html".
// In the build tree they sit beside the executable; installed, they sit in the data folder
// (../share/orvandel from the executable's folder, whatever the prefix).
#pragma once

#include <QString>

namespace orvandel {

// The file that names the version shown in the caption, in the data folder.
inline constexpr const char* kVersionFileName = "version.dat";
// The help page, relative to the data folder; "docs/help_de.html" and the like are its
// translations.
inline constexpr const char* kHelpPageName = "docs/help.html";

// The help page in the first of the user's languages it is translated into, else the English.
QString HelpPage(const QString& data_folder);

// The data folder of a wizard whose executable lies in `program_folder`: that folder when it
// holds version.dat, else the installed data folder when that holds it, else `program_folder`
// (where a missing version.dat then leaves the caption without a version).
QString DataFolder(const QString& program_folder);

} // namespace orvandel

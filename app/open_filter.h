// SPDX-License-Identifier: GPL-3.0-or-later
// The filter of the image open dialog, built from the readable entries of the format registry.
#pragma once

#include <QString>

#include <string>
#include <vector>

namespace orvandel {

struct TOpenFilterEntry {
    QString DisplayName; // "JPEG Bitmap"
    QString Extensions;  // "JPG;JPEG;JPE;JIF": upper case, no dots, ";" between
};

// "All pictures (...)" with every extension first, then one filter per entry in registry order,
// then "All files (*)". Each extension is listed in lower and upper case, since file names on
// this system are case-sensitive and the loader is not.
QString BuildOpenDialogFilter(const std::vector<TOpenFilterEntry>& readable);

// A format's name from the registry ("Windows Bitmap") in the user's language.
QString FormatDisplayName(const std::string& name);

} // namespace orvandel

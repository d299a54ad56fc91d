// SPDX-License-Identifier: GPL-3.0-or-later
// The version shown in the caption, from "version.dat": an INI file whose section "Info" holds
// the key "Version". The value is the text after "Version=" as it stands (commas and semicolons
// included), without the blanks around it and without one pair of quotes enclosing it.
#pragma once

#include <QString>

namespace orvandel {

// The value of Version in section Info of the INI text; empty when there is none. Section and
// key names are matched without regard to case; lines starting with ";" or "#" are comments.
QString IniVersion(const QByteArray& text);

// IniVersion of the file; empty when it cannot be read.
QString ReadVersionFile(const QString& path);

} // namespace orvandel

// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/version_file.h"

#include <QFile>

namespace orvandel {

QString IniVersion(const QByteArray& text) {
    bool in_info = false;
    for (const QByteArray& raw_line : text.split('\n')) {
        const QByteArray line = raw_line.trimmed();
        if (line.isEmpty() || line.startsWith(';') || line.startsWith('#')) { continue; }
        if (line.startsWith('[')) {
            const qsizetype close = line.indexOf(']');
            in_info = close > 0 &&
                      line.mid(1, close - 1).trimmed().compare("Info", Qt::CaseInsensitive) == 0;
            continue;
        }
        if (!in_info) { continue; }
        const qsizetype equals = line.indexOf('=');
        if (equals <= 0) { continue; }
        if (line.left(equals).trimmed().compare("Version", Qt::CaseInsensitive) == 0) {
            QByteArray value = line.mid(equals + 1).trimmed();
            // One pair of quotes around the whole value is not part of it, as in every INI
            // reader of the desktop this file comes from.
            if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
                value.back() == value.front()) {
                value = value.mid(1, value.size() - 2);
            }
            return QString::fromUtf8(value);
        }
    }
    return {};
}

QString ReadVersionFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) { return {}; }
    return IniVersion(file.readAll());
}

} // namespace orvandel

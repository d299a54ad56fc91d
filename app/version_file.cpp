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
            return QString::fromUtf8(line.mid(equals + 1).trimmed());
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

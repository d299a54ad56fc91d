// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/scanner_memory.h"

#include <QSettings>
#include <QStandardPaths>
#include <QUrl>

namespace orvandel {

namespace {

// A device name holds ':' and '/' ("net:host:test:0"), which settings keys cannot: percent
// encoding makes one key of it.
QString Key(const std::string& text) {
    // Besides ':' and '/', every other character outside the unreserved set is encoded too, so
    // "net:host:test:0" becomes the single key "net%3Ahost%3Atest%3A0".
    return QString::fromLatin1(QUrl::toPercentEncoding(QString::fromStdString(text)));
}

// Vendor and model are joined by one space before encoding, so the fallback in
// RememberedScanSource compares the same encoded form that RememberScanSettings stored under
// last/model.
QString ModelKey(const im::TScanSource& source) { return Key(source.Vendor + " " + source.Model); }

} // namespace

QString ScannerMemoryFile() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           "/orvandel/scanners.conf";
}

std::optional<std::size_t> RememberedScanSource(const std::vector<im::TScanSource>& sources) {
    // The file is opened anew on each call, so a write made through another QSettings object since
    // the last call is seen here.
    const QSettings memory(ScannerMemoryFile(), QSettings::IniFormat);
    const std::string name = memory.value("last/device").toString().toStdString();
    // Without a remembered device name no model fallback is tried, even if last/model holds a
    // value.
    if (name.empty()) { return std::nullopt; }
    if (const std::optional<std::size_t> found = im::FindScanSource(sources, name)) {
        return found;
    }
    const QString model = memory.value("last/model").toString();
    // Sources are tried in list order and the first whose encoded vendor and model equal the
    // stored text wins.
    for (std::size_t i = 0; i < sources.size(); ++i) {
        if (ModelKey(sources[i]) == model) { return i; }
    }
    return std::nullopt;
}

std::string RememberedScanSettings(const im::TScanSource& source) {
    const QSettings memory(ScannerMemoryFile(), QSettings::IniFormat);
    return memory.value("devices/" + Key(source.Name)).toString().toStdString();
}

// The three values are written together, so the remembered device, its model key and its settings
// always come from the same call.
void RememberScanSettings(const im::TScanSource& source, const std::string& settings) {
    QSettings memory(ScannerMemoryFile(), QSettings::IniFormat);
    const QString text = QString::fromStdString(settings);
    memory.setValue("devices/" + Key(source.Name), text);
    memory.setValue("last/device", QString::fromStdString(source.Name));
    memory.setValue("last/model", ModelKey(source));
}

} // namespace orvandel

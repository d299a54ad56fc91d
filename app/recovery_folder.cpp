// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/recovery_folder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSettings>
#include <QStandardPaths>
#include <QTextStream>

#include <fcntl.h>
#include <unistd.h>

#include "bitmap/bitmap.h"

namespace orvandel {

namespace {

constexpr const char* kChoicesFile = "document.ini";
constexpr const char* kPagesFile = "pages.txt";
constexpr const char* kArrangementFile = "arrangement.txt";
constexpr const char* kScanMagic = "ORVANDEL-SCAN";

QString AsideLocation() { return TRecoveryFolder::Location() + ".old"; }

// Forces a file or folder to the disk; a failure is not worth reporting (the next sync may
// succeed), but the page counts as kept only when its own file was synced.
bool Sync(const QString& path) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) { return false; }
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    return synced;
}

// Writes `text` to `name` in the folder under a temporary name and renames it into place, so
// that a kill leaves the old text or the new one, never a mix.
bool WriteWhole(const QString& name, const QByteArray& text) {
    QSaveFile file(QDir(TRecoveryFolder::Location()).filePath(name));
    if (!file.open(QIODevice::WriteOnly)) { return false; }
    file.write(text);
    return file.commit() && Sync(TRecoveryFolder::Location());
}

QByteArray ReadWhole(const QString& folder, const QString& name) {
    QFile file(QDir(folder).filePath(name));
    if (!file.open(QIODevice::ReadOnly)) { return {}; }
    return file.readAll();
}

} // namespace

QString TRecoveryFolder::Location() {
    QString state = qEnvironmentVariable("XDG_STATE_HOME");
    if (state.isEmpty() || QDir::isRelativePath(state)) {
        state = QDir::home().filePath(".local/state");
    }
    return QDir(state).filePath("orvandel/recovery");
}

std::optional<TRecoveredDocument> TRecoveryFolder::Find(const QString& folder) {
    if (!QFileInfo::exists(QDir(folder).filePath(kChoicesFile))) { return std::nullopt; }
    TRecoveredDocument document;
    const QSettings settings(QDir(folder).filePath(kChoicesFile), QSettings::IniFormat);
    TRecoveredChoices& choices = document.Choices;
    choices.Pdf = settings.value("document/kind").toString() != "ps";
    choices.Paper = settings.value("document/paper", 4).toInt();
    choices.Compression = settings.value("document/compression").toString();
    choices.Ocr = settings.value("document/ocr", false).toBool();
    choices.OcrLanguages = settings.value("document/ocr_languages").toString();
    choices.Target = settings.value("document/target").toString();
    choices.PartFile = settings.value("document/part").toString();
    if (choices.Target.isEmpty()) { return std::nullopt; }
    for (const QByteArray& line : ReadWhole(folder, kPagesFile).split('\n')) {
        const QList<QByteArray> fields = line.split('\t');
        TRecoveredPage page;
        if (fields.size() == 3 && fields[0] == "file") {
            page.Image = fields[2].toInt();
        } else if (fields.size() == 4 && fields[0] == "scan") {
            page.Scanned = true;
            page.DpiX = fields[2].toInt();
            page.DpiY = fields[3].toInt();
        } else {
            continue;
        }
        page.Source = QDir(folder).filePath(QString::fromUtf8(fields[1]));
        document.Pages.push_back(page);
    }
    const int count = static_cast<int>(document.Pages.size());
    for (const QByteArray& line : ReadWhole(folder, kArrangementFile).split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() != 2) { continue; }
        const TRecoveredPlace place{fields[0].toInt(), fields[1].toInt()};
        if (place.Page >= 0 && place.Page < count) { document.Arrangement.push_back(place); }
    }
    if (document.Arrangement.empty()) {
        for (int page = 0; page < count; ++page) {
            document.Arrangement.push_back({page, 0});
        }
    }
    return document;
}

void TRecoveryFolder::Remove() {
    QDir(Location()).removeRecursively();
    // The program's state folder goes with it when nothing else is kept there.
    QDir().rmdir(QFileInfo(Location()).absolutePath());
}

void TRecoveryFolder::Discard(const TRecoveredChoices& choices) {
    // Only a temporary file of the document's own making: ".NAME.XXXXXX.part" beside it.
    const QFileInfo part(choices.PartFile);
    const QFileInfo target(choices.Target);
    if (part.fileName().startsWith("." + target.fileName() + ".") &&
        part.fileName().endsWith(".part") && part.absolutePath() == target.absolutePath()) {
        QFile::remove(part.filePath());
    }
    Remove();
}

QString TRecoveryFolder::MoveAside() {
    RemoveAside();
    QDir().rename(Location(), AsideLocation());
    return AsideLocation();
}

void TRecoveryFolder::RemoveAside() { QDir(AsideLocation()).removeRecursively(); }

bool TRecoveryFolder::Begin(const TRecoveredChoices& choices) {
    active_ = false;
    pages_.clear();
    arrangement_.clear();
    arranged_ = false;
    last_file_.clear();
    last_source_.clear();
    Remove();
    if (!QDir().mkpath(Location())) { return false; }
    {
        QSettings settings(QDir(Location()).filePath(kChoicesFile), QSettings::IniFormat);
        settings.setValue("document/kind", choices.Pdf ? "pdf" : "ps");
        settings.setValue("document/paper", choices.Paper);
        settings.setValue("document/compression", choices.Compression);
        settings.setValue("document/ocr", choices.Ocr);
        settings.setValue("document/ocr_languages", choices.OcrLanguages);
        settings.setValue("document/target", choices.Target);
        settings.setValue("document/part", choices.PartFile);
        settings.sync();
        if (settings.status() != QSettings::NoError) { return false; }
    }
    active_ = Sync(QDir(Location()).filePath(kChoicesFile)) && Sync(Location());
    return active_;
}

bool TRecoveryFolder::KeepFilePage(const QString& file, int image) {
    if (!active_) { return false; }
    TRecoveredPage page;
    page.Image = image;
    if (image > 0 && file == last_file_) {
        page.Source = last_source_;
    } else {
        const QString suffix = QFileInfo(file).suffix();
        page.Source = QString("page-%1%2")
                          .arg(pages_.size() + 1, 4, 10, QChar('0'))
                          .arg(suffix.isEmpty() ? QString() : "." + suffix);
        const QString copy = QDir(Location()).filePath(page.Source);
        QFile::remove(copy);
        if (!QFile::copy(file, copy) || !Sync(copy)) { return false; }
        last_file_ = file;
        last_source_ = page.Source;
    }
    pages_.push_back(page);
    return WritePages();
}

bool TRecoveryFolder::KeepScannedPage(im::TImBitmap& bitmap, int dpi_x, int dpi_y) {
    if (!active_) { return false; }
    TRecoveredPage page;
    page.Scanned = true;
    page.DpiX = dpi_x;
    page.DpiY = dpi_y;
    page.Source = QString("scan-%1.raw").arg(pages_.size() + 1, 4, 10, QChar('0'));
    QFile file(QDir(Location()).filePath(page.Source));
    if (!file.open(QIODevice::WriteOnly)) { return false; }
    const std::int32_t height = bitmap.GetHeight();
    const QByteArray header = QString("%1\n%2 %3 %4\n")
                                  .arg(kScanMagic)
                                  .arg(bitmap.GetWidth())
                                  .arg(height)
                                  .arg(static_cast<int>(bitmap.GetPixelFormat()))
                                  .toLatin1();
    bool written = file.write(header) == header.size();
    const std::int32_t row_length = bitmap.GetRowLen();
    for (std::int32_t row = 0; written && row < height; ++row) {
        written =
            file.write(reinterpret_cast<const char*>(bitmap.GetRow(row)), row_length) == row_length;
    }
    file.close();
    if (!written || !Sync(file.fileName())) { return false; }
    pages_.push_back(page);
    return WritePages();
}

bool TRecoveryFolder::ReadScannedPage(const QString& path, im::TImBitmap& bitmap) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.readLine().trimmed() != kScanMagic) {
        return false;
    }
    const QList<QByteArray> size = file.readLine().trimmed().split(' ');
    if (size.size() != 3) { return false; }
    const int width = size[0].toInt();
    const int height = size[1].toInt();
    const int format = size[2].toInt();
    if (width <= 0 || height <= 0 ||
        !bitmap.Allocate(width, height, static_cast<im::TImPixelFormat>(format))) {
        return false;
    }
    const std::int32_t row_length = bitmap.GetRowLen();
    for (std::int32_t row = 0; row < height; ++row) {
        if (file.read(reinterpret_cast<char*>(bitmap.GetRow(row)), row_length) != row_length) {
            return false;
        }
    }
    return true;
}

bool TRecoveryFolder::StoreArrangement(const std::vector<TRecoveredPlace>& arrangement) {
    arrangement_ = arrangement;
    arranged_ = true;
    if (!active_) { return false; }
    QByteArray text;
    for (const TRecoveredPlace& place : arrangement_) {
        text += QByteArray::number(place.Page) + ' ' + QByteArray::number(place.Turn) + '\n';
    }
    return WriteWhole(kArrangementFile, text);
}

bool TRecoveryFolder::WritePages() {
    QByteArray text;
    for (const TRecoveredPage& page : pages_) {
        if (page.Scanned) {
            text += "scan\t" + page.Source.toUtf8() + '\t' + QByteArray::number(page.DpiX) + '\t' +
                    QByteArray::number(page.DpiY) + '\n';
        } else {
            text += "file\t" + page.Source.toUtf8() + '\t' + QByteArray::number(page.Image) + '\n';
        }
    }
    return WriteWhole(kPagesFile, text);
}

} // namespace orvandel

// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/recovery_folder.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSettings>

#include <fcntl.h>
#include <unistd.h>

namespace orvandel {

namespace {

// Names of the files inside the recovery folder.
constexpr const char* kChoicesFile = "document.ini";
constexpr const char* kArrangementFile = "arrangement.txt";
// The writer's index of its kept pages (TImDocumentWriter::KeepPages).
constexpr const char* kWriterIndexFile = "index";
// Folders without this format hold copies of the pages' files and are not resumed.
constexpr int kFormat = 2;

// Forces a file or folder to the disk; a failure is not worth reporting (the next sync may
// succeed), but the page counts as kept only when its own file was synced.
bool Sync(const QString& path) {
    // Opening read-only also works for a folder, so the same call makes a rename inside a folder
    // durable.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    // A path that cannot be opened counts as not synced and is not reported.
    if (fd < 0) { return false; }
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    return synced;
}

// Writes `text` to `name` in the folder under a temporary name and renames it into place, so
// that a kill leaves the old text or the new one, never a mix.
bool WriteWhole(const QString& name, const QByteArray& text) {
    // QSaveFile writes to a temporary file beside the target, and commit renames it over the old
    // one.
    QSaveFile file(QDir(TRecoveryFolder::Location()).filePath(name));
    if (!file.open(QIODevice::WriteOnly)) { return false; }
    file.write(text);
    // Commit fails when any write failed, leaving the old text in place; the folder is synced
    // after it so that the rename itself reaches the disk.
    return file.commit() && Sync(TRecoveryFolder::Location());
}

QByteArray ReadWhole(const QString& folder, const QString& name) {
    QFile file(QDir(folder).filePath(name));
    // A missing or unreadable file gives an empty array, which callers read as nothing kept.
    if (!file.open(QIODevice::ReadOnly)) { return {}; }
    return file.readAll();
}

// The pictures of the writer's page `appended`: "page-0001.png" and "page-0001.jpg" for the first.
QString PictureName(std::size_t appended, const char* suffix) {
    // The number is 1-based and at least four digits wide: appended 0 gives "page-0001", appended
    // 9999 gives "page-10000".
    return QString("page-%1.%2").arg(appended + 1, 4, 10, QChar('0')).arg(suffix);
}

} // namespace

QString TRecoveryFolder::Location() {
    // A relative XDG_STATE_HOME is ignored, as the XDG base directory rules require, and so is an
    // empty one.
    QString state = qEnvironmentVariable("XDG_STATE_HOME");
    if (state.isEmpty() || QDir::isRelativePath(state)) {
        state = QDir::home().filePath(".local/state");
    }
    return QDir(state).filePath("orvandel/recovery");
}

std::optional<TRecoveredDocument> TRecoveryFolder::Find(const QString& folder) {
    // Without the choices file there is nothing to resume.
    if (!QFileInfo::exists(QDir(folder).filePath(kChoicesFile))) { return std::nullopt; }
    TRecoveredDocument document;
    const QSettings settings(QDir(folder).filePath(kChoicesFile), QSettings::IniFormat);
    TRecoveredChoices& choices = document.Choices;
    // Any kind but "ps", a missing one included, counts as PDF; paper defaults to 4 as in
    // TRecoveredChoices.
    choices.Pdf = settings.value("document/kind").toString() != "ps";
    choices.Paper = settings.value("document/paper", 4).toInt();
    choices.Compression = settings.value("document/compression").toString();
    choices.Ocr = settings.value("document/ocr", false).toBool();
    choices.OcrLanguages = settings.value("document/ocr_languages").toString();
    choices.Target = settings.value("document/target").toString();
    choices.PartFile = settings.value("document/part").toString();
    // A folder without the document's path is not resumed.
    if (choices.Target.isEmpty()) { return std::nullopt; }
    // A missing format reads as 0 and so counts as an older folder.
    document.OldFormat = settings.value("document/format", 0).toInt() != kFormat;
    document.HasPages =
        !document.OldFormat && QFileInfo::exists(QDir(folder).filePath(kWriterIndexFile));
    // A missing or empty file still splits into one empty line, so front() has a line to look at;
    // its header then fails and the document comes back with no arrangement and Added 0.
    const QList<QByteArray> lines = ReadWhole(folder, kArrangementFile).split('\n');
    const QList<QByteArray> header = lines.front().split(' ');
    if (header.size() != 2 || header[0] != "pages") { return document; }
    // A negative count is taken as 0, which leaves every line below out.
    document.Added = std::max(header[1].toInt(), 0);
    for (qsizetype line = 1; line < lines.size(); ++line) {
        const QList<QByteArray> fields = lines[line].split(' ');
        if (fields.size() != 2) { continue; }
        // Turns are kept to 0..3 by the mask: 5 becomes 1 and -1 becomes 3. Places naming a page
        // outside 0..Added-1 are dropped, as is any line without exactly two fields, such as the
        // empty one after the last newline.
        const TRecoveredPlace place{fields[0].toInt(), fields[1].toInt() & 3};
        if (place.Page >= 0 && place.Page < document.Added) {
            document.Arrangement.push_back(place);
        }
    }
    return document;
}

void TRecoveryFolder::Remove() {
    // The whole recovery folder goes, whatever it holds.
    QDir(Location()).removeRecursively();
    // The program's state folder goes with it when nothing else is kept there.
    QDir().rmdir(QFileInfo(Location()).absolutePath());
}

void TRecoveryFolder::RemovePartFile(const TRecoveredChoices& choices) {
    const QFileInfo part(choices.PartFile);
    const QFileInfo target(choices.Target);
    // The file is only removed when it is named "." + the document's name + "." and ends in
    // ".part" in the document's own folder: for /x/a.pdf, /x/.a.pdf.Ab12Cd.part goes, while
    // /y/.a.pdf.Ab12Cd.part or /x/a.part stays.
    if (part.fileName().startsWith("." + target.fileName() + ".") &&
        part.fileName().endsWith(".part") && part.absolutePath() == target.absolutePath()) {
        QFile::remove(part.filePath());
    }
}

void TRecoveryFolder::Discard(const TRecoveredChoices& choices) {
    // The temporary file goes before the folder that names it.
    RemovePartFile(choices);
    Remove();
}

bool TRecoveryFolder::Begin(const TRecoveredChoices& choices) {
    // Keeping is off from the start, so any failure below leaves it off.
    active_ = false;
    // Whatever an earlier run kept is removed before the new document's folder is made.
    Remove();
    if (!QDir().mkpath(Location())) { return false; }
    active_ = WriteChoices(choices);
    return active_;
}

bool TRecoveryFolder::Continue(const TRecoveredChoices& choices, std::size_t pages) {
    // Pictures of pages a kill cut off would otherwise stand for the pages appended next.
    const QDir folder(Location());
    for (const QString& name : folder.entryList({"page-*.png", "page-*.jpg"}, QDir::Files)) {
        bool number = false;
        // The number sits between "page-" (5 characters) and the last dot: "page-0003.png" gives 3
        // and stays when at least 3 pages were resumed. "page-0000.png", a number past `pages`,
        // and a name with no number are removed.
        const int page = name.mid(5, name.lastIndexOf('.') - 5).toInt(&number);
        if (!number || page < 1 || static_cast<std::size_t>(page) > pages) {
            QFile::remove(folder.filePath(name));
        }
    }
    // Unlike Begin, the folder is not emptied: the writer's index and pages stay for the resumed
    // document.
    active_ = WriteChoices(choices);
    return active_;
}

bool TRecoveryFolder::WriteChoices(const TRecoveredChoices& choices) {
    const QString path = QDir(Location()).filePath(kChoicesFile);
    {
        QSettings settings(path, QSettings::IniFormat);
        // Clearing drops keys an earlier choices file held, so only the keys below are written.
        settings.clear();
        settings.setValue("document/format", kFormat);
        settings.setValue("document/kind", choices.Pdf ? "pdf" : "ps");
        settings.setValue("document/paper", choices.Paper);
        settings.setValue("document/compression", choices.Compression);
        settings.setValue("document/ocr", choices.Ocr);
        settings.setValue("document/ocr_languages", choices.OcrLanguages);
        settings.setValue("document/target", choices.Target);
        settings.setValue("document/part", choices.PartFile);
        // The object is closed at the end of this block, before the file is synced.
        settings.sync();
        if (settings.status() != QSettings::NoError) { return false; }
    }
    // The file and then its folder reach the disk, so a new choices file is never lost to a kill.
    return Sync(path) && Sync(Location());
}

bool TRecoveryFolder::KeepPictures(std::size_t appended, const QImage& thumbnail,
                                   const QByteArray& preview) {
    // While not keeping, nothing is written.
    if (!active_) { return false; }
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    // The strip's picture is encoded as PNG in memory; a null picture cannot be saved and gives
    // false.
    if (!thumbnail.save(&buffer, "PNG")) { return false; }
    // The PNG is written first and the view's bytes are written as given; when the second write
    // fails, the PNG written before stays.
    return WriteWhole(PictureName(appended, "png"), png) &&
           WriteWhole(PictureName(appended, "jpg"), preview);
}

QImage TRecoveryFolder::KeptThumbnail(std::size_t appended, const QString& folder) {
    // A missing or unreadable file gives a null picture.
    return QImage::fromData(ReadWhole(folder, PictureName(appended, "png")), "PNG");
}

QByteArray TRecoveryFolder::KeptPreview(std::size_t appended, const QString& folder) {
    return ReadWhole(folder, PictureName(appended, "jpg"));
}

bool TRecoveryFolder::StoreArrangement(const std::vector<TRecoveredPlace>& arrangement,
                                       std::size_t added) {
    if (!active_) { return false; }
    // Added 3 with the places {2, 1} and {0, 0} gives "pages 3\n2 1\n0 0\n", the form Find reads
    // back.
    QByteArray text = "pages " + QByteArray::number(static_cast<qulonglong>(added)) + '\n';
    for (const TRecoveredPlace& place : arrangement) {
        text += QByteArray::number(place.Page) + ' ' + QByteArray::number(place.Turn) + '\n';
    }
    // The whole text is replaced at once, so a kill leaves the old arrangement or the new one.
    return WriteWhole(kArrangementFile, text);
}

} // namespace orvandel

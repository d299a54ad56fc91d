// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/open_filter.h"

#include <QCoreApplication>
#include <QStringList>

namespace orvandel {

namespace {

// Must match the context written in every QT_TRANSLATE_NOOP below, or FormatDisplayName finds no
// translation.
constexpr const char* kFormatContext = "orvandel::Formats";

// The names of the formats this build reads, as the translation tools see them.
[[maybe_unused]] constexpr const char* kFormatNames[] = {
    QT_TRANSLATE_NOOP("orvandel::Formats", "TIFF Bitmap"),
    QT_TRANSLATE_NOOP("orvandel::Formats", "CompuServe Bitmap"),
    QT_TRANSLATE_NOOP("orvandel::Formats", "JPEG Bitmap"),
    QT_TRANSLATE_NOOP("orvandel::Formats", "PaintBrush"),
    QT_TRANSLATE_NOOP("orvandel::Formats", "Windows Bitmap"),
    QT_TRANSLATE_NOOP("orvandel::Formats", "Windows Icon"),
    QT_TRANSLATE_NOOP("orvandel::Formats", "Windows Cursor"),
    QT_TRANSLATE_NOOP("orvandel::Formats", "Portable Network Graphics"),
    QT_TRANSLATE_NOOP("orvandel::Formats", "Targa Bitmap"),
    QT_TRANSLATE_NOOP("orvandel::Formats", "Portable Pixmap, GrayMap, BitMap"),
    QT_TRANSLATE_NOOP("orvandel::Formats", "Wireless Bitmap"),
    QT_TRANSLATE_NOOP("orvandel::Formats", "JPEG2000"),
    QT_TRANSLATE_NOOP("orvandel::Formats", "JPEG2000 Code Stream"),
    QT_TRANSLATE_NOOP("orvandel::Formats", "Multipage PCX"),
    QT_TRANSLATE_NOOP("orvandel::Formats", "Camera RAW"),
    QT_TRANSLATE_NOOP("orvandel::Formats", "WebP"),
    QT_TRANSLATE_NOOP("orvandel::Formats", "HEIF"),
    QT_TRANSLATE_NOOP("orvandel::Formats", "DICOM Bitmap"),
    QT_TRANSLATE_NOOP("orvandel::Formats", "Windows Metafile"),
    QT_TRANSLATE_NOOP("orvandel::Formats", "Enhanced Windows Metafile"),
    QT_TRANSLATE_NOOP("orvandel::Formats", "PostScript Level 2"),
    QT_TRANSLATE_NOOP("orvandel::Formats", "Adobe PDF"),
    QT_TRANSLATE_NOOP("orvandel::Formats", "Photoshop PSD"),
    QT_TRANSLATE_NOOP("orvandel::Formats", "Microsoft HD Photo"),
    QT_TRANSLATE_NOOP("orvandel::Formats", "Vectorial objects"),
    QT_TRANSLATE_NOOP("orvandel::Formats", "Layers"),
    QT_TRANSLATE_NOOP("orvandel::Formats", "Layers and objects"),
};

// "JPG;JPEG" gives "*.jpg *.JPG *.jpeg *.JPEG". Empty items are skipped and repeats are dropped,
// so "PNG;png" gives only two patterns.
QStringList Patterns(const QString& extensions) {
    QStringList patterns;
    for (const QString& extension : extensions.split(';', Qt::SkipEmptyParts)) {
        // Trimmed after the split, so "JPG; JPEG" gives the same patterns as "JPG;JPEG".
        const QString lower = "*." + extension.trimmed().toLower();
        const QString upper = "*." + extension.trimmed().toUpper();
        if (!patterns.contains(lower)) { patterns << lower; }
        if (!patterns.contains(upper)) { patterns << upper; }
    }
    return patterns;
}

} // namespace

QString BuildOpenDialogFilter(const std::vector<TOpenFilterEntry>& readable) {
    QStringList all;
    QStringList filters;
    for (const TOpenFilterEntry& entry : readable) {
        const QStringList patterns = Patterns(entry.Extensions);
        // An entry with no extensions gets no filter of its own and adds nothing to the
        // all-pictures list.
        if (patterns.isEmpty()) { continue; }
        for (const QString& pattern : patterns) {
            // Each pattern appears once in the combined list, in the order it was first seen
            // across the entries.
            if (!all.contains(pattern)) { all << pattern; }
        }
        filters << entry.DisplayName + " (" + patterns.join(' ') + ")";
    }
    if (!all.isEmpty()) {
        // Added only when some entry has patterns; with none, the filter is just "All files (*)".
        filters.prepend(QCoreApplication::translate("orvandel::Formats", "All pictures (%1)")
                            .arg(all.join(' ')));
    }
    filters << QCoreApplication::translate("orvandel::Formats", "All files (*)");
    // ";;" separates the filters in a Qt file dialog filter string.
    return filters.join(";;");
}

QString FormatDisplayName(const std::string& name) {
    // A name with no translation, or one not listed above, comes back unchanged.
    return QCoreApplication::translate(kFormatContext, name.c_str());
}

} // namespace orvandel

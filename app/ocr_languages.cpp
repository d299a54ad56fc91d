// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/ocr_languages.h"

#include <QLocale>

namespace orvandel {

namespace {

constexpr const char* kEnglish = "eng";

// The recognition data's name of a language: the three-letter terminology code ("de" and
// "de-AT" → "deu", "fr" → "fra"); empty for the C locale and unknown languages.
QString RecognitionCode(const QString& ui_language) {
    const QLocale locale(ui_language);
    if (locale.language() == QLocale::C || locale.language() == QLocale::AnyLanguage) { return {}; }
    return QLocale::languageToCode(locale.language(), QLocale::ISO639Part2T);
}

} // namespace

QString PreferredOcrLanguages(const QStringList& installed, const QStringList& ui_languages) {
    for (const QString& ui_language : ui_languages) {
        const QString code = RecognitionCode(ui_language);
        if (code.isEmpty() || !installed.contains(code)) { continue; }
        if (code == kEnglish || !installed.contains(kEnglish)) { return code; }
        return code + "+" + kEnglish;
    }
    if (installed.contains(kEnglish)) { return kEnglish; }
    return installed.value(0);
}

QStringList OcrLanguageItems(const QStringList& installed, const QString& preferred) {
    QStringList items = installed;
    if (installed.size() > 2 && preferred.contains('+')) { items << preferred; }
    if (installed.size() > 1) { items << installed.join('+'); }
    return items;
}

} // namespace orvandel

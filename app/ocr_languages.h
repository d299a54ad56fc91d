// SPDX-License-Identifier: GPL-3.0-or-later
// The text-recognition languages page 2 offers, and the one it starts on: the user's own
// language together with English, as far as their recognition data are installed.
#pragma once

#include <QStringList>

namespace orvandel {

// The list's items: each installed language ("deu", "eng", "fra"), then the user's language
// with English ("deu+eng") when both are installed and there are more than two, then all of
// them together when there are several ("deu+eng+fra").
QStringList OcrLanguageItems(const QStringList& installed, const QString& preferred);

// The item the list starts on, of `installed` data, for a user whose languages are
// `ui_languages` in order of preference (QLocale::uiLanguages: "de-DE", "de", "en-US"):
// the first of them that has data, with English after it ("deu+eng"); English alone when none
// has data but English has; else the first installed language.
QString PreferredOcrLanguages(const QStringList& installed, const QStringList& ui_languages);

} // namespace orvandel

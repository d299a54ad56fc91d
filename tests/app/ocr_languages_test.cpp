// SPDX-License-Identifier: GPL-3.0-or-later
// The recognition languages page 2 starts on: the user's language with English, as far as
// their data are installed.
#include "app/ocr_languages.h"

#include <QTest>

using namespace orvandel;

class OcrLanguagesTest : public QObject {
    Q_OBJECT

private slots:
    void preferredLanguages_data() {
        QTest::addColumn<QStringList>("installed");
        QTest::addColumn<QStringList>("ui_languages");
        QTest::addColumn<QString>("preferred");
        QTest::addColumn<QStringList>("items");
        const QStringList two{"deu", "eng"};
        const QStringList three{"deu", "eng", "fra"};
        // A German desktop: German first, English after it, already in the list.
        QTest::newRow("German") << two << QStringList{"de-DE", "de"} << "deu+eng"
                                << QStringList{"deu", "eng", "deu+eng"};
        // Three installed: the pair joins the list before all three together.
        QTest::newRow("French of three")
            << three << QStringList{"fr-CA"} << "fra+eng"
            << QStringList{"deu", "eng", "fra", "fra+eng", "deu+eng+fra"};
        // An English desktop needs no pair.
        QTest::newRow("English") << three << QStringList{"en-GB"} << "eng"
                                 << QStringList{"deu", "eng", "fra", "deu+eng+fra"};
        // The first preferred language without data gives way to the next that has them.
        QTest::newRow("Swiss German after Romansh")
            << two << QStringList{"rm-CH", "de-CH"} << "deu+eng"
            << QStringList{"deu", "eng", "deu+eng"};
        // No data for the user's language: English alone.
        QTest::newRow("Polish") << two << QStringList{"pl-PL"} << "eng"
                                << QStringList{"deu", "eng", "deu+eng"};
        // The C locale names no language.
        QTest::newRow("C locale") << two << QStringList{"C"} << "eng"
                                  << QStringList{"deu", "eng", "deu+eng"};
        // No English data: the user's language alone, else the first installed.
        QTest::newRow("German without English") << QStringList{"deu", "fra"} << QStringList{"de"}
                                                << "deu" << QStringList{"deu", "fra", "deu+fra"};
        QTest::newRow("neither") << QStringList{"fra"} << QStringList{"de"} << "fra"
                                 << QStringList{"fra"};
        QTest::newRow("nothing installed")
            << QStringList{} << QStringList{"de"} << QString() << QStringList{};
    }
    void preferredLanguages() {
        QFETCH(QStringList, installed);
        QFETCH(QStringList, ui_languages);
        QFETCH(QString, preferred);
        QFETCH(QStringList, items);
        QCOMPARE(PreferredOcrLanguages(installed, ui_languages), preferred);
        QCOMPARE(OcrLanguageItems(installed, preferred), items);
    }
};

QTEST_GUILESS_MAIN(OcrLanguagesTest)
#include "ocr_languages_test.moc"

// The Latin forms of Bulgarian Cyrillic letters, on the 1251 bytes the link carries.

#include "firmware/Xlat.h"
#include "protocol/Cp1251.h"

#include <QTest>

// Each case runs text through ToCp1251, then TransliterateToLatin, then FromCp1251, so only the
// Latin replacement of the 1251 bytes is tested and the encoding is only a carrier.
class TestXlat : public QObject {
    Q_OBJECT

private slots:
    void texts_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("latin");
        QTest::newRow("empty") << QString() << QString();
        // A letter with a multi-letter replacement alone in capitals gives the whole replacement
        // in capitals, here "SHT" rather than "Sht".
        QTest::newRow("sht alone") << QStringLiteral("Щ") << QStringLiteral("SHT");
        QTest::newRow("shtuka") << QStringLiteral("щука") << QStringLiteral("shtuka");
        QTest::newRow("hard sign") << QStringLiteral("Ъгъл") << QStringLiteral("Agal");
        QTest::newRow("latin and digits")
            << QStringLiteral("Office 12-B") << QStringLiteral("Office 12-B");
        QTest::newRow("mixed case")
            << QStringLiteral("ЮЛИЯ Иванова") << QStringLiteral("YULIYA Ivanova");
        // Letters with no table entry leave their 1251 bytes untouched, so decoding gives back the
        // same Cyrillic text.
        QTest::newRow("not in the table") << QStringLiteral("ЫыЭэЁё") << QStringLiteral("ЫыЭэЁё");
        QTest::newRow("soft sign") << QStringLiteral("Ьь") << QStringLiteral("Yy");
        QTest::newRow("whole alphabet") << QStringLiteral("абвгдежзийклмнопрстуфхцчшщъьюя")
                                        << QStringLiteral("abvgdezhziyklmnoprstufhtschshshtayyuya");
    }

    void texts() {
        QFETCH(QString, text);
        QFETCH(QString, latin);
        QCOMPARE(FromCp1251(TransliterateToLatin(ToCp1251(text))), latin);
    }

    // Every entry: its letter's code point lands on the 1251 code the table names, and the
    // upper-case entry's replacement is the lower-case one's in capitals.
    void tableRoundTrip() {
        // The table holds 60 entries: 30 capitals first, then the same 30 letters in lower case in
        // the same order, so entry i pairs with entry i + 30.
        QCOMPARE(XlatTableSize, 60);
        const int half = XlatTableSize / 2;
        for (int i = 0; i < half; ++i) {
            const XlatEntry& upper = XlatTable[i];
            const XlatEntry& lower = XlatTable[i + half];
            const QString upperLetter = FromCp1251(QByteArray(1, char(upper.Source)));
            const QString lowerLetter = FromCp1251(QByteArray(1, char(lower.Source)));
            QCOMPARE(upperLetter.toLower(), lowerLetter);
            // The source byte must decode to a Cyrillic capital from А to Я, the Unicode range
            // U+0410 to U+042F.
            QVERIFY(upperLetter.at(0).unicode() >= 0x410 && upperLetter.at(0).unicode() <= 0x42F);
            QCOMPARE(QByteArray(upper.Replacement).toLower(), QByteArray(lower.Replacement));
            QCOMPARE(TransliterateToLatin(ToCp1251(upperLetter)), QByteArray(upper.Replacement));
            QCOMPARE(TransliterateToLatin(ToCp1251(lowerLetter)), QByteArray(lower.Replacement));
        }
        // Every other byte is copied unchanged.
        int copied = 0;
        // Every one of the 256 single-byte inputs is tried; each of the 60 table bytes should
        // change, so 256 - 60 = 196 come back the same.
        for (int b = 0; b < 256; ++b) {
            const QByteArray one(1, char(b));
            if (TransliterateToLatin(one) == one)
                ++copied;
        }
        QCOMPARE(copied, 256 - XlatTableSize);
    }
};

// No application object is created, since nothing here needs an event loop.
QTEST_APPLESS_MAIN(TestXlat)
#include "tst_xlat.moc"

#include "resources/StringTable.h"

#include <QRegularExpression>
#include <QStringList>
#include <QTest>

#include <algorithm>

namespace {

QStringList Placeholders(const QString& text) {
    static const QRegularExpression re(QStringLiteral("%[-+ #0]*\\d*(?:\\.\\d+)?[a-zA-Z]|%\\d+"));
    QStringList found;
    for (auto it = re.globalMatch(text); it.hasNext();) {
        found << it.next().captured();
    }
    return found;
}

QString TextIn(quint16 language, quint16 id) {
    SetUiLanguage(language);
    return LoadText(id);
}

} // namespace

Q_DECLARE_METATYPE(ValueList)

class TestStringTable : public QObject {
    Q_OBJECT

private slots:
    // Must run first: nothing has touched the language yet.
    void startsInEnglish() { QCOMPARE(UiLanguage(), quint16(LangEnglish)); }

    void init() { SetUiLanguage(LangEnglish); }

    void ignoresUnknownLanguage() {
        SetUiLanguage(LangBulgarian);
        SetUiLanguage(1033);
        QCOMPARE(UiLanguage(), quint16(LangBulgarian));
    }

    void text_data() {
        QTest::addColumn<quint16>("language");
        QTest::addColumn<quint16>("id");
        QTest::addColumn<QString>("expected");
        const quint16 en = LangEnglish;
        const quint16 bg = LangBulgarian;
        auto row = [](const char* name, quint16 language, quint16 id, const char* utf8) {
            QTest::newRow(name) << language << id << QString::fromUtf8(utf8);
        };
        row("1 en", en, 1, "Device Setup");
        row("1 bg", bg, 1, "Общи настройки");
        row("3 bg", bg, 3, "Скрипт");
        row("12 en", en, 12, "SN №");
        row("12 bg", bg, 12, "SN №");
        row("20 en", en, 20, "Main");
        row("20 bg trailing blank", bg, 20, "Основен ");
        row("46 en", en, 46, "Connection: ");
        row("46 bg", bg, 46, "Връзка: ");
        row("153 bg", bg, 153, "0 сек");
        row("320 en", en, 320,
            "Firmware version %0.2f will be uploaded.\nPlease don't remove USB cable during update "
            "process!");
        row("320 bg", bg, 320,
            "Обновяване на FW с версия %0.2f.\nМоля, не премахвайте USB кабела по време на "
            "процеса!");
        row("327 en leading blank", en, 327, " is opened successfully.");
        row("329 en trailing blank", en, 329, "Missing response for MsgID: ");
        row("603 bg", bg, 603,
            "+ или 00 следвано от код на държавата и телефонен номер (+359... или 00359...)");
        row("623 en", en, 623,
            "Single response: Stop calling after the first response\nDial all: Call all contacts");
        row("701 bg", bg, 701, "Режим 'Stay on top'");
        row("1002 en", en, 1002, "busy (opened by another program)");
        row("1002 bg", bg, 1002, "зает (отворен от друга програма)");
        row("0 en", en, 0, "");
        row("0 bg", bg, 0, "");
        row("unknown en", en, 999, "");
        row("unknown bg", bg, 999, "");
        row("unknown in a used block bg", bg, 5, "");
    }

    void text() {
        QFETCH(quint16, language);
        QFETCH(quint16, id);
        QFETCH(QString, expected);
        QCOMPARE(TextIn(language, id), expected);
    }

    void everyIdHasBothTexts() {
        const std::vector<quint16> ids = StringTableIds();
        // 151 texts of the tool, the two access-rights notes of the Linux links, the two notes
        // of a lost serial device, the window's five (the cut-line note, the device error
        // count, the start-up options), the firmware updater's five (file filter, dialog
        // title, three reasons a file or key cannot be used), the four of settings and
        // script files that cannot be read or written, korvel-cli's 35, korvel-mkfw's 12, the
        // five reasons a serial port cannot be opened, the 39 causes and step names of
        // outcomes, the firmware transfer's wait for a chunk, the eight reasons a value cannot go
        // to a unit, the six reasons a path cannot be saved to, the 21 texts about the lines of a
        // settings file that are not applied, korvel-cli's three about the firmware key, the five
        // reasons a firmware key file cannot be used, the filter of the settings and script file
        // dialogs, the four of settings backups, korvel-cli's --json help and transfer rate,
        // korvel-mkfw's eight about new key files and test images, the window's 33 about where
        // values came from, the status bar, failed operations and backups, the 24 of the live
        // monitor and korvel-cli's status --watch, the unit model's 12 about values and numbers a
        // reset, a clearing update, an upload or the operator changed, and the link of a lost unit;
        // the two reasons no file can be saved in a folder, and korvel-cli's seven about a
        // refused save target, how far a stopped operation got, the bootloader and the port;
        // the backup question naming the unit and the status bar's "Open folder"; korvel-cli's
        // three about upload --verify and four about the chunk and restart waits;
        // the load box's heading for values a unit does not take; the 35 of many units (the
        // USB units to choose from, korvel-cli's list and provision); the file dialog's five
        // words for what a file is; the service history's 30 (its fault notices, korvel-cli's
        // history command and options, the columns, the window's button, dialog and setting) and
        // the four of a history on a PostgreSQL server (its driver, address, schema and option);
        // korvel-cli's ten at the edges of a run (the way on without a backup, a USB unit by its
        // serial number, a bound per unit and a flaky link, lost history rows, an empty name).
        QCOMPARE(ids.size(), std::size_t(491));
        QVERIFY(std::is_sorted(ids.begin(), ids.end()));
        QVERIFY(std::adjacent_find(ids.begin(), ids.end()) == ids.end());
        for (quint16 id : ids) {
            QVERIFY2(!TextIn(LangEnglish, id).isEmpty(), qPrintable(QString::number(id)));
            QVERIFY2(!TextIn(LangBulgarian, id).isEmpty(), qPrintable(QString::number(id)));
        }
    }

    void bulgarianKeepsPlaceholdersAndLineBreaks() {
        for (quint16 id : StringTableIds()) {
            const QString english = TextIn(LangEnglish, id);
            const QString bulgarian = TextIn(LangBulgarian, id);
            const QByteArray where = QByteArray::number(id);
            QVERIFY2(Placeholders(english) == Placeholders(bulgarian), where.constData());
            QVERIFY2(english.count(QLatin1Char('\n')) == bulgarian.count(QLatin1Char('\n')),
                     where.constData());
        }
    }

    void valueList_data() {
        QTest::addColumn<ValueList>("actual");
        QTest::addColumn<ValueList>("expected");
        QTest::newRow("incoming call")
            << IncomingCallList() << ValueList{{500, 0}, {501, 1}, {502, 2}, {503, 3},
                                               {504, 4}, {505, 5}, {506, 6}, {507, 7}};
        QTest::newRow("input action")
            << InputActionList() << ValueList{{508, 0}, {509, 1}, {510, 2}, {511, 3}};
    }

    void valueList() {
        QFETCH(ValueList, actual);
        QFETCH(ValueList, expected);
        QCOMPARE(actual.size(), expected.size());
        for (std::size_t i = 0; i < expected.size(); ++i) {
            QCOMPARE(actual[i].textId, expected[i].textId);
            QCOMPARE(actual[i].value, expected[i].value);
        }
    }
};

QTEST_GUILESS_MAIN(TestStringTable)
#include "tst_stringtable.moc"

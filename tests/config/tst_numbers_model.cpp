// The authorized numbers table without a link: rows per version, labels, the editing rule,
// colours, change marks, received rows and number checks.

#include "config/AuthorizedNumbers.h"
#include "config/NumbersMT.h"
#include "firmware/DeviceIdentity.h"
#include "protocol/Dispatcher.h"
#include "protocol/Exchange.h"
#include "protocol/Frame.h"
#include "protocol/TrafficLog.h"
#include "resources/StringTable.h"

#include <QBuffer>
#include <QSignalSpy>
#include <QTest>

namespace {

// Adds the trailer built by AddCrcTrailer, so a data row can hold a line in the same form the
// dispatcher gets from the link, unlike a settings-file line.
QString Line(const QString& withoutTrailer) {
    return AddCrcTrailer(withoutTrailer);
}

} // namespace

class TestNumbersModel : public QObject {
    Q_OBJECT

private slots:
    // Switches the interface back to English after every test function, because
    // labelsFollowTheLanguage leaves it in Bulgarian and later label checks expect English text.
    void cleanup() { SetUiLanguage(LangEnglish); }

    // Among these cases, only firmware 212 on hardware 220 gives the 500-row table. Firmware 0
    // gives no rows, and the older firmware or hardware cases give just the five main rows.
    void rowsForVersion_data() {
        QTest::addColumn<int>("fw");
        QTest::addColumn<int>("hw");
        QTest::addColumn<int>("rows");
        QTest::newRow("unknown") << 0 << 220 << 0;
        QTest::newRow("2.12 on 2.20") << 212 << 220 << 500;
        QTest::newRow("2.12 on 2.10") << 212 << 210 << 5;
        QTest::newRow("2.11 on 2.20") << 211 << 220 << 5;
        QTest::newRow("1.21") << 121 << 100 << 5;
    }

    void rowsForVersion() {
        QFETCH(int, fw);
        QFETCH(int, hw);
        QFETCH(int, rows);
        DeviceIdentity id;
        id.FwVersion = fw;
        id.HwVersion = hw;
        NumbersMT mt;
        mt.RebuildNumbersTable(id);
        QCOMPARE(mt.rowCount(), rows);
        // IDs run from 1. ID_IN_CMD is 0 on the five main rows and counts from 1 after them, so
        // index 5 is ID 6 with ID_IN_CMD 1 and index 499 is ID 500 with ID_IN_CMD 495. Every fresh
        // row is blank and unmarked.
        for (int r = 0; r < rows; ++r) {
            const NumberRow& row = mt.Rows().at(r);
            QCOMPARE(row.ID, r + 1);
            QCOMPARE(row.ID_IN_CMD, r < 5 ? 0 : r - 4);
            QVERIFY(row.NUMBER.isEmpty());
            QCOMPARE(row.REC_IS_CHANGED, 0);
        }
    }

    void labelsFollowTheLanguage() {
        NumbersMT mt;
        mt.Rebuild(500);
        // Only row 1's name carries a word after its ID; the other rows show the bare ID.
        QCOMPARE(mt.data(mt.index(0, NumbersMT::ColName)).toString(), QStringLiteral("1 Main"));
        QCOMPARE(mt.data(mt.index(1, NumbersMT::ColName)).toString(), QStringLiteral("2"));
        QCOMPARE(mt.data(mt.index(499, NumbersMT::ColName)).toString(), QStringLiteral("500"));
        QCOMPARE(mt.headerData(NumbersMT::ColNumber, Qt::Horizontal).toString(),
                 QStringLiteral("Phone number"));
        SetUiLanguage(LangBulgarian);
        // RelabelNumberNames must rewrite both the row names and the column header, and must
        // report it with exactly one headerDataChanged.
        QSignalSpy headers(&mt, &QAbstractItemModel::headerDataChanged);
        mt.RelabelNumberNames();
        QCOMPARE(headers.size(), 1);
        QCOMPARE(mt.data(mt.index(0, NumbersMT::ColName)).toString(),
                 QStringLiteral("1 ") + LoadText(20));
        // Without this check, the comparison above would also pass if the string table still
        // answered in English, so this check proves the language switch took effect.
        QVERIFY(LoadText(20) != QStringLiteral("Main"));
        QCOMPARE(mt.headerData(NumbersMT::ColNumber, Qt::Horizontal).toString(), LoadText(900));
    }

    // The editing rule and the colours of every column for a main and an extended row.
    void editingRuleAndColours_data() {
        QTest::addColumn<int>("id");
        QTest::addColumn<int>("column");
        QTest::addColumn<bool>("editable");
        QTest::addColumn<quint32>("rgb"); // 0 = the grid's normal background
        // Row 5 stands for a main row and row 7 for an extended one. NAME is read-only on both
        // rows, and NUMBER and INCOMING_CALL are editable on both. The four action and SMS columns
        // are editable and green only on the main row and grey on the extended row.
        const quint32 green = NumbersMT::MainRowRgb;
        const quint32 grey = NumbersMT::NotApplicableRgb;
        const struct {
            const char* name;
            int column;
            bool mainEditable;
            bool extEditable;
            quint32 mainRgb;
            quint32 extRgb;
        } cols[] = {
            {"NAME", NumbersMT::ColName, false, false, green, 0},
            {"NUMBER", NumbersMT::ColNumber, true, true, green, 0},
            {"INCOMING_CALL", NumbersMT::ColIncomingCall, true, true, green, 0},
            {"ACTION_IN1", NumbersMT::ColActionIn1, true, false, green, grey},
            {"ACTION_IN2", NumbersMT::ColActionIn2, true, false, green, grey},
            {"SMS_OUT1", NumbersMT::ColSmsOut1, true, false, green, grey},
            {"SMS_OUT2", NumbersMT::ColSmsOut2, true, false, green, grey},
        };
        // Each column gives two data rows, one per row ID, so the test runs fourteen cases.
        for (const auto& c : cols) {
            QTest::addRow("row 5 %s", c.name) << 5 << c.column << c.mainEditable << c.mainRgb;
            QTest::addRow("row 7 %s", c.name) << 7 << c.column << c.extEditable << c.extRgb;
        }
    }

    void editingRuleAndColours() {
        QFETCH(int, id);
        QFETCH(int, column);
        QFETCH(bool, editable);
        QFETCH(quint32, rgb);
        NumbersMT mt;
        mt.Rebuild(500);
        // Rows are addressed by ID, so the model row is id - 1.
        const QModelIndex cell = mt.index(id - 1, column);
        const Qt::ItemFlags f = mt.flags(cell);
        // A check column is edited through its check box, so either flag counts as editable.
        QCOMPARE(bool(f & (Qt::ItemIsEditable | Qt::ItemIsUserCheckable)), editable);
        const QVariant bg = mt.data(cell, NumbersMT::BackgroundRgbRole);
        // An invalid background variant means the grid's normal background and is compared as 0.
        QCOMPARE(bg.isValid() ? bg.toUInt() : 0u, rgb);

        // An edit through the model obeys the same rule and marks the row changed.
        bool accepted = false;
        // Check columns take a check state, NUMBER takes text and the other code columns take an
        // integer. Each value differs from what a blank row holds, so an accepted edit has to set
        // the mark.
        if (NumbersMT::IsCheckColumn(column))
            accepted = mt.setData(cell, Qt::Checked, Qt::CheckStateRole);
        else if (column == NumbersMT::ColNumber)
            accepted = mt.setData(cell, QStringLiteral("0044"));
        else
            accepted = mt.setData(cell, 2);
        QCOMPARE(accepted, editable);
        QCOMPARE(mt.Row(id)->REC_IS_CHANGED, editable ? 1 : 0);
    }

    // Writing the value a field already holds is accepted but leaves the row unmarked. A fresh
    // row's INCOMING_CALL is 0, so writing 0 keeps REC_IS_CHANGED at 0, while writing 3 sets it to
    // 1.
    void sameValueLeavesTheRowUnchanged() {
        NumbersMT mt;
        mt.Rebuild(5);
        QVERIFY(mt.setData(mt.index(0, NumbersMT::ColIncomingCall), 0));
        QCOMPARE(mt.Row(1)->REC_IS_CHANGED, 0);
        QVERIFY(mt.setData(mt.index(0, NumbersMT::ColIncomingCall), 3));
        QCOMPARE(mt.Row(1)->REC_IS_CHANGED, 1);
        // The display role gives the list text for code 3, while the edit role gives back the raw
        // code.
        QCOMPARE(mt.data(mt.index(0, NumbersMT::ColIncomingCall)).toString(),
                 QStringLiteral("Voice+Out 1 toggle"));
        QCOMPARE(mt.data(mt.index(0, NumbersMT::ColIncomingCall), Qt::EditRole).toInt(), 3);
        // StoreNumberRow overwrites every field of the row and clears the mark that the edit above
        // set.
        QVERIFY(mt.StoreNumberRow(1, QStringLiteral("+359"), 9, 0, 0, 0, 0));
        QCOMPARE(mt.Row(1)->REC_IS_CHANGED, 0);
        // A code with no list entry is kept and shown as nothing.
        QCOMPARE(mt.Row(1)->INCOMING_CALL, 9);
        QVERIFY(mt.data(mt.index(0, NumbersMT::ColIncomingCall)).toString().isEmpty());
    }

    // Replies reach their rows through the dispatcher; unknown rows are ignored.
    void receivedRows_data() {
        QTest::addColumn<int>("tableRows");
        QTest::addColumn<QString>("line");
        QTest::addColumn<int>("id");
        QTest::addColumn<QString>("number");
        QTest::addColumn<QList<int>>("codes"); // incoming, in1, in2, sms1, sms2
        // The index 495 in the line reaches ID 500, the inverse of ID_IN_CMD = ID - 5 on extended
        // rows.
        QTest::newRow("row 500") << 500 << Line(QStringLiteral("$$153,40,+447,3,495,")) << 500
                                 << QStringLiteral("+447") << QList<int>{3, 0, 0, 0, 0};
        QTest::newRow("sms 7 counts as 1")
            << 5 << Line(QStringLiteral("$$141,8,0888,1,2,3,7,0,")) << 2 << QStringLiteral("0888")
            << QList<int>{1, 2, 3, 1, 0};
        // This line goes in without a trailer, as a settings file holds it, and its index 1 lands
        // on row 6.
        QTest::newRow("file line 155 without trailer")
            << 500 << QStringLiteral("$$155,9,0044,5,1") << 6 << QStringLiteral("0044")
            << QList<int>{5, 0, 0, 0, 0};
        // The rejected cases expect ID 0, which no row has, so the final loop only checks that
        // every number stayed empty.
        QTest::newRow("extended row on a five-row table")
            << 5 << Line(QStringLiteral("$$153,40,+447,3,1,")) << 0 << QString() << QList<int>();
        // The five main rows also have ID_IN_CMD 0, so this case shows that an index of 0 in this
        // line reaches none of them.
        QTest::newRow("index 0 is no row")
            << 500 << Line(QStringLiteral("$$153,40,+447,3,0,")) << 0 << QString() << QList<int>();
        QTest::newRow("non-numeric field") << 5 << Line(QStringLiteral("$$138,8,0888,x,0,0,0,0,"))
                                           << 0 << QString() << QList<int>();
    }

    void receivedRows() {
        QFETCH(int, tableRows);
        QFETCH(QString, line);
        QFETCH(int, id);
        QFETCH(QString, number);
        QFETCH(QList<int>, codes);
        TrafficLog log;
        Exchange exchange(log);
        Dispatcher dispatcher(exchange, log);
        DeviceIdentity identity;
        NumbersMT mt;
        mt.Rebuild(tableRows);
        // Both marks are set before parsing, so in the row-500 case the final REC_IS_CHANGED of 0
        // shows that storing the reply cleared the mark.
        mt.SetRecIsChanged(tableRows, true);
        mt.SetRecIsChanged(5, true);
        AuthorizedNumbers numbers(exchange, identity, mt);
        numbers.RegisterHandlers(dispatcher);
        // A settings-file line carries no trailer; the file reader does not check one.
        dispatcher.ParseMessage(line, line.contains(QLatin1Char('*')));
        // Every other row must keep an empty number, which catches a reply stored in the wrong
        // row. Their marks are not checked.
        for (const NumberRow& r : mt.Rows()) {
            if (r.ID != id) {
                QVERIFY2(r.NUMBER.isEmpty(), qPrintable(QString::number(r.ID)));
                continue;
            }
            QCOMPARE(r.NUMBER, number);
            QCOMPARE(
                (QList<int>{r.INCOMING_CALL, r.ACTION_IN1, r.ACTION_IN2, r.SMS_OUT1, r.SMS_OUT2}),
                codes);
            QCOMPARE(r.REC_IS_CHANGED, 0);
        }
    }

    // The file target writes every row, in order, and leaves the marks alone; a bad number
    // writes nothing.
    void uploadToFile() {
        TrafficLog log;
        Exchange exchange(log);
        DeviceIdentity identity;
        NumbersMT mt;
        // Seven rows give the five main rows plus extended rows 6 and 7, so both line formats
        // appear in the file.
        mt.Rebuild(7);
        AuthorizedNumbers numbers(exchange, identity, mt);
        mt.setData(mt.index(0, NumbersMT::ColNumber), QStringLiteral("+359"));
        mt.setData(mt.index(0, NumbersMT::ColSmsOut2), Qt::Checked, Qt::CheckStateRole);
        mt.setData(mt.index(1, NumbersMT::ColActionIn1), 2); // blank row: sent as zeros
        // The blanks make this number fail IsValidPhoneNumber, and that one bad number must stop
        // the whole upload.
        mt.setData(mt.index(6, NumbersMT::ColNumber), QStringLiteral(" 77 "));
        QBuffer file;
        file.open(QIODevice::WriteOnly);
        // Each written line takes the next sequence number, 20 to 26 for the seven rows. The
        // refused upload must not use up any of them.
        exchange.SetNextSeqNo(20);
        QVERIFY(!numbers.UploadNumbers(UploadTarget::File, &file)); // " 77 " has blanks
        QVERIFY(file.data().isEmpty());
        QCOMPARE(exchange.NextSeqNo(), quint16(20));
        mt.setData(mt.index(6, NumbersMT::ColNumber), QStringLiteral("77"));
        QVERIFY(numbers.UploadNumbers(UploadTarget::File, &file));
        // Main rows are written as number and five codes, each under its own command. Extended
        // rows are written under $$155 as number, INCOMING_CALL and ID_IN_CMD. Row 2's ActionIn1
        // of 2 is not sent because its number is blank.
        QCOMPARE(file.data(), QByteArray("$$140,20,+359,0,0,0,0,1\r\n"
                                         "$$143,21,,0,0,0,0,0\r\n"
                                         "$$146,22,,0,0,0,0,0\r\n"
                                         "$$149,23,,0,0,0,0,0\r\n"
                                         "$$152,24,,0,0,0,0,0\r\n"
                                         "$$155,25,,0,1\r\n"
                                         "$$155,26,77,0,2\r\n"));
        // Rows 1, 2 and 7 were edited, and writing to the file leaves all three marks set.
        QCOMPARE(mt.ChangedCount(), 3);
        // The table has seven rows, so there is no ID 8 to format.
        QVERIFY(numbers.FormatNumberUpload(8, UploadTarget::Link).isEmpty());
    }

    void phoneNumbers_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        // An empty number is valid and a plus sign is accepted even inside the number. Blanks,
        // letters, dashes and a non-ASCII digit are refused.
        QTest::newRow("empty") << QString() << true;
        QTest::newRow("international") << QStringLiteral("+447700900123") << true;
        QTest::newRow("plus inside") << QStringLiteral("12+34") << true;
        QTest::newRow("with a blank") << QStringLiteral("+44 20") << false;
        QTest::newRow("letter") << QStringLiteral("0044a") << false;
        QTest::newRow("dash") << QStringLiteral("0888-1") << false;
        QTest::newRow("arabic-indic digit") << QStringLiteral("٣") << false;
    }

    void phoneNumbers() {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QCOMPARE(AuthorizedNumbers::IsValidPhoneNumber(text), valid);
    }
};

// QTEST_GUILESS_MAIN runs the slots without a GUI application; the moc include after it provides
// the Q_OBJECT code for a class defined in a source file.
QTEST_GUILESS_MAIN(TestNumbersModel)
#include "tst_numbers_model.moc"

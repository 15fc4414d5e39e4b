// The authorized numbers rows without a link: rows per version, labels, the editing rule,
// change marks, received rows and number checks.

#include "config/AuthorizedNumbers.h"
#include "config/NumbersTable.h"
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

// Puts the trailer from AddCrcTrailer on a line, giving it the form the dispatcher receives from
// the link.
QString Line(const QString& withoutTrailer) {
    return AddCrcTrailer(withoutTrailer);
}

} // namespace

class TestNumbersTable : public QObject {
    Q_OBJECT

private slots:
    // Restores English after each test, since labelsFollowTheLanguage leaves the Bulgarian texts
    // switched on.
    void cleanup() { SetUiLanguage(LangEnglish); }

    // Only firmware 212 with hardware 220 yields 500 rows here. A zero firmware yields none, and
    // the other cases yield the five main rows.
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
        NumbersTable table;
        table.RebuildNumbersTable(id);
        QCOMPARE(table.Rows().size(), rows);
        // IDs start at 1, and ID_IN_CMD counts extended rows only: ID 6 has 1 and ID 500 has 495,
        // while the main rows have 0.
        for (int r = 0; r < rows; ++r) {
            const NumberRow& row = table.Rows().at(r);
            QCOMPARE(row.ID, r + 1);
            QCOMPARE(row.ID_IN_CMD, r < 5 ? 0 : r - 4);
            QVERIFY(row.NUMBER.isEmpty());
            QCOMPARE(row.REC_IS_CHANGED, 0);
        }
    }

    void labelsFollowTheLanguage() {
        NumbersTable table;
        table.Rebuild(500);
        QCOMPARE(table.Row(1)->NAME, QStringLiteral("1 Main"));
        QCOMPARE(table.Row(2)->NAME, QStringLiteral("2"));
        QCOMPARE(table.Row(500)->NAME, QStringLiteral("500"));
        SetUiLanguage(LangBulgarian);
        // RelabelNumberNames emits NamesRelabelled once. Row 1 then takes LoadText(20) after its
        // ID, while row 2 keeps its bare ID.
        QSignalSpy relabelled(&table, &NumbersTable::NamesRelabelled);
        table.RelabelNumberNames();
        QCOMPARE(relabelled.size(), 1);
        QCOMPARE(table.Row(1)->NAME, QStringLiteral("1 ") + LoadText(20));
        // This check proves the Bulgarian text really differs, so the comparison above cannot pass
        // on English text.
        QVERIFY(LoadText(20) != QStringLiteral("Main"));
        QCOMPARE(table.Row(2)->NAME, QStringLiteral("2"));
    }

    // The editing rule for every field of a main and an extended row; an accepted edit marks
    // the row changed and tells which row.
    void editingRule_data() {
        QTest::addColumn<int>("id");
        QTest::addColumn<int>("field");
        QTest::addColumn<bool>("editable");
        // Main row 5 accepts every field, so only the extended-row flag varies. Row 7 keeps NUMBER
        // and INCOMING_CALL editable and refuses the action and SMS fields.
        const struct {
            const char* name;
            NumbersTable::Field field;
            bool extEditable;
        } fields[] = {
            {"NUMBER", NumbersTable::Number, true},
            {"INCOMING_CALL", NumbersTable::IncomingCall, true},
            {"ACTION_IN1", NumbersTable::ActionIn1, false},
            {"ACTION_IN2", NumbersTable::ActionIn2, false},
            {"SMS_OUT1", NumbersTable::SmsOut1, false},
            {"SMS_OUT2", NumbersTable::SmsOut2, false},
        };
        // Six fields times two rows give twelve cases.
        for (const auto& f : fields) {
            QTest::addRow("row 5 %s", f.name) << 5 << int(f.field) << true;
            QTest::addRow("row 7 %s", f.name) << 7 << int(f.field) << f.extEditable;
        }
    }

    void editingRule() {
        QFETCH(int, id);
        QFETCH(int, field);
        QFETCH(bool, editable);
        // The field travels through the test data as an int and is cast back to the enum here.
        const auto f = NumbersTable::Field(field);
        NumbersTable table;
        table.Rebuild(500);
        // The static Editable rule and the edit methods must agree: a refused edit returns false,
        // sets no mark and emits no RowChanged.
        QCOMPARE(NumbersTable::Editable(id, f), editable);
        QSignalSpy changed(&table, &NumbersTable::RowChanged);
        // NUMBER is edited with text and the code fields with 2. Both differ from a blank row, so
        // an accepted edit must mark the row.
        const bool accepted = f == NumbersTable::Number
                                  ? table.EditNumber(id, QStringLiteral("0044"))
                                  : table.EditCode(id, f, 2);
        QCOMPARE(accepted, editable);
        QCOMPARE(table.Row(id)->REC_IS_CHANGED, editable ? 1 : 0);
        QCOMPARE(changed.size(), editable ? 1 : 0);
        // RowChanged carries the zero-based row, id - 1. A refused code edit must leave the stored
        // code at 0.
        if (editable)
            QCOMPARE(changed.first().first().toInt(), id - 1);
        else
            QCOMPARE(NumbersTable::Code(*table.Row(id), f), 0); // refused: nothing stored
    }

    void sameValueLeavesTheRowUnchanged() {
        NumbersTable table;
        table.Rebuild(5);
        // Writing 0 over a fresh row's 0 is accepted but sets no mark; writing 3 then sets it.
        QVERIFY(table.EditCode(1, NumbersTable::IncomingCall, 0));
        QCOMPARE(table.Row(1)->REC_IS_CHANGED, 0);
        QVERIFY(table.EditCode(1, NumbersTable::IncomingCall, 3));
        QCOMPARE(table.Row(1)->REC_IS_CHANGED, 1);
        QCOMPARE(table.Row(1)->INCOMING_CALL, 3);
        // StoreNumberRow clears the mark and keeps the unlisted code 9 as it was given.
        QVERIFY(table.StoreNumberRow(1, QStringLiteral("+359"), 9, 0, 0, 0, 0));
        QCOMPARE(table.Row(1)->REC_IS_CHANGED, 0);
        // A code with no list entry is kept.
        QCOMPARE(table.Row(1)->INCOMING_CALL, 9);
        // Setting the number to the text it already holds leaves the row unmarked.
        QVERIFY(table.EditNumber(1, QStringLiteral("+359")));
        QCOMPARE(table.Row(1)->REC_IS_CHANGED, 0);
        // An SMS flag is 0 or 1 whatever code it is given.
        QVERIFY(table.EditCode(2, NumbersTable::SmsOut1, 7));
        QCOMPARE(table.Row(2)->SMS_OUT1, 1);
        // The table has five rows, so ID 6 is refused, and ID 0 is refused because IDs start at 1.
        QVERIFY(!table.EditNumber(6, QStringLiteral("1")));
        QVERIFY(!table.EditCode(0, NumbersTable::IncomingCall, 1));
    }

    // Replies reach their rows through the dispatcher; unknown rows are ignored.
    void receivedRows_data() {
        QTest::addColumn<int>("tableRows");
        QTest::addColumn<QString>("line");
        QTest::addColumn<int>("id");
        QTest::addColumn<QString>("number");
        QTest::addColumn<QList<int>>("codes"); // incoming, in1, in2, sms1, sms2
        // Index 495 maps back to ID 500, since extended rows have ID_IN_CMD = ID - 5.
        QTest::newRow("row 500") << 500 << Line(QStringLiteral("$$153,40,+447,3,495,")) << 500
                                 << QStringLiteral("+447") << QList<int>{3, 0, 0, 0, 0};
        QTest::newRow("sms 7 counts as 1")
            << 5 << Line(QStringLiteral("$$141,8,0888,1,2,3,7,0,")) << 2 << QStringLiteral("0888")
            << QList<int>{1, 2, 3, 1, 0};
        // Without a trailer, as in a settings file, index 1 reaches row 6.
        QTest::newRow("file line 155 without trailer")
            << 500 << QStringLiteral("$$155,9,0044,5,1") << 6 << QStringLiteral("0044")
            << QList<int>{5, 0, 0, 0, 0};
        // ID 0 matches no row, so for the rejected lines the final loop checks only that every
        // number stays empty.
        QTest::newRow("extended row on a five-row table")
            << 5 << Line(QStringLiteral("$$153,40,+447,3,1,")) << 0 << QString() << QList<int>();
        // The main rows carry ID_IN_CMD 0 as well, so this case shows an index of 0 does not reach
        // them.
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
        NumbersTable mt;
        mt.Rebuild(tableRows);
        // The marks are set before parsing, so a received row that ends with REC_IS_CHANGED 0
        // shows that storing it cleared the mark.
        mt.SetRecIsChanged(tableRows, true);
        mt.SetRecIsChanged(5, true);
        AuthorizedNumbers numbers(exchange, identity, mt);
        numbers.RegisterHandlers(dispatcher);
        // A settings-file line carries no trailer; the file reader does not check one.
        dispatcher.ParseMessage(line, line.contains(QLatin1Char('*')));
        // A number found in any row other than the expected one means the reply went to the wrong
        // row. Marks on those rows are not checked.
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
        NumbersTable mt;
        // Five main rows and two extended rows, so both line layouts are written.
        mt.Rebuild(7);
        AuthorizedNumbers numbers(exchange, identity, mt);
        mt.EditNumber(1, QStringLiteral("+359"));
        mt.EditCode(1, NumbersTable::SmsOut2, 1);
        mt.EditCode(2, NumbersTable::ActionIn1, 2); // blank row: sent as zeros
        // The blanks fail IsValidPhoneNumber, which has to stop the upload before any line is
        // written.
        mt.EditNumber(7, QStringLiteral(" 77 "));
        QBuffer file;
        file.open(QIODevice::WriteOnly);
        // Lines take sequence numbers 20 to 26 in row order. The refused upload must leave the
        // counter at 20.
        exchange.SetNextSeqNo(20);
        QVERIFY(!numbers.UploadNumbers(UploadTarget::File, &file)); // " 77 " has blanks
        QVERIFY(file.data().isEmpty());
        QCOMPARE(exchange.NextSeqNo(), quint16(20));
        mt.EditNumber(7, QStringLiteral("77"));
        QVERIFY(numbers.UploadNumbers(UploadTarget::File, &file));
        // Main rows send number and five codes; extended rows send number, INCOMING_CALL and
        // ID_IN_CMD under $$155. Row 2's code is dropped to zeros because its number is empty.
        QCOMPARE(file.data(), QByteArray("$$140,20,+359,0,0,0,0,1\r\n"
                                         "$$143,21,,0,0,0,0,0\r\n"
                                         "$$146,22,,0,0,0,0,0\r\n"
                                         "$$149,23,,0,0,0,0,0\r\n"
                                         "$$152,24,,0,0,0,0,0\r\n"
                                         "$$155,25,,0,1\r\n"
                                         "$$155,26,77,0,2\r\n"));
        // Rows 1, 2 and 7 were edited, and the file upload keeps all three marks.
        QCOMPARE(mt.ChangedCount(), 3);
        // There is no row 8 in a seven-row table, so nothing is formatted for it.
        QVERIFY(numbers.FormatNumberUpload(8, UploadTarget::Link).isEmpty());
    }

    void phoneNumbers_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        // An empty text passes and a plus sign may stand anywhere. Blanks, letters, dashes and a
        // non-ASCII digit fail.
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

// Runs the slots without a GUI application; the moc include provides Q_OBJECT support for this
// source-file class.
QTEST_GUILESS_MAIN(TestNumbersTable)
#include "tst_numbers_table.moc"

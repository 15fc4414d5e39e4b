// The grid's model over the numbers rows: texts and headers per language, the editing rule
// per cell, colours, check boxes, list texts, and that it follows the rows it shows.

#include "config/NumbersTable.h"
#include "resources/StringTable.h"
#include "ui/NumbersMT.h"

#include <QSignalSpy>
#include <QTest>

class TestNumbersModel : public QObject {
    Q_OBJECT

private slots:
    // Runs after every test function, so a test that switched to Bulgarian does not leave later
    // tests comparing against English texts.
    void cleanup() { SetUiLanguage(LangEnglish); }

    // The model is built before the table has rows, so the 500 rows can only reach it through the
    // table's rebuild. Row 0 alone carries the main caption; every other row shows just its
    // one-based number. Relabelling after the language switch must emit exactly one
    // headerDataChanged. It must also rewrite both the first row's caption and the number column's
    // header from the string table.
    void labelsFollowTheLanguage() {
        NumbersTable table;
        NumbersMT mt(table);
        table.Rebuild(500);
        QCOMPARE(mt.rowCount(), 500);
        QCOMPARE(mt.data(mt.index(0, NumbersMT::ColName)).toString(), QStringLiteral("1 Main"));
        QCOMPARE(mt.data(mt.index(1, NumbersMT::ColName)).toString(), QStringLiteral("2"));
        QCOMPARE(mt.data(mt.index(499, NumbersMT::ColName)).toString(), QStringLiteral("500"));
        QCOMPARE(mt.headerData(NumbersMT::ColNumber, Qt::Horizontal).toString(),
                 QStringLiteral("Phone number"));
        SetUiLanguage(LangBulgarian);
        QSignalSpy headers(&mt, &QAbstractItemModel::headerDataChanged);
        table.RelabelNumberNames();
        QCOMPARE(headers.size(), 1);
        QCOMPARE(mt.data(mt.index(0, NumbersMT::ColName)).toString(),
                 QStringLiteral("1 ") + LoadText(20));
        // Proves the caption really changed with the language rather than matching the English
        // text by chance.
        QVERIFY(LoadText(20) != QStringLiteral("Main"));
        QCOMPARE(mt.headerData(NumbersMT::ColNumber, Qt::Horizontal).toString(), LoadText(900));
    }

    // The editing rule and the colours of every column for a main and an extended row.
    void editingRuleAndColours_data() {
        QTest::addColumn<int>("id");
        QTest::addColumn<int>("column");
        QTest::addColumn<bool>("editable");
        QTest::addColumn<quint32>("rgb"); // 0 = the grid's normal background
        // Taken from the model's own constants, so the table checks which cells are coloured and
        // not the colour values themselves.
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
            {"read button", NumbersMT::ColReadButton, false, false, 0, 0},
        };
        // Each column yields two data rows: id 5 with the main-row expectations and id 7 with the
        // extended-row ones.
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
        NumbersTable table;
        table.Rebuild(500);
        NumbersMT mt(table);
        // Row ids are one-based, so id 5 is model row 4.
        const QModelIndex cell = mt.index(id - 1, column);
        const Qt::ItemFlags f = mt.flags(cell);
        // Check-box cells count as editable through ItemIsUserCheckable, other editable cells
        // through ItemIsEditable.
        QCOMPARE(bool(f & (Qt::ItemIsEditable | Qt::ItemIsUserCheckable)), editable);
        const QVariant bg = mt.data(cell, NumbersMT::BackgroundRgbRole);
        // A missing background role reads as 0, which the table uses for the grid's normal
        // background.
        QCOMPARE(bg.isValid() ? bg.toUInt() : 0u, rgb);

        // An edit through the model obeys the same rule and marks the row changed.
        QSignalSpy changed(&mt, &QAbstractItemModel::dataChanged);
        bool accepted = false;
        // The value written depends on the column kind: a check state for check columns, a number
        // text for the number column, and code 2 for the rest. The name and read-button columns
        // must refuse whichever of these they receive.
        if (NumbersMT::IsCheckColumn(column))
            accepted = mt.setData(cell, Qt::Checked, Qt::CheckStateRole);
        else if (column == NumbersMT::ColNumber)
            accepted = mt.setData(cell, QStringLiteral("0044"));
        else
            accepted = mt.setData(cell, 2);
        QCOMPARE(accepted, editable);
        // Row() takes the one-based id, not the model row.
        QCOMPARE(table.Row(id)->REC_IS_CHANGED, editable ? 1 : 0);
        QCOMPARE(mt.data(cell, NumbersMT::RecIsChangedRole).toInt(), editable ? 1 : 0);
        // A refused edit must emit no dataChanged at all.
        QCOMPARE(changed.isEmpty(), !editable);
    }

    // Codes show as their list texts, flags as check boxes; the edit role holds the code.
    void cellTexts() {
        NumbersTable table;
        table.Rebuild(5);
        NumbersMT mt(table);
        // Code 3 in the incoming-call column displays as its list text, while EditRole returns the
        // raw code.
        QVERIFY(mt.setData(mt.index(0, NumbersMT::ColIncomingCall), 3));
        QCOMPARE(mt.data(mt.index(0, NumbersMT::ColIncomingCall)).toString(),
                 QStringLiteral("Voice+Out 1 toggle"));
        QCOMPARE(mt.data(mt.index(0, NumbersMT::ColIncomingCall), Qt::EditRole).toInt(), 3);
        // A non-numeric value is refused and leaves the stored code 3 in place, as the next check
        // confirms.
        QVERIFY(!mt.setData(mt.index(0, NumbersMT::ColIncomingCall), QStringLiteral("x")));
        QCOMPARE(table.Row(1)->INCOMING_CALL, 3);
        // A code with no list entry shows nothing.
        QVERIFY(table.StoreNumberRow(1, QStringLiteral("+359"), 9, 0, 0, 1, 0));
        QVERIFY(mt.data(mt.index(0, NumbersMT::ColIncomingCall)).toString().isEmpty());
        QCOMPARE(mt.data(mt.index(0, NumbersMT::ColSmsOut1), Qt::CheckStateRole).toInt(),
                 int(Qt::Checked));
        QCOMPARE(mt.data(mt.index(0, NumbersMT::ColSmsOut2), Qt::CheckStateRole).toInt(),
                 int(Qt::Unchecked));
        // Unchecking through CheckStateRole stores 0 in the row's field.
        QVERIFY(mt.setData(mt.index(0, NumbersMT::ColSmsOut1), Qt::Unchecked, Qt::CheckStateRole));
        QCOMPARE(table.Row(1)->SMS_OUT1, 0);
        // The read button's tooltip comes from the string table.
        QCOMPARE(mt.data(mt.index(0, NumbersMT::ColReadButton), Qt::ToolTipRole).toString(),
                 LoadText(600));
    }

    // Rows the core rebuilds or receives reach the grid.
    void followsTheRows() {
        NumbersTable table;
        NumbersMT mt(table);
        // The spy is attached before the first rebuild, so the model starts with no rows and every
        // row it later reports came from watching the table.
        QSignalSpy reset(&mt, &QAbstractItemModel::modelReset);
        table.Rebuild(7);
        // A rebuild resets the model once rather than inserting rows.
        QCOMPARE(reset.size(), 1);
        QCOMPARE(mt.rowCount(), 7);
        QSignalSpy changed(&mt, &QAbstractItemModel::dataChanged);
        // Storing one row emits a single dataChanged whose index is model row 5, that is id 6
        // minus one.
        QVERIFY(table.StoreNumberRow(6, QStringLiteral("0044"), 1, 0, 0, 0, 0));
        QCOMPARE(changed.size(), 1);
        QCOMPARE(changed.first().at(0).toModelIndex().row(), 5);
        QCOMPARE(mt.data(mt.index(5, NumbersMT::ColNumber)).toString(), QStringLiteral("0044"));
        // The 1 passed after the number shows up in ColIdInCmd.
        QCOMPARE(mt.data(mt.index(5, NumbersMT::ColIdInCmd)).toInt(), 1);
        // Emptying the table resets the model a second time and leaves it without rows.
        table.EmptyTable();
        QCOMPARE(reset.size(), 2);
        QCOMPARE(mt.rowCount(), 0);
    }
};

QTEST_MAIN(TestNumbersModel)
#include "tst_numbers_model.moc"

// Both languages everywhere: Qt's own texts (message box buttons, file dialogs, the edit menu of
// a line edit) follow the language switch of the real window, as the tool's own texts do.

#include "common/WindowControls.h"
#include "firmware/ScriptTransfer.h"
#include "resources/SettingsLocation.h"
#include "resources/StringTable.h"
#include "ui/MainWindow.h"
#include "ui/OperatorDialogs.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

// A text as the operator reads it: no mnemonic marker, no shortcut after the tab.
QString Plain(QString text) {
    text.remove(QLatin1Char('&'));
    return text.section(QLatin1Char('\t'), 0, 0);
}

// Runs inspect on the modal dialog the next call opens, then closes it with reject().
void OnNextModal(std::function<void(QWidget*)> inspect) {
    QTimer::singleShot(0, [inspect] {
        QWidget* modal = nullptr;
        if (!QTest::qWaitFor([&modal] { return (modal = QApplication::activeModalWidget()); },
                             5000))
            return;
        inspect(modal);
        if (auto* dialog = qobject_cast<QDialog*>(modal))
            dialog->reject();
    });
}

QStringList ButtonTexts(const QWidget* dialog) {
    QStringList texts;
    for (const QDialogButtonBox* box : dialog->findChildren<QDialogButtonBox*>())
        for (const QAbstractButton* b : box->buttons())
            texts.append(Plain(b->text()));
    return texts;
}

} // namespace

class TestWindowLanguage : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void qtTextsFollowTheSwitch_data();
    void qtTextsFollowTheSwitch();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestWindowLanguage::init() {
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    SetSettingsBaseFolderOverride(m_dir->path());
}

void TestWindowLanguage::cleanup() {
    SetSettingsBaseFolderOverride(QString());
    SetUiLanguage(LangEnglish);
    m_dir.reset();
}

void TestWindowLanguage::qtTextsFollowTheSwitch_data() {
    QTest::addColumn<QList<int>>("items"); // the language items chosen, in order
    QTest::addColumn<QStringList>("yesNo");
    QTest::addColumn<QString>("cancel");
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("copy");
    QTest::addColumn<QString>("filter"); // the tool's own text in Qt's dialog
    QTest::addColumn<QString>("folder"); // the file dialog's type of a folder
    QTest::newRow("Bulgarian") << QList<int>{0} << QStringList{"Да", "Не"} << "Отказ"
                               << "Име на файла:"
                               << "Копиране"
                               << "Текстови файлове (*.txt)"
                               << "Папка";
    QTest::newRow("English again") << QList<int>{0, 1} << QStringList{"Yes", "No"} << "Cancel"
                                   << "File name:"
                                   << "Copy"
                                   << "Text files (*.txt)"
                                   << "Folder";
}

void TestWindowLanguage::qtTextsFollowTheSwitch() {
    QFETCH(QList<int>, items);
    QFETCH(QStringList, yesNo);
    QFETCH(QString, cancel);
    QFETCH(QString, fileName);
    QFETCH(QString, copy);
    QFETCH(QString, filter);
    QFETCH(QString, folder);
    TKVServMainF w; // with its own dialogs: real message boxes and file dialogs
    for (int item : items)
        Ctl<QComboBox>(w, "LanguageCBox")->setCurrentIndex(item);

    QStringList boxButtons;
    OnNextModal([&boxButtons](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        if (box)
            boxButtons = QStringList{Plain(box->button(QMessageBox::Yes)->text()),
                                     Plain(box->button(QMessageBox::No)->text())};
    });
    w.Dialogs().AskYesNo(LoadText(302));
    QCOMPARE(boxButtons, yesNo);

    QStringList fileButtons;
    QStringList fileLabels;
    QStringList filters;
    OnNextModal([&](QWidget* modal) {
        fileButtons = ButtonTexts(modal);
        if (auto* dialog = qobject_cast<QFileDialog*>(modal))
            filters = dialog->nameFilters();
        for (const QLabel* label : modal->findChildren<QLabel*>())
            fileLabels.append(Plain(label->text()));
    });
    w.LoadBtnClick(); // "Load script from file"
    QVERIFY2(!filters.isEmpty() && filters.first() == filter,
             qPrintable(filters.join(QLatin1Char('|'))));
    QVERIFY2(fileButtons.contains(cancel), qPrintable(fileButtons.join(QLatin1Char('|'))));
    QVERIFY2(fileLabels.contains(fileName), qPrintable(fileLabels.join(QLatin1Char('|'))));

    std::unique_ptr<QMenu> menu(Ctl<QLineEdit>(w, "DeviceNameEdit")->createStandardContextMenu());
    QStringList actions;
    for (const QAction* a : menu->actions())
        actions.append(Plain(a->text()));
    QVERIFY2(actions.contains(copy), qPrintable(actions.join(QLatin1Char('|'))));

    // What the file dialog's list says a folder is (Qt's translation lacks it).
    QCOMPARE(QFileIconProvider().type(QFileInfo(m_dir->path())), folder);
}

QTEST_MAIN(TestWindowLanguage)
#include "tst_window_language.moc"

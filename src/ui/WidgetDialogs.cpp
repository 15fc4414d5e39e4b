/*
 * Implements the operator dialogs with Qt message boxes and file dialogs parented to m_parent,
 * each titled with the application's display name. Most calls block in exec() or a static
 * QMessageBox call until the operator answers. ShowNonBlocking instead shows a self-deleting box
 * and returns at once. DeviceError keeps its open box in m_deviceErrorBox, so reports that arrive
 * while that box waits only raise a counter in its informative text. File filters in the
 * "description|patterns" form pass through ToQtFilter before they reach QFileDialog.
 */
#include "ui/WidgetDialogs.h"

#include "resources/StringTable.h"

#include <QClipboard>
#include <QFileDialog>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QStringList>

namespace {
// String-table entry for the caption of ShowPath's copy button.
constexpr quint16 kCopyPath = 2071;
} // namespace

QString TWidgetDialogs::Title() const {
    return QGuiApplication::applicationDisplayName();
}

void TWidgetDialogs::Error(const QString& text) {
    QMessageBox::critical(m_parent, Title(), text, QMessageBox::Ok);
}

void TWidgetDialogs::DeviceError(const QString& text) {
    // A report that arrives while the first box is still inside exec(), through its event loop,
    // does not open a second box. It only updates the count: after two more reports, text 704 gets
    // 2 as its argument.
    if (m_deviceErrorBox) {
        ++m_moreDeviceErrors;
        m_deviceErrorBox->setInformativeText(LoadText(704).arg(m_moreDeviceErrors));
        return;
    }
    // On the heap: the parent may go away while the box waits for the operator.
    auto* box = new QMessageBox(QMessageBox::Critical, Title(), text, QMessageBox::Ok, m_parent);
    m_deviceErrorBox = box;
    m_moreDeviceErrors = 0;
    box->exec();
    // The QPointer is null if the parent already deleted the box, and deleting null does nothing.
    // Resetting the pointer lets the next report open a new box.
    delete m_deviceErrorBox.data();
    m_deviceErrorBox = nullptr;
}

void TWidgetDialogs::ShowPath(const QString& text, const QString& path) {
    QMessageBox box(QMessageBox::Information, Title(), text, QMessageBox::Ok, m_parent);
    box.setInformativeText(path);
    box.setTextInteractionFlags(Qt::TextSelectableByMouse);
    QPushButton* copy = box.addButton(LoadText(kCopyPath), QMessageBox::ActionRole);
    box.exec();
    // Closing with Ok or Escape leaves the clipboard unchanged; only the copy button writes the
    // path.
    if (box.clickedButton() == copy)
        QGuiApplication::clipboard()->setText(path);
}

void TWidgetDialogs::Information(const QString& text) {
    QMessageBox::information(m_parent, Title(), text, QMessageBox::Ok);
}

void TWidgetDialogs::Warning(const QString& text) {
    QMessageBox::warning(m_parent, Title(), text, QMessageBox::Ok);
}

bool TWidgetDialogs::AskYesNo(const QString& text) {
    // No is the default button, so Enter answers No.
    return QMessageBox::question(m_parent, Title(), text, QMessageBox::Yes | QMessageBox::No,
                                 QMessageBox::No) == QMessageBox::Yes;
}

bool TWidgetDialogs::AskYesNoDefaultYes(const QString& text) {
    return QMessageBox::question(m_parent, Title(), text, QMessageBox::Yes | QMessageBox::No,
                                 QMessageBox::Yes) == QMessageBox::Yes;
}

bool TWidgetDialogs::AskOkCancel(const QString& text) {
    // Cancel or closing the box returns false.
    return QMessageBox::information(m_parent, Title(), text, QMessageBox::Ok | QMessageBox::Cancel,
                                    QMessageBox::Ok) == QMessageBox::Ok;
}

QString TWidgetDialogs::OpenFile(const QString& title, const QString& filter) {
    return QFileDialog::getOpenFileName(m_parent, title, QString(), ToQtFilter(filter), nullptr,
                                        QFileDialog::DontUseNativeDialog);
}

QString TWidgetDialogs::SaveFile(const QString& title, const QString& filter,
                                 const QString& defaultSuffix) {
    QFileDialog dialog(m_parent, title, QString(), ToQtFilter(filter));
    // Qt's own dialog: a desktop's native one speaks the desktop's language, not the tool's.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    QString suffix = defaultSuffix;
    // ".txt" and "txt" both give the suffix "txt".
    if (suffix.startsWith(QLatin1Char('.')))
        suffix.remove(0, 1);
    dialog.setDefaultSuffix(suffix);
    // Asking before overwriting is the dialog's default; keep it explicit.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, false);
    // A rejected dialog or an empty selection returns an empty string.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}

void TWidgetDialogs::InformationNonBlocking(const QString& text) {
    ShowNonBlocking(QMessageBox::Information, text);
}

void TWidgetDialogs::ErrorNonBlocking(const QString& text) {
    ShowNonBlocking(QMessageBox::Critical, text);
}

void TWidgetDialogs::ShowNonBlocking(QMessageBox::Icon icon, const QString& text) {
    // Not modal and not waited for: the caller goes on and the link keeps being serviced.
    auto* box = new QMessageBox(icon, Title(), text, QMessageBox::Ok, m_parent);
    // The box frees itself when the operator closes it. It also goes with its parent if the parent
    // is deleted first.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::NonModal);
    box->show();
}

QString TWidgetDialogs::ToQtFilter(const QString& filter) {
    // Without any '|' the filter is taken to be in Qt form already.
    if (!filter.contains(QLatin1Char('|')))
        return filter;
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList entries;
    // Parts are read in description/pattern pairs, and an odd trailing part is dropped. For
    // example, "Logs|*.txt;*.log" gives the description "Logs" and the patterns "*.txt *.log", and
    // the entry becomes "Logs (*.txt *.log)".
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString description = parts.at(i).trimmed();
        const QString patterns =
            QString(parts.at(i + 1)).replace(QLatin1Char(';'), QLatin1Char(' '));
        // A description that already has a '(' keeps its own pattern list as written.
        if (!description.contains(QLatin1Char('(')))
            description += QStringLiteral(" (") + patterns + QLatin1Char(')');
        entries.append(description);
    }
    return entries.join(QStringLiteral(";;"));
}

#include "prompts.h"

#include <QInputDialog>

#include "channel.h"

#include <QFileDialog>
#include <QPrintDialog>
#include <QPrinter>
#include <QStringList>

namespace {
const QString kTitle = QStringLiteral("確認");
}

QString QtFileFilter(const QString& filter) {
    const QStringList parts = filter.split(u'|');
    QStringList names;
    for (int i = 0; i < parts.size(); i += 2) names << parts[i];
    return names.join(QStringLiteral(";;"));
}

QMessageBox::StandardButton QtPrompts::Question(const QString& text, QMessageBox::StandardButtons buttons) {
    return QMessageBox::question(parent_, kTitle, text, buttons);
}

void QtPrompts::Information(const QString& text) { QMessageBox::information(parent_, kTitle, text); }

void QtPrompts::Warning(const QString& text) { QMessageBox::warning(parent_, kTitle, text); }

QString QtPrompts::OpenFileName(const QString& title, const QString& filter) {
    return QFileDialog::getOpenFileName(parent_, title, QString(), QtFileFilter(filter));
}

QString QtPrompts::SaveFileName(const QString& title, const QString& filter) {
    // The program asks its own overwrite question after appending the extension.
    return QFileDialog::getSaveFileName(parent_, title, QString(), QtFileFilter(filter), nullptr,
                                        QFileDialog::DontConfirmOverwrite);
}

bool QtPrompts::ChoosePrinter(QString& name, QString& port) {
    QPrinter printer;
    QPrintDialog dialog(&printer, parent_);
    if (dialog.exec() != QDialog::Accepted) return false;
    name = printer.printerName();
    port = QString::fromStdString(vorn::PrinterPortOf(name.toStdString()));
    return true;
}

QString QtPrompts::ChooseSerialDevice(const QString& port, const QStringList& present, const QString& current) {
    QStringList items = present;
    if (!items.contains(current)) items.prepend(current);
    bool ok = false;
    const QString chosen = QInputDialog::getItem(parent_, QStringLiteral("ポートの割り当て"),
                                                 port + QStringLiteral(" に使うデバイス（一覧から選ぶか、パスを入力）："), items,
                                                 static_cast<int>(items.indexOf(current)), true, &ok);
    return ok ? chosen : QString();
}

#include "prompts.h"

#include <QApplication>
#include <QComboBox>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QIdentityProxyModel>
#include <QLocale>
#include <QHeaderView>
#include <QPointer>
#include <QInputDialog>
#include <QTreeView>

#include "accessibility.h"
#include "channel.h"
#include "file_names.h"

#include <QFileDialog>
#include <QPrintDialog>
#include <QPrinter>
#include <QStringList>

namespace {
const QString kTitle = QStringLiteral("確認");

// A message belongs to the window the user is in (a dialog's message returns the focus to
// that dialog), else to the main window. Right after a file dialog has closed no window is
// active yet: the window that opened it is still the user's.
QWidget* Owner(QWidget* fallback) {
    static QPointer<QWidget> last;
    QWidget* active = QApplication::activeWindow();
    if (active && active->isVisible() && !qobject_cast<QFileDialog*>(active)) last = active;
    return last && last->isVisible() ? last.data() : fallback;
}
}  // namespace

QString QtFileFilter(const QString& filter) {
    const QStringList parts = filter.split(u'|');
    QStringList names;
    for (int i = 0; i < parts.size(); i += 2) names << parts[i];
    return names.join(QStringLiteral(";;"));
}

QMessageBox::StandardButton QtPrompts::Question(const QString& text, QMessageBox::StandardButtons buttons) {
    return QMessageBox::question(Owner(parent_), kTitle, text, buttons);
}

void QtPrompts::Information(const QString& text) { QMessageBox::information(Owner(parent_), kTitle, text); }

void QtPrompts::Warning(const QString& text) { QMessageBox::warning(Owner(parent_), kTitle, text); }

namespace {
// Qt's own file dialog writes sizes and dates in the session's locale (QLocale::system(): "16 Dec
// 2026" where the system has no Japanese locale), not in the program's: written here afresh in
// the program's locale (QLocale()).
class ProgramLocaleColumns : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;
    QVariant data(const QModelIndex& index, int role) const override {
        const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
        if (role != Qt::DisplayRole || !files || !index.isValid()) return QIdentityProxyModel::data(index, role);
        const QModelIndex source = mapToSource(index);
        if (index.column() == 1 && !files->isDir(source)) return QLocale().formattedDataSize(files->size(source));
        if (index.column() == 3) return QLocale().toString(files->lastModified(source), QLocale::ShortFormat);
        return QIdentityProxyModel::data(index, role);
    }
};
}  // namespace

void FitFileDialogColumns(QFileDialog& dialog) {
    // Qt's own dialog: sizes and dates in the program's locale, before the columns are fitted to
    // them (a new model resets the columns).
    if (dialog.findChild<QTreeView*>()) dialog.setProxyModel(new ProgramLocaleColumns(&dialog));
    // Sizes, kinds and dates shown whole, not cut.
    if (auto* tree = dialog.findChild<QTreeView*>()) {
        QHeaderView* header = tree->header();
        header->setStretchLastSection(false);
        header->setSectionResizeMode(0, QHeaderView::Stretch);
        for (int column = 1; column < 4; ++column) header->setSectionResizeMode(column, QHeaderView::ResizeToContents);
    }
}

QStringList CaseFreeFilters(const QString& filter) {
    const QStringList parts = filter.split(u'|');
    QStringList filters;
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString description = parts[i];
        const qsizetype open = description.lastIndexOf(u'(');
        if (open >= 0) description.truncate(open);
        QStringList patterns;
        for (const QString& pattern : parts[i + 1].split(u';', Qt::SkipEmptyParts)) {
            QString free;
            for (const QChar ch : pattern) {
                if (ch.isLetter() && ch.unicode() < 0x80)
                    free += QStringLiteral("[%1%2]").arg(ch.toLower()).arg(ch.toUpper());
                else
                    free += ch;
            }
            patterns << free;
        }
        filters << description.trimmed() + QStringLiteral(" (") + patterns.join(u' ') + u')';
    }
    return filters;
}

namespace {
QString RunFileDialog(QWidget* parent, const QString& title, const QString& filter, QFileDialog::AcceptMode mode, QString& folder,
                      int* chosenFilter = nullptr) {
    QFileDialog dialog(parent, title, folder);
    dialog.setAcceptMode(mode);
    dialog.setFileMode(mode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    const QStringList filters = CaseFreeFilters(filter);
    dialog.setNameFilters(filters);
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    if (chosenFilter && *chosenFilter > 0 && *chosenFilter < filters.size()) dialog.selectNameFilter(filters[*chosenFilter]);
    // Qt's own dialog: its list of file types read with its caption and its item at each change
    // (Qt's list is read by its value alone, and its ↑↓ not at all).
    if (auto* types = dialog.findChild<QComboBox*>(QStringLiteral("fileTypeCombo")))
        NameList(types, QStringLiteral("ファイルの種類"));
    // The program asks its own overwrite question after appending the extension.
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    FitFileDialogColumns(dialog);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    // The folder of the file chosen, also when its name was typed with a folder of its own. A
    // file to open keeps the bytes of its name (a desktop's dialog gives them in its URL).
    QString chosen = dialog.selectedFiles().front();
    if (mode == QFileDialog::AcceptOpen && !dialog.selectedUrls().isEmpty())
        if (const QString named = FileNameOfUrl(dialog.selectedUrls().front()); !named.isEmpty()) chosen = named;
    folder = QFileInfo(chosen).absolutePath();
    if (chosenFilter) {
        // Qt's own dialog names the filter chosen without its patterns, as it shows it.
        const QString selected = dialog.selectedNameFilter();
        *chosenFilter = -1;
        for (int i = 0; i < filters.size() && *chosenFilter < 0; ++i)
            if (filters[i] == selected || filters[i].startsWith(selected + QStringLiteral(" ("))) *chosenFilter = i;
    }
    return chosen;
}
}  // namespace

QString QtPrompts::OpenFileName(const QString& title, const QString& filter) {
    return RunFileDialog(Owner(parent_), title, filter, QFileDialog::AcceptOpen, startFolder);
}

QString QtPrompts::SaveFileName(const QString& title, const QString& filter, int* chosenFilter) {
    return RunFileDialog(Owner(parent_), title, filter, QFileDialog::AcceptSave, startFolder, chosenFilter);
}

bool QtPrompts::ChoosePrinter(QString& name, QString& port) {
    QPrinter printer;
    QPrintDialog dialog(&printer, Owner(parent_));  // closed, it gives the focus back to the print dialog
    if (dialog.exec() != QDialog::Accepted) return false;
    name = printer.printerName();
    port = QString::fromStdString(vorn::PrinterPortOf(name.toStdString()));
    return true;
}

QString QtPrompts::ChooseSerialDevice(const QString& port, const QStringList& present, const QString& current) {
    QStringList items = present;
    if (!items.contains(current)) items.prepend(current);
    bool ok = false;
    // Owned by the window it was asked from (the print dialog): closed, it gives the focus back there.
    const QString chosen = QInputDialog::getItem(Owner(parent_), QStringLiteral("ポートの割り当て"),
                                                 port + QStringLiteral(" に使うデバイス（一覧から選ぶか、パスを入力）："), items,
                                                 static_cast<int>(items.indexOf(current)), true, &ok);
    return ok ? chosen : QString();
}

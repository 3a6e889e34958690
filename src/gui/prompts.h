// Every modal question, message and file choice of the program goes through Prompts, so that
// tests can script the answers and nothing blocks offscreen.
#pragma once

#include <QMessageBox>
#include <QString>

class QWidget;

class Prompts {
public:
    virtual ~Prompts() = default;
    // The folder the file dialogs start in: the one last chosen from (kept in Vorn_Ini.ini).
    QString startFolder;
    // The kind a braille record was last saved as ("brf"; kept in Vorn_Ini.ini): the file
    // dialog of 棋譜の点訳 starts with it. Empty: none kept.
    QString brailleType;
    // Title "確認" and a question icon; returns the button pressed.
    virtual QMessageBox::StandardButton Question(const QString& text, QMessageBox::StandardButtons buttons) = 0;
    // Title "確認" with an information icon and OK.
    virtual void Information(const QString& text) = 0;
    // Title "確認" with a warning icon and OK.
    virtual void Warning(const QString& text) = 0;
    // `filter` in the form "説明 (*.ext)|*.ext|..." of the original dialogs. Empty on cancel.
    virtual QString OpenFileName(const QString& title, const QString& filter) = 0;
    // `chosenFilter`, when given, holds the filter the dialog starts with (0 the first; -1 the
    // first) and is set to the filter chosen in it (-1 when the dialog does not say).
    virtual QString SaveFileName(const QString& title, const QString& filter, int* chosenFilter = nullptr) = 0;
    // The platform print dialog; on OK sets the chosen printer's name and port.
    virtual bool ChoosePrinter(QString& name, QString& port) = 0;
    // The device a serial port item leads to: one of `present` or a path typed in. Empty on cancel.
    virtual QString ChooseSerialDevice(const QString& port, const QStringList& present, const QString& current) = 0;
};

// The real dialogs: QMessageBox, QFileDialog and QPrintDialog.
class QtPrompts : public Prompts {
public:
    explicit QtPrompts(QWidget* parent) : parent_(parent) {}
    QMessageBox::StandardButton Question(const QString& text, QMessageBox::StandardButtons buttons) override;
    void Information(const QString& text) override;
    void Warning(const QString& text) override;
    QString OpenFileName(const QString& title, const QString& filter) override;
    QString SaveFileName(const QString& title, const QString& filter, int* chosenFilter = nullptr) override;
    bool ChoosePrinter(QString& name, QString& port) override;
    QString ChooseSerialDevice(const QString& port, const QStringList& present, const QString& current) override;

private:
    QWidget* parent_;
};

// "説明 (*.a)|*.a|すべて (*.*)|*.*" → "説明 (*.a);;すべて (*.*)".
QString QtFileFilter(const QString& filter);
// Qt's own file dialog matches patterns with the case of the file system: each letter of an
// extension becomes a class of both cases ("*.kif" lists "x.KIF" and "y.Kif" too); the dialog
// shows the descriptions without the patterns.
QStringList CaseFreeFilters(const QString& filter);
class QFileDialog;
// Qt's own file dialog shows its size, kind and date columns whole, its sizes and dates written in
// the program's locale (Japanese) whatever the session's is.
void FitFileDialogColumns(QFileDialog& dialog);

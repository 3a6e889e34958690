// Opening, dropping and pasting inputs, and copying the position out: asks the user through the
// prompts (the question before replacing a position, the file choice), loads through the core's
// input loader off the GUI thread (a dialog to leave it after a moment) and hands what it read
// to the window, which shows it over its document.
#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "load_input.h"
#include "records/game_record.h"
#include "shogi/position.h"

class Document;
class Prompts;
class QMimeData;
class QWidget;

class InputOpener : public QObject {
    Q_OBJECT
public:
    // What the window does with what was read.
    struct Hooks {
        std::function<void()> leaveRecord;  // an open record is closed (the move strip goes)
        std::function<void(const vorn::Position&)> showPosition;  // shown in the board view, any record left
        std::function<void(vorn::GameRecord)> showRecord;  // a record with moves, at its start
        std::function<void(const QString&)> say;  // read by screen readers at once
        std::function<void(const QString&)> sayLater;  // read once a dialog has given the focus back
    };

    // `window`: the parent of the busy dialog and of this object.
    InputOpener(QWidget* window, Document& document, Prompts& prompts, Hooks hooks);

    void OpenKifFile();
    void OpenBanFile();
    // Opens a record or BAN file named on the command line or dropped on the window: the usual
    // question before replacing a position, a warning when it cannot be read.
    void OpenPath(const QString& path);
    // The clipboard: text in any record format becomes the position; the position goes out as SFEN.
    void PasteRecord();
    void CopySfen();

    // A drag of a local file is taken; its drop opens the file once the drop has finished.
    static bool AcceptsDrag(const QMimeData* data);
    bool Drop(const QMimeData* data);

private:
    bool AskToClear();
    // The steps both openers share: the question before replacing a position, the file choice
    // and the path test. Empty (silently) when any of them ends the command.
    std::string ChooseDataFile(const QString& title, const QString& filter, bool (*accepted)(std::string_view));
    // Loads `source` through the core's loader off the GUI thread (a dialog to leave it after a
    // moment); nothing when the user left it.
    std::optional<vorn::Result<vorn::LoadedInput>> Load(const vorn::InputSource& source, vorn::LoadRequest request);
    void ShowLoaded(const vorn::Position& pos);
    void ShowLoadedRecord(vorn::GameRecord record);

    QWidget* window_;
    Document& document_;
    Prompts& prompts_;
    Hooks hooks_;
};

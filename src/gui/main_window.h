// The main window (the design's Form1) as wiring: it lays out the design's controls, the board view, the
// hands panel and the move strip over one Document and connects them to the input opener
// (opening, dropping, pasting), the board editing (keys and presses) and the screen fit; it
// shows the record's move the strip or a key asks for, guards closing during a print run and
// owns the three dialogs and the settings paths.
#pragma once

#include <QWidget>
#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "application.h"
#include "board_editing.h"
#include "board_view.h"
#include "dialog_host.h"
#include "records/game_record.h"
#include "shogi/position.h"
#include "tactile/tenzu.h"
#include "window_fit.h"

class Announcer;
class Document;
class HandsPanel;
class InputOpener;
struct BrailleRecordFields;
class MoveStrip;
class PieceChooser;
class QPushButton;
class QScrollArea;
class QShortcut;
class Prompts;
class SaveDialog;
class OpenDialog;
class PrintDialog;
class PrintService;

class MainWindow : public QWidget, public DialogHost {
    Q_OBJECT
public:
    // `place`: where the settings live; by default FindSettingsFolder of the program's folder.
    // A place with a problem is reported once, as the window opens, and no settings are saved.
    explicit MainWindow(Prompts* prompts = nullptr, QWidget* parent = nullptr, std::optional<SettingsPlace> place = {});
    ~MainWindow() override;

    // What the window shows and edits.
    Document& document() override { return *document_; }
    // Replaces the whole position (board, hands, number) without redrawing the picture.
    void SetPosition(const vorn::Position& pos);
    void ShowInDotView(const vorn::Position& pos) override;

    // A new, empty position in the board view (開く → 新規作成).
    void NewPosition();
    // A game record's moves: the position after move `n` of its main line is shown.
    void ShowRecord(vorn::GameRecord record);
    void SelectMove(int n);

    // Called by the print service when a run has ended: a close asked for during the run
    // happens now.
    void RunEnded();

    // What opens, drops and pastes an input, and copies the position as SFEN.
    InputOpener* opener() const { return opener_; }
    // The board's keys and presses; the one table of every key is BoardEditing::Keys().
    BoardEditing* editing() const { return editing_; }
    // Spoken at once by screen readers, wherever the focus is.
    Announcer* announcer() const { return announcer_; }

    Prompts& prompts() override { return *prompts_; }
    SaveDialog* saveDialog() const { return saveDialog_; }
    OpenDialog* openDialog() const { return openDialog_; }
    PrintDialog* printDialog() const { return printDialog_; }
    // The print settings and their runs, for the print dialog and 棋譜の点訳.
    PrintService* printService() const { return printService_; }

    // The controls, by their role (the design's names are their objectNames).
    QPushButton* openButton() const { return openButton_; }  // SinkiB 開く
    QPushButton* saveButton() const { return saveButton_; }  // HozonB 保存
    QPushButton* viewButton() const { return viewButton_; }  // HyoujiB 表示切替
    QPushButton* printButton() const { return printButton_; }  // PrintB 印刷
    QPushButton* seriesPrintButton() const { return seriesPrintButton_; }  // RenzokuPrintB ＫＩＦ連続印刷
    QPushButton* quitButton() const { return quitButton_; }  // Button1 終了
    PieceChooser* pieces() const { return pieces_; }  // RadioGroup1 (SenteRB, GoteRB), RadioGroup2 (OuRB … HuNariRB)
    QScrollArea* boardFrame() const { return boardFrame_; }  // ScrollBox1
    // The whole form, which scrolls when the screen is smaller than the design.
    QScrollArea* page() const { return page_; }  // Page
    BoardView* board() const { return board_; }  // Image1
    HandsPanel* hands() const { return hands_; }  // ComboBox1..14, Panel1..14, Edit1
    MoveStrip* moveStrip() const { return moveStrip_; }  // MoveStrip

protected:
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool event(QEvent* event) override;

private:
    void BuildControls();
    void BuildMoveStrip();
    void PlaceInPage();
    void SetTabOrder();
    // A position read from a file or pasted: any record left, shown in the board view.
    void ShowLoaded(const vorn::Position& pos);
    void LeaveRecord();
    // Shows or hides the move strip; the page grows or shrinks by its height.
    void ShowMoveStrip(bool shown);
    // Has screen readers say `text` shortly, after the focus has come back from a dialog.
    void SayLater(const QString& text);
    // Fits the window to its screen (window_fit) with its content's size as the design.
    void FitToScreen(bool centre);

    Document* document_;
    std::unique_ptr<Prompts> ownPrompts_;
    Prompts* prompts_;
    InputOpener* opener_;
    BoardEditing* editing_;
    QPushButton *openButton_, *saveButton_, *viewButton_, *printButton_, *seriesPrintButton_, *quitButton_;
    PieceChooser* pieces_;
    QScrollArea *boardFrame_, *page_ = nullptr;
    BoardView* board_;
    HandsPanel* hands_;
    MoveStrip* moveStrip_;
    std::vector<QShortcut*> moveShortcuts_;
    bool closeAfterRun_ = false;
    bool keepSettings_ = true;
    SaveDialog* saveDialog_ = nullptr;
    OpenDialog* openDialog_ = nullptr;
    PrintService* printService_ = nullptr;
    PrintDialog* printDialog_ = nullptr;
    std::shared_ptr<BrailleRecordFields> brailleFields_;  // 棋譜の点訳's fields for the open record
    bool firstShow_ = true;
    // Fitted before the window manager had framed the window: fitted again once it has.
    bool frameAwaited_ = false;
    Announcer* announcer_ = nullptr;
};

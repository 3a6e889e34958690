// The main window: the board view and the dot view of the one Position, its editing controls,
// and the buttons that open the three dialogs.
#pragma once

#include <QImage>
#include <QWidget>
#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dialog_host.h"
#include "records/game_record.h"
#include "shogi/position.h"
#include "tactile/tenzu.h"

class Announcer;
class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QScrollArea;
class QShortcut;
class QSlider;
class QSpinBox;
class Prompts;
class THozonForm;
class TOpenForm;
class TPrintForm;
class TForm1;

// The board view's grid in Image1's design space: one source for drawing, hit-testing and tests.
// Column c counts from file 9 (left), row r from rank 一 (top).
struct BoardGeometry {
    static constexpr int kLeft = 15, kTop = 138, kCell = 36;
    static constexpr int Left(int c) { return kLeft + kCell * c; }  // the square's left grid line
    static constexpr int Top(int r) { return kTop + kCell * r; }  // its top grid line
    static constexpr int Right(int c) { return Left(c) + kCell; }
    static constexpr int Bottom(int r) { return Top(r) + kCell; }
    static constexpr int CenterX(int c) { return Left(c) + kCell / 2; }
    static constexpr int CenterY(int r) { return Top(r) + kCell / 2; }
    // Where a piece's character is drawn, and the inside that an edit clears.
    static constexpr int PieceX(int c) { return Left(c) + 5; }
    static constexpr int PieceY(int r) { return Top(r) + 2; }
    static constexpr int InnerLeft(int c) { return Left(c) + 1; }
    static constexpr int InnerTop(int r) { return Top(r) + 1; }
    static constexpr int InnerRight(int c) { return Right(c) - 2; }
    static constexpr int InnerBottom(int r) { return Bottom(r) - 2; }
};

// Image1: the picture the board view or the dot view is painted on. It keeps what was painted
// until the next DrawPosition or single-square edit.
class BoardImage : public QWidget {
    Q_OBJECT
public:
    explicit BoardImage(TForm1* form, QWidget* parent);
    QImage& canvas() { return canvas_; }
    void ResizeCanvas(QSize size);

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool event(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    TForm1* form_;
    QImage canvas_;
};

// Where the settings and the clipboard file live (FindSettingsFolder).
struct SettingsPlace {
    QString folder;
    QString problem;  // empty: the folder is there
};

class TForm1 : public QWidget, public DialogHost {
    Q_OBJECT
public:
    // The design space of Image1.
    static constexpr int kDesignWidth = 390;
    static constexpr int kDesignHeight = 548;

    // `place`: where the settings live; by default FindSettingsFolder of the program's folder.
    // A place with a problem is reported once, as the window opens, and no settings are saved.
    explicit TForm1(Prompts* prompts = nullptr, QWidget* parent = nullptr, std::optional<SettingsPlace> place = {});
    ~TForm1() override;

    // The Position as the controls hold it now: Ban, the hand selectors and the board number.
    vorn::Position CurrentPosition() const override;
    void ShowInDotView(const vorn::Position& pos) override;
    // Replaces the whole Position (board, hands, number) without redrawing.
    void SetPosition(const vorn::Position& pos);
    const vorn::Position::BanType& Ban() const { return ban_; }

    // The view shown (表示): the board or the dots. Changed only through SetHyoujiMode, which
    // redraws.
    ViewMode HyoujiMode() const { return hyoujiMode_; }
    void SetHyoujiMode(ViewMode mode);
    double ScaleX = 1.0;
    double ScaleY = 1.0;

    void DrawPosition(bool fresh);
    void DrawDot(QPainter& painter, int x, int y);
    void ClearPosition();
    bool IsPositionEmpty() const;
    void NewPosition();
    void OpenKifFile();
    void OpenBanFile();
    // Opens a record or BAN file named on the command line or dropped on the window: the usual
    // question before replacing a position, a warning when it cannot be read.
    void OpenPath(const QString& path);
    // A game record's moves: the position after move `n` of its main line is shown.
    void ShowRecord(vorn::GameRecord record);
    void SelectMove(int n);
    int selectedMove() const { return moveIndex_; }
    bool HasRecord() const { return record_.has_value(); }
    // The clipboard: text in any record format becomes the position; the position goes out as SFEN.
    void PasteRecord();
    void CopySfen();

    // Called by the print dialog when a run has ended: a close asked for during the run
    // happens now.
    void RunEnded();
    // The picture of the current Position, rendered afresh.
    const vorn::Tenzu& RenderedTenzu();
    // The picture the last render left (the dot view's, right after a dot-view redraw).
    const vorn::Tenzu& DotPicture() const { return *tenzu_; }
    // Mouse press on Image1 at image pixel (x, y).
    void Image1MouseDown(int x, int y);
    // The text of the move selector for move n: "開始局面" or "11手目 ▲５六歩".
    QString MoveText(int n) const;
    // The keyboard's cursor square on the board (column from file 9, row from rank 一), and
    // what the keys do with it: arrows move it, Space/Enter press it, letters choose the piece
    // (K R B G S N L P; with Shift the promoted piece), 1 and 2 the side; F2 describes the whole
    // position. True when the key was the board's.
    int cursorColumn() const { return cursorCol_; }
    int cursorRow() const { return cursorRow_; }
    bool BoardKey(int key, Qt::KeyboardModifiers modifiers);
    void DescribePositionAloud();
    // The board's accessible name (the cursor's square) brought up to date; with the board
    // focused, screen readers read the square (and `extra` after it).
    void AnnounceCursor(const QString& extra = {});
    void UpdateBoardName();
    // The piece Space places: "先手 歩".
    QString ChosenPiece() const;
    // Every key of the board and of the move selector, in one table: the key handlers, the
    // board's description and the README's list are this table. Board keys act while the board
    // has the focus; record keys anywhere in the main window while a record is open.
    struct KeyUse {
        enum Scope { Board, Record } scope;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        const char* keyName;  // as the README writes it
        const char* does;  // what it does, in Japanese
        void (*act)(TForm1&);
    };
    static const std::vector<KeyUse>& Keys();
    // Spoken at once by screen readers, wherever the focus is.
    Announcer* announcer() const { return announcer_; }
    // Gives Image1 another size (the scale factors follow); the design size by default.
    void SetImageSize(QSize size);

    Prompts& prompts() override { return *prompts_; }
    THozonForm* hozonForm() const { return hozonForm_; }
    TOpenForm* openForm() const { return openForm_; }
    TPrintForm* printForm() const { return printForm_; }

    // Controls, named as in the form design.
    QPushButton *SinkiB, *HozonB, *HyoujiB, *PrintB, *RenzokuPrintB, *Button1;
    QGroupBox *RadioGroup1, *RadioGroup2;
    QRadioButton *SenteRB, *GoteRB;  // the two items of RadioGroup1
    std::array<QRadioButton*, vorn::kKindCount> KomaRB{};
    QScrollArea* ScrollBox1;
    QScrollArea* Page;  // the whole form, which scrolls when the screen is smaller than the design
    BoardImage* Image1;
    std::array<QComboBox*, vorn::kHandKindCount> SenteMochiCB{}, GoteMochiCB{};
    std::array<QLabel*, 14> Panel{};  // Panel1..Panel14
    QSpinBox* Edit1;  // board number with its spinner (UpDown1)
    // The move selector under the board, shown for a record with moves.
    QWidget* MoveStrip;
    QSpinBox* MoveSpin;
    QSlider* MoveSlider;
    QLabel* MoveLabel;
    QPushButton *FirstMoveB, *PrevMoveB, *NextMoveB, *LastMoveB;
    static constexpr int kStripHeight = 36;

protected:
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void BuildControls();
    void DrawBoardView(bool fresh);
    void DrawDotView();
    void SetOverlaysVisible(bool visible);
    QColor PieceColor(vorn::Side side, vorn::Kind kind) const;
    bool AskToClear();
    // The steps both openers share: the question before replacing a position, the file
    // choice, the path test and the reading. False (silently) when any of them ends the command.
    bool ChooseDataFile(const QString& title, const QString& filter, bool (*accepted)(std::string_view), std::string& path,
                        std::string& bytes);
    void ShowLoaded(const vorn::Position& pos);

    void LeaveRecord();
    // Has screen readers say `text` shortly, after the focus has come back from a dialog.
    void SayLater(const QString& text);
    // Space or Enter on the board: a press on the cursor's square.
    void PressCursor();
    // Gives the window the design size where the screen has room, and less (its content then
    // scrolls) where it has not; the window stays on the screen.
    void FitToScreen(bool centre);
    void ShowLoadedRecord(const std::string& bytes, const std::string& path, vorn::RecordFormat format);
    void ShowLoadedRecord(vorn::GameRecord record);

    int cursorCol_ = 4, cursorRow_ = 4;
    ViewMode hyoujiMode_ = ViewMode::Board;
    std::optional<vorn::GameRecord> record_;
    std::vector<QShortcut*> moveShortcuts_;
    int moveIndex_ = 0;
    bool closeAfterRun_ = false;
    bool keepSettings_ = true;
    std::unique_ptr<Prompts> ownPrompts_;
    Prompts* prompts_;
    vorn::Position::BanType ban_{};
    std::unique_ptr<vorn::Tenzu> tenzu_;
    THozonForm* hozonForm_ = nullptr;
    TOpenForm* openForm_ = nullptr;
    TPrintForm* printForm_ = nullptr;
    bool firstShow_ = true;
    Announcer* announcer_ = nullptr;
    QString spokenAfter_;  // said after the square once, when the board's key changed more
};

// Where a window of `design` size goes on a screen whose free area is `available`, with
// `frame` the size its frame adds: as large as the design where it fits, never larger than the
// free area, kept inside it (centred on the first placement).
QRect FitWindow(QSize design, QRect available, QSize frame, QPoint wanted, bool centre);

// The folder of the clipboard file and the settings: the program's own folder (a copy unpacked
// anywhere keeps them beside it), unless that is an installed copy or a folder that takes no
// new file (an install under Program Files, a read-only medium). Then the user's folder,
// made on the way: %APPDATA%\VORN on Windows, ~/.config/vorn elsewhere (XDG_CONFIG_HOME is
// followed; without HOME, the home folder of the user's account). `userFolder` empty: that
// default. `problem` says why the folder could not be made ("FOLDER: reason"), or that there is
// no home folder (`folder` is then empty); settings are then not kept.
QString UserSettingsFolder();  // the user's folder of that default; empty: no home folder
SettingsPlace FindSettingsFolder(const QString& programFolder, QString userFolder = {});
QString SettingsFolder(const QString& programFolder, QString userFolder = {});  // its folder

// Before the application object: dates in Qt's own dialogs are written the Japanese way
// (they follow the system's time locale), whatever the session's language.
void UseJapaneseDates();

// Loads Qt's Japanese translation of its standard buttons and sets the program's fonts.
void SetUpApplication();

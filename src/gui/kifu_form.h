// 棋譜の点訳: the open record written in Japanese braille, with a preview of its pages (cells as
// dots and the kana reading under each line), saved as .txt/.brf/.pef or tactile pages, or
// printed through the print dialog's settings and run.
#pragma once

#include <QDialog>
#include <QElapsedTimer>
#include <QWidget>
#include <QImage>
#include <QRectF>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "tactile/braille_pages.h"
#include "tactile/braille_record.h"
#include "records/game_record.h"
#include "tactile/tenzu.h"
#include "busy_work.h"

class Announcer;
class Prompts;
class QComboBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QSpinBox;
class QTimer;
class PrintService;

// The pages of a braille document drawn for a sighted transcriber: each line's cells as dots,
// its kana reading under it, the pages one under another, and each diagram as a small dot
// picture beside the line of its caption. Only what the view shows is drawn; a diagram's picture
// is made when it is first painted and kept while its page stays near the view.
// For the keyboard and a screen reader it is a list of lines under a cursor (↑↓ a line,
// PageUp/PageDown a page, Home/End the first and the last): the cursor's line is its focused
// accessible child, read as its kana reading with its place ("1 頁 3 行 1 76フ 34フ …").
class BraillePreview : public QWidget {
    Q_OBJECT
public:
    BraillePreview(QWidget* parent, std::shared_ptr<const vorn::GameRecord> record);
    ~BraillePreview() override;
    void SetDocument(std::shared_ptr<const vorn::BrailleDocument> doc);
    // The layout whose picture the diagrams show (that of the saved pages).
    void SetPictureLayout(vorn::Layout layout);
    QSize sizeHint() const override;
    // The line under the cursor, counted through the pages (each page's first is its page line).
    size_t cursorLine() const { return cursor_; }
    // What a screen reader says of the cursor's line.
    QString CursorReading() const;

    static constexpr int kDot = 5, kStep = 15, kLine = 34, kMargin = 10, kPageGap = 24;
    // The width of a diagram's picture, and the room between the page and the pictures.
    static constexpr int kPictureWidth = 150, kPictureGap = 16, kPictureSpace = 4;

    // A piece of a line's reading (a kana with its small ャ ュ ョ, a digit, ー, ッ) and the cell
    // that carries it: the cells before it that have no kana of their own (数符, つなぎ符, 濁音符,
    // 半濁音符, 拗音符) stand blank in the reading. Blanks are left out.
    struct CellReading {
        int cell;
        QString text;
    };
    static std::vector<CellReading> ReadingCells(const vorn::BrailleLine& line);
    // The x of the middle of cell `cell` of a line (between its two columns of dots), where the
    // reading of that cell is centred.
    static double CellCentre(int cell) { return kMargin + cell * kStep + 2 + kDot / 2.0; }
    // The top of line `line` of page `page` (0-based).
    int LineTop(size_t page, size_t line) const;
    // Where the picture of diagram `index` (of doc.diagrams) stands: beside the line of its
    // caption (below the picture before it on the page), inside its page. Empty when the
    // document has no such diagram.
    QRect PictureRect(size_t index) const;
    // The line (of its page) that holds diagram `index`'s caption, or -1.
    int CaptionLine(size_t index) const;
    size_t picturesHeld() const { return pictures_.size(); }

protected:
    void paintEvent(QPaintEvent*) override;
    void keyPressEvent(QKeyEvent*) override;
    void focusInEvent(QFocusEvent*) override;
    void focusOutEvent(QFocusEvent*) override;

private:
    QRect LineRect(size_t line) const;
    void MoveCursor(size_t line);
    // The size of each picture on a page that has `count` of them.
    QSize PictureSize(size_t count) const;
    // The picture of diagram `index` at `size`, made when first asked for.
    const QImage& Picture(size_t index, QSize size);

    std::shared_ptr<const vorn::GameRecord> record_;
    std::shared_ptr<const vorn::BrailleDocument> doc_;
    vorn::Layout layout_ = vorn::Layout::A4;
    // The pictures made, by diagram: those of the pages near the view.
    std::map<size_t, QImage> pictures_;
    std::unique_ptr<vorn::Tenzu> tenzu_;
    size_t cursor_ = 0;
    size_t moves_ = 0;  // of the cursor: which of the two accessible children is its line
    QString leftReading_;  // what the other child, the line left, says
};

// What the dialog keeps of a record while the main window lives: opened again for the same
// record, it shows what was typed (and whether each size was set or is still the default).
struct BrailleRecordFields {
    bool kept = false;  // false: a record not opened in the dialog yet
    QString title, sente, gote, diagrams;
    int width = vorn::kDefaultBrailleWidth, lines = vorn::kDefaultBrailleLines;
    bool widthSet = false, linesSet = false;
};

class BrailleRecordDialog : public QDialog {
    Q_OBJECT
public:
    // `printService` gives the settings and the run of 印刷, and the dialog of 印刷の設定…;
    // without it the buttons are disabled.
    // `kept`, when given, fills the fields and follows every change to them.
    BrailleRecordDialog(QWidget* parent, vorn::GameRecord record, Prompts& prompts, PrintService* printService,
                        std::shared_ptr<BrailleRecordFields> kept = nullptr);
    ~BrailleRecordDialog() override;

    // The document shown: null while a control holds what cannot be written (problem() says
    // what). A change of the controls is taken after a pause in typing and the document is made
    // off the window's thread: until it is shown, rebuildPending() holds and the document
    // shown is the one before.
    const vorn::BrailleDocument* document() const { return doc_.get(); }
    QString problem() const;
    bool rebuildPending() const { return pending_; }
    // Makes the document shown the one the controls ask for now: the one under way is waited
    // for (a dialog to leave the wait after a moment). False when the user left it.
    bool FinishRebuild();

    // The pause in typing after which a change of the controls is taken.
    static constexpr int kTypingPauseMs = 300;
    // The height of the preview where the screen has room.
    static constexpr int kPreviewHeight = 480;

    // The size the dialog takes where the screen has room: the fields and the preview at their
    // size, the buttons under them.
    QSize designSize() const;

    void Save();
    void Print();
    // 印刷の設定…: the print dialog above this one; the focus comes back here when it closes.
    void ShowPrintSettings();

    // Controls, named by their role; tests find them by their object names (in the comments).
    QLineEdit* titleField;  // TitleE 題名（かな）
    QLineEdit *senteField, *goteField;  // SenteE, GoteE: the players' names (かな)
    QLineEdit* diagramsField;  // DiagramsE 図を入れる手
    QSpinBox* cellsPerLine;  // WidthSpin 1行のマス数
    QSpinBox* linesPerPage;  // LinesSpin 1頁の行数
    QComboBox* layoutList;  // LayoutCB 保存する点図の頁の用紙 (.rvl: Ａ４ or Ｂ５)
    QLabel* printPaper;  // PaperLabel 印刷の用紙: the print settings' model and paper, which 印刷 embosses on
    QLabel* message;  // MessageLabel: the pages and diagrams, or what cannot be written
    QScrollArea* previewArea;  // PreviewArea
    BraillePreview* preview;  // Preview
    QPushButton *saveButton, *printButton, *closeButton;  // SaveB 保存, PrintB 印刷, CloseB 閉じる
    QPushButton* printSettingsButton;  // PrintSettingsB 印刷の設定…

protected:
    void showEvent(QShowEvent* event) override;
    bool event(QEvent* event) override;

private:
    void ShowPrintPaper();
    void FitToScreen();

    // A document made off the window's thread, with its pages' readings; or what keeps it from
    // being written.
    struct Built {
        std::shared_ptr<const vorn::BrailleDocument> doc;
        QString trouble;
        QWidget* at = nullptr;  // the control whose value is the trouble
    };

    // A change of a control: the document is made again after a pause in typing.
    void ControlChanged();
    // Takes the controls now: what they hold that cannot be written is said at once; a document
    // is made off the window's thread, the width checked there over every move (after the one
    // under way, whose result is then dropped).
    void Rebuild();
    void StartBuild(const vorn::BrailleOptions& options);
    // The timer's look at the document under way: shown when it is the newest.
    void TakeBuilt();
    void ShowDocument(Built built);
    vorn::Layout ChosenLayout() const;
    // The request the controls make for `output`: a size or layout the user has not changed
    // here is left to the core's rule (the default, or what the picture or embosser holds).
    vorn::BrailleRecordRequest Request(vorn::BrailleOutput output) const;
    // The document `request` writes, and its layout: the one shown when its page is the page
    // asked for, otherwise made off the window's thread; null after a warning saying why (or
    // when the user left the wait).
    std::shared_ptr<const vorn::BrailleDocument> DocumentFor(const vorn::BrailleRecordRequest& request, vorn::Layout& layout);
    // The control whose value the request the controls make is refused for.
    QWidget* FieldAtFault() const;
    // What a size out of the range of the page says (the range and the number typed), or empty.
    QString SizeProblem() const;
    // The standing description of a control while it holds no reason: what it stands for when
    // empty (its placeholder, which Qt would read as if typed), or nothing.
    QString HintOf(const QWidget* control) const;
    // What keeps the document from being written, said again, the focus on the control at fault.
    void PointAtProblem();
    // Says the pages and diagrams when they are not what they were when the focus entered the
    // control it leaves.
    void SayCountIfChanged();
    bool eventFilter(QObject* watched, QEvent* event) override;

    std::shared_ptr<const vorn::GameRecord> record_;
    std::shared_ptr<const vorn::BrailleDocument> doc_;
    // The document under way, the rebuild it was started for, the options asked for since
    // (made when it ends) and how long it has been under way.
    std::optional<BackgroundWork<Built>> building_;
    int buildOf_ = 0, rebuilds_ = 0;
    std::optional<vorn::BrailleOptions> queued_;
    QElapsedTimer buildTime_;
    bool pending_ = true;
    QTimer *typingPause_, *buildPoll_;
    Prompts& prompts_;
    PrintService* printService_;
    std::shared_ptr<BrailleRecordFields> kept_;
    bool widthSet_ = false, linesSet_ = false, layoutSet_ = false;  // changed by the user here
    QScrollArea* page_;
    QHBoxLayout* buttonRow_;
    bool fitted_ = false;
    bool frameAwaited_ = false;  // fitted before the window manager framed it
    Announcer* announcer_;
    QWidget* faultAt_ = nullptr;  // the control holding what cannot be written, told in its description
    // The pages and diagrams when the focus entered a control (empty with what cannot be
    // written, none before the first document); said once the control is left and its
    // document shown, when they differ.
    std::optional<QString> countAtEntry_;
    bool countOnShow_ = false;
};

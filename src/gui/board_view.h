// The board view (objectName Image1): the picture the board or the dot view of the document's
// position is painted on, the press that places or takes a piece, the keyboard's cursor, and
// what screen readers get of the board (its 81 squares, its name and description).
#pragma once

#include <QImage>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "dialog_host.h"
#include "shogi/position.h"
#include "tactile/tenzu.h"

class Document;

// The board view's grid in the design space: one source for drawing, hit-testing and tests.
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

// The piece a press places: its side, its kind and the caption of its button ("成飛(龍)").
struct PieceChoice {
    vorn::Side side = vorn::Side::Sente;
    vorn::Kind kind = vorn::Kind::OU;
    QString caption;
};

// The picture keeps what was painted until the next Draw or single-square edit.
class BoardView : public QWidget {
    Q_OBJECT
public:
    // The design space of the picture.
    static constexpr int kDesignWidth = 390;
    static constexpr int kDesignHeight = 548;

    // `choice`: asked for the piece to place at each press and for the board's description.
    BoardView(Document& document, std::function<PieceChoice()> choice, QWidget* parent);
    ~BoardView() override;

    QImage& canvas() { return canvas_; }
    // Gives the picture another size (the scale factors follow).
    void SetImageSize(QSize size);
    double scaleX() const { return scaleX_; }
    double scaleY() const { return scaleY_; }

    // The view shown (表示): the board or the dots. SetMode redraws.
    ViewMode mode() const { return mode_; }
    void SetMode(ViewMode mode);
    // Paints the document's position afresh in the view shown.
    void Draw();
    // The picture of the document's position, rendered afresh; and the one the last render left.
    const vorn::Tenzu& RenderDotPicture();
    const vorn::Tenzu& DotPicture() const { return *dotPicture_; }

    // The square strictly inside which the image pixel (x, y) lies; none on a grid line or
    // outside the board.
    std::optional<vorn::Square> SquareAt(int x, int y) const;
    // A press on a square: an empty one gets the chosen piece, a piece is taken; only the square
    // is repainted.
    void PressSquare(vorn::Square square);

    // The keyboard's cursor square; moved by `columns` to the right and `rows` down, and kept
    // on the board.
    vorn::Square cursor() const { return cursor_; }
    void MoveCursor(int columns, int rows);

    // The board's accessible name (the cursor's square) and description brought up to date.
    void UpdateName();
    // Brought up to date; with the board focused, screen readers read the square (and `extra`
    // after it).
    void AnnounceCursor(const QString& extra = {});
    // Has screen readers read `spoken` as the cursor's square, with the board focused.
    void SayAtCursor(const QString& spoken);
    // The whole position in words: the description, the clipboard, and read out.
    void DescribePositionAloud();

    // Which keys are the board's while it has the focus, and what a key does: true when it was
    // the board's.
    std::function<bool(int key, Qt::KeyboardModifiers modifiers)> ownsKey;
    std::function<bool(int key, Qt::KeyboardModifiers modifiers)> onKey;

signals:
    // A mouse press at image pixel (x, y).
    void pressed(int x, int y);
    // The hand counts and the board number laid over the picture: shown with the board view,
    // hidden with the dot view.
    void overlaysShown(bool shown);

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool event(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void DrawBoardView();
    void DrawDotView();
    void DrawDot(QPainter& painter, int x, int y);

    Document& document_;
    std::function<PieceChoice()> choice_;
    QImage canvas_;
    double scaleX_ = 1.0, scaleY_ = 1.0;
    ViewMode mode_ = ViewMode::Board;
    vorn::Square cursor_ = vorn::Square::At(5, 5);
    std::unique_ptr<vorn::Tenzu> dotPicture_;
};

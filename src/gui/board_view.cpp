/*
 * Paints the position into an off-screen canvas, as a board or as dots, and handles focus, keys
 * and speech for it. Draw repaints the whole canvas and PressSquare a single square; paintEvent
 * copies the canvas to the widget and adds the keyboard's cursor. Geometry is kept in design units
 * and multiplied by scaleX_ and scaleY_ where pixels are needed, so SetImageSize has to create the
 * canvas before anything is drawn. Presses and keys leave through the pressed signal and the onKey
 * callback, whose receivers call back in to edit.
 */
#include "board_view.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include "accessibility.h"
#include "dialog_util.h"
#include "document.h"
#include "shogi/names.h"
#include "shogi/position_text.h"

namespace {

// A point is 1/72 inch, so 11 * 96 / 72 = 14.67, rounded to 15; likewise 18 points make exactly
// 24.
constexpr int kLabelPixels = 15;  // 11 points at 96 dpi
constexpr int kPiecePixels = 24;  // 18 points at 96 dpi

const QColor kBlue(0, 0, 255), kNavy(0, 0, 128), kRed(255, 0, 0), kDarkRed(127, 0, 0);

// Sized in pixels so that text keeps its proportion to the canvas whatever the screen's dpi. The
// size does not follow scaleX_ or scaleY_.
QFont CanvasFont(int pixels) {
    QFont font = QApplication::font();
    font.setPixelSize(pixels);
    return font;
}

// Writes text with its top-left corner at (x, y), opaque on white.
void TextOut(QPainter& p, int x, int y, const QString& text) {
    // The rectangle serves as an anchor: with TextDontClip, longer text runs past it. The white
    // behind the characters comes from the painter's background mode, which the caller must have
    // set to opaque.
    p.drawText(QRect(x, y, 400, 100), Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip, text);
}

// The hue tells the side, blue for Sente and red for Gote, and the darker shade tells a promoted
// piece.
QColor PieceColor(vorn::Side side, vorn::Kind kind) {
    const bool promoted = vorn::IsPromoted(kind);
    if (side == vorn::Side::Sente) return promoted ? kNavy : kBlue;
    return promoted ? kDarkRed : kRed;
}

}  // namespace

BoardView::BoardView(Document& document, std::function<PieceChoice()> choice, QWidget* parent)
    : QWidget(parent), document_(document), choice_(std::move(choice)), dotPicture_(std::make_unique<vorn::Tenzu>()) {
    setObjectName(QStringLiteral("Image1"));
    // Qt then skips erasing the background before a paint. This relies on the canvas covering the
    // whole widget, which SetImageSize ensures by giving both the same size.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // The 81 squares are the board's accessible children, the cursor's square the focused one.
    SetSquareSource(
        this, {[this](vorn::Square square) { return QString::fromStdString(vorn::DescribeSquare(document_.position(), square)); },
               [this](vorn::Square square) {
                   using G = BoardGeometry;
                   // Worked out at each call from the current scale, so the accessible squares
                   // follow a later SetImageSize.
                   const int c = square.column(), r = square.row();
                   return QRect(QPoint(static_cast<int>(G::Left(c) * scaleX_), static_cast<int>(G::Top(r) * scaleY_)),
                                QPoint(static_cast<int>(G::Right(c) * scaleX_), static_cast<int>(G::Bottom(r) * scaleY_)));
               },
               [this] { return cursor_; }});
}

BoardView::~BoardView() = default;

// Leaves a blank white canvas, so a Draw must follow to show the position. The widget needs a
// parent, which is fixed to the same size. A size of 780 by 1096 makes both scales 2.0.
void BoardView::SetImageSize(QSize size) {
    canvas_ = QImage(size, QImage::Format_RGB32);
    canvas_.fill(Qt::white);
    setFixedSize(size);
    parentWidget()->setFixedSize(size);
    scaleX_ = static_cast<double>(size.width()) / kDesignWidth;
    scaleY_ = static_cast<double>(size.height()) / kDesignHeight;
}

void BoardView::SetMode(ViewMode mode) {
    mode_ = mode;
    Draw();
}

// Returns the one picture held in dotPicture_, so the next render overwrites what an earlier
// reference shows.
const vorn::Tenzu& BoardView::RenderDotPicture() {
    vorn::RenderTenzu(document_.position(), *dotPicture_);
    return *dotPicture_;
}

// --- Painting --------------------------------------------------------------------------------

void BoardView::Draw() {
    if (mode_ == ViewMode::Dots)
        DrawDotView();
    else
        DrawBoardView();
    UpdateName();  // the square under the cursor may hold another piece now
    update();
}

void BoardView::DrawBoardView() {
    QPainter p(&canvas_);
    auto X = [this](double x) { return static_cast<int>(x * scaleX_); };
    auto Y = [this](double y) { return static_cast<int>(y * scaleY_); };

    // QRect includes both corner points, hence the -1: at scale 1 the fill runs from 0 to 389
    // across.
    p.fillRect(QRect(QPoint(0, 0), QPoint(X(kDesignWidth) - 1, Y(kDesignHeight) - 1)), Qt::white);
    p.setPen(QPen(Qt::black, 2));
    using G = BoardGeometry;
    // Nine squares need ten lines. Index 9 is the far edge: Left(9) is 15 + 36 * 9 = 339 and
    // Top(9) is 462.
    for (int k = 0; k <= 9; ++k) p.drawLine(X(G::Left(0)), Y(G::Top(k)), X(G::Left(9)), Y(G::Top(k)));
    for (int k = 0; k <= 9; ++k) p.drawLine(X(G::Left(k)), Y(G::Top(0)), X(G::Left(k)), Y(G::Top(9)));

    p.setBackgroundMode(Qt::OpaqueMode);
    p.setBackground(Qt::white);
    p.setFont(CanvasFont(kLabelPixels));
    p.setPen(Qt::black);
    TextOut(p, X(15), Y(15), QStringLiteral("盤面　Ｎｏ．"));
    for (int i = 0; i < 9; ++i) {
        // Files are numbered from the right, so column 0 takes digit 9 and column 8 takes digit 1.
        TextOut(p, X(G::Left(i) + 10), Y(110), ToQString(vorn::kFullWidthDigits[static_cast<size_t>(9 - i)]));
        // Ranks count downwards from 1, so row 0 takes entry 1 of the table; entry 0 is not used
        // here.
        TextOut(p, X(G::Left(9) + 11), Y(G::Top(i) + 9), ToQString(vorn::kKanjiDigits[static_cast<size_t>(i + 1)]));
    }
    TextOut(p, X(15), Y(49), QStringLiteral("後手の持駒"));
    TextOut(p, X(15), Y(481), QStringLiteral("先手の持駒"));

    emit overlaysShown(true);

    p.setFont(CanvasFont(kPiecePixels));
    // Indexed by column first and then row, in the same numbering as BoardGeometry.
    const vorn::Position::BanType& ban = document_.position().Ban;
    for (int c = 0; c < 9; ++c)
        for (int r = 0; r < 9; ++r) {
            const vorn::Piece piece = ban[c][r];
            if (piece.IsEmpty()) continue;
            p.setPen(PieceColor(piece.side(), piece.kind()));
            TextOut(p, X(G::PieceX(c)), Y(G::PieceY(r)), ToQString(vorn::NameOf(piece.kind())));
        }
}

void BoardView::DrawDotView() {
    // The focus on a control that hides stays near: on the board, not on the first button.
    QWidget* focused = QApplication::focusWidget();
    // Applies when the focus is on a sibling, a widget with the same parent as the board. It must
    // happen before overlaysShown(false), because Qt moves the focus on by itself once a focused
    // widget is hidden.
    if (focused && focused->parentWidget() == parentWidget() && focused != this) setFocus(Qt::OtherFocusReason);
    emit overlaysShown(false);
    QPainter p(&canvas_);
    p.fillRect(
        QRect(QPoint(0, 0), QPoint(static_cast<int>(kDesignWidth * scaleX_) - 1, static_cast<int>(kDesignHeight * scaleY_) - 1)),
        kNavy);
    // Rendered anew at each draw, so the dots match the document as it is now.
    const vorn::RasterIJ& ij = RenderDotPicture().TenzuIJ;
    p.setBrush(Qt::white);
    p.setPen(QPen(Qt::white, 2));
    for (int x = 0; x < vorn::RasterIJ::Width; ++x)
        for (int y = 0; y < vorn::RasterIJ::Height; ++y)
            if (ij.at(x, y) == 1) DrawDot(p, x, y);
}

void BoardView::DrawDot(QPainter& painter, int x, int y) {
    // The raster starts 15 design units in from the top left. Positions scale but the dot's size
    // does not: x = 10 at scale 2 gives px = 50, and the ellipse's rectangle spans 49 to 51.
    const int px = static_cast<int>((x + 15) * scaleX_);
    const int py = static_cast<int>((y + 15) * scaleY_);
    painter.drawEllipse(QRect(QPoint(px - 1, py - 1), QPoint(px + 1, py + 1)));
}

void BoardView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.drawImage(0, 0, canvas_);
    // The frame depends on the focus, which is why both focus handlers call update().
    if (hasFocus() && mode_ == ViewMode::Board) {
        // The keyboard's cursor: drawn over the picture, never into it.
        using G = BoardGeometry;
        const int c = cursor_.column(), r = cursor_.row();
        p.setPen(QPen(QColor(255, 140, 0), 3));
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRect(QPoint(static_cast<int>(G::Left(c) * scaleX_) + 2, static_cast<int>(G::Top(r) * scaleY_) + 2),
                         QPoint(static_cast<int>(G::Right(c) * scaleX_) - 2, static_cast<int>(G::Bottom(r) * scaleY_) - 2)));
    }
}

// --- Editing ---------------------------------------------------------------------------------

std::optional<vorn::Square> BoardView::SquareAt(int x, int y) const {
    using G = BoardGeometry;
    // The comparisons are strict and use unrounded edges. At scale 1, column 0 takes x from 16 to
    // 50, and 51 is on the line and gives none. At scale 1.5 that edge is 76.5, between two
    // pixels, so 76 is column 0 and 77 is column 1.
    for (int c = 0; c < 9; ++c)
        for (int r = 0; r < 9; ++r)
            if (x > G::Left(c) * scaleX_ && x < G::Right(c) * scaleX_ && y > G::Top(r) * scaleY_ && y < G::Bottom(r) * scaleY_)
                return vorn::Square::FromColumnRow(c, r);
    return std::nullopt;
}

// Draws in the style of the board view without checking the mode, so the canvas must be showing
// the board; PressBoard sees to that. The caller also refreshes the name and repaints the widget.
void BoardView::PressSquare(vorn::Square square) {
    using G = BoardGeometry;
    const int c = square.column(), r = square.row();
    const PieceChoice choice = choice_();
    QPainter p(&canvas_);
    p.setBackgroundMode(Qt::OpaqueMode);
    p.setBackground(Qt::white);
    p.setFont(CanvasFont(kPiecePixels));
    p.setPen(PieceColor(choice.side, choice.kind));
    // An occupied square is emptied whatever piece is chosen, so replacing a piece takes two
    // presses.
    if (!vorn::PieceOn(document_.position().Ban, square).IsEmpty()) {
        document_.SetSquare(square, vorn::Piece());
        const QPoint topLeft(static_cast<int>(G::InnerLeft(c) * scaleX_), static_cast<int>(G::InnerTop(r) * scaleY_));
        const QPoint bottomRight(static_cast<int>(G::InnerRight(c) * scaleX_), static_cast<int>(G::InnerBottom(r) * scaleY_));
        // Clears inside the grid lines. QRect includes its corners, so one more pixel comes off:
        // at scale 1, column 0 is wiped from x = 16 to 48, between the lines at 15 and 51.
        p.fillRect(QRect(topLeft, bottomRight - QPoint(1, 1)), Qt::white);
    } else {
        document_.SetSquare(square, vorn::Piece::From(choice.side, choice.kind));
        // Uses the same offsets as DrawBoardView, so a later full redraw puts the character in the
        // same place.
        TextOut(p, static_cast<int>(G::PieceX(c) * scaleX_), static_cast<int>(G::PieceY(r) * scaleY_),
                ToQString(vorn::NameOf(choice.kind)));
    }
}

void BoardView::mousePressEvent(QMouseEvent* event) {
    // Widget coordinates serve as canvas pixels because paintEvent draws the canvas unscaled at
    // (0, 0).
    const QPointF pos = event->position();
    emit pressed(static_cast<int>(pos.x()), static_cast<int>(pos.y()));
}

// --- The keyboard and screen readers ---------------------------------------------------------

void BoardView::MoveCursor(int columns, int rows) {
    // Stops at the edge instead of wrapping: from column 8, a step right stays at 8. Repainting
    // and speaking are left to the caller.
    cursor_ = vorn::Square::FromColumnRow(std::clamp(cursor_.column() + columns, 0, 8), std::clamp(cursor_.row() + rows, 0, 8));
}

void BoardView::keyPressEvent(QKeyEvent* event) {
    // A key that is not taken goes to QWidget, which ignores it so that it can reach the parent.
    if (!onKey || !onKey(event->key(), event->modifiers())) QWidget::keyPressEvent(event);
}

bool BoardView::event(QEvent* event) {
    // The keys the board uses are its own while it has the focus.
    if (event->type() == QEvent::ShortcutOverride && ownsKey) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (ownsKey(key->key(), key->modifiers() & ~Qt::KeypadModifier)) {
            event->accept();
            return true;
        }
    }
    return QWidget::event(event);
}

void BoardView::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    // Entering the board reads the cursor's square at once, so the user knows where the arrows
    // will start from.
    AnnounceCursor();
    update();
}

void BoardView::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    update();
}

// Replaces the description as well, including a whole-position text left there by
// DescribePositionAloud.
void BoardView::UpdateName() {
    const QString square = QString::fromStdString(vorn::DescribeSquare(document_.position(), cursor_));
    const PieceChoice choice = choice_();
    setAccessibleName(square);
    // The two-argument arg fills both places in one pass, so a percent sign in the caption is not
    // taken for a place marker.
    setAccessibleDescription(
        QStringLiteral("盤面。置く駒：%1 %2。矢印でマスを移動、スペースで置く・取る、"
                       "K R B G S N L P で駒（Shift で成駒）、1 と 2 で先手・後手、F2 で局面全体の読み上げ")
            .arg(choice.side == vorn::Side::Sente ? QStringLiteral("先手") : QStringLiteral("後手"), choice.caption));
}

void BoardView::AnnounceCursor(const QString& extra) {
    // Comes first because the spoken text below is built from accessibleName(). Without the focus,
    // the refreshed name and description are all that happens.
    UpdateName();
    if (hasFocus()) FocusSquare(this, cursor_, extra.isEmpty() ? QString() : accessibleName() + QStringLiteral(" ") + extra);
}

// Does not test the focus itself; DescribePositionAloud checks it first, and BoardKey runs on keys
// the focused board receives.
void BoardView::SayAtCursor(const QString& spoken) { FocusSquare(this, cursor_, spoken); }

void BoardView::DescribePositionAloud() {
    const QString text = QString::fromStdString(vorn::DescribePosition(document_.position()));
    // Lasts until the next UpdateName, which is why BoardKey returns early after F2.
    setAccessibleDescription(text);
    QAccessibleEvent event(this, QAccessible::DescriptionChanged);
    QAccessible::updateAccessibility(&event);
    // Replaces what the user had on the clipboard, and does so even when the board lacks the
    // focus.
    QGuiApplication::clipboard()->setText(text);
    // Read as the cursor's square for once: screen readers read a square that takes the focus.
    if (hasFocus()) SayAtCursor(text);
}

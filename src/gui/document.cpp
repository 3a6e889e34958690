#include "document.h"

#include <algorithm>
#include <utility>

#include "io/atomic_file.h"

void Document::SetPosition(const vorn::Position& pos) {
    if (pos == position_) return;
    position_ = pos;
    emit changed();
}

void Document::SetSquare(vorn::Square square, vorn::Piece piece) {
    vorn::Piece& held = position_.Ban[square.column()][square.row()];
    if (held == piece) return;
    held = piece;
    emit changed();
}

void Document::SetHand(vorn::Side side, vorn::HandKind handKind, int count) {
    int& held = (side == vorn::Side::Sente ? position_.sente : position_.gote)[handKind];
    if (held == count) return;
    held = count;
    emit changed();
}

void Document::SetNumber(int number) {
    if (position_.number == number) return;
    position_.number = number;
    emit changed();
}

void Document::OpenRecord(vorn::GameRecord record) {
    record_ = std::move(record);
    moveIndex_ = -1;
    emit recordChanged();
}

void Document::CloseRecord() {
    if (!record_) return;
    record_.reset();
    moveIndex_ = 0;
    emit recordChanged();
}

bool Document::SelectMove(int n, int number) {
    if (!record_) return false;
    n = std::clamp(n, 0, static_cast<int>(record_->moves.size()));
    if (n == moveIndex_) return false;
    moveIndex_ = n;
    vorn::Position pos = record_->PositionAfter(static_cast<size_t>(n));
    pos.number = number;
    SetPosition(pos);
    return true;
}

namespace {

// How a game ended, in words: the special move's own name, or as the file wrote it.
QString EndingText(const vorn::GameRecord& record) {
    using E = vorn::GameEnd;
    switch (record.ending) {
        case E::Resign: return QStringLiteral("投了");
        case E::Mate: return QStringLiteral("詰み");
        case E::TimeUp: return QStringLiteral("時間切れ");
        case E::IllegalLoss: return QStringLiteral("反則負け");
        case E::IllegalWin: return QStringLiteral("反則勝ち");
        case E::EnteringWin: return QStringLiteral("入玉勝ち");
        case E::Repetition: return QStringLiteral("千日手");
        case E::Jishogi: return QStringLiteral("持将棋");
        case E::Interrupted: return QStringLiteral("中断");
        case E::NoMate: return QStringLiteral("不詰");
        case E::None: return {};
        case E::Other: break;
    }
    return QString::fromStdString(vorn::DisplayPath(record.end));
}

}  // namespace

QString Document::MoveText(int n) const {
    if (!record_ || n <= 0 || n > lastMove()) return QStringLiteral("開始局面");
    QString text = QStringLiteral("%1手目 %2").arg(n).arg(QString::fromStdString(record_->MoveTextAt(static_cast<size_t>(n - 1))));
    // The last move with how the game ended.
    if (n == lastMove())
        if (const QString ending = EndingText(*record_); !ending.isEmpty()) text += QStringLiteral("（%1）").arg(ending);
    return text;
}

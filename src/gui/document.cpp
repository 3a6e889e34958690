#include "document.h"

#include <algorithm>
#include <utility>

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

QString Document::MoveText(int n) const {
    if (!record_ || n <= 0 || n > lastMove()) return QStringLiteral("開始局面");
    return QStringLiteral("%1手目 %2").arg(n).arg(QString::fromStdString(record_->MoveTextAt(static_cast<size_t>(n - 1))));
}

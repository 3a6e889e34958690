// What the main window shows and edits: the position (board, both hands, board number), the
// record it came from with the move shown, and the file it was opened from. The views show it
// and every edit goes through it; it says when it changed. The dialogs read it too.
#pragma once

#include <QObject>
#include <QString>
#include <optional>

#include "records/game_record.h"
#include "shogi/position.h"

class Document : public QObject {
    Q_OBJECT
public:
    explicit Document(QObject* parent = nullptr) : QObject(parent) {}

    // The position: the board, the hands and the board number.
    const vorn::Position& position() const { return position_; }
    // Each says changed() when the position is then another one.
    void SetPosition(const vorn::Position& pos);
    void SetSquare(vorn::Square square, vorn::Piece piece);
    void SetHand(vorn::Side side, vorn::HandKind handKind, int count);
    void SetNumber(int number);

    // The open record and the move whose position is shown (0: the start); none after an edit.
    const std::optional<vorn::GameRecord>& record() const { return record_; }
    bool HasRecord() const { return record_.has_value(); }
    int moveIndex() const { return moveIndex_; }
    // The record's last move (0 without a record); a move asked for is clamped to 0..lastMove().
    int lastMove() const { return record_ ? static_cast<int>(record_->moves.size()) : 0; }
    // The text of move n, as the move selector shows it: "開始局面" or "11手目 ▲５六歩"; the
    // last with the game's ending where the record has one ("61手目 ▲２二銀（投了）").
    QString MoveText(int n) const;
    // Opens `record` with no move shown yet (-1): SelectMove(0) shows its start.
    void OpenRecord(vorn::GameRecord record);
    void CloseRecord();
    // Shows move `n` of the record (clamped to its moves) with the board number `number`.
    // False when there is no record or `n` is the move shown already.
    bool SelectMove(int n, int number);

    // The file the position or the record was read from; empty for a new or pasted one.
    const QString& path() const { return path_; }
    void SetPath(const QString& path) { path_ = path; }

signals:
    // The position is another one (any part of it).
    void changed();
    // A record was opened or closed.
    void recordChanged();

private:
    vorn::Position position_;
    std::optional<vorn::GameRecord> record_;
    int moveIndex_ = 0;
    QString path_;
};

// One game-record reader under libFuzzer (VORN_RECORD_FORMAT picks which): never a crash, and
// every position of the main line it gives is valid and follows from its moves.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "records/game_record.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const auto format = static_cast<vorn::RecordFormat>(VORN_RECORD_FORMAT);
    const vorn::DecodedText text = vorn::DecodeInput(std::string(bytes));
    const vorn::Result<vorn::GameRecord> record = vorn::ReadGameRecord(text, "fuzz042.x", format);
    if (!record) return 0;
    vorn::Board board = record->startBoard;
    if (!record->PositionAfter(0).IsValid()) __builtin_trap();
    for (size_t i = 0; i < record->moves.size(); ++i) {
        if (!board.IsLegal(record->moves[i])) __builtin_trap();
        board.Apply(record->moves[i]);
        if (!(board.ToPosition(42) == record->PositionAfter(i + 1)) || !board.ToPosition(42).IsValid()) __builtin_trap();
        (void)record->MoveTextAt(i);
    }
    (void)vorn::DetectFormat(text);
    return 0;
}

// The core as seen from JavaScript (web/API.md): one open record kept in the module, and the
// conversions vorn-cli makes, each returning plain values. Every refusal is the sentence
// vorn-cli prints for the same input and request; nothing throws into JavaScript.
#include <emscripten/bind.h>
#include <emscripten/val.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "board_keys.h"
#include "io/atomic_file.h"
#include "io/embosser_channel.h"
#include "io/error.h"
#include "io/print_settings.h"
#include "io/serial_settings.h"
#include "io/text_decode.h"
#include "load_input.h"
#include "records/ban_file.h"
#include "records/game_record.h"
#include "records/move_selection.h"
#include "shogi/position_text.h"
#include "shogi/shogi_rules.h"
#include "tactile/braille_pages.h"
#include "tactile/braille_record.h"
#include "tactile/emboss_job.h"
#include "tactile/embosser_stream.h"
#include "tactile/tenzu.h"
#include "tactile/tenzu_file.h"
#include "png_writer.h"

using emscripten::val;
using namespace vorn;

namespace {

// A refusal: vorn-cli's sentence (after "vorn-cli: ") and its exit status.
struct Refusal {
    std::string text;
    // 1 for input that can't be used, 2 for a request that is itself wrong, such as an unknown
    // layout.
    int status = 1;
};

// A usage error already carries its whole sentence in `detail`; for other kinds ErrorText composes
// one. Both pass through DisplayPath, since either may hold a file's name.
Refusal RefusalOf(const Error& e) {
    if (e.kind == ErrorKind::Usage) return {DisplayPath(e.detail), 2};
    return {DisplayPath(ErrorText(e)), 1};
}

// The one shape of a refusal. JavaScript tells it from a result by `ok`, so a function that can
// fail returns either this or an object begun with Ok.
val Refuse(const Refusal& r) {
    val out = val::object();
    out.set("ok", false);
    out.set("error", r.text);
    out.set("status", r.status);
    return out;
}
val Refuse(const std::string& text, int status = 1) { return Refuse(Refusal{text, status}); }

// The start of a successful answer; the caller adds its own fields.
val Ok() {
    val out = val::object();
    out.set("ok", true);
    return out;
}

// A copy of the bytes that belongs to JavaScript.
val BytesOf(std::string_view bytes) {
    // The memory view looks straight into the module's heap and goes stale when the heap grows or
    // the bytes are freed. Building a new Uint8Array from it makes the copy, so callers may pass a
    // temporary string.
    return val::global("Uint8Array").new_(emscripten::typed_memory_view(bytes.size(), reinterpret_cast<const uint8_t*>(bytes.data())));
}

// The bytes given as a Uint8Array (itself, not a copy), an ArrayBuffer or a list of numbers.
val ArrayOfBytes(const val& bytes) {
    const val uint8 = val::global("Uint8Array");
    if (bytes.isUndefined() || bytes.isNull()) return uint8.new_(0);
    if (bytes.instanceof(uint8)) return bytes;
    return uint8.new_(bytes);
}

std::string StringOfBytes(const val& array) {
    std::string out;
    out.resize(array["length"].as<size_t>());
    if (!out.empty())
        val(emscripten::typed_memory_view(out.size(), reinterpret_cast<uint8_t*>(out.data()))).call<void>("set", array);
    return out;
}

// Writes the bytes to `f` a piece at a time: the module holds no copy of them all (and takes
// nothing from the heap for it, where the input read next wants room in one piece).
bool WriteBytes(const val& array, FILE* f) {
    static std::array<uint8_t, 1u << 16> piece;
    const size_t size = array["length"].as<size_t>();
    // The file at its size first: the in-memory file is made once, not grown piece by piece.
    if (ftruncate(fileno(f), static_cast<off_t>(size)) != 0) return false;
    for (size_t at = 0; at < size; at += piece.size()) {
        const size_t n = std::min(piece.size(), size - at);
        val(emscripten::typed_memory_view(n, piece.data()))
            .call<void>("set", array.call<val>("subarray", static_cast<double>(at), static_cast<double>(at + n)));
        if (std::fwrite(piece.data(), 1, n, f) != n) return false;
    }
    return true;
}

// A field that is missing or is not a string reads as "", so callers can't tell these cases from
// an empty text. A number is not converted.
std::string StringField(const val& object, const char* name) {
    const val v = object[name];
    return v.isString() ? v.as<std::string>() : std::string();
}
// Only a real true or false counts. Values such as 1 or "false" give the fallback, as a missing
// field does.
bool BoolField(const val& object, const char* name, bool otherwise) {
    const val v = object[name];
    return v.isTrue() || v.isFalse() ? v.as<bool>() : otherwise;
}
// A number written as text, such as "32", is not read and gives the fallback.
int IntField(const val& object, const char* name, int otherwise = 0) {
    const val v = object[name];
    return v.isNumber() ? v.as<int>() : otherwise;
}

// The switch has no default, so a compiler can warn when a format is added without a name. The
// return after it covers a value outside the enumeration.
const char* FormatName(RecordFormat f) {
    switch (f) {
        case RecordFormat::Kif: return "kif";
        case RecordFormat::Ki2: return "ki2";
        case RecordFormat::Csa: return "csa";
        case RecordFormat::Jkf: return "jkf";
        case RecordFormat::Usi: return "usi";
    }
    return "kif";
}

// Matches the lower-case names exactly. An empty or unknown name gives nullopt, and the caller
// chooses the refusal.
std::optional<Layout> LayoutOf(const std::string& name) {
    if (name == "ij") return Layout::IJ;
    if (name == "a4") return Layout::A4;
    if (name == "b5") return Layout::B5;
    return std::nullopt;
}

// The words of vorn-cli's own checks of its options, for the same values given here.
const char* const kLayoutWords = "--layout: ij、a4、b5 のどれかで指定してください";
// The order is part of the meaning: EmbosserStreamOf casts a name's index to EmbosserModel, and
// PrintLists pairs the same index with ModelNames. A new model must take the same place in each of
// them.
const std::vector<std::string> kModelNames = {"everest", "basic-d", "esa721-10x11", "esa721-8x10"};

// --- The open record -----------------------------------------------------------------------

// Every kStride-th position of the open record is kept, so that any position or move's text is
// found by walking at most kStride - 1 moves (a record of 12 M moves keeps 12 K boards).
constexpr size_t kStride = 1024;

struct OpenInput {
    std::string name;  // as the file's name, "" for pasted text
    std::string path;  // as the core names it in its sentences
    bool ban = false;
    Position banPosition;
    std::optional<GameRecord> record;
    std::vector<Board> boards;  // the board after 0, kStride, 2 × kStride … moves

    // The board after `n` moves of the record.
    Board BoardAfter(size_t n) const {
        Board board = boards[n / kStride];
        for (size_t i = n - n % kStride; i < n; ++i) board.Apply(record->moves[i]);
        return board;
    }
};
// Null while nothing is open; PositionAt and RecordForBraille test this before they use it.
std::unique_ptr<OpenInput> current;

// The pictures are drawn here (three rasters, about 1 MB): one canvas for every call.
Tenzu& Canvas() {
    // Each drawing goes onto the same canvas, so its bytes have to be taken out before the next
    // one is drawn.
    static Tenzu canvas;
    return canvas;
}

// The folder the bytes of a named input are put in, so that the core reads them as a file of
// that name (its extension, its board number, its sentences).
constexpr const char* kInputFolder = "/vorn-input";

Result<LoadedInput> LoadNamed(const val& array, const std::string& name) {
    LoadRequest request;
    request.needRecord = true;
    if (name.empty()) return LoadInput(InputSource::Pasted(StringOfBytes(array)), request);
    mkdir(kInputFolder, 0700);
    if (chdir(kInputFolder) != 0) return Error{ErrorKind::Message, {}, 0, "入力を用意できませんでした。"};
    {
        FILE* f = std::fopen(name.c_str(), "wb");
        if (!f) return LoadInput(InputSource::File(name), request);  // the core says why
        const bool written = WriteBytes(array, f);
        std::fclose(f);
        if (!written) {
            std::remove(name.c_str());
            return Error{ErrorKind::Message, {}, 0, "入力を用意できませんでした。"};
        }
    }
    Result<LoadedInput> loaded = LoadInput(InputSource::File(name), request);
    std::remove(name.c_str());
    return loaded;
}

// The refusal of an input over kMaxInputBytes: a file's as vorn-cli gives it, pasted text's as
// the page and the desktop say it.
val RefuseTooLarge(const std::string& name) {
    if (name.empty()) return Refuse("貼り付けた文字が多すぎます（" + std::to_string(kMaxInputBytes >> 20) + " MiB まで）。棋譜や局面図だけを貼り付けてください。");
    Error e;
    e.kind = ErrorKind::TooLarge;
    e.path = name;
    e.step = ErrorStep::OpenInput;
    return Refuse(RefusalOf(e));
}

std::string FileName(std::string name) {
    if (const size_t slash = name.find_last_of("/\\"); slash != std::string::npos) name.erase(0, slash + 1);
    return name;
}


val OpenInputBytes(val bytes, std::string name) {
    try {
        name = FileName(name);
        const val array = ArrayOfBytes(bytes);
        // Refused by its size before anything of it is copied.
        if (array["length"].as<double>() > static_cast<double>(kMaxInputBytes)) return RefuseTooLarge(name);
        // The record that was open is dropped first: its memory is the new input's.
        current.reset();
        Result<LoadedInput> loaded = LoadNamed(array, name);
        if (!loaded) {
            val out = Refuse(RefusalOf(loaded.error()));
            // Pasted text has no name: the desktop shows the reason alone, and only where the
            // core gave one.
            if (name.empty()) out.set("reason", loaded.error().detail.empty() ? std::string() : DisplayPath(ErrorReason(loaded.error())));
            return out;
        }
        auto input = std::make_unique<OpenInput>();
        input->name = name;
        input->path = loaded->path;
        input->ban = loaded->ban;
        val out = Ok();
        out.set("name", name);
        if (input->ban) {
            input->banPosition = loaded->positions.front();
            out.set("format", "ban");
            out.set("number", input->banPosition.number);
            out.set("start", "other");
            out.set("startName", "");
            out.set("moveCount", 0);
            out.set("end", "");
            out.set("stop", "");
            out.set("note", "");
            out.set("notice", "");
        } else {
            input->record = std::move(loaded->record);
            const GameRecord& record = *input->record;
            // The boards kept for walking to any move (one walk through the record).
            input->boards.reserve(record.moves.size() / kStride + 1);
            Board board = record.startBoard;
            for (size_t i = 0; i < record.moves.size(); ++i) {
                if (i % kStride == 0) input->boards.push_back(board);
                board.Apply(record.moves[i]);
            }
            if (record.moves.size() % kStride == 0) input->boards.push_back(board);
            const RecordStart start = StartOf(record.startBoard);
            out.set("format", FormatName(loaded->format));
            out.set("number", record.start.number);
            out.set("start", start.kind == StartKind::Standard ? "standard" : start.kind == StartKind::Handicap ? "handicap" : "other");
            std::string startName;
            for (const char32_t c : start.name) {  // the names are kana and kanji of three bytes
                startName += static_cast<char>(0xE0 | (c >> 12));
                startName += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
                startName += static_cast<char>(0x80 | (c & 0x3F));
            }
            out.set("startName", startName);
            out.set("moveCount", static_cast<int>(record.moves.size()));
            // As every message shows a record's text: nothing in it that the screen would act on or reorder.
            out.set("end", DisplayPath(record.end));
            out.set("stop", DisplayPath(record.stop));
            out.set("note", DisplayPath(record.note));
            out.set("notice", ReadingNotice(record));
        }
        out.set("startLabel", std::string("開始局面"));  // a std::string: a char pointer would be read as Latin-1
        current = std::move(input);
        return out;
    } catch (const std::exception& e) {
        return Refuse(ExceptionText(e));
    }
}

// Closing twice does no harm. Afterwards PositionAt and the braille functions refuse until another
// input is opened.
void CloseInput() { current.reset(); }

// Whether openInput would read a file of `size` bytes named `name` (pasted text: ""): ok, or
// the refusal it gives such an input for its size, so that a page refuses an input too large
// before it reads its bytes.
val CheckInputSize(std::string name, double size) {
    if (!(size > static_cast<double>(kMaxInputBytes))) return Ok();
    return RefuseTooLarge(FileName(name));
}

const char* const kNothingOpen = "棋譜が開かれていません。";

// The most moves one call of movesAt gives.
constexpr int kMaxMovesAt = 1000;

// Moves `first` … `first + count - 1` (1-based) of the open record, those of them that it has:
// each its number and its text as vorn-cli's moves writes it, two texts of a move each, one
// line a move (post.js makes the list).
val MovesAt(int first, int count) {
    try {
        if (!current) return Refuse(kNothingOpen);
        const long long last = current->ban ? 0 : static_cast<long long>(current->record->moves.size());
        const long long from = std::max(1, first);
        const long long to = std::min(last, static_cast<long long>(first) + std::min(count, kMaxMovesAt) - 1);
        std::string texts;
        if (from <= to) {
            const std::vector<Move>& moves = current->record->moves;
            Board board = current->BoardAfter(static_cast<size_t>(from - 1));
            for (size_t i = static_cast<size_t>(from - 1); i < static_cast<size_t>(to); ++i) {
                texts += MoveText(board, moves[i], i ? &moves[i - 1] : nullptr) + '\n';
                board.Apply(moves[i]);
            }
        }
        val out = Ok();
        out.set("first", static_cast<double>(from));
        out.set("texts", texts);
        return out;
    } catch (const std::exception& e) {
        return Refuse(ExceptionText(e));
    }
}

// What vorn-cli's moves prints for the open record, in pieces of about a MiB (post.js joins
// them): the module holds a piece of it at a time, not the whole listing of a long record.
val MovesText() {
    try {
        if (!current) return Refuse(kNothingOpen);
        if (current->ban) return Refuse(RefusalOf(Error{ErrorKind::NoPosition, current->path, 0, {}}));
        const GameRecord& record = *current->record;
        val pieces = val::array();
        std::string piece;
        Board board = record.startBoard;
        for (size_t i = 0; i < record.moves.size(); ++i) {
            piece += std::to_string(i + 1) + " " + MoveText(board, record.moves[i], i ? &record.moves[i - 1] : nullptr) + "\n";
            board.Apply(record.moves[i]);
            if (piece.size() >= (1u << 20)) {
                pieces.call<void>("push", piece);
                piece.clear();
            }
        }
        // The lines after the moves, as the core's listing ends: its listing of a record with no
        // moves and the same ending, whose count ("0 手まで読みました…") is this record's.
        GameRecord ending;
        ending.end = record.end;
        ending.stop = record.stop;
        piece += std::to_string(record.moves.size()) + MovesListing(ending).substr(1);
        pieces.call<void>("push", piece);
        val out = Ok();
        out.set("pieces", pieces);
        return out;
    } catch (const std::exception& e) {
        return Refuse(ExceptionText(e));
    }
}

// --- Positions ------------------------------------------------------------------------------

struct ViewedPosition {
    Position pos;
    Side toMove = Side::Sente;
    // The number of the move to be played next, as an SFEN ends with it: 1 before the first move.
    int moveNumber = 1;
};

// An SFEN (or a USI position line) as the USI reader takes it, after its moves.
Result<ViewedPosition> PositionOfSfen(const std::string& sfen, int number) {
    // Checked before the text is read. The Usage kind makes RefusalOf answer with status 2, while
    // text that can't be read ends with 1.
    if (number < 0 || number > kMaxBoardNumber)
        return Error{ErrorKind::Usage, {}, 0, "盤面番号は 0 から 999 までの整数で指定してください（" + std::to_string(number) + "）"};
    Result<GameRecord> record = ReadGameRecord(sfen, "", RecordFormat::Usi);
    if (!record) {
        Error e = record.error();
        // Without a path or a detail there would be nothing to tell the user, so this case gets
        // its own words.
        if (e.kind == ErrorKind::NoPosition && e.detail.empty()) e.detail = "局面が見つかりません";
        // The reader's error is reduced to a plain message, its detail if it has one and the
        // composed sentence if not.
        return Error{ErrorKind::Message, {}, 0, e.detail.empty() ? ErrorText(e) : e.detail};
    }
    ViewedPosition v;
    const size_t n = record->moves.size();
    v.pos = record->PositionAfter(n);
    v.pos.number = number;
    v.toMove = record->BoardAfter(n).toMove();
    // Counted from the moves in the text, not taken from the SFEN's own last field. A line with
    // two moves gives 3, and a bare SFEN gives 1 whatever number it ends with.
    v.moveNumber = static_cast<int>(n) + 1;
    return v;
}

// Rebuilds the text from the position, so what goes back is the core's own spelling and not the
// caller's input.
std::string SfenOf(const ViewedPosition& v) { return ToSfen(Board::FromPosition(v.pos, v.toMove), v.moveNumber); }

// The common answer for PositionAt and DescribeSfen. The SFEN is made first because the list of
// pieces is read back out of it, which keeps the two in agreement.
val PositionView(const ViewedPosition& v) {
    val out = Ok();
    const std::string sfen = SfenOf(v);
    out.set("sfen", sfen);
    out.set("number", v.pos.number);
    out.set("toMove", v.toMove == Side::Sente ? "sente" : "gote");
    val squares = val::array();
    // Row by row, with column and row counted from 0: i = 10 is column 1 of row 1.
    for (int i = 0; i < 81; ++i) squares.call<void>("push", DescribeSquare(v.pos, Square::FromColumnRow(i % 9, i / 9)));
    out.set("squares", squares);
    // The squares as SFEN letters, in the same order as the SFEN's board part.
    val pieces = val::array();
    size_t at = 0;
    // Reads up to the first space, where the board part ends. Digits are spread into that many
    // empty strings, so 1r5b1 gives one empty, r, five empty, b and one empty: nine entries for
    // the row.
    for (; at < sfen.size() && sfen[at] != ' '; ++at) {
        const char c = sfen[at];
        if (c == '/') continue;
        if (c >= '1' && c <= '9') {
            for (int k = 0; k < c - '0'; ++k) pieces.call<void>("push", std::string());
        } else if (c == '+') {
            // The plus sign and the letter after it are one piece. Advancing `at` here keeps the
            // letter from being added a second time.
            pieces.call<void>("push", std::string("+") + sfen[++at]);
        } else {
            pieces.call<void>("push", std::string(1, c));
        }
    }
    out.set("pieces", pieces);
    val hands = val::object();
    for (const Side side : {Side::Sente, Side::Gote}) {
        val hand = val::object();
        const Hand& h = v.pos.HandOf(side);
        // Indexed by the value of HandKind, so the letters have to stay in the order of that
        // enumeration.
        static constexpr std::array<const char*, kHandKindCount> letters = {"R", "B", "G", "S", "N", "L", "P"};
        // Both hands use capital letters, since the side is told by the object they are in. A
        // count of zero is set too, so the page finds a number under each letter.
        for (const HandKind k : kHandKindsInOrder) hand.set(letters[static_cast<size_t>(k)], h[k]);
        hands.set(side == Side::Sente ? "sente" : "gote", hand);
    }
    out.set("hands", hands);
    out.set("description", DescribePosition(v.pos));
    return out;
}

val PositionAt(int n) {
    try {
        if (!current) return Refuse(kNothingOpen);
        ViewedPosition v;
        if (current->ban) {
            if (n != 0) return Refuse(RefusalOf(Error{ErrorKind::BanHasNoMoves, current->path, 0, {}}));
            v.pos = current->banPosition;
            return PositionView(v);
        }
        const GameRecord& record = *current->record;
        const int last = static_cast<int>(record.moves.size());
        if (n < 0 || n > last) return Refuse(RefusalOf(MoveBeyondRecord(n, record, current->path)));
        const Board board = current->BoardAfter(static_cast<size_t>(n));
        v.pos = n == 0 ? record.start : board.ToPosition(record.start.number);
        v.toMove = board.toMove();
        v.moveNumber = n + 1;
        return PositionView(v);
    } catch (const std::exception& e) {
        return Refuse(ExceptionText(e));
    }
}

val DescribeSfen(std::string sfen, int number) {
    try {
        Result<ViewedPosition> v = PositionOfSfen(sfen, number);
        if (!v) return Refuse(RefusalOf(v.error()));
        return PositionView(*v);
    } catch (const std::exception& e) {
        return Refuse(ExceptionText(e));
    }
}

val MakeSfen(val pieces, val hands, std::string toMove) {
    try {
        if (!pieces.isArray() || pieces["length"].as<int>() != 81)
            return Refuse("盤面は 81 マスで指定してください。", 2);
        std::string board;
        for (int row = 0; row < 9; ++row) {
            if (row) board += '/';
            int empty = 0;
            for (int column = 0; column < 9; ++column) {
                const val p = pieces[row * 9 + column];
                const std::string piece = p.isString() ? p.as<std::string>() : std::string();
                if (piece.empty()) {
                    ++empty;
                    continue;
                }
                if (empty) board += std::to_string(empty);
                empty = 0;
                board += piece;
            }
            if (empty) board += std::to_string(empty);
        }
        std::string hand;
        for (const char* side : {"sente", "gote"}) {
            const val h = hands.isUndefined() || hands.isNull() ? val::object() : hands[side];
            for (const char* letter : {"R", "B", "G", "S", "N", "L", "P"}) {
                const int count = h.isUndefined() || h.isNull() ? 0 : IntField(h, letter);
                if (count <= 0) continue;
                if (count > 1) hand += std::to_string(count);
                hand += side[0] == 's' ? letter[0] : static_cast<char>(letter[0] - 'A' + 'a');
            }
        }
        const std::string sfen = board + (toMove == "gote" ? " w " : " b ") + (hand.empty() ? "-" : hand) + " 1";
        Result<ViewedPosition> v = PositionOfSfen(sfen, 0);
        if (!v) return Refuse(RefusalOf(v.error()));
        val out = Ok();
        out.set("sfen", SfenOf(*v));
        return out;
    } catch (const std::exception& e) {
        return Refuse(ExceptionText(e));
    }
}

// --- Pictures and files of a position --------------------------------------------------------

val Tenzu_(std::string sfen, int number, std::string layoutName, std::string kind) {
    try {
        const std::optional<Layout> layout = LayoutOf(layoutName);
        if (!layout) return Refuse(kLayoutWords, 2);
        const std::string fileKind = *layout == Layout::IJ ? "rvi" : "rvl";
        if (kind == "file") kind = fileKind;
        if (kind != "clip" && kind != fileKind)
            return Refuse("点図の種類は " + fileKind + " か clip で指定してください（" + layoutName + " に " + kind + " は使えません）", 2);
        Result<ViewedPosition> v = PositionOfSfen(sfen, number);
        if (!v) return Refuse(RefusalOf(v.error()));
        RenderTenzuLayout(v->pos, Canvas(), *layout);
        val out = Ok();
        out.set("bytes", BytesOf(kind == "clip" ? TenzuClipText(Canvas(), *layout) : TenzuFileText(Canvas(), *layout)));
        return out;
    } catch (const std::exception& e) {
        return Refuse(ExceptionText(e));
    }
}

val Ban(std::string sfen, int number) {
    try {
        Result<ViewedPosition> v = PositionOfSfen(sfen, number);
        if (!v) return Refuse(RefusalOf(v.error()));
        val out = Ok();
        out.set("bytes", BytesOf(WriteBanText(v->pos)));
        return out;
    } catch (const std::exception& e) {
        return Refuse(ExceptionText(e));
    }
}

val Dots(std::string sfen, int number, std::string layoutName) {
    try {
        const std::optional<Layout> layout = LayoutOf(layoutName);
        if (!layout) return Refuse(kLayoutWords, 2);
        Result<ViewedPosition> v = PositionOfSfen(sfen, number);
        if (!v) return Refuse(RefusalOf(v.error()));
        RenderTenzuLayout(v->pos, Canvas(), *layout);
        const RasterView r = Canvas().view(*layout);
        std::string pixels(static_cast<size_t>(r.width) * r.height, '\0');
        for (int y = 0; y < r.height; ++y)
            for (int x = 0; x < r.width; ++x) pixels[static_cast<size_t>(y) * r.width + x] = static_cast<char>(r.at(x, y));
        val out = Ok();
        out.set("width", r.width);
        out.set("height", r.height);
        out.set("pixels", BytesOf(pixels));
        out.set("png", BytesOf(web::PreviewPng(r, *layout)));
        return out;
    } catch (const std::exception& e) {
        return Refuse(ExceptionText(e));
    }
}

// --- The braille record ----------------------------------------------------------------------

// The request as vorn-cli kifu builds it from its options; a refusal of what the options'
// own checks refuse.
std::optional<Refusal> ReadRequest(const val& request, BrailleRecordRequest& braille, std::string& name) {
    // Shared by BrailleRecord and EmbosserStreamOf. Undefined and null mean a request with nothing
    // chosen; a text or a number is refused.
    if (!request.isUndefined() && !request.isNull() && request.typeOf().as<std::string>() != "object")
        return Refusal{"点訳の指定がありません。", 2};
    const val r = request.isUndefined() || request.isNull() ? val::object() : request;
    braille.title = StringField(r, "title");
    braille.sente = StringField(r, "sente");
    braille.gote = StringField(r, "gote");
    braille.width = IntField(r, "width");
    braille.lines = IntField(r, "lines");
    // 0 means that no width was given, so it passes the range check and stays in the request. The
    // lines below follow the same rule.
    if (braille.width != 0 && (braille.width < kMinBrailleWidth || braille.width > kMaxBrailleWidth))
        return Refusal{"--width: " + std::to_string(kMinBrailleWidth) + " から " + std::to_string(kMaxBrailleWidth) + " までの整数で指定してください", 2};
    if (braille.lines != 0 && (braille.lines < kMinBrailleLines || braille.lines > kMaxBrailleLines))
        return Refusal{"--lines: " + std::to_string(kMinBrailleLines) + " から " + std::to_string(kMaxBrailleLines) + " までの整数で指定してください", 2};
    // "" none, as when vorn-cli is given no --diagrams; any other text read as --diagrams reads it.
    if (const std::string diagrams = StringField(r, "diagrams"); !diagrams.empty()) {
        Result<MoveSelection> read = MoveSelection::Parse(diagrams);
        if (!read) return Refusal{"--diagrams: " + read.error().detail, 2};
        braille.diagrams = std::move(*read);
    }
    const std::string layout = StringField(r, "layout");
    // With no layout named, the field stays unset. EmbosserStreamOf depends on that to notice a
    // layout it must refuse.
    if (!layout.empty()) {
        const std::optional<Layout> l = LayoutOf(layout);
        if (!l) return Refusal{"--layout: ij、a4、b5 のどれかで指定してください", 2};
        braille.layout = *l;
    }
    name = StringField(r, "name");
    // The files are named after this, so it must not stay empty.
    if (name.empty()) name = "kifu";
    return std::nullopt;
}

// A line's reading as the desktop's preview says it: its ink form without the blanks at either
// end (the blanks a screen reader's text leaves out: Unicode's spaces, tabs and line ends).
bool IsBlank(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) ||
           c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}
// Narrows the view and copies nothing, so the text it came from has to outlive the result. A line
// of blanks alone becomes empty.
std::u32string_view SpokenReading(std::u32string_view text) {
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
    return text;
}

// The record open, as a braille record needs it.
std::optional<Refusal> RecordForBraille() {
    if (!current) return Refusal{kNothingOpen, 1};
    if (current->ban) return Refusal{"BANファイルは棋譜ではありません: " + DisplayPath(current->path), 1};
    return std::nullopt;
}

// Call this only after RecordForBraille has found no refusal, since the record is dereferenced at
// once.
Result<BrailleRecordPlan> Plan(const BrailleRecordRequest& braille) {
    Result<BrailleRecordPlan> plan = PlanBrailleRecord(*current->record, braille);
    if (!plan) {
        Error e = plan.error();
        // The planner is given the record without its file's name. The name is added here, so that
        // the sentence about a missing move can say which record is meant.
        if (e.kind == ErrorKind::NoSuchMove) e.path = current->path;
        return e;
    }
    return plan;
}

val BrailleRecord(val request) {
    try {
        BrailleRecordRequest braille;
        std::string name;
        if (const auto refused = ReadRequest(request, braille, name)) return Refuse(*refused);
        const std::string output = StringField(request, "output").empty() ? "txt" : StringField(request, "output");
        const bool text = output == "txt" || output == "brf" || output == "pef";
        if (!text && output != "rvl" && output != "rvi")
            return Refuse("出力ファイルの拡張子は .txt .brf .pef .rvl .rvi のどれかにしてください: " + DisplayPath(name + "." + output), 2);
        braille.output = text ? BrailleOutput::Text : output == "rvi" ? BrailleOutput::Rvi : BrailleOutput::Rvl;
        braille.path = name + "." + output;
        const Result<BraillePageChoice> page = CheckBraillePage(braille);
        if (!page) return Refuse(RefusalOf(page.error()));
        if (const auto refused = RecordForBraille()) return Refuse(*refused);
        Result<BrailleRecordPlan> plan = Plan(braille);
        if (!plan) return Refuse(RefusalOf(plan.error()));
        val out = Ok();
        // The files and the preview's lines, each unless the request says "files: false" or
        // "preview: false" (the page's preview needs no files, its save no lines).
        if (BoolField(request, "files", true)) {
            const NamedFiles files = BrailleRecordFiles(plan->doc, *current->record, braille.path, page->layout);
            val list = val::array();
            for (const auto& [path, bytes] : files) {
                val file = val::object();
                file.set("name", path);
                file.set("bytes", BytesOf(bytes));
                list.call<void>("push", file);
            }
            out.set("files", list);
        }
        if (BoolField(request, "preview", true)) {
            // Every line of every page as the preview shows it: its cells, and its reading as the
            // desktop's preview says it. Two texts of a line each (post.js makes the list): a
            // record of a thousand pages is not as many objects made one by one.
            std::string cells, readings;
            for (const std::vector<BrailleLine>& page : plan->doc.pages)
                for (const BrailleLine& line : page) {
                    cells += UnicodeBraille(line.cells) + '\n';
                    readings += EncodeUtf8(SpokenReading(line.text)) + '\n';
                }
            out.set("linesPerPage", plan->doc.lines);
            out.set("cellsText", cells);
            out.set("readingsText", readings);
        }
        out.set("pages", static_cast<int>(plan->doc.pages.size()));
        out.set("diagrams", static_cast<int>(plan->doc.diagrams.size()));
        return out;
    } catch (const std::exception& e) {
        return Refuse(ExceptionText(e));
    }
}

// --- Embosser streams --------------------------------------------------------------------------

// Memory as the embosser: what vorn-cli's -o FILE would hold.
class MemoryChannel : public EmbosserChannel {
public:
    bool Write(const uint8_t* data, size_t n) override {
        bytes.append(reinterpret_cast<const char*>(data), n);
        // Keeps the count inherited from EmbosserChannel in step with the bytes held.
        bytesTaken_ += static_cast<long long>(n);
        return true;
    }
    bool Close() override { return true; }
    // Nothing has to be undone: when a job does not finish, EmbosserStreamOf refuses and the bytes
    // are dropped with the channel.
    void Abort() override {}
    std::string bytes;
};

val EmbosserStreamOf(std::string modelName, int copies, val what) {
    try {
        const auto found = std::find(kModelNames.begin(), kModelNames.end(), modelName);
        if (found == kModelNames.end())
            return Refuse("--model: everest、basic-d、esa721-10x11、esa721-8x10 のどれかで指定してください（" + modelName + " は使えません）", 2);
        const auto model = static_cast<EmbosserModel>(found - kModelNames.begin());
        if (copies < kMinCopies || copies > kMaxCopies)
            return Refuse("--copies: " + std::to_string(kMinCopies) + " から " + std::to_string(kMaxCopies) + " までの整数で指定してください", 2);
        std::vector<EmbossItem> items;
        std::optional<BrailleRecordPlan> plan;
        if (what.isArray()) {
            const int n = what["length"].as<int>();
            for (int i = 0; i < n; ++i) {
                const val p = what[i];
                const std::string sfen = p.isString() ? p.as<std::string>() : StringField(p, "sfen");
                const int number = p.isString() ? 0 : IntField(p, "number");
                Result<ViewedPosition> v = PositionOfSfen(sfen, number);
                if (!v) return Refuse(RefusalOf(v.error()));
                items.push_back({v->pos.number, v->pos, {}, {}});
            }
        } else {
            BrailleRecordRequest braille;
            std::string name;
            if (const auto refused = ReadRequest(what, braille, name)) return Refuse(*refused);
            if (braille.layout)
                return Refuse("--layout は --model と一緒には指定できません（レイアウトは点字プリンタの用紙で決まります）。", 2);
            braille.output = BrailleOutput::Embosser;
            braille.embosser = model;
            const Result<BraillePageChoice> page = CheckBraillePage(braille);
            if (!page) return Refuse(RefusalOf(page.error()));
            if (const auto refused = RecordForBraille()) return Refuse(*refused);
            Result<BrailleRecordPlan> planned = Plan(braille);
            if (!planned) return Refuse(RefusalOf(planned.error()));
            plan = std::move(*planned);
            for (const TactilePage& page : TactilePages(plan->doc)) {
                EmbossItem item;
                item.number = static_cast<int>(items.size()) + 1;
                item.draw = [&plan, page](Tenzu& t, Layout layout) { RenderTactilePage(plan->doc, *current->record, page, t, layout); };
                items.push_back(std::move(item));
            }
        }
        MemoryChannel channel;
        EmbossJob::Options options;
        options.model = model;
        options.copies = copies;
        EmbossJob job(channel, std::move(items), options, &Canvas());
        const EmbossResult result = job.Run();
        if (result.outcome != EmbossOutcome::Done) return Refuse(result.error ? ErrorText(*result.error) : std::string());
        val out = Ok();
        out.set("bytes", BytesOf(channel.bytes));
        return out;
    } catch (const std::exception& e) {
        return Refuse(ExceptionText(e));
    }
}

// --- Keys ----------------------------------------------------------------------------------------

val KeyTable() {
    // Needs no open input. The texts are turned into std::string before they are set, which
    // carries characters beyond ASCII over as UTF-8.
    val list = val::array();
    for (const BoardKey& key : BoardKeys()) {
        val k = val::object();
        k.set("scope", key.scope == KeyScope::Board ? "board" : "record");
        k.set("code", std::string(KeyCodeName(key.code)));
        k.set("shift", key.shift);
        k.set("ctrl", key.ctrl);
        k.set("label", std::string(key.label));
        k.set("description", std::string(key.does));
        k.set("action", std::string(KeyActionName(key.action)));
        k.set("argument", key.argument);
        list.call<void>("push", k);
    }
    return list;
}

// --- The print settings' lists -----------------------------------------------------------------

// The lists the print settings choose from, in the desktop's order (a setting is an index into
// its list), with the desktop's initial choices.
val PrintLists() {
    val out = val::object();
    val models = val::array();
    // One index runs through both lists, so the name used in requests and the caption shown to the
    // user have to stand in the same order.
    for (size_t i = 0; i < kModelNames.size(); ++i) {
        val m = val::object();
        m.set("name", kModelNames[i]);
        m.set("caption", std::string(ModelNames[i]));
        models.call<void>("push", m);
    }
    out.set("models", models);
    // Generic, because the lists of rates and of data bits need not have the same type.
    const auto numbers = [](const auto& list) {
        val a = val::array();
        for (const int n : list) a.call<void>("push", n);
        return a;
    };
    const auto names = [](const auto& list) {
        val a = val::array();
        for (const std::string_view n : list) a.call<void>("push", std::string(n));
        return a;
    };
    out.set("baudRates", numbers(BaudRates));
    out.set("dataBits", numbers(ByteSizes));
    out.set("stopBits", names(kStopBitsNames));
    out.set("parity", names(kParityNames));
    out.set("flow", names(kFlowNames));
    // The initial settings, as the places of their items in the lists above.
    const PrintSettings initial;
    val chosen = val::object();
    chosen.set("model", static_cast<int>(initial.model));
    // The rate and the data bits are stored as values, so their places have to be looked up. The
    // model, stop bits and parity are enumerations whose values already are the places.
    chosen.set("baudRate", IndexIn(BaudRates, initial.serial.baud));
    chosen.set("dataBits", IndexIn(ByteSizes, initial.serial.dataBits));
    chosen.set("stopBits", static_cast<int>(initial.serial.stopBits));
    chosen.set("parity", static_cast<int>(initial.serial.parity));
    // The setting is a plain yes or no, while the list has names: XON/XOFF must stay first in
    // kFlowNames for the 0 to be right.
    chosen.set("flow", initial.serial.xonXoff ? 0 : 1);
    out.set("initial", chosen);
    return out;
}

std::string Version() { return VORN_VERSION; }

}  // namespace

EMSCRIPTEN_BINDINGS(vorn_core) {
    emscripten::function("_core_version", &Version);
    emscripten::function("_core_openInput", &OpenInputBytes);
    emscripten::function("_core_closeInput", &CloseInput);
    emscripten::function("_core_checkInputSize", &CheckInputSize);
    emscripten::function("_core_movesAt", &MovesAt);
    emscripten::function("_core_movesText", &MovesText);
    emscripten::function("_core_positionAt", &PositionAt);
    emscripten::function("_core_describePosition", &DescribeSfen);
    emscripten::function("_core_makeSfen", &MakeSfen);
    emscripten::function("_core_tenzu", &Tenzu_);
    emscripten::function("_core_ban", &Ban);
    emscripten::function("_core_dots", &Dots);
    emscripten::function("_core_brailleRecord", &BrailleRecord);
    emscripten::function("_core_embosserStream", &EmbosserStreamOf);
    emscripten::function("_core_keyTable", &KeyTable);
    emscripten::function("_core_printLists", &PrintLists);
}

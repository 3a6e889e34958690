#include "input_opener.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMessageBox>
#include <QMimeData>
#include <QTimer>
#include <QUrl>
#include <QWidget>
#include <utility>

#include "busy_work.h"
#include "document.h"
#include "file_names.h"
#include "io/atomic_file.h"
#include "io/error.h"
#include "io/paths.h"
#include "prompts.h"
#include "records/ban_file.h"
#include "shogi/position_text.h"

namespace {

QString ReadingLabel(const std::string& path) {
    return path.empty() ? QStringLiteral("貼り付けた棋譜を読んでいます…")
                        : QStringLiteral("棋譜を読んでいます…\n") + QString::fromStdString(vorn::DisplayPath(path));
}

bool IsRecordPath(std::string_view path) { return vorn::ContainsKifExtension(path) || vorn::FormatOfPath(path).has_value(); }

bool IsBanPath(std::string_view path) { return vorn::ContainsBanExtension(path) || vorn::EndsWithBanExtension(path); }

}  // namespace

InputOpener::InputOpener(QWidget* window, Document& document, Prompts& prompts, Hooks hooks)
    : QObject(window), window_(window), document_(document), prompts_(prompts), hooks_(std::move(hooks)) {}

bool InputOpener::AskToClear() {
    if (document_.position().IsEmpty()) return true;
    return prompts_.Question(QStringLiteral("画面をクリアします。よろしいですか？"), QMessageBox::Yes | QMessageBox::No) ==
           QMessageBox::Yes;
}

std::string InputOpener::ChooseDataFile(const QString& title, const QString& filter, bool (*accepted)(std::string_view)) {
    if (!AskToClear()) return {};
    const QString chosen = prompts_.OpenFileName(title, filter);
    if (chosen.isEmpty()) return {};
    const std::string path = FileNameBytes(chosen);
    if (!accepted(path)) {
        // Never silent after the user has agreed to clear the screen.
        prompts_.Warning(QStringLiteral("この種類のファイルは開けません。\n") + QString::fromStdString(vorn::DisplayPath(path)));
        return {};
    }
    return path;
}

std::optional<vorn::Result<vorn::LoadedInput>> InputOpener::Load(const vorn::InputSource& source, vorn::LoadRequest request) {
    request.needRecord = true;
    // A long record is read off the GUI thread, with a dialog to leave it after a moment.
    return RunBusy<vorn::Result<vorn::LoadedInput>>(window_, ReadingLabel(source.path),
                                                    [source, request] { return vorn::LoadInput(source, request); });
}

void InputOpener::OpenKifFile() {
    const std::string path =
        ChooseDataFile(QStringLiteral("ＫＩＦファイルのオープン"),
                       QStringLiteral("棋譜ファイル (*.kif *.kifu *.ki2 *.ki2u *.csa *.jkf *.json *.usi *.sfen *.bod)|"
                                      "*.kif;*.kifu;*.ki2;*.ki2u;*.csa;*.jkf;*.json;*.usi;*.sfen;*.bod"),
                       IsRecordPath);
    if (path.empty()) return;
    vorn::LoadRequest request;
    request.as = vorn::LoadRequest::As::Record;  // whatever else its name says
    std::optional<vorn::Result<vorn::LoadedInput>> loaded = Load(vorn::InputSource::File(path), request);
    if (!loaded) return;  // the user left it
    if (!*loaded) {
        prompts_.Warning(QString::fromStdString(vorn::ErrorText(loaded->error(), vorn::ErrorLayout::Dialog)));
        return;
    }
    document_.SetPath(FileNameFromBytes(path));
    ShowLoadedRecord(std::move(*(*loaded)->record));
}

void InputOpener::OpenBanFile() {
    const std::string path =
        ChooseDataFile(QStringLiteral("ＢＡＮファイルのオープン"), QStringLiteral("ＢＡＮファイル (*.ban)|*.ban"), IsBanPath);
    if (path.empty()) return;
    vorn::LoadRequest request;
    request.as = vorn::LoadRequest::As::Ban;  // whatever else its name says
    std::optional<vorn::Result<vorn::LoadedInput>> loaded = Load(vorn::InputSource::File(path), request);
    if (!loaded) return;  // the user left it
    if (!*loaded) {
        const vorn::Error& error = loaded->error();
        // A BAN file's reason over its path as it was chosen.
        prompts_.Warning(error.kind == vorn::ErrorKind::BadBan
                             ? QString::fromStdString(error.detail + "\n" + path)
                             : QString::fromStdString(vorn::ErrorText(error, vorn::ErrorLayout::Dialog)));
        return;
    }
    document_.SetPath(FileNameFromBytes(path));
    ShowLoaded((*loaded)->positions.front());
    hooks_.sayLater(QStringLiteral("局面を開きました"));
}

void InputOpener::OpenPath(const QString& chosen) {
    if (!AskToClear()) return;
    const std::string path = FileNameBytes(chosen);
    std::optional<vorn::Result<vorn::LoadedInput>> loaded = Load(vorn::InputSource::File(path), {});
    if (!loaded) return;  // the user left it
    if (!*loaded) {
        prompts_.Warning(QString::fromStdString(vorn::ErrorText(loaded->error(), vorn::ErrorLayout::Dialog)));
        return;
    }
    document_.SetPath(chosen);
    if ((*loaded)->ban) {
        ShowLoaded((*loaded)->positions.front());
        hooks_.sayLater(QStringLiteral("局面を開きました"));
        return;
    }
    ShowLoadedRecord(std::move(*(*loaded)->record));
}

void InputOpener::PasteRecord() {
    const QString text = QGuiApplication::clipboard()->text();
    // The limit of a file read, for the same reasons (UTF-8 takes at least a byte a unit, so
    // text that is too long is refused before it is converted).
    const auto tooLong = [&] {
        prompts_.Warning(QStringLiteral("クリップボードの文字が多すぎます（%1 MiB まで）。棋譜や局面図だけを貼り付けてください。")
                             .arg(vorn::kMaxInputBytes >> 20));
    };
    if (static_cast<size_t>(text.size()) > vorn::kMaxInputBytes) return tooLong();
    std::string bytes = text.toStdString();
    if (bytes.size() > vorn::kMaxInputBytes) return tooLong();
    std::optional<vorn::Result<vorn::LoadedInput>> loaded;
    if (!text.trimmed().isEmpty()) {
        loaded = Load(vorn::InputSource::Pasted(std::move(bytes)), {});
        if (!loaded) return;  // the user left it
    }
    if (!loaded || !*loaded) {
        const std::string why = loaded ? vorn::ErrorReason(loaded->error()) : std::string();
        prompts_.Warning(
            QStringLiteral("クリップボードの文字は局面として読めません。\n") +
            (loaded && !loaded->error().detail.empty() ? QString::fromStdString(why) + QStringLiteral("\n") : QString()) +
            QStringLiteral("SFEN、USI の position 行、KIF・KI2・CSA・JKF の棋譜や局面図を貼り付けてください。"));
        return;
    }
    if (!AskToClear()) return;
    hooks_.leaveRecord();
    document_.SetPath({});
    ShowLoadedRecord(std::move(*(*loaded)->record));
}

void InputOpener::CopySfen() {
    const int move = document_.moveIndex();
    const vorn::Side toMove =
        document_.HasRecord() ? document_.record()->BoardAfter(static_cast<size_t>(move)).toMove() : vorn::Side::Sente;
    const vorn::Board board = vorn::Board::FromPosition(document_.position(), toMove);
    QGuiApplication::clipboard()->setText(QString::fromStdString(vorn::ToSfen(board, move + 1)));
    hooks_.say(QStringLiteral("局面を SFEN でコピーしました"));
}

bool InputOpener::AcceptsDrag(const QMimeData* data) {
    const QList<QUrl> urls = data->urls();
    return !urls.isEmpty() && urls.front().isLocalFile();
}

bool InputOpener::Drop(const QMimeData* data) {
    if (!AcceptsDrag(data)) return false;
    const QString path = FileNameOfUrl(data->urls().front());
    // Opened after the drop has finished, so that the question does not hold the drag.
    QTimer::singleShot(0, this, [this, path] { OpenPath(path); });
    return true;
}

void InputOpener::ShowLoaded(const vorn::Position& pos) { hooks_.showPosition(pos); }

void InputOpener::ShowLoadedRecord(vorn::GameRecord record) {
    const std::string notice = vorn::ReadingNotice(record);
    ShowLoaded(record.start);
    const int moves = static_cast<int>(record.moves.size());
    if (!record.moves.empty()) hooks_.showRecord(std::move(record));
    hooks_.sayLater(moves > 0 ? QStringLiteral("棋譜 %1手。開始局面").arg(moves) : QStringLiteral("局面を開きました"));
    if (!notice.empty()) prompts_.Warning(QString::fromStdString(notice));
}

#include "start_arguments.h"

#include <QCoreApplication>
#include <cstring>

#include "file_names.h"
#include "vorn_version.h"

const char* const kVornUsage =
    "使い方: vorn [ファイル]\n"
    "将棋の局面を点図にするプログラムのウィンドウを開きます。ファイル（KIF KI2 CSA JKF USI/SFEN の棋譜\n"
    "または BAN ファイル）を指定すると、起動時にそれを開きます。\n"
    "\n"
    "  -h, --help   この説明を表示して終了する\n"
    "  --version    版と日付を表示して終了する\n"
    "\n"
    "コマンドラインで変換するには vorn-cli を使います（vorn-cli --help、man vorn-cli）。\n";

std::optional<std::string> TerminalAnswer(int argc, const char* const* argv) {
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (std::strcmp(arg, "--") == 0) break;
        if (std::strcmp(arg, "--version") == 0) return std::string("vorn ") + VORN_VERSION + " (" + VORN_RELEASE_DATE + ")\n";
        if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0) return std::string(kVornUsage);
    }
    return std::nullopt;
}

QStringList StartArgumentList(int argc, const char* const* argv) {
#ifdef _WIN32
    (void)argc, (void)argv;
    return QCoreApplication::arguments();
#else
    QStringList arguments;
    for (int i = 0; i < argc; ++i) arguments << FileNameFromBytes(argv[i]);
    return arguments;
#endif
}

StartArguments ParseStartArguments(const QStringList& arguments) {
    StartArguments start;
    bool optionsEnd = false;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& arg = arguments.at(i);
        if (!optionsEnd && arg == QStringLiteral("--")) {
            optionsEnd = true;
        } else if (!optionsEnd && arg.size() > 1 && arg.startsWith(u'-')) {
            start.error = QStringLiteral("vorn: 不明なオプションです: ") + arg;
            return start;
        } else if (start.file.isEmpty()) {
            start.file = arg;  // the first file; a desktop entry's %f passes one
        }
    }
    return start;
}

// vorn-cli: the VORN core from the command line, for batch work and for tests. Each command is
// a row of the table below (its options and its functions in commands.h and the files beside
// this one); what a command returns is reported here, the one place that prints an error and
// chooses the exit status.
#include <CLI/CLI.hpp>

#include <exception>
#include <string>
#include <utility>
#include <vector>

#ifdef _WIN32
#include "io/win32_text.h"  // windows.h, before the other Win32 headers

#include <fcntl.h>
#include <io.h>
#include <shellapi.h>
#endif

#include "commands.h"
#include "vorn_version.h"

namespace {

using namespace vorn;
using namespace vorn::cli;

// The commands, in the order the help lists them: name, help, how its options are declared, and
// what it does.
std::vector<Command> Commands() {
    return {
        MakeCommand<TenzuOptions>("tenzu", "点図ファイル（.rvi/.rvl）またはクリップボードファイルの内容を書く", DeclareTenzu, RunTenzu),
        MakeCommand<BanOptions>("ban", "BANファイルを書く", DeclareBan, RunBan),
        MakeCommand<EmbossOptions>("emboss", "点字プリンタのコマンド列を書く", DeclareEmboss, RunEmboss),
        MakeCommand<PreviewOptions>("preview", "点図をPNG画像にする（紺地に白い点）", DeclarePreview, RunPreview),
        MakeCommand<MovesOptions>("moves", "棋譜の本譜の指し手を1行に1手ずつ書き出す（--move の番号選びに）", DeclareMoves, RunMoves),
        MakeCommand<KifuOptions>("kifu", "棋譜を点字の文書にする（.txt .brf .pef、点図の頁 .rvl .rvi、点字プリンタ）", DeclareKifu,
                                 RunKifu),
    };
}

// The end of a command: nothing on success (0); otherwise its error's one line on standard
// error, and 2 for a mistake in the command, 1 for bad input or a failed write.
int Report(const Outcome& outcome) {
    if (outcome) return 0;
    const Error& e = outcome.error();
    PrintError(ErrorText(e));
    return e.kind == ErrorKind::Usage ? 2 : 1;
}

int Run(int argc, char** argv) {
    CLI::App app{"VORN: 将棋の局面を点図に変換する"};
    // Everything the help says in Japanese; the commands inherit the formatter, the help flag
    // and the heading they are listed under.
    app.formatter(JapaneseHelpFormatter());
    app.set_help_flag("-h,--help", "このヘルプを表示して終わる");
    app.group("コマンド");
    app.set_version_flag("--version", std::string("vorn-cli ") + VORN_VERSION, "版を表示して終わる");
    // A path such as /kif/q001.kif is a file on Windows too, not a /option.
    app.allow_windows_style_options(false);
    app.require_subcommand(1);

    std::vector<std::pair<CLI::App*, Runner>> commands;
    for (const Command& command : Commands()) {
        CLI::App* cmd = app.add_subcommand(command.name, command.help);
        commands.emplace_back(cmd, command.declare(*cmd));
    }

    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForVersion& e) {
        return app.exit(e);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForAllHelp& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        PrintError(ParseErrorText(app, e, argc, argv));
        return 2;
    }
    for (const auto& [cmd, run] : commands)
        if (cmd->parsed()) return Report(run());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
#ifdef _WIN32
    // Arguments as UTF-8 whatever the ANSI code page, and stdout as bytes.
    std::vector<std::string> utf8Args;
    std::vector<char*> utf8Argv;
    {
        int count = 0;
        wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
        for (int i = 0; i < count; ++i) utf8Args.push_back(WideToUtf8(wide[i]));
        LocalFree(wide);
        for (auto& a : utf8Args) utf8Argv.push_back(a.data());
        utf8Argv.push_back(nullptr);
        argc = count;
        argv = utf8Argv.data();
    }
    _setmode(_fileno(stdout), _O_BINARY);
    SetConsoleOutputCP(CP_UTF8);
#endif
    try {
        return Run(argc, argv);
    } catch (const std::exception& e) {  // what the libraries may throw (out of memory)
        PrintError(ExceptionText(e));
        return 1;
    }
}

// vorn-cli's command line in Japanese: the options more than one command declares, the
// validators, the help's formatter, and CLI11's own mistakes said again in Japanese.
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "cli.h"
#include "io/paths.h"
#include "io/print_settings.h"
#include "tactile/embosser_stream.h"

namespace vorn::cli {

const char* const kInputHelp = "棋譜（KIF KI2 CSA JKF USI/SFEN）または BAN ファイル（- は標準入力）";

// One of the words listed ("ij|a4|b5" in the help).
CLI::Validator OneOf(const std::vector<std::string>& words) {
    std::string form, list;
    for (const std::string& w : words) {
        form += (form.empty() ? "" : "|") + w;
        list += (list.empty() ? "" : "、") + w;
    }
    return CLI::Validator(
        [words, list](std::string& value) {
            // In any case: A4 is a4, EVEREST everest.
            std::string lower = value;
            for (char& c : lower)
                if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
            if (std::find(words.begin(), words.end(), lower) == words.end())
                return list + " のどれかで指定してください（" + value + " は使えません）";
            value = lower;
            return std::string();
        },
        form, "ONE OF");
}

// A whole number from low to high ("16..48" in the help).
CLI::Validator InRange(int low, int high) {
    return CLI::Validator(
        [low, high](std::string& value) {
            char* end = nullptr;
            const long n = std::strtol(value.c_str(), &end, 10);
            if (value.empty() || *end != '\0' || n < low || n > high)
                return std::to_string(low) + " から " + std::to_string(high) + " までの整数で指定してください";
            return std::string();
        },
        std::to_string(low) + ".." + std::to_string(high), "RANGE");
}

// An empty path or name is a mistake in the command, not a file called "".
const CLI::Validator kNotEmpty(
    [](std::string& value) { return value.empty() ? std::string("空の値は指定できません") : std::string(); }, "", "NOT EMPTY");

CLI::Validator MoveSelectionInto(std::function<void(MoveSelection)> keep) {
    return CLI::Validator(
        [keep = std::move(keep)](std::string& value) {
            Result<MoveSelection> read = MoveSelection::Parse(value);
            if (!read) return read.error().detail;
            keep(std::move(*read));
            return std::string();
        },
        "手", "MOVES");
}

namespace {

// A baud rate: any positive rate (the port may take more than the dialog lists).
const CLI::Validator kBaudRate(
    [](std::string& value) {
        std::string rates;
        for (int rate : BaudRates) rates += (rates.empty() ? "" : ", ") + std::to_string(rate);
        char* end = nullptr;
        const long rate = std::strtol(value.c_str(), &end, 10);
        if (value.empty() || *end != '\0' || rate <= 0 || rate > 4000000)
            return "ボーレートは正の整数で指定してください（例: " + rates + "）";
        return std::string();
    },
    "", "BAUD");

// --stop-bits, --parity and --flow values: the core's names of the serial choices.
const std::vector<std::string> kStopBitsArgs(kStopBitsNames.begin(), kStopBitsNames.end());
const std::vector<std::string> kParityArgs(kParityNames.begin(), kParityNames.end());
const std::vector<std::string> kFlowArgs(kFlowNames.begin(), kFlowNames.end());

// How many display columns a UTF-8 text takes: two for the wide characters of Japanese.
size_t DisplayWidth(std::string_view text) {
    size_t width = 0;
    for (size_t i = 0; i < text.size();) {
        const auto b = static_cast<unsigned char>(text[i]);
        const size_t n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        width += n >= 3 ? 2 : 1;  // kana, kanji and full-width forms are three bytes and wide
        i += n;
    }
    return width;
}

// The help in Japanese: headings, the usage line, what each option takes and needs, and
// columns that line up with wide characters.
class JapaneseHelp : public CLI::Formatter {
public:
    JapaneseHelp() {
        label("Usage", "使い方");
        label("OPTIONS", "オプション");
        label("SUBCOMMAND", "コマンド");
        label("Positionals", "引数");
        label("Options", "オプション");
    }

    std::string make_group(std::string group, bool positional, std::vector<const CLI::Option*> opts) const override {
        return CLI::Formatter::make_group(get_label(group), positional, std::move(opts));
    }

    // An option group (one of several outputs): its heading says how many of them to give.
    std::string make_expanded(const CLI::App* sub) const override {
        if (!sub->get_name().empty()) return CLI::Formatter::make_expanded(sub);
        std::string out = "\n" + sub->get_group();
        if (sub->get_require_option_min() == 1 && sub->get_require_option_max() == 1) out += "（どれか1つ）";
        out += ":\n";
        for (const CLI::Option* opt : sub->get_options())
            if (opt != sub->get_help_ptr() && opt != sub->get_help_all_ptr()) out += make_option(opt, false);
        return out;
    }

    std::string make_option_name(const CLI::Option* opt, bool positional) const override {
        return positional ? std::string("入力") : CLI::Formatter::make_option_name(opt, false);
    }

    // The value an option takes (its form, "16..48" or "ij|a4|b5", or what it names), whether
    // it must be given, and the options it needs.
    std::string make_option_opts(const CLI::Option* opt) const override {
        std::string out;
        if (!opt->get_type_name().empty()) {  // not a flag
            if (!opt->get_positional()) {
                std::string value = opt->get_option_text();
                if (value.empty()) {
                    const std::string type = opt->get_type_name();
                    const size_t colon = type.find(':');
                    value = colon != std::string::npos ? type.substr(colon + 1) : type == "INT" ? "数" : "値";
                }
                out += " " + value;
            }
            if (opt->get_expected_max() >= CLI::detail::expected_max_vector_size) out += " ...";
            if (opt->get_required()) out += "（必須）";
        }
        if (!opt->get_needs().empty()) {
            std::string needs;
            for (const CLI::Option* need : opt->get_needs()) needs += (needs.empty() ? "" : "、") + need->get_name();
            out += "（" + needs + " と）";
        }
        return out;
    }

    std::string make_option(const CLI::Option* opt, bool positional) const override {
        std::string out = "  " + make_option_name(opt, positional) + make_option_opts(opt);
        const size_t width = DisplayWidth(out);
        out += width >= column_width_ ? "\n" + std::string(column_width_, ' ') : std::string(column_width_ - width, ' ');
        for (const char c : make_option_desc(opt)) {
            out += c;
            if (c == '\n') out += std::string(column_width_, ' ');
        }
        return out + "\n";
    }
};

// The options of the group that asks for one of them, as the user would type them
// ("-o、--out-dir、--serial、--printer").
std::string OneOfOptions(CLI::App& app) {
    std::string names;
    for (CLI::App* cmd : app.get_subcommands())
        for (CLI::App* group : cmd->get_subcommands([](CLI::App* a) { return a->get_name().empty(); })) {
            if (group->get_require_option_min() == 0) continue;
            for (const CLI::Option* opt : group->get_options()) {
                if (opt == group->get_help_ptr()) continue;
                const std::string name =
                    opt->get_snames().empty() ? "--" + opt->get_lnames().front() : "-" + opt->get_snames().front();
                names += (names.empty() ? "" : "、") + name;
            }
        }
    return names;
}

// The first argument that looks like an option (-x, --name, --name=value) and is none of the
// command's, said with the command; empty when every one is known. Arguments after "--" are
// inputs.
std::string UnknownOption(CLI::App& app, int argc, char** argv) {
    CLI::App* cmd = nullptr;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--") break;
        if (!cmd) {
            if (arg.empty() || arg[0] == '-') continue;  // --help, --version: the program's own
            for (CLI::App* sub : app.get_subcommands([&](CLI::App* a) { return a->get_name() == arg; })) cmd = sub;
            if (!cmd) return {};
            continue;
        }
        if (arg.size() < 2 || arg[0] != '-' || (arg[1] >= '0' && arg[1] <= '9')) continue;  // "-": standard input
        const std::string name = arg.substr(0, arg.find('='));
        if (cmd->get_option_no_throw(name) != nullptr) continue;
        bool known = false;
        for (CLI::App* group : cmd->get_subcommands([](CLI::App* a) { return a->get_name().empty(); }))
            known = known || group->get_option_no_throw(name) != nullptr;
        if (!known) return "知らないオプションです: " + name + "（" + cmd->get_name() + " のオプションは vorn-cli " + cmd->get_name() + " --help で見られます）";
    }
    return {};
}

template <class Kind>
bool Is(const CLI::ParseError& e) {
    return dynamic_cast<const Kind*>(&e) != nullptr;
}

}  // namespace

std::shared_ptr<CLI::Formatter> JapaneseHelpFormatter() { return std::make_shared<JapaneseHelp>(); }

// What CLI11 found wrong with the command line, said in Japanese. Its own sentences are English;
// each kind is said again from the parts it names.
std::string ParseErrorText(CLI::App& app, const CLI::ParseError& e, int argc, char** argv) {
    const std::string text = e.what();
    auto before = [&](const std::string& mark) { return text.substr(0, text.find(mark)); };
    auto after = [&](const std::string& mark) {
        const size_t at = text.find(mark);
        return at == std::string::npos ? std::string() : text.substr(at + mark.size());
    };
    auto has = [&](const std::string& mark) { return text.find(mark) != std::string::npos; };
    // An option the command does not have is named first, whatever else CLI11 found wrong:
    // "--out x.rvl" is a misspelt option, not a missing output.
    if (const std::string unknown = UnknownOption(app, argc, argv); !unknown.empty()) return unknown;
    if (Is<CLI::RequiredError>(e)) {
        if (has("subcommand")) {
            std::string commands;
            for (const CLI::App* cmd : app.get_subcommands([](CLI::App* a) { return !a->get_name().empty(); }))
                commands += (commands.empty() ? "" : "、") + cmd->get_name();
            if (argc > 1)
                return (argv[1][0] == '-' ? "知らないオプションです: " : "知らないコマンドです: ") + std::string(argv[1]) +
                       "（コマンドは " + commands + " のどれかです）";
            return "コマンドを指定してください（" + commands + " のどれか）";
        }
        if (has(" option from [")) {
            const std::string options = OneOfOptions(app);
            return has(" were given") ? options + " のうち1つだけを指定してください" : options + " のどれか1つを指定してください";
        }
        const std::string what = before(" is required");
        if (what == "INPUT") return "入力ファイルを指定してください（- は標準入力）";
        return what + " を指定してください";
    }
    if (Is<CLI::ExtrasError>(e)) return "知らないオプションか、余分な引数です: " + after(": ");
    if (Is<CLI::ArgumentMismatch>(e) && has(": ")) {
        const std::string option = before(": ");
        if (has("At Most")) return option + " は1回だけ指定できます";
        return option + " に値を指定してください";
    }
    if (Is<CLI::RequiresError>(e)) return before(" requires ") + " は " + after(" requires ") + " と一緒に指定してください";
    if (Is<CLI::ExcludesError>(e)) return before(" excludes ") + " と " + after(" excludes ") + " は一緒に指定できません";
    if (Is<CLI::ConversionError>(e) && has("Could not convert: "))
        return before(" = ").substr(std::string("Could not convert: ").size()) + ": 値を読めません: " + after(" = ");
    // The validators' own sentences ("--width: 16 から 48 までの整数で指定してください").
    if (Is<CLI::ValidationError>(e)) return text;
    return "コマンドの指定が正しくありません";
}

// --- Options more than one command declares ------------------------------------------------

void AddMoveOption(CLI::App& cmd, MoveOption& move) {
    cmd.add_option("--move", move.text, "棋譜の何手目の局面か: N | last | 10,20,30 | 0-60/10 | 40-last（既定: 0 = 開始局面）")
        ->check(MoveSelectionInto([&move](MoveSelection read) { move.selection = std::move(read); }));
}

std::string Destination::For(const std::string& input, std::string_view ext, int move, bool several) const {
    if (outDir.empty()) return output;
    std::string path = outDir;
    if (path.back() != '/' && path.back() != '\\') path += '/';
    path += input == "-" ? std::string_view("stdin") : StemOf(input);
    if (several) {
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, "-m%03d", move);
        path += suffix;
    }
    path += ext;
    return path;
}

void AddDestination(CLI::App& cmd, Destination& dest) {
    auto* group = cmd.add_option_group("出力先");
    group->add_option("-o,--output", dest.output, "出力ファイル（- は標準出力）")->check(kNotEmpty)->option_text("ファイル");
    group->add_option("--out-dir", dest.outDir, "入力ごとに1つのファイルを書くフォルダ")
        ->check(kNotEmpty)
        ->option_text("フォルダ");
    group->require_option(1);
}

Layout ParseLayout(const std::string& name) {
    if (name == "a4") return Layout::A4;
    if (name == "b5") return Layout::B5;
    return Layout::IJ;
}

const std::vector<std::string> kModelArgs = {"everest", "basic-d", "esa721-10x11", "esa721-8x10"};

const std::string kLayoutHelp = "点図の用紙: ij = ＩＪ の頁（.rvi）、a4 = Ａ４ の頁（.rvl）、b5 = Ｂ５ の頁（.rvl）";

std::string ModelHelp() {
    std::string help = "点字プリンタと用紙: ";
    for (size_t i = 0; i < kModelArgs.size(); ++i)
        help += (i ? "、" : "") + kModelArgs[i] + " = " + std::string(ModelNames[i]);
    return help;
}

EmbosserModel ParseModel(const std::string& name) {
    return static_cast<EmbosserModel>(std::find(kModelArgs.begin(), kModelArgs.end(), name) - kModelArgs.begin());
}

void AddEmbosserOptions(CLI::App& cmd, CLI::App& outputs, EmbosserOptions& options, const char* with,
                        const char* timeoutHelp) {
    auto* serial = outputs.add_option("--serial", options.serialDevice, std::string("シリアルポート") + with)
                       ->check(kNotEmpty)
                       ->option_text("ポート");
    outputs.add_option("--printer", options.printerName, std::string("プリンタ名") + with)->check(kNotEmpty)->option_text("プリンタ名");
    outputs.require_option(1);
    cmd.add_option("--timeout", options.timeoutSeconds, timeoutHelp)->check(InRange(1, 31536000));
    cmd.add_option("--baud", options.baud, "シリアルポートの通信速度（ビット毎秒、既定: 1200）")->needs(serial)->check(kBaudRate);
    cmd.add_option("--data-bits", options.dataBits, "データビット長（既定: 8）")->needs(serial)->check(InRange(4, 8));
    cmd.add_option("--stop-bits", options.stopBits, "ストップビット（既定: 1）")->needs(serial)->transform(OneOf(kStopBitsArgs));
    cmd.add_option("--parity", options.parity, "パリティ（既定: none）")->needs(serial)->transform(OneOf(kParityArgs));
    cmd.add_option("--flow", options.flow, "フロー制御: xonxoff = Xon/Xoff、none = なし（既定: xonxoff）")
        ->needs(serial)
        ->transform(OneOf(kFlowArgs));
}

}  // namespace vorn::cli

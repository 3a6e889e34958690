// vorn-cli's commands: for each, the options it takes, the function that declares them on its
// CLI11 command, and the function that runs it once the command line is parsed (which may ask
// the command which options were given). main.cpp names them in its table.
#pragma once

#include <string>
#include <vector>

#include "cli.h"
#include "tactile/braille_pages.h"

namespace vorn::cli {

// tenzu (position_commands.cpp): the save dialog's tactile-graphic file or clipboard text.
struct TenzuOptions {
    std::vector<std::string> inputs;
    std::string layout = "ij";
    bool clip = false;
    Destination dest;
    MoveOption move;
};
void DeclareTenzu(CLI::App& cmd, TenzuOptions& o);
Outcome RunTenzu(const TenzuOptions& o, const CLI::App& cmd);

// ban (position_commands.cpp): the BAN file.
struct BanOptions {
    std::vector<std::string> inputs;
    Destination dest;
    MoveOption move;
};
void DeclareBan(CLI::App& cmd, BanOptions& o);
Outcome RunBan(const BanOptions& o, const CLI::App& cmd);

// emboss (emboss_command.cpp): the embosser's stream of each position.
struct EmbossOptions {
    std::vector<std::string> inputs;
    std::string model;
    int copies = 1;
    std::string output;  // -o: a file, or - for standard output
    EmbosserOptions device;
    MoveOption move;
};
void DeclareEmboss(CLI::App& cmd, EmbossOptions& o);
Outcome RunEmboss(const EmbossOptions& o, const CLI::App& cmd);

// preview (position_commands.cpp): a PNG picture of the dots.
struct PreviewOptions {
    std::string input;
    std::string layout = "ij";
    Destination dest;
    MoveOption move;
};
void DeclarePreview(CLI::App& cmd, PreviewOptions& o);
Outcome RunPreview(const PreviewOptions& o, const CLI::App& cmd);

// moves (position_commands.cpp): a record's main line, to choose --move by.
struct MovesOptions {
    std::string input;
};
void DeclareMoves(CLI::App& cmd, MovesOptions& o);
Outcome RunMoves(const MovesOptions& o, const CLI::App& cmd);

// kifu (kifu_command.cpp): a game record in braille.
struct KifuOptions {
    std::vector<std::string> inputs;
    // The title, the names, --diagrams, --width and --lines (0: not given); the rest is set
    // from the other options when the command runs.
    BrailleRecordRequest braille;
    std::string diagrams;  // --diagrams as typed (read into braille.diagrams)
    std::string layout;  // --layout; empty: A4
    std::string format;  // --format for --out-dir
    std::string model;  // --model; empty: files
    int copies = 1;
    Destination dest;
    EmbosserOptions device;
};
void DeclareKifu(CLI::App& cmd, KifuOptions& o);
Outcome RunKifu(const KifuOptions& o, const CLI::App& cmd);

}  // namespace vorn::cli

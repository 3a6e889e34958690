// vorn-cli's parts shared by its commands: the table of commands, what stops a command (an
// Error returned as a value), the options more than one command declares, and the loading and
// writing every command that converts positions does.
#pragma once

#include <CLI/CLI.hpp>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "io/byte_sink.h"
#include "io/error.h"
#include "io/serial_settings.h"
#include "load_input.h"
#include "records/move_selection.h"
#include "shogi/position.h"
#include "tactile/emboss_job.h"
#include "tactile/embosser_stream.h"
#include "tactile/tenzu.h"

namespace vorn::cli {

// --- Errors as values --------------------------------------------------------------------

// A command ends with Result<void>: done, or the Error that stopped it. One place (Report in
// main.cpp) prints its text (ErrorText) and chooses the exit status: 2 for a Usage error (a
// mistake in the command, found by the command or by the core's checks), 1 for anything else
// (bad input, a failed write).
using Outcome = Result<void>;

// A mistake in the command found after parsing (exit status 2), in the words given.
Error UsageError(std::string sentence);
// A failure composed here (exit status 1), in the words given.
Error Failure(std::string sentence);

// Every line vorn-cli writes to standard error goes through here: whatever it quotes (a file's
// name, a title, a record's text, the reader's reason) reaches the terminal with its control
// characters shown as \xNN, as paths are.
void PrintError(std::string_view message);

// --- The table of commands -----------------------------------------------------------------

// What runs a command once the command line is parsed.
using Runner = std::function<Outcome()>;

// A subcommand: its name, its line in the help, and how it declares its options on CLI11
// (bound to an options value of its own) and gives what runs it with them.
struct Command {
    const char* name;
    const char* help;
    std::function<Runner(CLI::App& cmd)> declare;
};

// A command from its options struct, the function that declares them and the function that runs
// it (which may ask `cmd` which options were given; commands.h).
template <class Options>
Command MakeCommand(const char* name, const char* help, void (*declare)(CLI::App& cmd, Options& options),
                    Outcome (*run)(const Options& options, const CLI::App& cmd)) {
    return {name, help, [declare, run](CLI::App& cmd) -> Runner {
                auto options = std::make_shared<Options>();
                declare(cmd, *options);
                return [options, run, &cmd] { return run(*options, cmd); };
            }};
}

// --- Options more than one command declares ------------------------------------------------

extern const char* const kInputHelp;

// A move selection as --move takes it: N, last or a list; the start position unless given.
struct MoveOption {
    std::string text;  // as typed
    MoveSelection selection;  // as read from it
};
void AddMoveOption(CLI::App& cmd, MoveOption& move);

// Where the output of input i goes: -o OUTPUT, or DIR/<input stem><ext> (with -mNNN when the
// input gives several positions).
struct Destination {
    std::string output;
    std::string outDir;

    std::string For(const std::string& input, std::string_view ext, int move = 0, bool several = false) const;
};
// -o and --out-dir, one of them required.
void AddDestination(CLI::App& cmd, Destination& dest);

// --layout's values.
Layout ParseLayout(const std::string& name);

// --model's values in EmbosserModel order, and the model a valid one names.
extern const std::vector<std::string> kModelArgs;
// The help of --layout and --model: what each value names.
extern const std::string kLayoutHelp;
std::string ModelHelp();
EmbosserModel ParseModel(const std::string& name);

// The ways to an embosser other than a file: a serial port (with its settings) or a printer
// queue, and how long to wait for a device that takes nothing.
struct EmbosserOptions {
    std::string serialDevice, printerName;
    int timeoutSeconds = 0;  // --timeout; 0: wait on
    int baud = 1200, dataBits = 8;
    std::string stopBits = "1", parity = "none", flow = "xonxoff";

    SerialSettings Serial() const { return SerialSettingsOf(baud, dataBits, stopBits, parity, flow); }
    bool ToDevice() const { return !serialDevice.empty() || !printerName.empty(); }
};
// Declares --serial and --printer in the output group `outputs` (their help followed by
// `with`), then on `cmd` --timeout (`timeoutHelp`) and the serial settings, each of which needs
// --serial.
void AddEmbosserOptions(CLI::App& cmd, CLI::App& outputs, EmbosserOptions& options, const char* with,
                        const char* timeoutHelp);

// Validators in Japanese: one of the words listed, a whole number from low to high, not empty.
CLI::Validator OneOf(const std::vector<std::string>& words);
CLI::Validator InRange(int low, int high);
extern const CLI::Validator kNotEmpty;
// A move selection (N | last | 10,20,30 | 0-60/10 | 40-last), read once into `keep`; a text that
// is none is refused in the core's words.
CLI::Validator MoveSelectionInto(std::function<void(MoveSelection)> keep);

// --- The command line in Japanese ----------------------------------------------------------

// The help's formatter: headings, the usage line, what each option takes and needs, columns
// that line up with wide characters.
std::shared_ptr<CLI::Formatter> JapaneseHelpFormatter();
// What CLI11 found wrong with the command line, said in Japanese.
std::string ParseErrorText(CLI::App& app, const CLI::ParseError& e, int argc, char** argv);

// --- Loading and writing -------------------------------------------------------------------

// Standard input may be named once among the inputs.
Outcome RefuseStdinTwice(const std::vector<std::string>& inputs);
// Every input read, with the moves the selection names in it, their positions left to be walked
// one at a time (PositionWalk) as they are written. `repeats`: whether a position may be asked
// for twice (an embosser run may send it twice; files named after the move would clash).
Result<std::vector<LoadedInput>> LoadAll(const std::vector<std::string>& inputs, const MoveOption& move, bool repeats);
// How many positions they give in all.
size_t PositionCount(const std::vector<LoadedInput>& loaded);
// Where position k of input `input` goes (with -mNNN when that input gives several).
std::string OutputPath(const std::vector<std::string>& inputs, const std::vector<LoadedInput>& loaded, const Destination& dest,
                       std::string_view ext, size_t input, size_t k);

// An output that is one of the command's own inputs (by file, not by name) is refused before
// anything is written.
Outcome RefuseInputsAsOutputs(const std::vector<std::string>& inputs, const std::vector<std::string>& outputs);
// The same of `count` outputs, each named when it is looked at.
Outcome RefuseInputsAsOutputs(const std::vector<std::string>& inputs, size_t count,
                              const std::function<std::string(size_t)>& outputAt);
// --out-dir's folder, made with its parents where they are missing (as mkdir -p makes them);
// nothing to do for -o.
Outcome MakeOutDir(const Destination& dest);

// Standard output as a byte sink.
class StdoutSink : public ByteSink {
public:
    bool Write(const uint8_t* data, size_t n) override { return std::fwrite(data, 1, n, stdout) == n; }
    bool Finish() { return std::fflush(stdout) == 0 && !std::ferror(stdout); }
};

// Writes the bytes to a file (replaced whole, or left as it was) or to standard output ("-").
Outcome WriteOutput(const std::string& path, std::string_view bytes);

// Each position the selection names in each input, converted by `bytes` and written where
// `dest` says (several outputs replaced together, or none).
Outcome ConvertEach(const std::vector<std::string>& inputs, const MoveOption& move, const Destination& dest,
                    std::string_view ext, const std::function<Result<std::string>(const Position&)>& bytes);

// Sends the items, each `copies` times, in one run of the core's emboss job to the serial port
// or printer of `device`, or else to `output` (a file, or "-" for standard output).
Outcome EmbossItems(const std::string& output, const EmbosserOptions& device, EmbosserModel model, int copies,
                    std::vector<EmbossItem> items);
// The same of items made as their turn comes: `next` gives the next one, or false after the
// last; only a few are held at a time however many there are.
Outcome EmbossItems(const std::string& output, const EmbosserOptions& device, EmbosserModel model, int copies,
                    const std::function<bool(EmbossItem&)>& next);

// The one picture every command draws into: zero-filled static storage, of which only the pages
// of the layout drawn are ever touched (a single-file run stays quick).
Tenzu& Canvas();

// Lower-case extension of a path's file name, with its dot ("" for none).
std::string LowerExtension(std::string_view path);

}  // namespace vorn::cli

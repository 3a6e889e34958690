// Printing apart from the print dialog: the settings it prints with (kept in a
// PrintSettingsStore), the confirmation, opening the channel, one run at a time (PrintRun: the
// emboss job off the window's thread behind its progress dialog), and the message that says how
// it ended. The main window's print dialog and 棋譜の点訳 both print through it.
#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "io/embosser_channel.h"
#include "print_settings_store.h"
#include "tactile/emboss_job.h"

class PrintRun;
class Prompts;
class QWidget;

// What a run embosses, which decides how its end is told: the position shown, a numbered
// series of KIF files, or the pages of a braille record.
enum class PrintKind { Position, Series, Pages };

struct PrintJob {
    PrintKind kind = PrintKind::Position;
    std::vector<vorn::EmbossItem> items;
    // The window the progress dialog stands over.
    QWidget* progressParent = nullptr;
    // Called on the window's thread with each position as its stream starts.
    std::function<void(const vorn::Position&)> show;
    // Called once a run has sent everything, before the message that says so.
    std::function<void()> beforeDoneMessage;
};

class PrintService : public QObject {
    Q_OBJECT
public:
    PrintService(Prompts& prompts, PrintSettingsStore::Files files);
    ~PrintService() override;

    PrintSettingsStore& store() { return store_; }
    const vorn::PrintSettings& settings() const { return store_.settings(); }
    // Reads the settings files (and the folder the file dialogs start in).
    void LoadSettings();
    // Writes them; false (after a warning) when either could not be written.
    bool SaveSettings();

    // Copies of each item a run sends (not kept between runs of the program).
    int copies() const { return copies_; }
    void SetCopies(int copies) { copies_ = copies; }

    // Refuses a printer run with no printer chosen, asks whether the embosser is ready, opens
    // the channel, runs the job and says how it ended. Nothing happens while a run is active.
    void Print(PrintJob job);

    // True from a run's first byte to its end; the run in progress (null otherwise).
    bool RunActive() const { return run_ != nullptr; }
    PrintRun* run() const { return run_.get(); }
    void CancelRun();
    // How the last run ended (a run must have ended).
    const vorn::EmbossResult& lastRun() const { return *lastRun_; }

    // Shows the dialog the settings are edited in, application-modal, until it is closed (the
    // main window's print dialog; unset: the settings cannot be edited).
    std::function<void()> editSettings;

signals:
    // A run has ended (whatever its outcome).
    void runEnded();

private:
    // What the message at a run's end needs of its job.
    struct Told {
        PrintKind kind;
        int items;  // how many were asked for
        int firstNumber;  // the first item's number (the position's)
        std::function<void()> beforeDoneMessage;
    };
    void Report(const Told& job, const vorn::EmbossResult& result);
    // Opens the chosen channel after the confirmation: null when declined, or when it did not
    // open (after a warning).
    std::unique_ptr<vorn::EmbosserChannel> OpenChannel();

    Prompts& prompts_;
    PrintSettingsStore store_;
    int copies_ = 1;
    std::unique_ptr<PrintRun> run_;
    std::optional<vorn::EmbossResult> lastRun_;
};

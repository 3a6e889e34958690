// One emboss run, as both faces drive it: items (positions, the KIF files of a series, pages
// that draw themselves) and their copies sent to a channel, with the run's progress, one
// watch for a device that takes nothing, and a cancel.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "io/embosser_channel.h"
#include "io/error.h"
#include "shogi/position.h"
#include "tactile/embosser_stream.h"
#include "tactile/tenzu.h"

namespace vorn {

// What to emboss: a position given, a position read from a KIF file (a series), or a page that
// draws itself into the model's raster (a braille record's text page or diagram).
struct EmbossItem {
    int number = 0;  // the series number, or the page's
    std::optional<Position> position;
    std::string path;
    // Called on the run's thread.
    std::function<void(Tenzu&, Layout)> draw;
};

// An item that was not sent: its number and why.
struct EmbossSkip {
    int number = 0;
    std::string reason;
};

// How a run ended.
enum class EmbossOutcome {
    Done,  // every item was sent (or skipped) and the channel closed
    Cancelled,  // asked to stop
    Failed,  // a write or the close failed
    TimedOut,  // the device took nothing for the timeout
};

// What came of a run, for both faces: how it ended, why, and what it sent and skipped.
struct EmbossResult {
    EmbossOutcome outcome = EmbossOutcome::Done;
    // Why it failed or timed out (the channel's error: its step says whether at the close), or,
    // for a cancelled run, what the cancelled close left unsent; empty otherwise.
    std::optional<Error> error;
    int sent = 0;  // items whose whole stream went out
    std::vector<EmbossSkip> missing, unreadable;  // series files not there, and there without a position
    std::vector<EmbossSkip> notRead;  // series files there that could not be read (the reason alone)
    std::vector<EmbossSkip> noted;  // series files embossed with the reader's note (a hand count not taken as written)
    long long bytesSent = 0;  // what the device took in all
};

// Where a run is, for a progress display.
struct EmbossProgress {
    int index = -1;  // the item being sent; -1 before the first
    int number = 0;  // its number
    long long itemStart = 0;  // what the device had taken when its stream started
    long long itemTotal = 0;  // the length of its stream (measured runs only; else 0)
    long long taken = 0;  // what the device has taken so far
};

class EmbossJob {
public:
    struct Options {
        EmbosserModel model = EmbosserModel::Everest;
        int copies = 1;
        // Whether progress tells each item's stream length (itemTotal).
        bool measureItems = false;
        // No progress for this long makes the device stalled: onStall is called once, and
        // Stalled() says so, until it takes bytes again.
        std::chrono::milliseconds stallAfter{10000};
        // No progress for this long stops the run (0: it waits on).
        std::chrono::milliseconds timeout{0};
    };

    // `canvas`: the raster the items are drawn into (null: the job's own).
    EmbossJob(EmbosserChannel& channel, std::vector<EmbossItem> items, Options options, Tenzu* canvas = nullptr);
    EmbossJob(const EmbossJob&) = delete;
    EmbossJob& operator=(const EmbossJob&) = delete;

    // Called on the run's thread: with each position as its stream starts, and when the device
    // has taken nothing for `stallAfter`.
    std::function<void(const Position&)> onPosition;
    std::function<void()> onStall;
    // Called on the run's thread as each item's stream starts (a page's as well as a
    // position's), once progress() names it.
    std::function<void(int index)> onItem;

    // Sends every item and returns what happened. The channel is closed (after its output has
    // drained) or aborted by then.
    EmbossResult Run();
    // Asks the run to stop (any thread): no byte is sent after it, and what the driver still
    // holds is dropped.
    void Cancel() { cancel_ = true; }
    bool cancelled() const { return cancel_.load(); }

    // Any thread.
    EmbossProgress progress() const;
    // Whether an item's stream has started and the device has taken nothing for `stallAfter`.
    bool Stalled();
    const std::vector<EmbossItem>& items() const { return items_; }

private:
    bool KeepGoing();
    // How long the device has taken nothing, and since when (the watch's one clock).
    std::chrono::steady_clock::duration Idle(std::chrono::steady_clock::time_point* since = nullptr);
    void RestartWatch();

    EmbosserChannel& channel_;
    std::vector<EmbossItem> items_;
    Options options_;
    std::unique_ptr<Tenzu> ownCanvas_;
    Tenzu* canvas_;

    std::atomic<bool> cancel_{false};
    std::atomic<bool> timedOut_{false};
    std::atomic<int> index_{-1};
    std::atomic<int> number_{0};
    std::atomic<long long> itemStart_{0}, itemTotal_{0};

    std::mutex watchMutex_;
    long long lastTaken_ = 0;
    std::chrono::steady_clock::time_point lastProgress_;
    std::optional<std::chrono::steady_clock::time_point> toldFor_;  // the stall onStall was called for
};

}  // namespace vorn

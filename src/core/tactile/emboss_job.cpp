/*
 * Sends a list of items to an embosser channel, one after another, on the thread that calls Run.
 * Each item is drawn into one shared canvas, turned into a stream holding all its copies and
 * written out, while an unreadable file is noted and passed over. While a write or the close
 * waits, the channel asks KeepGoing, which ends the wait on a cancel or a timeout. Atomics and a
 * mutex-guarded watch let other threads follow progress, ask about a stall or cancel meanwhile.
 */
#include "tactile/emboss_job.h"

#include "io/error.h"

#include "io/atomic_file.h"
#include "load_input.h"

namespace vorn {

namespace {

using Clock = std::chrono::steady_clock;

}  // namespace

// The channel is kept by reference and a given canvas by plain pointer, so both must outlive the
// job.
EmbossJob::EmbossJob(EmbosserChannel& channel, std::vector<EmbossItem> items, Options options, Tenzu* canvas)
    : channel_(channel), items_(std::move(items)), options_(options), canvas_(canvas) {
    if (!canvas_) {
        ownCanvas_ = std::make_unique<Tenzu>();
        canvas_ = ownCanvas_.get();
    }
    RestartWatch();
}

void EmbossJob::RestartWatch() {
    std::lock_guard lock(watchMutex_);
    lastTaken_ = channel_.bytesTaken();
    lastProgress_ = Clock::now();
    toldFor_.reset();
}

// Progress is dated from the call that first sees the count change, not from the moment the device
// took the bytes, so the idle time can come out a little short but not long.
Clock::duration EmbossJob::Idle(Clock::time_point* since) {
    std::lock_guard lock(watchMutex_);
    const long long taken = channel_.bytesTaken();
    const Clock::time_point now = Clock::now();
    if (taken != lastTaken_) {
        lastTaken_ = taken;
        lastProgress_ = now;
    }
    if (since) *since = lastProgress_;
    return now - lastProgress_;
}

bool EmbossJob::Stalled() { return index_.load() >= 0 && Idle() >= options_.stallAfter; }

// Asked by the channel while a write or the close waits on the device.
bool EmbossJob::KeepGoing() {
    if (cancel_) return false;
    Clock::time_point since;
    const Clock::duration idle = Idle(&since);
    // The stall is known by the time it began. With progress last seen at 5 s and a limit of 10 s,
    // the first check from 15 s on calls onStall; later checks find the same 5 s and stay quiet
    // until new bytes move it.
    if (idle >= options_.stallAfter && toldFor_ != since) {
        toldFor_ = since;  // once for each stall
        if (onStall) onStall();
    }
    if (options_.timeout.count() > 0 && idle >= options_.timeout) {
        timedOut_ = true;
        return false;
    }
    return true;
}

EmbossProgress EmbossJob::progress() const {
    EmbossProgress p;
    // Read first because Run stores it last: a new index then can't come with the previous item's
    // start or length.
    p.index = index_.load();
    p.number = number_.load();
    p.itemStart = itemStart_.load();
    p.itemTotal = itemTotal_.load();
    p.taken = channel_.bytesTaken();
    return p;
}

EmbossResult EmbossJob::Run() {
    EmbossResult result;
    channel_.SetKeepGoing([this] { return KeepGoing(); });
    RestartWatch();
    Tenzu& tenzu = *canvas_;
    const Layout layout = ModelLayout(options_.model);
    bool stopped = false;
    for (size_t i = 0; i < items_.size(); ++i) {
        if (cancel_) {
            stopped = true;
            break;
        }
        const EmbossItem& item = items_[i];
        Position pos;
        // A draw function wins over a position, and a position over a path.
        if (item.draw) {
            item.draw(tenzu, layout);
            pos.number = item.number;
        } else if (item.position) {
            pos = *item.position;
        } else {
            LoadRequest request;
            request.as = LoadRequest::As::KifDiagram;
            Result<LoadedInput> read = LoadInput(InputSource::File(item.path), request);
            if (!read) {
                const Error& e = read.error();
                if (e.kind == ErrorKind::NotFound) {
                    result.missing.push_back({item.number, ErrorText(e)});
                } else if (e.kind == ErrorKind::NoPosition) {
                    // The reader's reason where it gave one, else that none was found.
                    result.unreadable.push_back(
                        {item.number, (e.detail.empty() ? "局面が見つかりません" : e.detail) + ": " + DisplayPath(item.path)});
                } else {
                    // There but not read (a FIFO or a device is refused unread): the system's reason.
                    result.notRead.push_back({item.number, ErrorReason(e)});
                }
                // A skipped file leaves the outcome and the sent count alone, and the run goes on.
                continue;
            }
            pos = read->positions.front();
            if (!read->note.empty()) result.noted.push_back({item.number, read->note});
        }
        if (!item.draw) RenderTenzuLayout(pos, tenzu, layout);
        // Made once for all its copies, and measured without a second pass.
        const EmbosserStream stream(tenzu, options_.model, options_.copies);
        itemStart_ = channel_.bytesTaken();
        itemTotal_ = options_.measureItems ? stream.size() : 0;
        number_ = pos.number;
        index_ = static_cast<int>(i);
        if (!item.draw && onPosition) onPosition(pos);
        if (onItem) onItem(static_cast<int>(i));
        // The time spent reading and drawing this item was ours, not the device's.
        RestartWatch();
        if (!stream.WriteTo(channel_)) {
            stopped = true;
            break;
        }
        ++result.sent;
    }
    if (stopped || cancel_) {
        // Read once, so a cancel arriving during the abort can't make the error and the outcome
        // disagree.
        const bool cancelled = cancel_;
        if (!cancelled) result.error = channel_.error();
        channel_.Abort();
        result.outcome = cancelled ? EmbossOutcome::Cancelled : EmbossOutcome::Failed;
    } else if (!channel_.Close()) {
        // A device that never took the rest, or cancelled while the close waited for it.
        result.outcome = cancel_ ? EmbossOutcome::Cancelled : EmbossOutcome::Failed;
        result.error = channel_.error();
    }
    // Only a failure becomes a timeout; a cancelled run stays cancelled even if the limit had also
    // passed.
    if (result.outcome == EmbossOutcome::Failed && timedOut_) result.outcome = EmbossOutcome::TimedOut;
    result.bytesSent = channel_.bytesTaken();
    // The callback holds this job's pointer, so it is taken back before the job can go away.
    channel_.SetKeepGoing({});
    return result;
}

}  // namespace vorn

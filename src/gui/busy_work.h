// Work that may take a while (reading a long record), done off the GUI thread. What ends
// quickly returns at once, with no window; what takes longer shows a window-modal progress
// dialog with キャンセル, so the user sees that something happens and can leave it. A
// cancelled work goes on to its end on its own thread and its result is dropped: nothing in
// the window waits for it (RunBusy). Work that can stop part-way (writing a set of files) shows
// its progress, is told of a cancel, and is waited for (RunStoppable).
#pragma once

#include <QCloseEvent>
#include <QEventLoop>
#include <QLatin1String>
#include <QProgressDialog>
#include <QPushButton>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <atomic>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace busy_work {

// How long work may take before the dialog shows: short enough that a user never waits
// without a word, long enough that an ordinary record opens without a flash of a dialog.
inline std::chrono::milliseconds& QuietTime() {
    static std::chrono::milliseconds quiet{300};
    return quiet;
}

// The dialog of the work under way, for tests; null when none is shown.
inline QProgressDialog*& CurrentDialog() {
    static QProgressDialog* dialog = nullptr;
    return dialog;
}

// The wait's dialog as every wait shows it: window-modal, at once, kept until the work ends.
// Leaving takes a deliberate act (a click, Esc, or Space on the button): a Return still
// arriving for the dialog before presses nothing.
inline void SetUpDialog(QProgressDialog& dialog) {
    dialog.setObjectName(QStringLiteral("BusyDialog"));
    dialog.setWindowTitle(QStringLiteral("お待ちください"));
    dialog.setWindowModality(Qt::WindowModal);
    dialog.setMinimumDuration(0);
    dialog.setAutoClose(false);
    dialog.setAutoReset(false);
    for (QPushButton* button : dialog.findChildren<QPushButton*>()) {
        button->setAutoDefault(false);
        button->setDefault(false);
    }
    dialog.setFocusPolicy(Qt::StrongFocus);
    CurrentDialog() = &dialog;
}

// What came of a work run on a thread of its own: its result or its exception, and whether it
// has ended (read by the window's thread, under the mutex or alone).
template <class T>
struct Outcome {
    std::mutex mutex;
    std::condition_variable doneChanged;
    std::atomic<bool> done{false};
    std::optional<T> result;
    std::exception_ptr failure;

    // Runs `work` on the calling thread and keeps what came of it; an exception is raised again
    // where the result is taken.
    template <class Work>
    void Keep(Work&& work) {
        std::optional<T> value;
        std::exception_ptr caught;
        try {
            value.emplace(work());
        } catch (...) {
            caught = std::current_exception();
        }
        std::lock_guard lock(mutex);
        result = std::move(value);
        failure = caught;
        done = true;
        doneChanged.notify_all();
    }
};

// How far a work that can be stopped has come, and whether the user has asked it to stop:
// written by the work's thread, read by the window's.
class Progress {
public:
    // Records `done` steps of `total`; false once the user has cancelled.
    bool Report(size_t done, size_t total) {
        total_ = total;
        done_ = done;
        return !cancelled_;
    }
    void Cancel() { cancelled_ = true; }
    bool cancelled() const { return cancelled_; }
    size_t done() const { return done_; }
    size_t total() const { return total_; }

private:
    std::atomic<size_t> done_{0}, total_{0};
    std::atomic<bool> cancelled_{false};
};

// The dialog of a work that can be stopped: キャンセル, Esc and closing it all ask the work to
// stop, and the dialog stays until the work has.
class StopDialog : public QProgressDialog {
public:
    StopDialog(const QString& label, QWidget* parent) : QProgressDialog(label, QStringLiteral("キャンセル"), 0, 0, parent) {
        // Qt ties the signal to cancel(), which would hide the dialog at once (by the slot's name).
        QObject::disconnect(this, SIGNAL(canceled()), this, SLOT(cancel()));
    }
    void reject() override { emit canceled(); }

protected:
    void closeEvent(QCloseEvent* event) override {
        event->ignore();
        emit canceled();
    }
};

}  // namespace busy_work

// Runs `work` on its own thread while the window goes on answering, and returns its result.
// What ends quickly shows nothing; what takes longer shows a window-modal dialog with `label`,
// a bar of the work's progress (`label` may hold %1 and %2: the steps done and all) and
// キャンセル. A cancel is passed to the work (Progress::Report answers false), and the dialog
// stays, saying so, until the work has returned: what the work leaves behind is never half done
// when this returns.
template <class T>
T RunStoppable(QWidget* parent, const QString& label, std::function<T(busy_work::Progress&)> work) {
    struct State : busy_work::Outcome<T> {
        busy_work::Progress progress;
    };
    auto state = std::make_shared<State>();
    std::thread worker([state, work = std::move(work)]() mutable { state->Keep([&] { return work(state->progress); }); });
    auto finish = [&]() -> T {
        worker.join();
        if (state->failure) std::rethrow_exception(state->failure);
        return std::move(*state->result);
    };
    {
        std::unique_lock lock(state->mutex);
        if (state->doneChanged.wait_for(lock, busy_work::QuietTime(), [&] { return state->done.load(); })) {
            lock.unlock();
            return finish();
        }
    }

    auto text = [&] {
        const busy_work::Progress& p = state->progress;
        return label.contains(QLatin1String("%1")) ? label.arg(p.done()).arg(p.total()) : label;
    };
    busy_work::StopDialog dialog(text(), parent);
    busy_work::SetUpDialog(dialog);
    QEventLoop loop;
    QObject::connect(&dialog, &QProgressDialog::canceled, &loop, [&] {
        state->progress.Cancel();
        dialog.setLabelText(QStringLiteral("取り消しています…"));
        for (QPushButton* button : dialog.findChildren<QPushButton*>()) button->setEnabled(false);
    });
    bool updating = false;  // setValue may run the event loop, and this timer with it
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (state->done) {
            loop.quit();
            return;
        }
        if (updating || state->progress.cancelled()) return;
        updating = true;
        const busy_work::Progress& p = state->progress;
        const int total = static_cast<int>(std::min<size_t>(p.total(), 1u << 30));
        if (total > 0 && dialog.maximum() != total) dialog.setMaximum(total);
        if (total > 0) dialog.setValue(static_cast<int>(std::min<size_t>(p.done(), static_cast<size_t>(total))));
        dialog.setLabelText(text());
        updating = false;
    });
    poll.start(20);
    dialog.show();
    dialog.setFocus(Qt::OtherFocusReason);
    if (!state->done) loop.exec();
    busy_work::CurrentDialog() = nullptr;
    return finish();
}

// Work started off the GUI thread that nothing in the window waits for: the window asks now and
// then whether it has ended and takes its result. A handle dropped drops the result; the work
// goes on to its end on its own thread. Copies share the one work.
template <class T>
class BackgroundWork {
public:
    explicit BackgroundWork(std::function<T()> work) : state_(std::make_shared<State>()) {
        std::thread([state = state_, work = std::move(work)]() mutable { state->Keep(work); }).detach();
    }
    bool Done() const {
        std::lock_guard lock(state_->mutex);
        return state_->done;
    }
    void Wait() const {
        std::unique_lock lock(state_->mutex);
        state_->doneChanged.wait(lock, [&] { return state_->done.load(); });
    }
    // Once Done(): the result, or the work's exception raised again.
    T Take() {
        std::lock_guard lock(state_->mutex);
        if (state_->failure) std::rethrow_exception(state_->failure);
        return std::move(*state_->result);
    }

private:
    using State = busy_work::Outcome<T>;
    std::shared_ptr<State> state_;
};

// Runs `work` and returns its result, or nullopt when the user cancelled it. `label` says what
// is being done ("棋譜を読んでいます…").
template <class T>
std::optional<T> RunBusy(QWidget* parent, const QString& label, std::function<T()> work) {
    auto state = std::make_shared<busy_work::Outcome<T>>();
    std::thread([state, work = std::move(work)]() mutable { state->Keep(work); }).detach();

    {
        std::unique_lock lock(state->mutex);
        if (state->doneChanged.wait_for(lock, busy_work::QuietTime(), [&] { return state->done.load(); })) {
            if (state->failure) std::rethrow_exception(state->failure);
            return std::move(state->result);
        }
    }

    QProgressDialog dialog(label, QStringLiteral("キャンセル"), 0, 0, parent);
    busy_work::SetUpDialog(dialog);
    QEventLoop loop;
    bool cancelled = false;
    QObject::connect(&dialog, &QProgressDialog::canceled, &loop, [&] {
        cancelled = true;
        loop.quit();
    });
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        std::lock_guard lock(state->mutex);
        if (state->done) loop.quit();
    });
    poll.start(20);
    dialog.show();
    dialog.setFocus(Qt::OtherFocusReason);
    loop.exec();
    busy_work::CurrentDialog() = nullptr;
    if (cancelled) return std::nullopt;
    std::lock_guard lock(state->mutex);
    if (state->failure) std::rethrow_exception(state->failure);
    return std::move(state->result);
}

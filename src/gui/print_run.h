// One print run: the core's emboss job (the streams of its items sent to an open channel) on a
// worker thread, while a window-modal progress dialog shows what goes out and takes キャンセル,
// and nothing else in the program takes input until the run has ended.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "io/embosser_channel.h"
#include "shogi/position.h"
#include "tactile/emboss_job.h"
#include "tactile/embosser_stream.h"

class Announcer;
class QProgressDialog;
class QWidget;

class PrintRun : public QObject {
    Q_OBJECT
public:
    // A position to send (given, or read from a KIF file of a series), or a page that draws
    // itself into the model's raster (a braille record's text page or diagram).
    using Item = vorn::EmbossItem;

    // `show` is called on the GUI thread with each position as its stream starts.
    PrintRun(QWidget* dialogParent, std::unique_ptr<vorn::EmbosserChannel> channel, vorn::EmbosserModel model, int copies,
             std::vector<Item> items, std::function<void(const vorn::Position&)> show);
    ~PrintRun() override;

    // Runs to the end (done, failed or cancelled) and returns what happened. The channel is
    // closed (after its output has drained) or aborted by then.
    vorn::EmbossResult Exec();
    // Asks the run to stop: no byte is sent after it, and what the driver still holds is dropped.
    void Cancel();
    // What the device has taken so far.
    long long bytesSent() const { return channel_->bytesTaken(); }
    // The progress dialog while the run lasts (for tests and screenshots).
    QProgressDialog* progressDialog() const { return dialog_.get(); }
    // Seconds without progress after which the dialog says the device takes nothing.
    static constexpr int kStallSeconds = 2;

signals:
    void finished();

private:
    void UpdateDialog();
    QString Label(const vorn::EmbossProgress& p) const;
    // The item whose stream has started, told to screen readers: the bar's value, and said.
    void ShowItem(const vorn::EmbossProgress& p);

    QWidget* dialogParent_;
    std::unique_ptr<vorn::EmbosserChannel> channel_;
    std::function<void(const vorn::Position&)> show_;
    // The run itself, on the worker thread; it draws into its own picture, so nothing done on
    // screen meanwhile changes the bytes sent.
    std::unique_ptr<vorn::EmbossJob> job_;
    std::unique_ptr<QProgressDialog> dialog_;
    std::thread worker_;
    vorn::EmbossResult result_;
    bool updating_ = false;
    Announcer* announcer_ = nullptr;  // while the dialog is shown
    bool stallSaid_ = false;  // the device's present stall has been said
    // The item to be said once the dialog is the active window (a screen reader reads a window
    // that becomes active, and drops what was said before it), and since when it waits.
    QString heldItem_;
    QElapsedTimer heldSince_;
    void SayHeldItem();
};

#include "print_run.h"

#include <QAccessible>
#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QKeyEvent>
#include <QProgressBar>
#include <QProgressDialog>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

#include "accessibility.h"

namespace {

const QString kStallNotice = QStringLiteral(
    "点字プリンタがデータを受け取っていません。\nフロー制御で一時停止しているか、オフラインです。"
    "\n中止するにはキャンセルを押してください。");

// Says `text` at once as an alert: Orca reads the announcer's notification (AT-SPI drops Qt's
// alert event), other screen readers the alert.
void Alert(Announcer* announcer, const QString& text) {
    announcer->Say(text);
    QAccessibleEvent alert(announcer, QAccessible::Alert);
    RaiseAccessibleEvent(alert);
}

// Swallows every input event meant for a window other than `allowed`, so that nothing but
// the progress dialog answers while a run lasts, whatever the platform's modality does.
class InputBlocker : public QObject {
public:
    explicit InputBlocker(QWidget* allowed) : allowed_(allowed) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonRelease:
            case QEvent::MouseButtonDblClick:
            case QEvent::KeyPress:
            case QEvent::KeyRelease:
            case QEvent::ShortcutOverride:
            case QEvent::Shortcut:
            case QEvent::Wheel:
            case QEvent::ContextMenu:
            case QEvent::Drop:
            case QEvent::TouchBegin: {
                auto* widget = qobject_cast<QWidget*>(watched);
                return widget && widget->window() != allowed_;
            }
            default: return false;
        }
    }

private:
    QWidget* allowed_;
};

// Keys that repeat because they are held down (a Return or a Space meant for the question before
// the run) never reach the progress dialog's button.
class RepeatFilter : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease) return false;
        return static_cast<QKeyEvent*>(event)->isAutoRepeat();
    }
};

}  // namespace

PrintRun::PrintRun(QWidget* dialogParent, std::unique_ptr<vorn::EmbosserChannel> channel, vorn::EmbosserModel model, int copies,
                   std::vector<Item> items, std::function<void(const vorn::Position&)> show)
    : dialogParent_(dialogParent), channel_(std::move(channel)), show_(std::move(show)) {
    vorn::EmbossJob::Options options;
    options.model = model;
    options.copies = copies;
    options.measureItems = true;  // the dialog shows how much of each stream has gone out
    options.stallAfter = std::chrono::seconds(kStallSeconds);
    job_ = std::make_unique<vorn::EmbossJob>(*channel_, std::move(items), options);
    job_->onPosition = [this](const vorn::Position& pos) {
        QMetaObject::invokeMethod(
            this, [this, pos] { show_(pos); }, Qt::QueuedConnection);
    };
    job_->onItem = [this](int) {
        QMetaObject::invokeMethod(
            this, [this, p = job_->progress()] { ShowItem(p); }, Qt::QueuedConnection);
    };
}

PrintRun::~PrintRun() {
    if (worker_.joinable()) {
        Cancel();
        worker_.join();
    }
}

void PrintRun::Cancel() { job_->Cancel(); }

vorn::EmbossResult PrintRun::Exec() {
    dialog_ = std::make_unique<QProgressDialog>(QString(), QStringLiteral("キャンセル"), 0, 100, dialogParent_);
    dialog_->setObjectName(QStringLiteral("ProgressDialog"));
    // Cancelling takes a deliberate act: a click, Esc, or Space or Enter on the button once the
    // user has moved to it. Return (which may still be arriving for the question that started
    // the run) presses nothing: the button is no default, the dialog itself holds the focus, and
    // a held key's repeats are dropped before Enter would press the button.
    KeyboardButtons(dialog_.get());
    for (QPushButton* button : dialog_->findChildren<QPushButton*>()) {
        button->setAutoDefault(false);
        button->setDefault(false);
        button->installEventFilter(new RepeatFilter(button));
    }
    dialog_->setFocusPolicy(Qt::StrongFocus);
    dialog_->setWindowTitle(QStringLiteral("点字印刷"));
    dialog_->setWindowModality(Qt::WindowModal);
    dialog_->setAutoReset(false);
    dialog_->setAutoClose(false);
    dialog_->setMinimumDuration(0);
    dialog_->setMinimumWidth(420);
    connect(dialog_.get(), &QProgressDialog::canceled, this, [this] {
        Cancel();
        dialog_->setLabelText(QStringLiteral("印刷を取り消しています…"));
    });
    // What is being sent is the bar's value for screen readers, and each item and a stall of the
    // device are said as they come, wherever the focus is. Said from the window behind the
    // dialog: a notification shown in the dialog has Orca read the whole dialog again at each
    // change of its label (the bytes sent).
    announcer_ = new Announcer(dialogParent_ ? dialogParent_ : dialog_.get());
    stallSaid_ = false;
    UpdateDialog();
    if (auto* bar = dialog_->findChild<QProgressBar*>()) SetProgressText(bar, Label(job_->progress()));
    dialog_->show();
    dialog_->setFocus(Qt::OtherFocusReason);

    InputBlocker blocker(dialog_.get());
    qApp->installEventFilter(&blocker);
    QTimer timer;
    connect(&timer, &QTimer::timeout, this, &PrintRun::UpdateDialog);
    timer.start(100);

    QEventLoop loop;
    connect(this, &PrintRun::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    worker_ = std::thread([this] {
        result_ = job_->Run();
        emit finished();
    });
    loop.exec();
    worker_.join();

    timer.stop();
    heldItem_.clear();
    qApp->removeEventFilter(&blocker);
    if (announcer_->parent() != dialog_.get()) delete announcer_;
    announcer_ = nullptr;
    dialog_.reset();
    // The window the run was started from is the active one again before the caller says how
    // the run ended: a message that opens while the window system still gives the focus back
    // from the progress dialog can lose it to that window, unread by screen readers.
    if (QWidget* window = dialogParent_ ? dialogParent_->window() : nullptr; window && window->isVisible())
        AwaitActiveWindow(window);
    return result_;
}

QString PrintRun::Label(const vorn::EmbossProgress& p) const {
    if (p.index < 0) return QStringLiteral("点字プリンタへの送信を始めています…");
    const long long sent = std::max(0LL, p.taken - p.itemStart);
    const std::vector<Item>& items = job_->items();
    QString text = items[static_cast<size_t>(p.index)].draw ? QStringLiteral("%1 頁目を送信しています").arg(p.number)
                                                            : QStringLiteral("局面 No.%1 を送信しています").arg(p.number);
    if (items.size() > 1) text += QStringLiteral("（%1 / %2）").arg(p.index + 1).arg(items.size());
    text += QStringLiteral("\n%1 / %2 バイト送信済み").arg(std::min(sent, p.itemTotal)).arg(p.itemTotal);
    return text;
}

void PrintRun::UpdateDialog() {
    if (dialog_ && dialog_->wasCanceled()) Cancel();  // cancel() called without the button
    if (!dialog_ || job_->cancelled() || updating_) return;
    updating_ = true;
    const vorn::EmbossProgress p = job_->progress();
    QString text = Label(p);
    const bool stalled = job_->Stalled();
    if (stalled) text += QStringLiteral("\n\n") + kStallNotice;
    if (dialog_->labelText() != text) dialog_->setLabelText(text);
    SayHeldItem();  // before a stall is said
    if (stalled && !stallSaid_) Alert(announcer_, QString(kStallNotice).remove(u'\n'));  // one utterance
    stallSaid_ = stalled;
    const long long total = p.itemTotal;
    const int percent = total > 0 ? static_cast<int>(100 * std::clamp(p.taken - p.itemStart, 0LL, total) / total) : 0;
    if (dialog_->value() != percent) dialog_->setValue(percent);
    updating_ = false;
}

void PrintRun::ShowItem(const vorn::EmbossProgress& p) {
    if (!dialog_ || job_->cancelled() || p.index < 0) return;
    // A page is told by its place in the run; a position as the label names it.
    const std::vector<Item>& items = job_->items();
    const QString text = items[static_cast<size_t>(p.index)].draw
                             ? QStringLiteral("%1 / %2 頁").arg(p.index + 1).arg(items.size())
                             : Label(p).section(u'\n', 0, 0);
    if (auto* bar = dialog_->findChild<QProgressBar*>()) SetProgressText(bar, text);
    heldItem_ = text;
    heldSince_.start();
    SayHeldItem();
}

void PrintRun::SayHeldItem() {
    if (heldItem_.isEmpty() || !dialog_ || !announcer_) return;
    // Once the dialog is active, or after a second if the window system never says it is.
    if (!dialog_->isActiveWindow() && heldSince_.elapsed() < 1000) return;
    Alert(announcer_, heldItem_);
    heldItem_.clear();
}

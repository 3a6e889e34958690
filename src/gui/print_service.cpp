#include "print_service.h"

#include "channel.h"
#include "dialog_util.h"
#include "print_run.h"
#include "prompts.h"

PrintService::PrintService(Prompts& prompts, PrintSettingsStore::Files files) : prompts_(prompts), store_(std::move(files)) {}

PrintService::~PrintService() = default;

void PrintService::LoadSettings() {
    store_.Load();
    prompts_.startFolder = QString::fromStdString(store_.startFolder);
    prompts_.brailleType = QString::fromStdString(store_.brailleType);
}

bool PrintService::SaveSettings() {
    store_.startFolder = prompts_.startFolder.toStdString();
    store_.brailleType = prompts_.brailleType.toStdString();
    const std::vector<vorn::Error> errors = store_.Save();
    if (errors.empty()) return true;
    QString text = QStringLiteral("設定は保存できませんでした。");
    for (const vorn::Error& e : errors) text += QStringLiteral("\n") + QString::fromStdString(vorn::ErrorText(e));
    prompts_.Warning(text);
    return false;
}

std::unique_ptr<vorn::EmbosserChannel> PrintService::OpenChannel() {
    const vorn::PrintSettings& s = settings();
    if (s.channel == vorn::ChannelKind::Serial) {
        if (prompts_.Question(QStringLiteral("ＲＳ－２３２Ｃ接続で点字印刷を開始します。準備はよろしいですか？"),
                              QMessageBox::Ok | QMessageBox::Cancel) != QMessageBox::Ok)
            return nullptr;
        vorn::ChannelResult opened = vorn::OpenSerialChannel(vorn::DeviceOf(store_.portDevices(), s.port), s.serial);
        if (!opened) {
            prompts_.Warning(QStringLiteral("シリアルポートがオープンできませんでした。\n") + ToQString(vorn::ErrorText(opened.error())));
            return nullptr;
        }
        return std::move(*opened);
    }
    if (prompts_.Question(QStringLiteral("プリンタドライバを介して点字印刷をおこないます。準備はよろしいですか？"),
                          QMessageBox::Ok | QMessageBox::Cancel) != QMessageBox::Ok)
        return nullptr;
    vorn::ChannelResult opened = vorn::OpenPrinterChannel(s.printerName);
    if (!opened) {
        prompts_.Warning((opened.error().step == vorn::ErrorStep::StartJob ? QStringLiteral("印刷を開始することができませんでした。")
                                                                            : QStringLiteral("プリンタがオープンできませんでした。")) +
                         QStringLiteral("\n") + ToQString(vorn::ErrorText(opened.error())));
        return nullptr;
    }
    return std::move(*opened);
}

void PrintService::CancelRun() {
    if (run_) run_->Cancel();
}

void PrintService::Print(PrintJob job) {
    if (RunActive()) return;  // one run at a time
    if (settings().channel == vorn::ChannelKind::Printer && settings().printerName.empty()) {
        prompts_.Warning(QStringLiteral("プリンタが選ばれていません。「プリンタ選択」で点字プリンタを選んでください。"));
        return;
    }
    std::unique_ptr<vorn::EmbosserChannel> channel = OpenChannel();
    if (!channel) return;
    const Told told{job.kind, static_cast<int>(job.items.size()), job.items.empty() ? 0 : job.items.front().number,
                    std::move(job.beforeDoneMessage)};
    auto show = job.show ? std::move(job.show) : [](const vorn::Position&) {};
    run_ = std::make_unique<PrintRun>(job.progressParent, std::move(channel), settings().model, copies_, std::move(job.items),
                                      std::move(show));
    const vorn::EmbossResult result = run_->Exec();
    run_.reset();
    lastRun_ = result;
    Report(told, result);
    emit runEnded();
}

void PrintService::Report(const Told& job, const vorn::EmbossResult& result) {
    // A series counts its positions, a braille record its pages; a single position its bytes.
    const QString unit = job.kind == PrintKind::Series  ? QStringLiteral("局面")
                         : job.kind == PrintKind::Pages ? QStringLiteral("頁")
                                                        : QString();
    const QString error = result.error ? ToQString(vorn::ErrorText(*result.error)) : QString();
    const QString sentSoFar = unit.isEmpty() ? QString() : QStringLiteral("\n止まるまでに %1 %2を送りました。").arg(result.sent).arg(unit);
    switch (result.outcome) {
        case vorn::EmbossOutcome::Cancelled:
            // An error here is what the cancelled close left unsent.
            prompts_.Information(
                (unit.isEmpty() ? QStringLiteral("点字印刷を取り消しました（%1 バイト送信済み）。").arg(result.bytesSent)
                                : QStringLiteral("点字印刷を取り消しました。\n取り消すまでに %1 %2を送りました。").arg(result.sent).arg(unit)) +
                (result.error ? QStringLiteral("\n") + error : QString()));
            return;
        case vorn::EmbossOutcome::Failed:
        case vorn::EmbossOutcome::TimedOut:
            if (result.error && result.error->step == vorn::ErrorStep::Close)
                prompts_.Warning(QStringLiteral("点字プリンタへの送信を終えられませんでした。\n") + error + sentSoFar);
            else
                prompts_.Warning(QStringLiteral("点字プリンタへの送信が途中で止まりました。印刷を中止します。\n") + error + sentSoFar);
            return;
        case vorn::EmbossOutcome::Done: break;
    }
    if (job.beforeDoneMessage) job.beforeDoneMessage();
    switch (job.kind) {
        case PrintKind::Position:
            prompts_.Information(QStringLiteral("局面 No.%1 を点字プリンタに送りました。").arg(job.firstNumber));
            break;
        case PrintKind::Pages:
            prompts_.Information(QStringLiteral("棋譜の点訳 %1 頁を点字プリンタに送りました。").arg(job.items));
            break;
        case PrintKind::Series: {
            QString report = QStringLiteral("%1 局面を点字プリンタに送りました。").arg(result.sent);
            auto list = [&](const QString& label, const std::vector<vorn::EmbossSkip>& skips, bool withReason) {
                if (skips.empty()) return;
                QStringList numbers;
                for (const vorn::EmbossSkip& skip : skips)
                    numbers << QStringLiteral("%1").arg(skip.number, 3, 10, QLatin1Char('0')) +
                                   (withReason ? QStringLiteral("（") + QString::fromStdString(skip.reason) + QStringLiteral("）")
                                               : QString());
                constexpr int kListed = 20;
                report += QStringLiteral("\n") + label + QStringList(numbers.mid(0, kListed)).join(QStringLiteral("、"));
                if (numbers.size() > kListed) report += QStringLiteral(" ほか %1 件").arg(numbers.size() - kListed);
            };
            list(QStringLiteral("ファイルがなかった番号："), result.missing, false);
            list(QStringLiteral("局面が見つからなかった番号："), result.unreadable, false);
            list(QStringLiteral("読めなかったファイル："), result.notRead, true);
            list(QStringLiteral("持駒の数を書かれたとおりには読めなかったファイル："), result.noted, true);
            prompts_.Information(report);
            break;
        }
    }
}

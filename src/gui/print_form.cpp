#include "print_form.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <limits>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QSpinBox>

#include "atomic_file.h"
#include "dialog_util.h"
#include "embosser_stream.h"
#include "kif_reader.h"
#include "main_window.h"
#include "paths.h"
#include "prompts.h"

namespace {

QComboBox* List(QWidget* parent, const char* name, const QStringList& items, int left, int top, int width, int height) {
    auto* cb = new QComboBox(parent);
    cb->setObjectName(QString::fromLatin1(name));
    cb->setEditable(true);  // a drop-down list with an edit part
    cb->setInsertPolicy(QComboBox::NoInsert);
    cb->addItems(items);
    cb->setGeometry(left, top, width, std::max(height, 21));
    return cb;
}

QStringList FullWidthNumbers(const int* values, int count) {
    QStringList items;
    for (int i = 0; i < count; ++i) {
        QString text = QString::number(values[i]);
        for (QChar& ch : text) ch = QChar(ch.unicode() - u'0' + u'０');
        items << text;
    }
    return items;
}

}  // namespace

// Counts what went out and keeps the windows answering while a run lasts; Cancel stops it.
// The progress dialog appears when a run takes longer than a moment.
class TPrintForm::Progress : public vorn::ByteSink {
public:
    explicit Progress(QWidget* parent) : parent_(parent) {}
    void Start(vorn::EmbosserChannel* channel) {
        channel_ = channel;
        sent_ = 0;
        cancelled_ = false;
        dialog_ = std::make_unique<QProgressDialog>(QStringLiteral("点字プリンタに送信しています…"),
                                                    QStringLiteral("キャンセル"), 0, 0, parent_);
        dialog_->setWindowTitle(QStringLiteral("点字印刷"));
        dialog_->setWindowModality(Qt::WindowModal);
        dialog_->setAutoReset(false);
        dialog_->setAutoClose(false);
        dialog_->setMinimumDuration(std::numeric_limits<int>::max());  // shown by Update() below
        clock_.start();
        channel->SetKeepGoing([this] { return KeepGoing(); });
    }
    void SetPosition(int number) {
        number_ = number;
        Update();
    }
    bool Write(const uint8_t* data, size_t n) override {
        if (!KeepGoing() || !channel_->Write(data, n)) return false;
        sent_ += static_cast<long long>(n);
        Update();
        return KeepGoing();
    }
    bool cancelled() const { return cancelled_; }
    void Finish() { dialog_.reset(); }

private:
    bool KeepGoing() {
        QCoreApplication::processEvents();
        if (dialog_ && dialog_->wasCanceled()) cancelled_ = true;
        return !cancelled_;
    }
    void Update() {
        if (!dialog_) return;
        dialog_->setLabelText(QStringLiteral("局面 No.%1 を送信しています（%2 バイト送信済み）").arg(number_).arg(sent_));
        if (!dialog_->isVisible() && clock_.elapsed() > 300) dialog_->show();
    }
    QWidget* parent_;
    std::unique_ptr<QProgressDialog> dialog_;
    QElapsedTimer clock_;
    vorn::EmbosserChannel* channel_ = nullptr;
    long long sent_ = 0;
    int number_ = 0;
    bool cancelled_ = false;
};

TPrintForm::TPrintForm(TForm1* mainWindow) : QDialog(mainWindow), main_(mainWindow) {
    setObjectName(QStringLiteral("TPrintForm"));
    setWindowTitle(QStringLiteral("点字印刷"));
    setFixedSize(412, 352);
    setModal(false);
    BuildControls();
    progress_ = std::make_unique<Progress>(this);
}

TPrintForm::~TPrintForm() = default;

void TPrintForm::BuildControls() {
    Label2 = PlacedLabel(this, "Label2", QStringLiteral("部数 ："), 28, 23, 33, 13);
    BusuE = new QSpinBox(this);
    BusuE->setObjectName(QStringLiteral("BusuE"));
    BusuE->setRange(vorn::kMinCopies, vorn::kMaxCopies);
    BusuE->setValue(1);
    BusuE->setGeometry(66, 21, 57, 23);  // the edit and its spinner BusuUD
    SetPixelFont(BusuE, 15);
    Label1 = PlacedLabel(this, "Label1", QStringLiteral("用紙 ："), 146, 24, 33, 13);
    QStringList models;
    for (auto name : vorn::ModelNames) models << ToQString(name);
    PrinterCB = List(this, "PrinterCB", models, 184, 21, 201, 24);
    SetPixelFont(PrinterCB, 13);

    PrintB = new QPushButton(QStringLiteral("印刷開始"), this);
    PrintB->setObjectName(QStringLiteral("PrintB"));
    PrintB->setGeometry(136, 62, 150, 25);
    PrintB->setAutoDefault(false);

    Label10 = PlacedLabel(this, "Label10", QStringLiteral("ＫＩＦファイル ："), 28, 86, 63, 13);
    SearchB = new QPushButton(QStringLiteral("探す"), this);
    SearchB->setObjectName(QStringLiteral("SearchB"));
    SearchB->setGeometry(28, 104, 43, 25);
    SearchB->setAutoDefault(false);
    Edit1 = new QLineEdit(QStringLiteral("Path Name"), this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setGeometry(71, 104, 316, 24);
    SetPixelFont(Edit1, 13);
    Edit4 = new QLineEdit(QStringLiteral("File Name"), this);
    Edit4->setObjectName(QStringLiteral("Edit4"));
    Edit4->setReadOnly(true);
    Edit4->setGeometry(71, 135, 138, 24);
    SetPixelFont(Edit4, 13);
    auto number = [this](const char* name, int value, int left) {
        auto* sb = new QSpinBox(this);
        sb->setObjectName(QString::fromLatin1(name));
        sb->setRange(1, 999);
        sb->setValue(value);
        sb->setGeometry(left, 135, 57, 23);  // the edit and its spinner
        SetPixelFont(sb, 15);
        return sb;
    };
    Edit2 = number("Edit2", 1, 227);
    auto* tilde = PlacedLabel(this, "Label5", QStringLiteral("～"), 298, 137, 16, 19);
    SetPixelFont(tilde, 16);
    Edit3 = number("Edit3", 999, 329);

    Bevel1 = new QFrame(this);
    Bevel1->setObjectName(QStringLiteral("Bevel1"));
    Bevel1->setFrameShape(QFrame::HLine);
    Bevel1->setFrameShadow(QFrame::Sunken);
    Bevel1->setGeometry(28, 175, 360, 2);

    Label11 = PlacedLabel(this, "Label11", QStringLiteral("接続  ："), 28, 197, 36, 13);
    SendToCB = List(this, "SendToCB", {QStringLiteral("シリアルポート（ＲＳ-２３２Ｃ）直接"), QStringLiteral("プリンタドライバを介する")},
                    109, 195, 278, 23);
    SetPixelFont(SendToCB, 15);
    Label13 = PlacedLabel(this, "Label13", QStringLiteral("プリンタ名　："), 28, 229, 59, 13);
    PrinterMeiE = new QLineEdit(this);
    PrinterMeiE->setObjectName(QStringLiteral("PrinterMeiE"));
    PrinterMeiE->setGeometry(109, 226, 187, 23);
    SetPixelFont(PrinterMeiE, 15);
    PrinterB = new QPushButton(QStringLiteral("プリンタ選択"), this);
    PrinterB->setObjectName(QStringLiteral("PrinterB"));
    PrinterB->setGeometry(298, 226, 89, 23);
    PrinterB->setAutoDefault(false);

    Label3 = PlacedLabel(this, "Label3", QStringLiteral("ポート名  ："), 28, 260, 57, 12);
    PortCB = List(this, "PortCB", {}, 109, 258, 100, 23);
    SetPixelFont(PortCB, 15);
    Label4 = PlacedLabel(this, "Label4", QStringLiteral("ボーレート  ："), 28, 290, 0, 12);
    BaudrateCB = List(this, "BaudrateCB", FullWidthNumbers(vorn::BaudRates.data(), 15), 109, 288, 100, 19);
    Label6 = PlacedLabel(this, "Label6", QStringLiteral("フロー制御  ："), 28, 315, 0, 12);
    FlowCB = List(this, "FlowCB", {QStringLiteral("Ｘｏｎ／Ｘｏｆｆ"), QStringLiteral("なし")}, 109, 313, 100, 19);
    Label7 = PlacedLabel(this, "Label7", QStringLiteral("ビット長  ："), 233, 265, 0, 12);
    BitchoCB = List(this, "BitchoCB", FullWidthNumbers(vorn::ByteSizes.data(), 5), 322, 263, 65, 19);
    Label8 = PlacedLabel(this, "Label8", QStringLiteral("ストップビット  ："), 233, 290, 0, 12);
    StopbitCB = List(this, "StopbitCB", {QStringLiteral("１"), QStringLiteral("１．５"), QStringLiteral("２")}, 322, 288, 65, 19);
    Label9 = PlacedLabel(this, "Label9", QStringLiteral("パリティ  ："), 233, 315, 0, 12);
    ParityCB = List(this, "ParityCB", {QStringLiteral("Ｎｏｎｅ"), QStringLiteral("Ｏｄｄ"), QStringLiteral("Ｅｖｅｎ")}, 322, 313, 65, 19);
    for (QLabel* l : {Label3, Label4, Label6, Label7, Label8, Label9}) SetPixelFont(l, 12);
    for (QComboBox* cb : {BaudrateCB, FlowCB, BitchoCB, StopbitCB, ParityCB}) SetPixelFont(cb, 11);
    for (QComboBox* cb : {ParityCB, StopbitCB, BitchoCB, FlowCB}) cb->setFocusPolicy(Qt::ClickFocus);
    for (QLabel* l : {Label1, Label2, Label3, Label4, Label6, Label7, Label8, Label9, Label10, Label11, Label13})
        l->adjustSize();

    ConnectList(SendToCB, -1, [this](int i) {
        settings.SendToIndex = i;
        UpdateChannelControls();
    });
    ConnectList(PortCB, 0, [this](int i) {
        if (settings.SendToIndex == 0) {
            settings.PortIndex = i;
            PortCB->setToolTip(QString::fromStdString(serialDevicePath(i)));
        }
    });
    ConnectList(BaudrateCB, 3, [this](int i) { settings.BaudrateIndex = i; });
    ConnectList(FlowCB, 0, [this](int i) { settings.FlowIndex = i; });
    ConnectList(BitchoCB, 4, [this](int i) { settings.BitchoIndex = i; });
    ConnectList(StopbitCB, 0, [this](int i) { settings.StopbitIndex = i; });
    ConnectList(ParityCB, 0, [this](int i) { settings.ParityIndex = i; });
    ConnectList(PrinterCB, 0, [this](int i) { settings.ModelIndex = i; });
    connect(PrinterB, &QPushButton::clicked, this, &TPrintForm::ChoosePrinter);
    connect(SearchB, &QPushButton::clicked, this, &TPrintForm::SearchKif);
    connect(PrintB, &QPushButton::clicked, this, &TPrintForm::PrintBClick);
}

void TPrintForm::ConnectList(QComboBox* list, int fallback, const std::function<void(int)>& store) {
    connect(list, &QComboBox::activated, this, [store](int index) { store(index); });
    // Typing with the list closed leaves no item chosen: the fallback item is taken instead.
    connect(list->lineEdit(), &QLineEdit::textEdited, this, [this, list, fallback, store] {
        // The channel list has no fallback of its own: it keeps the channel it had.
        const int item = fallback >= 0 ? fallback : settings.SendToIndex;
        list->setCurrentIndex(item);
        store(item);
    });
}

void TPrintForm::ShowForMode(int mode) {
    main_->PrintMode = mode;
    const bool series = mode == 1;
    Label10->setVisible(series);
    for (QWidget* w : std::initializer_list<QWidget*>{Edit1, Edit2, Edit3, Edit4, SearchB}) w->setEnabled(series);
    show();
    raise();
    activateWindow();
}

void TPrintForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    CenterOnDesktop(this);
    SendToCB->setCurrentIndex(settings.SendToIndex);
    UpdateChannelControls();
    BaudrateCB->setCurrentIndex(settings.BaudrateIndex);
    FlowCB->setCurrentIndex(settings.FlowIndex);
    BitchoCB->setCurrentIndex(settings.BitchoIndex);
    StopbitCB->setCurrentIndex(settings.StopbitIndex);
    ParityCB->setCurrentIndex(settings.ParityIndex);
    PrinterCB->setCurrentIndex(settings.ModelIndex);
}

void TPrintForm::UpdateChannelControls() {
    PortCB->clear();
    const bool serial = settings.SendToIndex == 0;
    if (serial) {
        for (int i = 0; i < vorn::kPortCount; ++i) {
            PortCB->addItem(QStringLiteral("ＣＯＭ") + QChar(u'１' + i));
            PortCB->setItemData(i, QString::fromStdString(serialDevicePath(i)), Qt::ToolTipRole);
        }
        PortCB->setCurrentIndex(settings.PortIndex);
        PortCB->setToolTip(QString::fromStdString(serialDevicePath(settings.PortIndex)));
        PrinterMeiE->clear();
    } else {
        PortCB->addItem(ToQString(settings.PrinterPort));
        PortCB->setCurrentIndex(0);
        PortCB->lineEdit()->setCursorPosition(0);
        PortCB->setToolTip(ToQString(settings.PrinterPort));
        PrinterMeiE->setText(ToQString(settings.PrinterName));
    }
    for (QWidget* w : std::initializer_list<QWidget*>{Label4, Label6, Label7, Label8, Label9, BaudrateCB, FlowCB,
                                                      BitchoCB, StopbitCB, ParityCB})
        w->setEnabled(serial);
    Label13->setEnabled(!serial);
    PrinterMeiE->setEnabled(!serial);
    PrinterB->setEnabled(!serial);
}

void TPrintForm::ChoosePrinter() {
    QString name, port;
    if (!main_->prompts().ChoosePrinter(name, port)) return;
    settings.PrinterName = vorn::CutToUtf16Units(name.toStdString(), 255);
    settings.PrinterPort = vorn::CutToUtf16Units(port.toStdString(), 255);
    PortCB->clear();
    PortCB->addItem(ToQString(settings.PrinterPort));
    PortCB->setCurrentIndex(0);
    PortCB->lineEdit()->setCursorPosition(0);
    PortCB->setToolTip(ToQString(settings.PrinterPort));
    PrinterMeiE->setText(ToQString(settings.PrinterName));
}

void TPrintForm::SearchKif() {
    const QString path = main_->prompts().OpenFileName(QStringLiteral("ＫＩＦファイルを指定する"),
                                                       QStringLiteral("ＫＩＦファイル (*.kif)|*.kif"));
    if (path.isEmpty()) return;
    Edit1->setText(path);
    Edit4->setText(QString::fromStdString(vorn::SeriesBaseName(path.toStdString())));
}

void TPrintForm::Warn(const QString& text) { main_->prompts().Warning(text); }

// --- Settings --------------------------------------------------------------------------------

void TPrintForm::LoadPrintSettings() {
    settings = vorn::PrintSettings{};
    std::string text;
    if (vorn::ReadWholeFile(main_->SettingsPath.toStdString(), text)) vorn::ReadShokikaText(text, settings);
    PrinterIni = vorn::IniFile{};
    if (vorn::ReadWholeFile(main_->IniPath.toStdString(), text)) PrinterIni.Parse(text);
    vorn::ReadPrinterIni(PrinterIni, settings);
}

bool TPrintForm::SavePrintSettings() {
    std::string error, iniError;
    bool ok = vorn::WriteFileAtomically(main_->SettingsPath.toStdString(), vorn::WriteShokikaText(settings), error);
    vorn::WritePrinterIni(PrinterIni, settings);
    if (!vorn::WriteFileAtomically(main_->IniPath.toStdString(), PrinterIni.Text(), iniError)) {
        error += (error.empty() ? "" : "\n") + iniError;
        ok = false;
    }
    if (!ok) Warn(QStringLiteral("設定は保存できませんでした。\n") + QString::fromStdString(error));
    return ok;
}

// --- Printing --------------------------------------------------------------------------------

int TPrintForm::OpenEmbosser() {
    Prompts& prompts = main_->prompts();
    std::string error;
    if (settings.SendToIndex == 0) {
        if (prompts.Question(QStringLiteral("ＲＳ－２３２Ｃ接続で点字印刷を開始します。準備はよろしいですか？"),
                             QMessageBox::Ok | QMessageBox::Cancel) != QMessageBox::Ok)
            return 2;
        vorn::SerialSettings serial;
        serial.baud = vorn::BaudRates[settings.BaudrateIndex];
        serial.dataBits = vorn::ByteSizes[settings.BitchoIndex];
        serial.stopBits = settings.StopbitIndex;
        serial.parity = settings.ParityIndex;
        serial.xonXoff = settings.FlowIndex == 0;
        channel_ = vorn::OpenSerialChannel(serialDevicePath(settings.PortIndex), serial, error);
        if (!channel_) {
            Warn(QStringLiteral("シリアルポートがオープンできませんでした。"));
            return 0;
        }
    } else {
        if (prompts.Question(QStringLiteral("プリンタドライバを介して点字印刷をおこないます。準備はよろしいですか？"),
                             QMessageBox::Ok | QMessageBox::Cancel) != QMessageBox::Ok)
            return 2;
        vorn::OpenFailure failure;
        channel_ = vorn::OpenPrinterChannel(settings.PrinterName, failure, error);
        if (!channel_) {
            Warn(failure == vorn::OpenFailure::Device ? QStringLiteral("プリンタがオープンできませんでした。")
                                                      : QStringLiteral("印刷を開始することができませんでした。"));
            return 0;
        }
    }
    progress_->Start(channel_.get());
    return 1;
}

bool TPrintForm::WriteEmbosserStream() {
    const vorn::Position pos = main_->CurrentPosition();
    progress_->SetPosition(pos.number);
    const auto model = static_cast<vorn::EmbosserModel>(settings.ModelIndex);
    if (vorn::WriteEmbosserStream(main_->DotPicture(), model, BusuE->value(), *progress_)) return true;
    const bool cancelled = progress_->cancelled();
    const QString error = ToQString(channel_->error());
    channel_->Abort();
    channel_.reset();
    progress_->Finish();
    if (cancelled)
        main_->prompts().Information(QStringLiteral("点字印刷を取り消しました。"));
    else
        Warn(QStringLiteral("点字プリンタへの送信が途中で止まりました。印刷を中止します。\n") + error);
    return false;
}

bool TPrintForm::CloseEmbosser() {
    progress_->Finish();
    const bool ok = channel_->Close();
    if (!ok) Warn(QStringLiteral("点字プリンタへの送信を終えられませんでした。\n") + ToQString(channel_->error()));
    channel_.reset();
    return ok;
}

void TPrintForm::PrintBClick() {
    if (main_->PrintMode == 0) {
        if (OpenEmbosser() != 1) return;
        main_->HyoujiMode = 1;
        main_->DrawPosition(false);
        if (!WriteEmbosserStream() || !CloseEmbosser()) return;
        hide();
        return;
    }

    const std::string folder(vorn::FolderOf(Edit1->text().toStdString()));
    const std::string base = Edit4->text().toStdString();
    if (OpenEmbosser() != 1) return;
    int sent = 0;
    QStringList missing, unreadable;
    for (int n = Edit2->value(); n <= Edit3->value(); ++n) {
        const std::string path = vorn::SeriesFilePath(folder, base, n);
        const QString number = QStringLiteral("%1").arg(n, 3, 10, QLatin1Char('0'));
        std::string bytes;
        if (!vorn::ReadWholeFile(path, bytes)) {
            missing << number;
            continue;
        }
        const std::optional<vorn::Position> pos = vorn::ReadKifPosition(bytes, path);
        if (!pos) {
            unreadable << number;
            continue;
        }
        main_->SetPosition(*pos);
        main_->HyoujiMode = 1;
        main_->DrawPosition(false);
        if (!WriteEmbosserStream()) return;
        ++sent;
    }
    if (!CloseEmbosser()) return;
    hide();
    QString report = QStringLiteral("%1 局面を点字プリンタに送りました。").arg(sent);
    auto list = [&](const QString& label, const QStringList& numbers) {
        if (numbers.isEmpty()) return;
        constexpr int kListed = 20;
        report += QStringLiteral("\n") + label + QStringList(numbers.mid(0, kListed)).join(QStringLiteral("、"));
        if (numbers.size() > kListed) report += QStringLiteral(" ほか %1 件").arg(numbers.size() - kListed);
    };
    list(QStringLiteral("ファイルがなかった番号："), missing);
    list(QStringLiteral("局面が見つからなかった番号："), unreadable);
    main_->prompts().Information(report);
}

/*
 * Runs one form in three ways, for the settings alone, for the current position or for a numbered
 * series of files, and turns the last two into a job for the print service. The settings live in
 * the service's store and not in the controls: a choice is written there at once, and the controls
 * are filled from it whenever the dialog is shown, so closing it takes nothing back. ShowForMode
 * records the mode that Start later branches on. The channel decides what the port list holds, so
 * UpdateChannelControls has to follow a change of channel. During a run the dialog can be neither
 * reopened, restarted nor closed.
 */
#include "print_dialog.h"

#include <QAbstractItemView>
#include <QCloseEvent>
#include <QEventLoop>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSpinBox>

#include "accessibility.h"
#include "dialog_util.h"
#include "document.h"
#include "file_names.h"
#include "io/paths.h"
#include "tactile/embosser_stream.h"
#include "print_service.h"
#include "prompts.h"

namespace {

// The list is editable, so it has the line edit that ConnectList and the code below rely on;
// NoInsert keeps typed text from becoming an item. A height under 21 is raised: the lists asked
// for at 19 come out 21 high.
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
        // Shifts each ASCII digit to its full-width form: for 9600, '9' is 9 above '0' and becomes
        // '９', giving "９６００". This holds for digits only, so the values must not be negative.
        for (QChar& ch : text) ch = QChar(ch.unicode() - u'0' + u'０');
        items << text;
    }
    return items;
}

// Where `value` stands in a list's items, or `fallback`.
template <class T, size_t N>
int ItemOf(const std::array<T, N>& items, const T& value, int fallback) {
    const int index = vorn::IndexIn(items, value);
    return index < 0 ? fallback : index;
}

// Ends a loop when the object it watches is hidden.
class HideWatch : public QObject {
public:
    // The loop is held by reference and must outlive the watch.
    explicit HideWatch(QEventLoop& loop) : loop_(loop) {}
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Hide) loop_.quit();
        // The event is only observed; returning false lets the dialog handle it as usual.
        return false;
    }

private:
    QEventLoop& loop_;
};

}  // namespace

// The host and the service are kept as references, so both must outlive the dialog.
PrintDialog::PrintDialog(QWidget* parent, DialogHost& host, PrintService& service)
    : QDialog(parent), host_(host), service_(service) {
    setObjectName(QStringLiteral("PrintForm"));
    setWindowTitle(QStringLiteral("点字印刷"));
    setFixedSize(412, 352);
    setModal(false);
    BuildControls();
}

PrintDialog::~PrintDialog() = default;

// The controls get their starting values before any signal is connected, so building the form
// writes nothing to the settings or the service.
void PrintDialog::BuildControls() {
    copiesLabel_ = PlacedLabel(this, "Label2", QStringLiteral("部数 ："), 28, 23, 33, 13);
    copies_ = new QSpinBox(this);
    copies_->setObjectName(QStringLiteral("BusuE"));
    copies_->setRange(vorn::kMinCopies, vorn::kMaxCopies);
    copies_->setValue(1);
    copies_->setGeometry(66, 21, 57, 23);  // the edit and its spinner BusuUD
    SetPixelFont(copies_, 15);
    modelLabel_ = PlacedLabel(this, "Label1", QStringLiteral("用紙 ："), 146, 24, 33, 13);
    QStringList models;
    for (auto name : vorn::ModelNames) models << ToQString(name);
    modelList_ = List(this, "PrinterCB", models, 184, 21, 201, 24);
    SetPixelFont(modelList_, 13);

    printButton_ = PlacedButton(this, QStringLiteral("PrintB"), QStringLiteral("印刷開始"), 136, 62, 150, 25);

    kifFileLabel_ = PlacedLabel(this, "Label10", QStringLiteral("ＫＩＦファイル ："), 28, 86, 63, 13);
    // The series fields below feed ＫＩＦ連続印刷 (the button above prints them): said so beside
    // their caption, so that the dialog reads in order.
    seriesNote_ = PlacedLabel(this, "SeriesNote", QStringLiteral("（連続印刷：最初のファイルと番号の範囲）"), 110, 86, 200, 13);
    seriesNote_->setEnabled(false);
    chooseKifButton_ = PlacedButton(this, QStringLiteral("SearchB"), QStringLiteral("探す"), 28, 104, 43, 25);
    // Empty until a file is chosen (SeriesChosen), each with a hint in its place.
    firstKifPath_ = new QLineEdit(this);
    firstKifPath_->setPlaceholderText(QStringLiteral("未選択（「探す」で最初のファイルを選ぶ）"));
    firstKifPath_->setObjectName(QStringLiteral("Edit1"));
    firstKifPath_->setGeometry(71, 104, 316, 24);
    SetPixelFont(firstKifPath_, 13);
    seriesBaseName_ = new QLineEdit(this);
    seriesBaseName_->setPlaceholderText(QStringLiteral("未選択"));
    seriesBaseName_->setObjectName(QStringLiteral("Edit4"));
    seriesBaseName_->setReadOnly(true);
    seriesBaseName_->setGeometry(71, 135, 138, 24);
    SetPixelFont(seriesBaseName_, 13);
    auto number = [this](const char* name, int value, int left) {
        auto* sb = new QSpinBox(this);
        sb->setObjectName(QString::fromLatin1(name));
        sb->setRange(1, 999);
        sb->setValue(value);
        sb->setGeometry(left, 135, 57, 23);  // the edit and its spinner
        SetPixelFont(sb, 15);
        return sb;
    };
    firstNumber_ = number("Edit2", 1, 227);
    auto* tilde = PlacedLabel(this, "Label5", QStringLiteral("～"), 298, 137, 16, 19);
    SetPixelFont(tilde, 16);
    lastNumber_ = number("Edit3", 999, 329);

    divider_ = new QFrame(this);
    divider_->setObjectName(QStringLiteral("Bevel1"));
    divider_->setFrameShape(QFrame::HLine);
    divider_->setFrameShadow(QFrame::Sunken);
    divider_->setGeometry(28, 175, 360, 2);

    channelLabel_ = PlacedLabel(this, "Label11", QStringLiteral("接続  ："), 28, 197, 36, 13);
    // The items stand in the order of ChannelKind, because the index is cast to it and back. The
    // stop bit, parity and paper lists depend on their enums in the same way.
    channelList_ = List(this, "SendToCB",
                       {QStringLiteral("シリアルポート（ＲＳ-２３２Ｃ）直接"), QStringLiteral("プリンタドライバを介する")}, 109,
                       195, 278, 23);
    SetPixelFont(channelList_, 15);
    printerNameLabel_ = PlacedLabel(this, "Label13", QStringLiteral("プリンタ名　："), 28, 229, 59, 13);
    printerNameField_ = new QLineEdit(this);
    printerNameField_->setObjectName(QStringLiteral("PrinterMeiE"));
    printerNameField_->setReadOnly(true);  // set only by プリンタ選択
    printerNameField_->setGeometry(109, 226, 187, 23);
    SetPixelFont(printerNameField_, 15);
    choosePrinterButton_ = PlacedButton(this, QStringLiteral("PrinterB"), QStringLiteral("プリンタ選択"), 298, 226, 89, 23);

    portLabel_ = PlacedLabel(this, "Label3", QStringLiteral("ポート名  ："), 28, 260, 57, 12);
    // Starts empty: UpdateChannelControls fills it according to the channel.
    portList_ = List(this, "PortCB", {}, 109, 258, 100, 23);
    SetPixelFont(portList_, 15);
    portList_->view()->setTextElideMode(Qt::ElideNone);  // the items name their devices, whole (FitPortPopup)
    portDeviceButton_ = PlacedButton(this, QStringLiteral("PortDeviceB"), QStringLiteral("…"), 210, 258, 21, 23);
    portDeviceButton_->setToolTip(QStringLiteral("このポートに使うデバイスを選ぶ"));
#ifdef _WIN32
    portDeviceButton_->hide();  // Windows names its ports itself
#endif
    baudRateLabel_ = PlacedLabel(this, "Label4", QStringLiteral("ボーレート  ："), 28, 290, 0, 12);
    // An item's index is also its index in BaudRates, and likewise for ByteSizes below, so the
    // lists must keep the order of the arrays, and the counts passed here must not exceed their
    // sizes.
    baudRateList_ = List(this, "BaudrateCB", FullWidthNumbers(vorn::BaudRates.data(), 15), 109, 288, 100, 19);
    flowLabel_ = PlacedLabel(this, "Label6", QStringLiteral("フロー制御  ："), 28, 315, 0, 12);
    // The first item means Xon/Xoff is on; the handler and ShowSettings both count on this order.
    flowList_ = List(this, "FlowCB", {QStringLiteral("Ｘｏｎ／Ｘｏｆｆ"), QStringLiteral("なし")}, 109, 313, 100, 19);
    dataBitsLabel_ = PlacedLabel(this, "Label7", QStringLiteral("ビット長  ："), 233, 265, 0, 12);
    dataBitsList_ = List(this, "BitchoCB", FullWidthNumbers(vorn::ByteSizes.data(), 5), 322, 263, 65, 19);
    stopBitsLabel_ = PlacedLabel(this, "Label8", QStringLiteral("ストップビット  ："), 233, 290, 0, 12);
    stopBitsList_ =
        List(this, "StopbitCB", {QStringLiteral("１"), QStringLiteral("１．５"), QStringLiteral("２")}, 322, 288, 65, 19);
    parityLabel_ = PlacedLabel(this, "Label9", QStringLiteral("パリティ  ："), 233, 315, 0, 12);
    parityList_ = List(this, "ParityCB", {QStringLiteral("Ｎｏｎｅ"), QStringLiteral("Ｏｄｄ"), QStringLiteral("Ｅｖｅｎ")}, 322,
                      313, 65, 19);
    // The parities as the form shows them, read in Japanese.
    const char* parityWords[] = {"なし", "奇数", "偶数"};
    // The loop runs over the list's items, so a parity added to the list needs its word in
    // parityWords too.
    for (int i = 0; i < parityList_->count(); ++i)
        parityList_->setItemData(i, QString::fromUtf8(parityWords[i]), Qt::AccessibleTextRole);
    for (QLabel* l : {portLabel_, baudRateLabel_, flowLabel_, dataBitsLabel_, stopBitsLabel_, parityLabel_}) SetPixelFont(l, 12);
    for (QComboBox* cb : {baudRateList_, flowList_, dataBitsList_, stopBitsList_, parityList_}) SetPixelFont(cb, 11);
    // Some captions are placed with a width of 0 and get their real width here. This has to come
    // after the fonts are set, since the size depends on them.
    for (QLabel* l : {modelLabel_, copiesLabel_, portLabel_, baudRateLabel_, flowLabel_, dataBitsLabel_, stopBitsLabel_, parityLabel_,
                      kifFileLabel_, channelLabel_, printerNameLabel_})
        l->adjustSize();

    // Names for screen readers: the labels beside the controls.
    const std::pair<QWidget*, const char*> names[] = {{copies_, "部数"},
                                                      {modelList_, "用紙"},
                                                      {firstKifPath_, "連続印刷する最初のＫＩＦファイル"},
                                                      {seriesBaseName_, "ファイル名の共通部分"},
                                                      {firstNumber_, "最初の番号"},
                                                      {lastNumber_, "最後の番号"},
                                                      {channelList_, "接続"},
                                                      {printerNameField_, "プリンタ名"},
                                                      {portList_, "ポート名"},
                                                      {portDeviceButton_, "このポートに使うデバイスを選ぶ"},
                                                      {baudRateList_, "ボーレート"},
                                                      {flowList_, "フロー制御"},
                                                      {dataBitsList_, "ビット長"},
                                                      {stopBitsList_, "ストップビット"},
                                                      {parityList_, "パリティ"}};
    for (const auto& [widget, name] : names) {
        widget->setAccessibleName(QString::fromUtf8(name));
        if (auto* combo = qobject_cast<QComboBox*>(widget)) {
            NameList(combo, QString::fromUtf8(name));  // Qt alone names a list by its value
            // The edit part is a widget of its own and needs the name as well.
            if (combo->lineEdit()) combo->lineEdit()->setAccessibleName(QString::fromUtf8(name));
        }
    }
    // Each caption belongs to its control.
    const std::pair<QLabel*, QWidget*> buddies[] = {{copiesLabel_, copies_},         {modelLabel_, modelList_},
                                                    {channelLabel_, channelList_},   {printerNameLabel_, printerNameField_},
                                                    {portLabel_, portList_},         {baudRateLabel_, baudRateList_},
                                                    {flowLabel_, flowList_},         {dataBitsLabel_, dataBitsList_},
                                                    {stopBitsLabel_, stopBitsList_}, {parityLabel_, parityList_}};
    for (const auto& [label, control] : buddies) label->setBuddy(control);
    // The series fields are empty until a file is chosen: read as "未選択".
    NameField(firstKifPath_, firstKifPath_->accessibleName(), QString());
    // These calls read back the accessible names given in the loop above, so they must stay after
    // it.
    NameField(seriesBaseName_, seriesBaseName_->accessibleName(), QString());
    KeyboardButtons(this);

    // Each choice is stored as it is made.
    auto settings = [this]() -> vorn::PrintSettings& { return service_.store().settings(); };
    ConnectList(channelList_, -1, [this, settings](int i) {
        // Stored first, because UpdateChannelControls reads the channel from the settings.
        settings().channel = static_cast<vorn::ChannelKind>(i);
        UpdateChannelControls();
    });
    ConnectList(portList_, 0, [this, settings](int i) {
        // With the printer driver the list holds a single item, the printer's port. Storing its
        // index 0 would replace the chosen COM port with the first one.
        if (settings().channel == vorn::ChannelKind::Serial) {
            settings().port = vorn::ComPort{i};
            portList_->setToolTip(ToQString(vorn::DeviceOf(service_.store().portDevices(), settings().port)));
            portDeviceButton_->setAccessibleDescription(PortItemText(i));
        }
    });
    // The fallbacks 3 here and 4 for the data bits are the ones ShowSettings uses for a value the
    // list lacks; keep the pairs equal.
    ConnectList(baudRateList_, 3, [settings](int i) { settings().serial.baud = vorn::BaudRates[static_cast<size_t>(i)]; });
    ConnectList(flowList_, 0, [settings](int i) { settings().serial.xonXoff = i == 0; });
    ConnectList(dataBitsList_, 4, [settings](int i) { settings().serial.dataBits = vorn::ByteSizes[static_cast<size_t>(i)]; });
    ConnectList(stopBitsList_, 0, [settings](int i) { settings().serial.stopBits = static_cast<vorn::StopBits>(i); });
    ConnectList(parityList_, 0, [settings](int i) { settings().serial.parity = static_cast<vorn::Parity>(i); });
    ConnectList(modelList_, 0, [settings](int i) { settings().model = static_cast<vorn::EmbosserModel>(i); });
    // The number of copies is held by the service itself, not among the stored settings.
    connect(copies_, &QSpinBox::valueChanged, this, [this](int n) { service_.SetCopies(n); });
    // The series: 探す chooses it; the first file's field, edited, follows into the choice.
    connect(firstKifPath_, &QLineEdit::textEdited, this, [this](const QString& text) {
        // textEdited comes from typing and not from setText, so ChooseFirstKif does not pass
        // through here. Until a file has been chosen there is no choice to hold the text. An edit
        // changes the path only; the base name stays as it was chosen.
        if (series_) series_->firstPath = text;
    });
    connect(choosePrinterButton_, &QPushButton::clicked, this, &PrintDialog::ChoosePrinter);
    connect(portDeviceButton_, &QPushButton::clicked, this, &PrintDialog::ChoosePortDevice);
    connect(chooseKifButton_, &QPushButton::clicked, this, &PrintDialog::ChooseFirstKif);
    connect(printButton_, &QPushButton::clicked, this, &PrintDialog::Start);
}

// Storing hangs on activated, which Qt sends only for a pick by the user. Code can therefore
// refill a list or set its index without overwriting a setting. Each lambda keeps its own copy of
// `store`, so the caller's may be a temporary.
void PrintDialog::ConnectList(QComboBox* list, int fallback, const std::function<void(int)>& store) {
    connect(list, &QComboBox::activated, this, [store](int index) { store(index); });
    // Typing with the list closed leaves no item chosen: the fallback item is taken instead.
    connect(list->lineEdit(), &QLineEdit::textEdited, this, [this, list, fallback, store] {
        // The channel list has no fallback of its own: it keeps the channel it had.
        const int item = fallback >= 0 ? fallback : static_cast<int>(service_.settings().channel);
        // Setting the index also puts the item's text back in place of what was typed. It sends
        // neither activated nor textEdited, so there is no loop, and the item has to be stored by
        // hand.
        list->setCurrentIndex(item);
        store(item);
    });
}

void PrintDialog::ShowForMode(PrintMode mode) {
    // The mode must not change under a run that was started in another one.
    if (service_.RunActive()) return;
    printMode_ = mode;
    const bool series = mode == PrintMode::Series;
    kifFileLabel_->setVisible(series);
    seriesNote_->setVisible(series);
    // Outside the series mode these fields stay visible but disabled, while their caption and note
    // are hidden.
    for (QWidget* w : std::initializer_list<QWidget*>{firstKifPath_, firstNumber_, lastNumber_, seriesBaseName_, chooseKifButton_})
        w->setEnabled(series);
    printButton_->setText(mode == PrintMode::Settings ? QStringLiteral("ＯＫ") : QStringLiteral("印刷開始"));
    show();
    // The dialog is not modal and may already be open behind the main window, where show() alone
    // would not bring it forward.
    raise();
    activateWindow();
}

void PrintDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    CenterOnDesktop(this);
    // Filled on each showing, so the form also picks up settings that were changed while it was
    // hidden.
    ShowSettings();
}

// Nothing is stored by setting the lists, as they report only the user's picks. The copies field
// does report a change made in code, but that only hands the service the number it has just given.
void PrintDialog::ShowSettings() {
    const vorn::PrintSettings& s = service_.settings();
    channelList_->setCurrentIndex(static_cast<int>(s.channel));
    UpdateChannelControls();
    // A stored rate that is not in the list is shown as item 3, and a bit length as item 4; the
    // stored value itself is not touched here.
    baudRateList_->setCurrentIndex(ItemOf(vorn::BaudRates, s.serial.baud, 3));
    flowList_->setCurrentIndex(s.serial.xonXoff ? 0 : 1);
    dataBitsList_->setCurrentIndex(ItemOf(vorn::ByteSizes, s.serial.dataBits, 4));
    stopBitsList_->setCurrentIndex(static_cast<int>(s.serial.stopBits));
    parityList_->setCurrentIndex(static_cast<int>(s.serial.parity));
    modelList_->setCurrentIndex(static_cast<int>(s.model));
    copies_->setValue(service_.copies());
}

// Rebuilds the port list from nothing and switches the controls to match the stored channel. It is
// called when the channel changes, when the form is filled and when a port gets another device,
// since the device path is part of the items' text and tips.
void PrintDialog::UpdateChannelControls() {
    portList_->clear();
    const vorn::PrintSettings& s = service_.settings();
    const vorn::PortDevices& devices = service_.store().portDevices();
    const bool serial = s.channel == vorn::ChannelKind::Serial;
    if (serial) {
        for (int i = 0; i < vorn::kPortCount; ++i) {
            portList_->addItem(PortItemText(i));
            portList_->setItemData(i, ToQString(vorn::DeviceOf(devices, vorn::ComPort{i})), Qt::ToolTipRole);
        }
        portList_->setCurrentIndex(s.port.index);
        // The field is narrow: with the cursor at the start it shows the port's name and not the
        // end of a long device path.
        portList_->lineEdit()->setCursorPosition(0);
        FitPortPopup();
        portList_->setToolTip(ToQString(vorn::DeviceOf(devices, s.port)));
        // The port's device, read with the button that chooses it (as the focus comes back to it).
        portDeviceButton_->setAccessibleDescription(PortItemText(s.port.index));
        printerNameField_->clear();
        printerNameField_->setToolTip(QString());
    } else {
        ShowPrinter();
    }
    portDeviceButton_->setEnabled(serial);
    if (!serial) portDeviceButton_->setAccessibleDescription(QString());
    // The line settings belong to the serial port and the printer fields to the driver, so one
    // group is enabled exactly when the other is not. The port list stays enabled in both cases,
    // because it shows the printer's port too.
    for (QWidget* w : std::initializer_list<QWidget*>{baudRateLabel_, flowLabel_, dataBitsLabel_, stopBitsLabel_, parityLabel_,
                                                      baudRateList_, flowList_, dataBitsList_, stopBitsList_, parityList_})
        w->setEnabled(serial);
    printerNameLabel_->setEnabled(!serial);
    printerNameField_->setEnabled(!serial);
    choosePrinterButton_->setEnabled(!serial);
}

void PrintDialog::FitPortPopup() {
    // The open list as wide as its widest item, its device path whole (the list field is narrow).
    QAbstractItemView* view = portList_->view();
    // The items must be in place before this runs. The width is worked out anew each time, so it
    // also shrinks when the long paths are gone.
    int widest = 0;
    for (int i = 0; i < portList_->count(); ++i)
        widest = std::max(widest, view->sizeHintForIndex(portList_->model()->index(i, 0)).width());
    // Room for the scroll bar is added whether or not it appears, so that it does not cover the
    // text: a widest item of 240, a frame of 1 and a bar of 16 give 258.
    view->setMinimumWidth(widest + 2 * view->frameWidth() + view->verticalScrollBar()->sizeHint().width());
}

QString PrintDialog::PortItemText(int index) const {
    // Indexes count from 0 and names from 1, so index 0 is ＣＯＭ１. The number is a single full-width
    // character, which works for indexes 0 to 8. Outside Windows the device path follows after a
    // dash.
    QString text = QStringLiteral("ＣＯＭ") + QChar(u'１' + index);
#ifndef _WIN32
    text += QStringLiteral(" — ") + ToQString(vorn::DeviceOf(service_.store().portDevices(), vorn::ComPort{index}));
#endif
    return text;
}

void PrintDialog::ShowPrinter() {
    const vorn::PrintSettings& settings = service_.settings();
    // Cleared here as well, because ChoosePrinter calls this directly and the previous printer's
    // port would otherwise remain in the list.
    portList_->clear();
    portList_->addItem(ToQString(settings.printerPort));
    // No printer, or one without a port: read as none (not as the list's place).
    if (settings.printerPort.empty()) portList_->setItemData(0, QStringLiteral("なし"), Qt::AccessibleTextRole);
    portList_->setCurrentIndex(0);
    portList_->lineEdit()->setCursorPosition(0);
    portList_->setToolTip(ToQString(settings.printerPort));
    printerNameField_->setText(ToQString(settings.printerName));
    printerNameField_->setCursorPosition(0);
    printerNameField_->setToolTip(ToQString(settings.printerName) + QStringLiteral("\n") + ToQString(settings.printerPort));
    FitPortPopup();
}

void PrintDialog::ChoosePrinter() {
    // With no printer registered there is nothing to choose from, so the user is told how to add
    // one and the chooser does not open.
    if (printerNames().empty()) {
#ifdef _WIN32
        Warn(
            QStringLiteral("プリンタが登録されていません。Windows の「設定」の「プリンターとスキャナー」で点字プリンタを"
                           "追加してから選んでください（ドライバーは「Generic / Text Only」。詳しくは README）。"));
#else
        Warn(
            QStringLiteral("プリンタが登録されていません。点字プリンタを raw キューとして登録してから選んでください"
                           "（例: lpadmin -p Embosser -E -v socket://点字プリンタのアドレス:9100 -m raw。詳しくは README）。"));
#endif
        return;
    }
    QString name, port;
    // A cancelled choice or an empty name leaves the stored printer as it was.
    if (!host_.prompts().ChoosePrinter(name, port) || name.isEmpty()) return;
    vorn::PrintSettings& settings = service_.store().settings();
    // The limit counts UTF-16 units although the string is UTF-8: 点 takes three bytes but counts
    // as one unit.
    settings.printerName = vorn::CutToUtf16Units(name.toStdString(), 255);
    settings.printerPort = vorn::CutToUtf16Units(port.toStdString(), 255);
    ShowPrinter();
}

void PrintDialog::ChoosePortDevice() {
    const vorn::ComPort port = service_.settings().port;
    // A reference into the store, so the assignment below changes the stored device itself.
    std::string& device = vorn::DeviceOf(service_.store().portDevices(), port);
    QStringList present;
    for (const std::string& path : serialDevicesPresent()) present << ToQString(path);
    const QString chosen =
        host_.prompts().ChooseSerialDevice(QStringLiteral("ＣＯＭ") + QChar(u'１' + port.index), present, ToQString(device));
    // A cancelled or blank answer keeps the device the port had.
    if (chosen.trimmed().isEmpty()) return;
    device = chosen.trimmed().toStdString();
    UpdateChannelControls();
}

void PrintDialog::ChooseFirstKif() {
    const QString path =
        host_.prompts().OpenFileName(QStringLiteral("ＫＩＦファイルを指定する"), QStringLiteral("ＫＩＦファイル (*.kif)|*.kif"));
    // Cancelling keeps the series chosen before.
    if (path.isEmpty()) return;
    // The file name helpers work on bytes, so the path is converted for them and the base name
    // converted back for display. Start later builds the series from this choice.
    series_ = SeriesChoice{path, FileNameFromBytes(vorn::SeriesBaseName(FileNameBytes(path)))};
    firstKifPath_->setText(series_->firstPath);
    seriesBaseName_->setText(series_->baseName);
}

void PrintDialog::Warn(const QString& text) { host_.prompts().Warning(text); }

void PrintDialog::closeEvent(QCloseEvent* event) {
    if (service_.RunActive()) {
        event->ignore();  // the run's own dialog ends it
        return;
    }
    QDialog::closeEvent(event);
}

// Shows the settings and returns only once the dialog is hidden again, so the caller can go on
// with the settings as chosen. ＯＫ closes the dialog through Start, which also ends the wait.
void PrintDialog::EditSettings() {
    if (service_.RunActive()) return;
    // Shown from the main window before, it is shown again here, modal, until it is closed.
    hide();
    // Kept so that it can be put back at the end. Qt applies a new modality only when a window is
    // next shown, which is why the dialog is hidden first.
    const Qt::WindowModality modality = windowModality();
    setWindowModality(Qt::ApplicationModal);
    QEventLoop loop;
    HideWatch watch(loop);
    // Installed after the hide above and before the dialog is shown, so the only hide it sees is
    // the one that ends this showing.
    installEventFilter(&watch);
    ShowForMode(PrintMode::Settings);
    // If the dialog did not appear, no hide would ever come to end the loop.
    if (isVisible()) loop.exec();
    removeEventFilter(&watch);
    setWindowModality(modality);
}

void PrintDialog::Start() {
    if (service_.RunActive()) return;  // one run at a time
    if (printMode_ == PrintMode::Settings) {  // the settings are taken as they are chosen
        close();
        return;
    }
    // The job carries this dialog as its progress parent and inside its callbacks, so the dialog
    // has to live until the run is over.
    PrintJob job;
    job.progressParent = this;
    job.show = [this](const vorn::Position& pos) { host_.ShowInDotView(pos); };
    if (printMode_ == PrintMode::Series) {
        if (!SeriesChosen()) {
            Warn(QStringLiteral("ＫＩＦファイルが指定されていません。「探す」で連続印刷する最初のＫＩＦファイルを選んでください。"));
            return;
        }
        job.kind = PrintKind::Series;
        // Only the folder is taken from the first file's path; the names come from the base name
        // and the number.
        const std::string folder(vorn::FolderOf(FileNameBytes(series_->firstPath)));
        const std::string base = FileNameBytes(series_->baseName);
        // Both ends are included: 3 to 5 gives three items, numbered 3, 4 and 5. Each carries a
        // path and no position, and whether the file exists is not looked at here.
        for (int n = firstNumber_->value(); n <= lastNumber_->value(); ++n)
            job.items.push_back({n, std::nullopt, vorn::SeriesFilePath(folder, base, n), {}});
    } else {
        job.kind = PrintKind::Position;
        // A copy of the position, so later edits on the board do not reach the job.
        const vorn::Position pos = host_.document().position();
        job.items.push_back({pos.number, pos, {}, {}});
    }
    // Once all is sent the dialog steps aside: the message belongs to the main window.
    job.beforeDoneMessage = [this] {
        hide();
        // The dialog is hidden first, so that the main window can become the active one. Without a
        // parent there is no window to wait for.
        if (parentWidget()) AwaitActiveWindow(parentWidget()->window());
    };
    service_.Print(std::move(job));
}

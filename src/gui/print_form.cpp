/*
 * Keeps the print settings, edits them in a window and carries out the embossing. The settings
 * live as list indexes in settings and as paths in portDevices, and are moved to and from two
 * files by LoadPrintSettings and SavePrintSettings. A print from PrintBClick or PrintPages takes
 * one path: the checks, OpenEmbosser to ask the user and open the channel, then a PrintRun held in
 * run_ until its Exec returns. The outcome is copied to lastRun_ and reported, and runEnded is
 * emitted last. RunActive guards the entry points, so that one run goes at a time.
 */
#include "print_form.h"

#include <QAbstractItemView>
#include <QCloseEvent>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSpinBox>

#include "accessibility.h"
#include "io/atomic_file.h"
#include "dialog_util.h"
#include "document.h"
#include "file_names.h"
#include "tactile/embosser_stream.h"
#include "records/kif_reader.h"
#include "io/paths.h"
#include "print_run.h"
#include "prompts.h"

namespace {

// Makes a list at a fixed place. It is editable because ConnectList listens to its line edit,
// which a plain list does not have, and its height is at least 21 whatever is asked for.
QComboBox* List(QWidget* parent, const char* name, const QStringList& items, int left, int top, int width, int height) {
    auto* cb = new QComboBox(parent);
    cb->setObjectName(QString::fromLatin1(name));
    cb->setEditable(true);  // a drop-down list with an edit part
    // Typed text must not become an item: the settings store item indexes, and an added item would
    // have an index without a meaning.
    cb->setInsertPolicy(QComboBox::NoInsert);
    cb->addItems(items);
    cb->setGeometry(left, top, width, std::max(height, 21));
    return cb;
}

// Gives the numbers in wide digits, one item for each value in the same order, since the item
// index is what gets stored. Meant for values without a sign, as each character is shifted as a
// digit.
QStringList FullWidthNumbers(const int* values, int count) {
    QStringList items;
    for (int i = 0; i < count; ++i) {
        QString text = QString::number(values[i]);
        // For example '8' lies 8 above '0' and becomes '８', 8 above '０'.
        for (QChar& ch : text) ch = QChar(ch.unicode() - u'0' + u'０');
        items << text;
    }
    return items;
}

}  // namespace

// Takes the names of the two settings files but reads neither; that waits for LoadPrintSettings.
// The host is kept by reference and must outlive the dialog.
TPrintForm::TPrintForm(QWidget* parent, DialogHost& host, SettingsFiles files)
    : QDialog(parent), host_(host), files_(std::move(files)) {
    setObjectName(QStringLiteral("TPrintForm"));
    setWindowTitle(QStringLiteral("点字印刷"));
    setFixedSize(412, 352);
    setModal(false);
    // Gives each port a default device before any file is read. On Windows these stay in use,
    // since LoadPrintSettings reads no devices there.
    for (int i = 0; i < vorn::kPortCount; ++i) portDevices[static_cast<size_t>(i)] = vorn::SerialDevicePath(i);
    BuildControls();
}

TPrintForm::~TPrintForm() = default;

// Places the controls by pixel, names them and connects them. Captions and controls are made in
// the order they are read, which is also Qt's default Tab order.
void TPrintForm::BuildControls() {
    copiesLabel = PlacedLabel(this, "Label2", QStringLiteral("部数 ："), 28, 23, 33, 13);
    copies = new QSpinBox(this);
    copies->setObjectName(QStringLiteral("BusuE"));
    // Set before the value, because a spin box forces its value into the range it has at that
    // moment.
    copies->setRange(vorn::kMinCopies, vorn::kMaxCopies);
    copies->setValue(1);
    copies->setGeometry(66, 21, 57, 23);  // the edit and its spinner BusuUD
    SetPixelFont(copies, 15);
    modelLabel = PlacedLabel(this, "Label1", QStringLiteral("用紙 ："), 146, 24, 33, 13);
    QStringList models;
    // ModelIndex is the position in this list and is later cast to vorn::EmbosserModel, so names
    // and enum must share one order.
    for (auto name : vorn::ModelNames) models << ToQString(name);
    modelList = List(this, "PrinterCB", models, 184, 21, 201, 24);
    SetPixelFont(modelList, 13);

    printButton = new QPushButton(QStringLiteral("印刷開始"), this);
    printButton->setObjectName(QStringLiteral("PrintB"));
    printButton->setGeometry(136, 62, 150, 25);
    // Buttons in a QDialog are auto-default unless told otherwise, and Return in a field could
    // then press one. The other buttons here are set likewise.
    printButton->setAutoDefault(false);

    kifFileLabel = PlacedLabel(this, "Label10", QStringLiteral("ＫＩＦファイル ："), 28, 86, 63, 13);
    // The series fields below feed ＫＩＦ連続印刷 (the button above prints them): said so beside
    // their caption, so that the dialog reads in order.
    seriesNote = PlacedLabel(this, "SeriesNote", QStringLiteral("（連続印刷：最初のファイルと番号の範囲）"), 110, 86, 200, 13);
    // Greyed for good, as ShowForMode shows or hides the note but does not enable it.
    seriesNote->setEnabled(false);
    chooseKifButton = new QPushButton(QStringLiteral("探す"), this);
    chooseKifButton->setObjectName(QStringLiteral("SearchB"));
    chooseKifButton->setGeometry(28, 104, 43, 25);
    chooseKifButton->setAutoDefault(false);
    // Empty until a file is chosen (SeriesChosen), each with a hint in its place.
    firstKifPath = new QLineEdit(this);
    firstKifPath->setPlaceholderText(QStringLiteral("未選択（「探す」で最初のファイルを選ぶ）"));
    firstKifPath->setObjectName(QStringLiteral("Edit1"));
    firstKifPath->setGeometry(71, 104, 316, 24);
    SetPixelFont(firstKifPath, 13);
    seriesBaseName = new QLineEdit(this);
    seriesBaseName->setPlaceholderText(QStringLiteral("未選択"));
    seriesBaseName->setObjectName(QStringLiteral("Edit4"));
    // The name comes from SearchKif and cannot be typed, so a series needs a file chosen there at
    // least once.
    seriesBaseName->setReadOnly(true);
    seriesBaseName->setGeometry(71, 135, 138, 24);
    SetPixelFont(seriesBaseName, 13);
    auto number = [this](const char* name, int value, int left) {
        auto* sb = new QSpinBox(this);
        sb->setObjectName(QString::fromLatin1(name));
        // Must precede setValue: a spin box starts with a maximum of 99, and the 999 given for the
        // last number would be cut to it.
        sb->setRange(1, 999);
        sb->setValue(value);
        sb->setGeometry(left, 135, 57, 23);  // the edit and its spinner
        SetPixelFont(sb, 15);
        return sb;
    };
    firstNumber = number("Edit2", 1, 227);
    auto* tilde = PlacedLabel(this, "Label5", QStringLiteral("～"), 298, 137, 16, 19);
    SetPixelFont(tilde, 16);
    lastNumber = number("Edit3", 999, 329);

    divider = new QFrame(this);
    divider->setObjectName(QStringLiteral("Bevel1"));
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Sunken);
    divider->setGeometry(28, 175, 360, 2);

    channelLabel = PlacedLabel(this, "Label11", QStringLiteral("接続  ："), 28, 197, 36, 13);
    // The position is stored as SendToIndex and compared as a number elsewhere: 0 is the serial
    // port and 1 the printer driver. Reordering the items would swap the channels.
    channelList = List(this, "SendToCB",
                       {QStringLiteral("シリアルポート（ＲＳ-２３２Ｃ）直接"), QStringLiteral("プリンタドライバを介する")}, 109,
                       195, 278, 23);
    SetPixelFont(channelList, 15);
    printerNameLabel = PlacedLabel(this, "Label13", QStringLiteral("プリンタ名　："), 28, 229, 59, 13);
    printerNameField = new QLineEdit(this);
    printerNameField->setObjectName(QStringLiteral("PrinterMeiE"));
    printerNameField->setReadOnly(true);  // set only by プリンタ選択
    printerNameField->setGeometry(109, 226, 187, 23);
    SetPixelFont(printerNameField, 15);
    choosePrinterButton = new QPushButton(QStringLiteral("プリンタ選択"), this);
    choosePrinterButton->setObjectName(QStringLiteral("PrinterB"));
    choosePrinterButton->setGeometry(298, 226, 89, 23);
    choosePrinterButton->setAutoDefault(false);

    portLabel = PlacedLabel(this, "Label3", QStringLiteral("ポート名  ："), 28, 260, 57, 12);
    // Starts empty; UpdateChannelControls fills it with ports or with the printer's port,
    // depending on the channel.
    portList = List(this, "PortCB", {}, 109, 258, 100, 23);
    SetPixelFont(portList, 15);
    portList->view()->setTextElideMode(Qt::ElideNone);  // the items name their devices, whole (FitPortPopup)
    portDeviceButton = new QPushButton(QStringLiteral("…"), this);
    portDeviceButton->setObjectName(QStringLiteral("PortDeviceB"));
    portDeviceButton->setGeometry(210, 258, 21, 23);
    portDeviceButton->setAutoDefault(false);
    portDeviceButton->setToolTip(QStringLiteral("このポートに使うデバイスを選ぶ"));
#ifdef _WIN32
    portDeviceButton->hide();  // Windows names its ports itself
#endif
    // The width 0 given to this caption and those after it is replaced by adjustSize further down.
    baudRateLabel = PlacedLabel(this, "Label4", QStringLiteral("ボーレート  ："), 28, 290, 0, 12);
    // Item i shows BaudRates[i], and i is what is stored. The count must not be larger than the
    // table, nor the 5 given for ByteSizes, because the function is handed a bare pointer.
    baudRateList = List(this, "BaudrateCB", FullWidthNumbers(vorn::BaudRates.data(), 15), 109, 288, 100, 19);
    flowLabel = PlacedLabel(this, "Label6", QStringLiteral("フロー制御  ："), 28, 315, 0, 12);
    flowList = List(this, "FlowCB", {QStringLiteral("Ｘｏｎ／Ｘｏｆｆ"), QStringLiteral("なし")}, 109, 313, 100, 19);
    dataBitsLabel = PlacedLabel(this, "Label7", QStringLiteral("ビット長  ："), 233, 265, 0, 12);
    dataBitsList = List(this, "BitchoCB", FullWidthNumbers(vorn::ByteSizes.data(), 5), 322, 263, 65, 19);
    stopBitsLabel = PlacedLabel(this, "Label8", QStringLiteral("ストップビット  ："), 233, 290, 0, 12);
    // These positions are stored as StopbitIndex, and those of the next list as ParityIndex, so
    // changing the order would change what saved settings mean.
    stopBitsList =
        List(this, "StopbitCB", {QStringLiteral("１"), QStringLiteral("１．５"), QStringLiteral("２")}, 322, 288, 65, 19);
    parityLabel = PlacedLabel(this, "Label9", QStringLiteral("パリティ  ："), 233, 315, 0, 12);
    parityList = List(this, "ParityCB", {QStringLiteral("Ｎｏｎｅ"), QStringLiteral("Ｏｄｄ"), QStringLiteral("Ｅｖｅｎ")}, 322,
                      313, 65, 19);
    // Done before adjustSize, which measures the text in the font set at that time.
    for (QLabel* l : {portLabel, baudRateLabel, flowLabel, dataBitsLabel, stopBitsLabel, parityLabel}) SetPixelFont(l, 12);
    for (QComboBox* cb : {baudRateList, flowList, dataBitsList, stopBitsList, parityList}) SetPixelFont(cb, 11);
    for (QLabel* l : {modelLabel, copiesLabel, portLabel, baudRateLabel, flowLabel, dataBitsLabel, stopBitsLabel, parityLabel,
                      kifFileLabel, channelLabel, printerNameLabel})
        l->adjustSize();

    // Names for screen readers: the labels beside the controls.
    const std::pair<QWidget*, const char*> names[] = {{copies, "部数"},
                                                      {modelList, "用紙"},
                                                      {firstKifPath, "連続印刷する最初のＫＩＦファイル"},
                                                      {seriesBaseName, "ファイル名の共通部分"},
                                                      {firstNumber, "最初の番号"},
                                                      {lastNumber, "最後の番号"},
                                                      {channelList, "接続"},
                                                      {printerNameField, "プリンタ名"},
                                                      {portList, "ポート名"},
                                                      {portDeviceButton, "このポートに使うデバイスを選ぶ"},
                                                      {baudRateList, "ボーレート"},
                                                      {flowList, "フロー制御"},
                                                      {dataBitsList, "ビット長"},
                                                      {stopBitsList, "ストップビット"},
                                                      {parityList, "パリティ"}};
    // Gives list and inner edit the same name, since the edit is a separate widget that would
    // otherwise have none.
    for (const auto& [widget, name] : names) {
        widget->setAccessibleName(QString::fromUtf8(name));
        if (auto* combo = qobject_cast<QComboBox*>(widget)) {
            NameList(combo, QString::fromUtf8(name));  // Qt alone names a list by its value
            if (combo->lineEdit()) combo->lineEdit()->setAccessibleName(QString::fromUtf8(name));
        }
    }
    // Each caption belongs to its control.
    const std::pair<QLabel*, QWidget*> buddies[] = {{copiesLabel, copies},         {modelLabel, modelList},
                                                    {channelLabel, channelList},   {printerNameLabel, printerNameField},
                                                    {portLabel, portList},         {baudRateLabel, baudRateList},
                                                    {flowLabel, flowList},         {dataBitsLabel, dataBitsList},
                                                    {stopBitsLabel, stopBitsList}, {parityLabel, parityList}};
    // The buddy link lets accessibility tools tell which control a caption describes.
    for (const auto& [label, control] : buddies) label->setBuddy(control);
    // The series fields are empty until a file is chosen: read as "未選択".
    NameField(firstKifPath, firstKifPath->accessibleName(), QString());
    // Uses the name given in the loop above, so both NameField calls have to stay after it.
    NameField(seriesBaseName, seriesBaseName->accessibleName(), QString());
    KeyboardButtons(this);

    // The fallback -1 stands for none: typing in this list keeps the channel in use. The index is
    // stored first, because UpdateChannelControls decides by it.
    ConnectList(channelList, -1, [this](int i) {
        settings.SendToIndex = i;
        UpdateChannelControls();
    });
    ConnectList(portList, 0, [this](int i) {
        // In driver mode the list has one item, the printer's port, and picking it must not reset
        // the serial port to index 0.
        if (settings.SendToIndex == 0) {
            settings.PortIndex = i;
            portList->setToolTip(QString::fromStdString(portDevices[static_cast<size_t>(i)]));
        }
    });
    // The index is stored, not the rate, so the fallback 3 means the fourth entry of BaudRates and
    // the 4 below the fifth of ByteSizes.
    ConnectList(baudRateList, 3, [this](int i) { settings.BaudrateIndex = i; });
    ConnectList(flowList, 0, [this](int i) { settings.FlowIndex = i; });
    ConnectList(dataBitsList, 4, [this](int i) { settings.BitchoIndex = i; });
    ConnectList(stopBitsList, 0, [this](int i) { settings.StopbitIndex = i; });
    ConnectList(parityList, 0, [this](int i) { settings.ParityIndex = i; });
    // The copies box has no such handler: its number is read when a run is created and is not part
    // of the settings.
    ConnectList(modelList, 0, [this](int i) { settings.ModelIndex = i; });
    connect(choosePrinterButton, &QPushButton::clicked, this, &TPrintForm::ChoosePrinter);
    connect(portDeviceButton, &QPushButton::clicked, this, &TPrintForm::ChoosePortDevice);
    connect(chooseKifButton, &QPushButton::clicked, this, &TPrintForm::SearchKif);
    connect(printButton, &QPushButton::clicked, this, &TPrintForm::PrintBClick);
}

// Connects a list so that a user's choice goes to store, and typing is answered by selecting an
// item. The handlers hold copies of store, which lets the callers pass lambdas directly.
void TPrintForm::ConnectList(QComboBox* list, int fallback, const std::function<void(int)>& store) {
    // The signal is sent for choices by the user and not for setCurrentIndex, so showEvent can
    // fill the lists without storing anything.
    connect(list, &QComboBox::activated, this, [store](int index) { store(index); });
    // Typing with the list closed leaves no item chosen: the fallback item is taken instead.
    connect(list->lineEdit(), &QLineEdit::textEdited, this, [this, list, fallback, store] {
        // The channel list has no fallback of its own: it keeps the channel it had.
        const int item = fallback >= 0 ? fallback : settings.SendToIndex;
        // Replaces the typed text with that of the item. This uses setText inside the list, which
        // sends no textEdited, so the handler does not call itself.
        list->setCurrentIndex(item);
        // Stored by hand, as a selection made by the program sends no activated signal.
        store(item);
    });
}

void TPrintForm::ShowForMode(PrintMode mode) {
    // A run in progress keeps its mode: a request to show the dialog for something else is
    // dropped.
    if (RunActive()) return;
    printMode_ = mode;
    const bool series = mode == PrintMode::Series;
    kifFileLabel->setVisible(series);
    seriesNote->setVisible(series);
    // The fields remain visible but disabled when no series is to be printed; the caption and the
    // note disappear instead.
    for (QWidget* w : std::initializer_list<QWidget*>{firstKifPath, firstNumber, lastNumber, seriesBaseName, chooseKifButton})
        w->setEnabled(series);
    printButton->setText(mode == PrintMode::Settings ? QStringLiteral("ＯＫ") : QStringLiteral("印刷開始"));
    // Brings a show event, and with it fresh values in the lists, when the window was hidden. One
    // already open keeps its place and is brought to the front by the next two calls.
    show();
    raise();
    activateWindow();
}

// Copies the settings into the controls at each showing, so values loaded while the dialog was
// hidden appear.
void TPrintForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    CenterOnDesktop(this);
    channelList->setCurrentIndex(settings.SendToIndex);
    // Called after the channel is selected to fill the port list and enable what belongs to that
    // channel.
    UpdateChannelControls();
    baudRateList->setCurrentIndex(settings.BaudrateIndex);
    flowList->setCurrentIndex(settings.FlowIndex);
    dataBitsList->setCurrentIndex(settings.BitchoIndex);
    stopBitsList->setCurrentIndex(settings.StopbitIndex);
    parityList->setCurrentIndex(settings.ParityIndex);
    modelList->setCurrentIndex(settings.ModelIndex);
}

void TPrintForm::UpdateChannelControls() {
    // The list is rebuilt from nothing. No user signal results, so settings.PortIndex is still
    // there to be selected again.
    portList->clear();
    const bool serial = settings.SendToIndex == 0;
    if (serial) {
        for (int i = 0; i < vorn::kPortCount; ++i) {
            portList->addItem(PortItemText(i));
            // The tooltip gives the device of the item under the pointer, whether or not the item
            // text names it.
            portList->setItemData(i, ToQString(portDevices[static_cast<size_t>(i)]), Qt::ToolTipRole);
        }
        portList->setCurrentIndex(settings.PortIndex);
        portList->lineEdit()->setCursorPosition(0);
        FitPortPopup();
        // PortIndex is used here without a check and must lie from 0 to kPortCount - 1.
        portList->setToolTip(ToQString(portDevices[static_cast<size_t>(settings.PortIndex)]));
        // Empties the field but not settings.PrinterName, so the printer comes back when the
        // driver is chosen again.
        printerNameField->clear();
        printerNameField->setToolTip(QString());
    } else {
        ShowPrinter();
    }
    portDeviceButton->setEnabled(serial);
    // The line settings have no use with a driver. The port list and its caption are left enabled
    // in both cases, as they also show the printer's port.
    for (QWidget* w : std::initializer_list<QWidget*>{baudRateLabel, flowLabel, dataBitsLabel, stopBitsLabel, parityLabel,
                                                      baudRateList, flowList, dataBitsList, stopBitsList, parityList})
        w->setEnabled(serial);
    printerNameLabel->setEnabled(!serial);
    printerNameField->setEnabled(!serial);
    choosePrinterButton->setEnabled(!serial);
}

void TPrintForm::FitPortPopup() {
    // The open list as wide as its widest item, its device path whole (the list field is narrow).
    QAbstractItemView* view = portList->view();
    // Measures the items present, so it has to be called after the list is filled; with no items
    // the width is just frame and scroll bar.
    int widest = 0;
    for (int i = 0; i < portList->count(); ++i)
        widest = std::max(widest, view->sizeHintForIndex(portList->model()->index(i, 0)).width());
    // The frame counts on both sides: items of 200, a frame of 2 and a scroll bar of 16 give 220.
    view->setMinimumWidth(widest + 2 * view->frameWidth() + view->verticalScrollBar()->sizeHint().width());
}

QString TPrintForm::PortItemText(int index) const {
    // The wide digits follow each other, so index 2 gives ＣＯＭ３. One character is added, which
    // holds up to index 8, ＣＯＭ９.
    QString text = QStringLiteral("ＣＯＭ") + QChar(u'１' + index);
#ifndef _WIN32
    // Says which device the port stands for, as a ＣＯＭ number is not a device name on these
    // systems.
    text += QStringLiteral(" — ") + ToQString(portDevices[static_cast<size_t>(index)]);
#endif
    return text;
}

void TPrintForm::ShowPrinter() {
    // Needed for the call from ChoosePrinter, where the list still holds the port of the previous
    // printer.
    portList->clear();
    portList->addItem(ToQString(settings.PrinterPort));
    portList->setCurrentIndex(0);
    portList->lineEdit()->setCursorPosition(0);
    portList->setToolTip(ToQString(settings.PrinterPort));
    printerNameField->setText(ToQString(settings.PrinterName));
    // Shows a long name from its beginning; the tooltip below has it in full, with the port on a
    // second line.
    printerNameField->setCursorPosition(0);
    printerNameField->setToolTip(ToQString(settings.PrinterName) + QStringLiteral("\n") + ToQString(settings.PrinterPort));
    FitPortPopup();
}

void TPrintForm::ChoosePrinter() {
    // With no printer registered there is nothing to choose, so the user is told how to add one
    // and the settings stay unchanged.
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
    // Both values are filled in by the prompt and stored just when it was accepted with a name.
    if (!host_.prompts().ChoosePrinter(name, port) || name.isEmpty()) return;
    // The string is UTF-8 while the limit is in UTF-16 units, so 255 is not a limit in bytes.
    settings.PrinterName = vorn::CutToUtf16Units(name.toStdString(), 255);
    settings.PrinterPort = vorn::CutToUtf16Units(port.toStdString(), 255);
    ShowPrinter();
}

void TPrintForm::ChoosePortDevice() {
    // Read once, so the prompt's title, the device it starts from and the entry changed afterwards
    // belong to the same port.
    const int index = settings.PortIndex;
    QStringList present;
    for (const std::string& device : serialDevicesPresent()) present << ToQString(device);
    const QString chosen = host_.prompts().ChooseSerialDevice(QStringLiteral("ＣＯＭ") + QChar(u'１' + index), present,
                                                              ToQString(portDevices[static_cast<size_t>(index)]));
    // Blank text or a cancelled prompt leaves the device alone. A typed path is accepted even if
    // it is not in the list of those present.
    if (chosen.trimmed().isEmpty()) return;
    portDevices[static_cast<size_t>(index)] = chosen.trimmed().toStdString();
    // The device appears in the item text and the tooltips, so the list is filled again.
    UpdateChannelControls();
}

void TPrintForm::SearchKif() {
    const QString path =
        host_.prompts().OpenFileName(QStringLiteral("ＫＩＦファイルを指定する"), QStringLiteral("ＫＩＦファイル (*.kif)|*.kif"));
    if (path.isEmpty()) return;
    // The two fields are themselves the record of the choice: SeriesChosen and PrintBClick read
    // them back. They are filled together, so that folder and name come from one file.
    firstKifPath->setText(path);
    seriesBaseName->setText(FileNameFromBytes(vorn::SeriesBaseName(FileNameBytes(path))));
}

// Both parts are needed. A path typed in without SearchKif leaves the base name empty and does not
// count, and clearing the path undoes a choice.
bool TPrintForm::SeriesChosen() const { return !firstKifPath->text().isEmpty() && !seriesBaseName->text().isEmpty(); }

void TPrintForm::Warn(const QString& text) { host_.prompts().Warning(text); }

void TPrintForm::closeEvent(QCloseEvent* event) {
    // A run started here has this window as its parent, so closing is refused until the run has
    // ended.
    if (RunActive()) {
        event->ignore();  // the run's own dialog ends it
        return;
    }
    QDialog::closeEvent(event);
}

// --- Settings --------------------------------------------------------------------------------

void TPrintForm::LoadPrintSettings() {
    // Starts from the defaults, so values from an earlier load do not linger when a file is
    // missing or cannot be read; such a file is passed over without a message.
    settings = vorn::PrintSettings{};
    std::string text;
    if (vorn::ReadWholeFile(files_.shokika.toStdString(), text)) vorn::ReadShokikaText(text, settings);
    // Kept as a member after loading, because SavePrintSettings puts its values into this same
    // object and writes it out whole.
    PrinterIni = vorn::IniFile{};
    if (vorn::ReadWholeFile(files_.ini.toStdString(), text)) PrinterIni.Parse(text);
    // Runs after the first file, on the same settings, and also when the second could not be read,
    // then on an empty IniFile.
    vorn::ReadPrinterIni(PrinterIni, settings);
#ifndef _WIN32
    vorn::ReadPortDevices(PrinterIni, portDevices);
#endif
    // The folder the open and save dialogs start in, kept with the other settings.
    host_.prompts().startFolder = QString::fromStdString(PrinterIni.Read("Folders", "Last"));
}

// Writes both files and returns true when both succeeded. A failure of the first does not stop the
// second, so as much as possible is kept.
bool TPrintForm::SavePrintSettings() {
    std::string error;
    const vorn::Result<void> shokika = vorn::WriteFileAtomically(files_.shokika.toStdString(), vorn::WriteShokikaText(settings));
    bool ok = shokika.ok();
    if (!ok) error = vorn::ErrorText(shokika.error());
    // The values have to be put into PrinterIni before its Text() is taken below.
    vorn::WritePrinterIni(PrinterIni, settings);
#ifndef _WIN32
    vorn::WritePortDevices(PrinterIni, portDevices);
#endif
    // An empty folder is not written, so the one loaded earlier stays in the file.
    if (!host_.prompts().startFolder.isEmpty()) PrinterIni.Write("Folders", "Last", host_.prompts().startFolder.toStdString());
    if (const vorn::Result<void> ini = vorn::WriteFileAtomically(files_.ini.toStdString(), PrinterIni.Text()); !ini) {
        // A line break is put in just when the first file failed as well: two failures give two
        // lines, one failure a single line.
        error += (error.empty() ? "" : "\n") + vorn::ErrorText(ini.error());
        ok = false;
    }
    // One message covers both files, shown after both have been tried.
    if (!ok) Warn(QStringLiteral("設定は保存できませんでした。\n") + QString::fromStdString(error));
    return ok;
}

// --- Printing --------------------------------------------------------------------------------

OpenResult TPrintForm::OpenEmbosser(std::unique_ptr<vorn::EmbosserChannel>& channel) {
    // Fills channel only when the answer is Open. The user is asked before anything is opened, so
    // declining leaves port and printer untouched. A failure is reported here, which spares the
    // callers a message of their own.
    Prompts& prompts = host_.prompts();
    if (settings.SendToIndex == 0) {
        if (prompts.Question(QStringLiteral("ＲＳ－２３２Ｃ接続で点字印刷を開始します。準備はよろしいですか？"),
                             QMessageBox::Ok | QMessageBox::Cancel) != QMessageBox::Ok)
            return OpenResult::Declined;
        // The device path and the line settings are taken from the settings as they stand now;
        // changing them later does not affect the open channel.
        vorn::ChannelResult opened =
            vorn::OpenSerialChannel(portDevices[static_cast<size_t>(settings.PortIndex)], vorn::SerialSettingsOf(settings));
        if (!opened) {
            Warn(QStringLiteral("シリアルポートがオープンできませんでした。\n") + ToQString(vorn::ErrorText(opened.error())));
            return OpenResult::Failed;
        }
        channel = std::move(*opened);
    } else {
        if (prompts.Question(QStringLiteral("プリンタドライバを介して点字印刷をおこないます。準備はよろしいですか？"),
                             QMessageBox::Ok | QMessageBox::Cancel) != QMessageBox::Ok)
            return OpenResult::Declined;
        vorn::ChannelResult opened = vorn::OpenPrinterChannel(settings.PrinterName);
        if (!opened) {
            // The step in the error tells the two cases apart: the job could not be started, or
            // the printer could not be opened.
            Warn((opened.error().step == vorn::ErrorStep::StartJob ? QStringLiteral("印刷を開始することができませんでした。")
                                                                   : QStringLiteral("プリンタがオープンできませんでした。")) +
                 QStringLiteral("\n") + ToQString(vorn::ErrorText(opened.error())));
            return OpenResult::Failed;
        }
        channel = std::move(*opened);
    }
    return OpenResult::Open;
}

// Does nothing without a run. It is meant to be called while Exec is waiting, since run_ is set
// just before that call and cleared just after it.
void TPrintForm::CancelRun() {
    if (run_) run_->Cancel();
}

// Embosses pages prepared by the caller, with the model and copies chosen here. The run belongs to
// the given parent, so this dialog need not be visible.
void TPrintForm::PrintPages(QWidget* parent, std::vector<PrintRunItem> pages) {
    if (RunActive()) return;  // one run at a time
    // Checked before the user is asked to get ready, as the driver channel cannot be opened
    // without a name.
    if (settings.SendToIndex == 1 && settings.PrinterName.empty()) {
        Warn(QStringLiteral("プリンタが選ばれていません。「プリンタ選択」で点字プリンタを選んでください。"));
        return;
    }
    std::unique_ptr<vorn::EmbosserChannel> channel;
    // A refusal needs no message and a failure has had one, so both simply return, without
    // runEnded.
    if (OpenEmbosser(channel) != OpenResult::Open) return;
    // Counted now, because the pages are moved into the run on the next line.
    const int total = static_cast<int>(pages.size());
    // The last argument is an empty function, so nothing is shown in the dot view while these
    // pages go out.
    run_ = std::make_unique<PrintRun>(parent, std::move(channel), static_cast<vorn::EmbosserModel>(settings.ModelIndex),
                                      copies->value(), std::move(pages), [](const vorn::Position&) {});
    const PrintRun::Result result = run_->Exec();
    // The run owns the channel, so both are released before a message waits for the user. The
    // result is a copy and outlives them.
    run_.reset();
    lastRun_ = std::make_unique<PrintRunResult>(result);
    const QString sentSoFar = QStringLiteral("\n止まるまでに %1 頁を送りました。").arg(result.sent);
    // The order of the tests matters. A cancelled run may also have failed to close, and then
    // counts as cancelled with the error added; a failure on closing is tested before the general
    // one, which would otherwise take it.
    if (result.cancelled)
        host_.prompts().Information(
            QStringLiteral("点字印刷を取り消しました。\n取り消すまでに %1 頁を送りました。").arg(result.sent) +
            (result.closeFailed ? QStringLiteral("\n") + result.error : QString()));
    else if (result.failed && result.closeFailed)
        Warn(QStringLiteral("点字プリンタへの送信を終えられませんでした。\n") + result.error + sentSoFar);
    else if (result.failed)
        Warn(QStringLiteral("点字プリンタへの送信が途中で止まりました。印刷を中止します。\n") + result.error + sentSoFar);
    else
        host_.prompts().Information(QStringLiteral("棋譜の点訳 %1 頁を点字プリンタに送りました。").arg(total));
    // Sent after the message has been dismissed, whatever the outcome of the run. Returns before
    // the run do not send it.
    emit runEnded();
}

// In the settings mode this just closes the window. Otherwise it checks, collects the items, opens
// the channel, runs and reports, and the checks come first so that the user is not asked to
// prepare a print that cannot start.
void TPrintForm::PrintBClick() {
    if (RunActive()) return;  // one run at a time
    if (printMode_ == PrintMode::Settings) {  // the settings are taken as they are chosen
        close();
        return;
    }
    const bool series = printMode_ == PrintMode::Series;
    if (series && !SeriesChosen()) {
        Warn(QStringLiteral("ＫＩＦファイルが指定されていません。「探す」で連続印刷する最初のＫＩＦファイルを選んでください。"));
        return;
    }
    if (settings.SendToIndex == 1 && settings.PrinterName.empty()) {
        Warn(QStringLiteral("プリンタが選ばれていません。「プリンタ選択」で点字プリンタを選んでください。"));
        return;
    }

    std::vector<PrintRun::Item> items;
    // Noted before the run for use in the closing message, which should name the position that was
    // sent.
    const int shownNumber = host_.document().position().number;
    if (!series) {
        const vorn::Position pos = host_.document().position();
        // The item holds its own copy of the position and needs no file path; in a series it is
        // the other way round.
        items.push_back({pos.number, pos, {}, {}});
    } else {
        const std::string folder(vorn::FolderOf(FileNameBytes(firstKifPath->text())));
        const std::string base = FileNameBytes(seriesBaseName->text());
        // The range includes both ends, so 8 to 10 gives three files, and a first number above the
        // last gives none. The numbers are those of the spin boxes, whatever number the chosen
        // file had.
        for (int n = firstNumber->value(); n <= lastNumber->value(); ++n)
            items.push_back({n, std::nullopt, vorn::SeriesFilePath(folder, base, n), {}});
    }
    std::unique_ptr<vorn::EmbosserChannel> channel;
    // Reached with the items ready. A refusal or a failure ends the attempt and leaves the window
    // open.
    if (OpenEmbosser(channel) != OpenResult::Open) return;

    // Here the run does get a function to show positions: the host displays them in its dot view.
    run_ = std::make_unique<PrintRun>(this, std::move(channel), static_cast<vorn::EmbosserModel>(settings.ModelIndex),
                                      copies->value(), std::move(items),
                                      [this](const vorn::Position& pos) { host_.ShowInDotView(pos); });
    const PrintRun::Result result = run_->Exec();
    run_.reset();
    lastRun_ = std::make_unique<PrintRunResult>(result);

    Prompts& prompts = host_.prompts();
    // Left empty for a single position, where a count of positions sent would say nothing useful.
    const QString sentSoFar = series ? QStringLiteral("\n止まるまでに %1 局面を送りました。").arg(result.sent) : QString();
    if (result.cancelled) {
        // A series says how many positions went out; a single position how much of its stream.
        prompts.Information(
            (series ? QStringLiteral("点字印刷を取り消しました。\n取り消すまでに %1 局面を送りました。").arg(result.sent)
                    : QStringLiteral("点字印刷を取り消しました（%1 バイト送信済み）。").arg(result.bytesSent)) +
            (result.closeFailed ? QStringLiteral("\n") + result.error : QString()));
    } else if (result.failed && result.closeFailed) {
        Warn(QStringLiteral("点字プリンタへの送信を終えられませんでした。\n") + result.error + sentSoFar);
    } else if (result.failed) {
        Warn(QStringLiteral("点字プリンタへの送信が途中で止まりました。印刷を中止します。\n") + result.error + sentSoFar);
    } else {
        // Hidden on success alone, so that after a failure or a cancel the settings are still at
        // hand for another try. It comes before the wait, which needs the parent's window to
        // become active.
        hide();
        if (parentWidget()) AwaitActiveWindow(parentWidget()->window());  // the message's window
        if (!series) {
            prompts.Information(QStringLiteral("局面 No.%1 を点字プリンタに送りました。").arg(shownNumber));
        } else {
            // A series can finish with numbers left out, so the count is of what was sent,
            // followed by the numbers that were not, grouped by reason.
            QString report = QStringLiteral("%1 局面を点字プリンタに送りました。").arg(result.sent);
            auto list = [&](const QString& label, const QStringList& numbers) {
                // A group without numbers adds no line, so a complete series is reported by its
                // count alone.
                if (numbers.isEmpty()) return;
                constexpr int kListed = 20;
                report += QStringLiteral("\n") + label + QStringList(numbers.mid(0, kListed)).join(QStringLiteral("、"));
                // With 23 numbers the first 20 are listed and the rest given as ほか 3 件; with
                // exactly 20 nothing is added.
                if (numbers.size() > kListed) report += QStringLiteral(" ほか %1 件").arg(numbers.size() - kListed);
            };
            list(QStringLiteral("ファイルがなかった番号："), result.missing);
            list(QStringLiteral("局面が見つからなかった番号："), result.unreadable);
            list(QStringLiteral("読めなかったファイル："), result.notRead);
            prompts.Information(report);
        }
    }
    // Comes last, when run_ is cleared, lastRun_ is set and the message has been read.
    emit runEnded();
}

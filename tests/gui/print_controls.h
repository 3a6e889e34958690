// The print dialog's controls, found by their design names (objectName), as a test sees them.
#pragma once

#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QWidget>

// Looks up the print dialog's child widgets by object name and type once, then hands them to a
// test as plain typed pointers. PrintControls runs each lookup while it is constructed, so the
// dialog must already have its widgets by then. A failed lookup ends the test program, so no
// pointer in a finished PrintControls is null.
template <class T>
T* ControlNamed(QWidget* parent, const char* name) {
    // The search goes through nested children too, and a widget with the right name but another
    // type does not match.
    T* control = parent->findChild<T*>(QString::fromLatin1(name));
    if (!control) qFatal("the print dialog has no control named %s", name);
    return control;
}

// Owns nothing: the pointers are valid only while the dialog keeps these widgets.
struct PrintControls {
    explicit PrintControls(QWidget* dialog)
        : copies(ControlNamed<QSpinBox>(dialog, "BusuE")),
          modelList(ControlNamed<QComboBox>(dialog, "PrinterCB")),
          printButton(ControlNamed<QPushButton>(dialog, "PrintB")),
          firstKifPath(ControlNamed<QLineEdit>(dialog, "Edit1")),
          seriesBaseName(ControlNamed<QLineEdit>(dialog, "Edit4")),
          firstNumber(ControlNamed<QSpinBox>(dialog, "Edit2")),
          lastNumber(ControlNamed<QSpinBox>(dialog, "Edit3")),
          chooseKifButton(ControlNamed<QPushButton>(dialog, "SearchB")),
          channelList(ControlNamed<QComboBox>(dialog, "SendToCB")),
          printerNameField(ControlNamed<QLineEdit>(dialog, "PrinterMeiE")),
          choosePrinterButton(ControlNamed<QPushButton>(dialog, "PrinterB")),
          portList(ControlNamed<QComboBox>(dialog, "PortCB")),
          portDeviceButton(ControlNamed<QPushButton>(dialog, "PortDeviceB")),
          baudRateList(ControlNamed<QComboBox>(dialog, "BaudrateCB")),
          flowList(ControlNamed<QComboBox>(dialog, "FlowCB")),
          dataBitsList(ControlNamed<QComboBox>(dialog, "BitchoCB")),
          stopBitsList(ControlNamed<QComboBox>(dialog, "StopbitCB")),
          parityList(ControlNamed<QComboBox>(dialog, "ParityCB")),
          copiesLabel(ControlNamed<QLabel>(dialog, "Label2")),
          modelLabel(ControlNamed<QLabel>(dialog, "Label1")),
          kifFileLabel(ControlNamed<QLabel>(dialog, "Label10")),
          channelLabel(ControlNamed<QLabel>(dialog, "Label11")),
          printerNameLabel(ControlNamed<QLabel>(dialog, "Label13")),
          portLabel(ControlNamed<QLabel>(dialog, "Label3")),
          baudRateLabel(ControlNamed<QLabel>(dialog, "Label4")),
          flowLabel(ControlNamed<QLabel>(dialog, "Label6")),
          dataBitsLabel(ControlNamed<QLabel>(dialog, "Label7")),
          stopBitsLabel(ControlNamed<QLabel>(dialog, "Label8")),
          parityLabel(ControlNamed<QLabel>(dialog, "Label9")) {}

    QSpinBox* copies;
    QComboBox* modelList;
    QPushButton* printButton;
    // Choosing 問題012.kif puts 問題 in seriesBaseName; a path typed before any choice does not choose
    // a series.
    QLineEdit *firstKifPath, *seriesBaseName;
    // Both ends count: 10 and 13 try 010, 011, 012 and 013. A first number above the last sends no
    // position.
    QSpinBox *firstNumber, *lastNumber;
    QPushButton* chooseKifButton;
    QComboBox* channelList;
    QLineEdit* printerNameField;
    QPushButton* choosePrinterButton;
    // Holds COM1 to COM9 for the serial channel, so index 4 is COM5, but a single item for the
    // printer channel.
    QComboBox* portList;
    QPushButton* portDeviceButton;
    // setCurrentIndex alone does not emit activated, so a test that picks an item emits it too.
    // Typed text is replaced by a fallback item, such as index 4 in dataBitsList.
    QComboBox *baudRateList, *flowList, *dataBitsList, *stopBitsList, *parityList;
    // kifFileLabel is hidden in position mode, while the KIF fields stay visible but disabled.
    QLabel *copiesLabel, *modelLabel, *kifFileLabel, *channelLabel, *printerNameLabel, *portLabel, *baudRateLabel, *flowLabel,
        *dataBitsLabel, *stopBitsLabel, *parityLabel;
};

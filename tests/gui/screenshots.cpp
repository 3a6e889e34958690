// Takes the pictures of the windows for the README: board view with a loaded position, dot
// view, and the three dialogs. Usage: vorn-screenshots KIF OUTDIR
#include <QApplication>
#include <QDir>
#include <QPushButton>
#include <QTimer>

#include <fstream>
#include <iterator>

#include "hozon_form.h"
#include "kif_reader.h"
#include "main_window.h"
#include "open_form.h"
#include "print_form.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 3) return 2;
    SetUpApplication();
    const QString out = QString::fromLocal8Bit(argv[2]);
    QDir().mkpath(out);

    TForm1 form;
    // Settings of the pictures, not of the user's copy.
    form.printForm()->SetSettingsFiles({out + QStringLiteral("/none.ini"), out + QStringLiteral("/none-ini.ini")});
    form.printForm()->LoadPrintSettings();
    form.printForm()->settings.PrinterName = "Braille-Embosser";
    form.printForm()->settings.PrinterPort = "socket://192.168.1.20:9100";
    std::ifstream in(argv[1], std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    form.SetPosition(vorn::ReadKifBoard(bytes, argv[1]));
    form.show();
    form.DrawPosition(false);

    auto settle = [] {
        for (int i = 0; i < 20; ++i) QApplication::processEvents();
    };
    auto shoot = [&](QWidget* w, const char* name) {
        settle();
        w->grab().save(out + QStringLiteral("/") + QString::fromLatin1(name));
    };
    shoot(&form, "board-view.png");
    form.HyoujiB->click();
    shoot(&form, "dot-view.png");
    form.HyoujiB->click();
    form.SinkiB->click();
    shoot(form.openForm(), "open-dialog.png");
    form.openForm()->hide();
    form.HozonB->click();
    shoot(form.hozonForm(), "save-dialog.png");
    form.hozonForm()->hide();
    form.PrintB->click();
    shoot(form.printForm(), "print-dialog-position.png");
    form.printForm()->hide();
    form.printForm()->settings.SendToIndex = 0;  // the serial channel
    form.RenzokuPrintB->click();
    shoot(form.printForm(), "print-dialog-series-serial.png");
    return 0;
}

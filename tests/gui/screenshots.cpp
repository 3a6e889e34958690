// Takes the pictures of the windows for the README: board view with a loaded position, dot
// view, the three dialogs, the port list and the progress dialog of a run to an embosser that
// takes nothing. Usage: vorn-screenshots KIF OUTDIR
// `vorn-screenshots --screen OUT.png` takes the whole screen of the display instead (what other
// programs show there); it fails when the screen is of one colour, with nothing on it.
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QScreen>
#include <QPainter>
#include <QProgressDialog>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>

#ifndef _WIN32
#include <pty.h>
#include <unistd.h>
#endif

#include <fstream>
#include <iterator>

#include "hozon_form.h"
#include "kifu_form.h"
#include "records/game_record.h"
#include "records/kif_reader.h"
#include "main_window.h"
#include "open_form.h"
#include "print_controls.h"
#include "print_dialog.h"
#include "print_service.h"
#include "print_run.h"
#include "prompts.h"

namespace {
// Answers OK to the questions of a run, and keeps quiet.
class QuietPrompts : public Prompts {
public:
    QMessageBox::StandardButton Question(const QString&, QMessageBox::StandardButtons) override { return QMessageBox::Ok; }
    void Information(const QString&) override {}
    void Warning(const QString&) override {}
    QString OpenFileName(const QString&, const QString&) override { return {}; }
    QString SaveFileName(const QString&, const QString&, int*) override { return {}; }
    bool ChoosePrinter(QString&, QString&) override { return false; }
    QString ChooseSerialDevice(const QString&, const QStringList&, const QString&) override { return {}; }
};
}  // namespace

int main(int argc, char** argv) {
    UseJapaneseDates();
    QApplication app(argc, argv);
    if (argc < 3) return 2;
    if (QByteArray(argv[1]) == "--screen") {
        const QImage screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
        if (!screen.save(QString::fromLocal8Bit(argv[2]))) return 1;
        for (int y = 0; y < screen.height(); ++y)
            for (int x = 0; x < screen.width(); ++x)
                if (screen.pixel(x, y) != screen.pixel(0, 0)) return 0;
        return 1;
    }
    SetUpApplication();
    const QString out = QString::fromLocal8Bit(argv[2]);
    QDir().mkpath(out);

    QuietPrompts prompts;
    MainWindow form(&prompts);
    // Settings of the pictures, not of the user's copy.
    PrintService* service = form.printService();
    service->store().SetFiles({out + QStringLiteral("/none.ini"), out + QStringLiteral("/none-ini.ini")});
    service->LoadSettings();
    service->store().settings().printerName = "Braille-Embosser";
    service->store().settings().printerPort = "socket://192.168.1.20:9100";
    std::ifstream in(argv[1], std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    form.SetPosition(vorn::ReadKifBoard(bytes, argv[1]));
    form.show();
    form.board()->Draw();

    auto settle = [] {
        for (int i = 0; i < 20; ++i) QApplication::processEvents();
    };
    auto shoot = [&](QWidget* w, const char* name) {
        settle();
        w->grab().save(out + QStringLiteral("/") + QString::fromLatin1(name));
    };
    shoot(&form, "board-view.png");
    // The keyboard's cursor on the board.
    form.activateWindow();
    form.board()->setFocus();
    form.editing()->BoardKey(Qt::Key_Up, Qt::NoModifier);
    shoot(&form, "keyboard-cursor.png");
    form.seriesPrintButton()->setFocus();
    form.viewButton()->click();
    shoot(&form, "dot-view.png");
    form.viewButton()->click();
    form.openButton()->click();
    shoot(form.openDialog(), "open-dialog.png");
    form.openDialog()->hide();
    form.saveButton()->click();
    shoot(form.saveDialog(), "save-dialog.png");
    form.saveDialog()->hide();
    form.printButton()->click();
    shoot(form.printDialog(), "print-dialog-position.png");
    form.printDialog()->hide();
    service->store().settings().channel = vorn::ChannelKind::Serial;
    form.seriesPrintButton()->click();
    shoot(form.printDialog(), "print-dialog-series-serial.png");

    // Qt's own file dialog (where the desktop offers none): Japanese throughout.
    {
        QFileDialog dialog(&form, QStringLiteral("ＫＩＦファイルのオープン"),
                           QFileInfo(QString::fromLocal8Bit(argv[1])).absolutePath());
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setNameFilters(CaseFreeFilters(QStringLiteral("棋譜ファイル (*.kif *.kifu *.csa)|*.kif;*.kifu;*.csa")));
        dialog.setOption(QFileDialog::HideNameFilterDetails);
        dialog.setViewMode(QFileDialog::Detail);
        FitFileDialogColumns(dialog);
        dialog.resize(640, 400);
        dialog.show();
        shoot(&dialog, "file-dialog.png");
        dialog.hide();
    }

    // A game record with the move selector, in both views.
    {
        const QString kif =
            QFileInfo(QString::fromLocal8Bit(argv[1])).dir().filePath(QStringLiteral("kfjs-ryuou201409020101.kif"));
        std::ifstream game(kif.toStdString(), std::ios::binary);
        const std::string record{std::istreambuf_iterator<char>(game), std::istreambuf_iterator<char>()};
        if (auto read = vorn::ReadGameRecord(record, kif.toStdString(), vorn::RecordFormat::Kif)) {
            form.SetPosition(read->start);
            form.board()->SetMode(ViewMode::Board);
            form.ShowRecord(*read);  // a copy: the braille dialog below takes it too
            form.SelectMove(47);
            shoot(&form, "move-selector-board.png");
            form.board()->SetMode(ViewMode::Dots);
            shoot(&form, "move-selector-dots.png");
            // 棋譜の点訳: the dialog, and its preview of the pages.
            BrailleRecordDialog kifu(&form, *read, prompts, service);
            kifu.titleField->setText(QStringLiteral("りゅうおうせん だい1きょく"));
            kifu.senteField->setText(QStringLiteral("もりうち"));
            kifu.goteField->setText(QStringLiteral("はぶ"));
            kifu.diagramsField->setText(QStringLiteral("47,last"));
            kifu.FinishRebuild();
            kifu.resize(1000, 640);
            kifu.show();
            shoot(&kifu, "kifu-dialog.png");
            kifu.preview->grab(QRect(0, 0, kifu.preview->width(), 2 * vorn::kDefaultBrailleLines * BraillePreview::kLine + 40))
                .save(out + QStringLiteral("/kifu-preview.png"));
            // The page that holds the first diagram's caption, its picture beside it.
            if (const vorn::BrailleDocument* doc = kifu.document(); doc && !doc->diagrams.empty()) {
                const int top = kifu.preview->LineTop(doc->diagrams.front().page, 0);
                kifu.preview->grab(QRect(0, top - 8, kifu.preview->width(), doc->lines * BraillePreview::kLine + 16))
                    .save(out + QStringLiteral("/kifu-diagram.png"));
            }
            kifu.hide();
            form.NewPosition();
        }
    }

    // The port list open: each item names the device it leads to.
    PrintDialog* print = form.printDialog();
    const PrintControls controls(print);
    service->store().portDevices()[2] = "/dev/serial/by-id/usb-FTDI_FT232R_Embosser-if00-port0";
    print->ShowSettings();
    controls.portList->showPopup();
    settle();
    {
        QWidget* popup = controls.portList->view()->window();
        const QPoint at = popup->mapToGlobal(QPoint(0, 0)) - print->mapToGlobal(QPoint(0, 0));
        QImage picture(
            QSize(std::max(print->width(), at.x() + popup->width()), std::max(print->height(), at.y() + popup->height())),
            QImage::Format_RGB32);
        picture.fill(Qt::white);
        QPainter painter(&picture);
        painter.drawPixmap(0, 0, print->grab());
        painter.drawPixmap(at, popup->grab());
        painter.end();
        picture.save(out + QStringLiteral("/print-dialog-port-list.png"));
    }
    controls.portList->hidePopup();

#ifndef _WIN32
    // A run to an embosser that takes nothing: the progress dialog says so; then cancelled.
    int master = -1, slave = -1;
    char name[256];
    if (openpty(&master, &slave, name, nullptr, nullptr) == 0) {
        service->store().portDevices().fill(name);
        service->store().settings().model = vorn::EmbosserModel::Esa721_10x11;
        print->hide();
        form.printButton()->click();
        controls.copies->setValue(50);
        QTimer::singleShot(2600, print, [&] {
            PrintRun* run = service->run();
            if (!run) return;
            settle();
            run->progressDialog()->grab().save(out + QStringLiteral("/progress-dialog.png"));
            run->Cancel();
        });
        controls.printButton->click();
        close(master);
        close(slave);
    }
#endif
    return 0;
}

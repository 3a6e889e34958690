#include "open_form.h"

#include <QPushButton>

#include "dialog_util.h"
#include "main_window.h"

TOpenForm::TOpenForm(TForm1* mainWindow) : QDialog(mainWindow), main_(mainWindow) {
    setObjectName(QStringLiteral("TOpenForm"));
    setWindowTitle(QStringLiteral("ファイルを開く"));
    setFixedSize(354, 108);
    setModal(false);

    auto button = [this](const char* name, const QString& caption, int top, void (TForm1::*op)()) {
        auto* b = new QPushButton(caption, this);
        b->setObjectName(QString::fromLatin1(name));
        b->setGeometry(8, top, 337, 25);
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, [this, op] {
            (main_->*op)();
            hide();  // whatever the outcome
        });
        return b;
    };
    Button1 = button("Button1", QStringLiteral("新規作成(&1)"), 8, &TForm1::NewPosition);
    Button2 = button("Button2", QStringLiteral("BANファイルを開く(&2)"), 40, &TForm1::OpenBanFile);
    Button3 = button("Button3", QStringLiteral("KIFファイルを開く(&3)"), 72, &TForm1::OpenKifFile);
    setTabOrder(Button3, Button1);
    setTabOrder(Button1, Button2);
}

void TOpenForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    CenterOnDesktop(this);
    Button3->setFocus(Qt::OtherFocusReason);
}

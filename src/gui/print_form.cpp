#include "print_form.h"

#include "dialog_util.h"
#include "main_window.h"

TPrintForm::TPrintForm(TForm1* mainWindow) : QDialog(mainWindow), main_(mainWindow) {
    setObjectName(QStringLiteral("TPrintForm"));
    setWindowTitle(QStringLiteral("点字印刷"));
    setFixedSize(412, 352);
    setModal(false);
}

void TPrintForm::ShowForMode(int mode) {
    main_->PrintMode = mode;
    show();
    raise();
}

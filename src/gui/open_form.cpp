/*
 * Offers three ways to start a position as buttons, each running the command the creator passed in
 * and then hiding the dialog. Hidden, not destroyed, it can be shown again, and each showing
 * recentres it.
 */
#include "open_form.h"

#include <QPushButton>

#include "accessibility.h"
#include "dialog_util.h"

OpenDialog::OpenDialog(QWidget* parent, Commands commands) : QDialog(parent) {
    setObjectName(QStringLiteral("OpenForm"));
    setWindowTitle(QStringLiteral("ファイルを開く"));
    setFixedSize(354, 108);
    setModal(false);

    auto button = [this](const char* name, const QString& caption, int top, std::function<void()> op) {
        auto* b = PlacedButton(this, QString::fromLatin1(name), caption, 8, top, 337, 25);
        // The command is captured by copy, as it must outlive the constructor's arguments; an
        // empty one would throw when clicked.
        connect(b, &QPushButton::clicked, this, [this, op] {
            op();
            hide();  // whatever the outcome
        });
        return b;
    };
    newPositionButton_ = button("Button1", QStringLiteral("新規作成(&1)"), 8, commands.newPosition);
    openBanButton_ = button("Button2", QStringLiteral("BANファイルを開く(&2)"), 40, commands.openBan);
    openKifButton_ = button("Button3", QStringLiteral("KIFファイルを開く(&3)"), 72, commands.openKif);
    // Tab goes from KIF to new to BAN, starting at the button showEvent focuses.
    setTabOrder(openKifButton_, newPositionButton_);
    setTabOrder(newPositionButton_, openBanButton_);
    KeyboardButtons(this);
}

void OpenDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    CenterOnDesktop(this);
    openKifButton_->setFocus(Qt::OtherFocusReason);
}

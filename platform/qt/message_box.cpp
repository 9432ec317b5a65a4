#include "platform/qt/message_box.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

#include "platform/qt/form_window.h"
#include "platform/qt/screen_metrics.h"
#include "platform/types.h"

namespace kelvo {

MessageBoxLook LookOfStyle(int style) {
    MessageBoxLook look;
    look.okCancel = (style & 0xF) == 1;
    switch (style & 0x70) {
        case 16: look.icon = QMessageBox::Critical; break;
        case 32: look.icon = QMessageBox::Question; break;
        case 48: look.icon = QMessageBox::Warning; break;
        case 64: look.icon = QMessageBox::Information; break;
        default: look.icon = QMessageBox::NoIcon; break;
    }
    return look;
}

int ShowMessageBox(const QString& prompt, int style, const QString& title, const QIcon& windowIcon) {
    const std::unique_ptr<QMessageBox> box = MakeMessageBox(prompt, style, title, windowIcon);
    box->exec();
    return ButtonPressed(*box);
}

int ButtonPressed(const QMessageBox& box) {
    const QAbstractButton* clicked = box.clickedButton();
    return clicked != nullptr && box.buttonRole(const_cast<QAbstractButton*>(clicked)) == QMessageBox::RejectRole
               ? IDCANCEL
               : IDOK;
}

std::unique_ptr<QMessageBox> MakeMessageBox(const QString& prompt, int style, const QString& title,
                                            const QIcon& windowIcon) {
    const MessageBoxLook look = LookOfStyle(style);
    // A carriage return alone breaks the line, as it does on the original
    // desktop.
    QString text = prompt;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QChar(u'\r'), QChar(u'\n'));
    // A title bar with a close box and nothing else: a box that could be
    // minimised would leave the program waiting on something out of sight.
    auto made = std::make_unique<QMessageBox>(
        static_cast<QMessageBox::Icon>(look.icon), title, text, QMessageBox::NoButton, nullptr,
        Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    QMessageBox& box = *made;
    box.setWindowIcon(windowIcon);
    // The dialogs' font, not the toolkit's own.
    box.setFont(FormFont(FormScreenMetrics()));
    PrepareFixedFrame(box, /*closeBox=*/true);
    // Plain text: the prompt is shown as it is, line breaks included.
    box.setTextFormat(Qt::PlainText);
    QPushButton* ok = box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    QPushButton* cancel = nullptr;
    if (look.okCancel) cancel = box.addButton(QString::fromUtf8("キャンセル"), QMessageBox::RejectRole);
    box.setDefaultButton(ok);
    box.setEscapeButton(cancel ? static_cast<QAbstractButton*>(cancel) : ok);
    return made;
}

bool RaiseOpenMessageBox() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* box = qobject_cast<QMessageBox*>(w);
        if (box == nullptr || !box->isVisible()) continue;
        BringToFrontForUser(*box);
        return true;
    }
    return false;
}

}  // namespace kelvo

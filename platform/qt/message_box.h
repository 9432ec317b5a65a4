// Modal message boxes by style number: the low digit picks the buttons
// (0 OK, 1 OK and Cancel), the sixteens the icon (16 stop, 32 question,
// 48 exclamation, 64 information). Returns the button: 1 OK, 2 Cancel;
// closing the box counts as Cancel where there is one, else as OK.
#pragma once

#include <QIcon>
#include <QString>

#include <memory>

class QMessageBox;

namespace kelvo {

struct MessageBoxLook {
    bool okCancel = false;
    int icon = 0;  // QMessageBox::Icon
};
MessageBoxLook LookOfStyle(int style);

int ShowMessageBox(const QString& prompt, int style, const QString& title, const QIcon& windowIcon);

// The same box, not yet shown (open() it to wait for it without blocking),
// and the button its answer counts as once it has closed.
std::unique_ptr<QMessageBox> MakeMessageBox(const QString& prompt, int style, const QString& title,
                                            const QIcon& windowIcon);
int ButtonPressed(const QMessageBox& box);

// A press on the tray icon while a message box is up: the box comes to the
// front (restored if a window manager minimised it anyway) and the menu
// stays shut. False when no box is up.
bool RaiseOpenMessageBox();

}  // namespace kelvo

// A menu shown by the host: the QMenu's items exported over the session
// bus (com.canonical.dbusmenu), for hosts where the program cannot place a
// menu of its own beside the icon (on Wayland a client has no say where a
// window goes). The host asks before it shows the menu, which runs the
// menu's aboutToShow (the check marks follow), and a chosen item is
// triggered as if picked in the QMenu.
#pragma once

#include <QDBusVirtualObject>
#include <QPointer>
#include <QString>

class QAction;
class QMenu;

namespace kelvo {

class SniMenu final : public QDBusVirtualObject {
public:
    explicit SniMenu(QMenu& menu);

    static QString Path() { return QStringLiteral("/MenuBar"); }

    QString introspect(const QString& path) const override;
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override;

private:
    void Clicked(const QList<QAction*>& actions, int id, const QString& event);

    QPointer<QMenu> menu_;
    unsigned revision_ = 1;
};

}  // namespace kelvo

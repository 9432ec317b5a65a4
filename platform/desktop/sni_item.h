// One StatusNotifierItem on the session bus. Each item has a connection and
// a well-known name of its own, so a host lists the two icons apart, and its
// own Id and Title. It answers the properties hosts read, tells them of
// changes with the item signals, and hands presses on to its owner.
#pragma once

#include <QDBusConnection>
#include <QDBusVirtualObject>
#include <QImage>
#include <QPoint>
#include <QString>

#include <functional>
#include <memory>

#include "platform/desktop/sni_menu.h"

class QMenu;

namespace kelvo {

class StatusNotifierItem final : public QDBusVirtualObject {
public:
    enum class Press { Primary, Secondary, Context };
    // The press and the point on the screen the host gave with it.
    using OnPress = std::function<void(Press, QPoint)>;

    // instance: tells this item's bus name from the program's other items.
    StatusNotifierItem(QString id, QString title, int instance, OnPress onPress);
    ~StatusNotifierItem() override;
    StatusNotifierItem(const StatusNotifierItem&) = delete;
    StatusNotifierItem& operator=(const StatusNotifierItem&) = delete;

    // Connects to the session bus, takes the item's name and exports it;
    // false when there is no bus to be on. Repeatable after a bus loss.
    bool Publish();
    bool Published() const { return published_; }
    QDBusConnection Connection() const { return connection_; }
    QString Service() const { return service_; }

    // The 16 x 16 picture; offered at whole multiples of its size up to
    // `largest` pixels.
    void SetPicture(const QImage& art);
    void SetLargestPixmap(int largest);
    // Empty: no tip.
    void SetToolTip(const QString& text);
    // The host shows this menu itself, on a primary press too; without
    // one it hands presses on.
    void ExportMenu(QMenu& menu);

    QString introspect(const QString& path) const override;
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override;

private:
    QVariant Property(const QString& name) const;
    void Emit(const char* signal);

    QString id_;
    QString title_;
    QString service_;
    QString connectionName_;
    OnPress onPress_;
    QImage art_;
    int largest_ = 64;
    QString tip_;
    QDBusConnection connection_;
    bool published_ = false;
    std::unique_ptr<SniMenu> menu_;
};

// The pixmaps offered for a picture: 16, 32, 48 and 64 pixels (no larger
// than `largest`, never fewer than the 16), each a whole multiple of the
// art, so that a host that picks one and scales it to a slot of a multiple
// of 16 never has to blend two of the art's pixels.
struct SniPixmap {
    int width = 0;
    int height = 0;
    QByteArray argb;  // network byte order, row by row
};
QList<SniPixmap> SniPixmapsOf(const QImage& art, int largest = 64);

}  // namespace kelvo

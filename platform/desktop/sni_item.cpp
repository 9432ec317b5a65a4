/*
 * Puts one tray icon on the session bus and answers for it. Publish opens the connection, takes
 * the name and registers the object; from then on Qt hands calls on the item's path to
 * handleMessage, which serves property reads from Property and passes presses to the owner's
 * callback. The setters store their value first and then send a signal without data, on which a
 * host reads the property again, so a value set before Publish is not lost. The streaming
 * operators must write their fields in the order the signatures in kIntrospection give.
 */
#include "platform/desktop/sni_item.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>

#include <unistd.h>

namespace kelvo {

namespace {

const QString kItemInterface = QStringLiteral("org.kde.StatusNotifierItem");
const QString kPropertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");
const QString kIntrospectableInterface = QStringLiteral("org.freedesktop.DBus.Introspectable");
const QString kItemPath = QStringLiteral("/StatusNotifierItem");

}  // namespace

// Goes out as (sa(iiay)ss), the fields in this order. Property fills in the title alone; the rest
// stays empty.
struct SniToolTip {
    QString iconName;
    QList<SniPixmap> pixmaps;
    QString title;
    QString text;
};

}  // namespace kelvo

// These specialise a template of Qt's own and must stand at global scope, which is why the
// namespace closes and opens again around them.
Q_DECLARE_METATYPE(kelvo::SniPixmap)
Q_DECLARE_METATYPE(kelvo::SniToolTip)

namespace kelvo {

// Found by argument-dependent lookup when the types are registered.
static QDBusArgument& operator<<(QDBusArgument& arg, const SniPixmap& p) {
    arg.beginStructure();
    arg << p.width << p.height << p.argb;
    arg.endStructure();
    return arg;
}

// Registering a type takes both directions, so there is a reader although the item just sends
// pixmaps.
static const QDBusArgument& operator>>(const QDBusArgument& arg, SniPixmap& p) {
    arg.beginStructure();
    arg >> p.width >> p.height >> p.argb;
    arg.endStructure();
    return arg;
}

static QDBusArgument& operator<<(QDBusArgument& arg, const SniToolTip& t) {
    arg.beginStructure();
    arg << t.iconName << t.pixmaps << t.title << t.text;
    arg.endStructure();
    return arg;
}

static const QDBusArgument& operator>>(const QDBusArgument& arg, SniToolTip& t) {
    arg.beginStructure();
    arg >> t.iconName >> t.pixmaps >> t.title >> t.text;
    arg.endStructure();
    return arg;
}

namespace {

// The static's initialiser runs once per process, however many items are made. The list needs a
// registration apart from its element's.
void RegisterTypes() {
    static const bool registered = [] {
        qDBusRegisterMetaType<SniPixmap>();
        qDBusRegisterMetaType<QList<SniPixmap>>();
        qDBusRegisterMetaType<SniToolTip>();
        return true;
    }();
    (void)registered;
}

// What hosts are told the item offers. Nothing compares it with the replies: a type changed here
// needs the same change in Property or the streaming operators, and a new property a line in
// kPropertyNames.
const char* const kIntrospection = R"xml(<interface name="org.kde.StatusNotifierItem">
  <property name="Category" type="s" access="read"/>
  <property name="Id" type="s" access="read"/>
  <property name="Title" type="s" access="read"/>
  <property name="Status" type="s" access="read"/>
  <property name="WindowId" type="i" access="read"/>
  <property name="IconThemePath" type="s" access="read"/>
  <property name="IconName" type="s" access="read"/>
  <property name="IconPixmap" type="a(iiay)" access="read"/>
  <property name="OverlayIconName" type="s" access="read"/>
  <property name="OverlayIconPixmap" type="a(iiay)" access="read"/>
  <property name="AttentionIconName" type="s" access="read"/>
  <property name="AttentionIconPixmap" type="a(iiay)" access="read"/>
  <property name="AttentionMovieName" type="s" access="read"/>
  <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
  <property name="ItemIsMenu" type="b" access="read"/>
  <property name="Menu" type="o" access="read"/>
  <method name="ContextMenu"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
  <method name="Activate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
  <method name="SecondaryActivate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
  <method name="Scroll"><arg name="delta" type="i" direction="in"/><arg name="orientation" type="s" direction="in"/></method>
  <signal name="NewTitle"/>
  <signal name="NewIcon"/>
  <signal name="NewAttentionIcon"/>
  <signal name="NewOverlayIcon"/>
  <signal name="NewToolTip"/>
  <signal name="NewStatus"><arg name="status" type="s"/></signal>
</interface>
)xml";

// GetAll answers with these names, and Property uses the list to tell an unused property (empty
// string) from an unknown one (error). A name handled in Property but left out here would answer
// Get and be absent from GetAll.
const QStringList kPropertyNames = {QStringLiteral("Category"),
                                    QStringLiteral("Id"),
                                    QStringLiteral("Title"),
                                    QStringLiteral("Status"),
                                    QStringLiteral("WindowId"),
                                    QStringLiteral("IconThemePath"),
                                    QStringLiteral("IconName"),
                                    QStringLiteral("IconPixmap"),
                                    QStringLiteral("OverlayIconName"),
                                    QStringLiteral("OverlayIconPixmap"),
                                    QStringLiteral("AttentionIconName"),
                                    QStringLiteral("AttentionIconPixmap"),
                                    QStringLiteral("AttentionMovieName"),
                                    QStringLiteral("ToolTip"),
                                    QStringLiteral("ItemIsMenu"),
                                    QStringLiteral("Menu")};

}  // namespace

// Enlarges by repeating pixels, without smoothing. Art 16 wide with largest 40 gives 16 and 32,
// since 16 * 3 = 48 is too wide; with largest 8 it still gives the 16, as scale 1 skips the test.
// Null art gives an empty list.
QList<SniPixmap> SniPixmapsOf(const QImage& art, int largest) {
    QList<SniPixmap> maps;
    if (art.isNull()) return maps;
    const QImage argb = art.convertToFormat(QImage::Format_ARGB32);
    for (int scale = 1; scale <= 4 && (scale == 1 || art.width() * scale <= largest); ++scale) {
        SniPixmap p;
        p.width = argb.width() * scale;
        p.height = argb.height() * scale;
        // Four bytes a pixel, so 64 x 64 takes 16384; the cast comes first so that the product is
        // not worked out in int.
        p.argb.resize(static_cast<qsizetype>(p.width) * p.height * 4);
        char* out = p.argb.data();
        for (int y = 0; y < p.height; ++y) {
            // Integer division repeats the source: at scale 3, output rows 0 to 2 read art row 0
            // and rows 3 to 5 read row 1.
            const auto* line = reinterpret_cast<const QRgb*>(argb.constScanLine(y / scale));
            for (int x = 0; x < p.width; ++x) {
                const QRgb c = line[x / scale];
                *out++ = static_cast<char>(qAlpha(c));
                *out++ = static_cast<char>(qRed(c));
                *out++ = static_cast<char>(qGreen(c));
                *out++ = static_cast<char>(qBlue(c));
            }
        }
        maps.push_back(std::move(p));
    }
    return maps;
}

// Touches no bus yet. QDBusConnection has no default constructor, so connection_ starts under a
// name that nothing here connects, until Publish replaces it. Process 4711 with instance 2 gets
// the bus name org.kde.StatusNotifierItem-4711-2.
StatusNotifierItem::StatusNotifierItem(QString id, QString title, int instance, OnPress onPress)
    : id_(std::move(id)),
      title_(std::move(title)),
      service_(QStringLiteral("org.kde.StatusNotifierItem-%1-%2").arg(::getpid()).arg(instance)),
      connectionName_(QStringLiteral("kelvo-item-%1").arg(instance)),
      onPress_(std::move(onPress)),
      connection_(QStringLiteral("kelvo-none")) {
    RegisterTypes();
}

// The objects are taken off the bus in the body, while the menu still exists: menu_ is declared
// after connection_ and so destroyed before it.
StatusNotifierItem::~StatusNotifierItem() {
    if (published_) {
        if (menu_) connection_.unregisterObject(SniMenu::Path());
        connection_.unregisterObject(kItemPath);
        connection_.unregisterService(service_);
    }
    QDBusConnection::disconnectFromBus(connectionName_);
}

bool StatusNotifierItem::Publish() {
    if (published_ && connection_.isConnected()) return true;
    // A connection that lost its bus stays lost: start afresh.
    QDBusConnection::disconnectFromBus(connectionName_);
    // Cleared first, so that a failure in any step below leaves Emit silent and the next call
    // starting over.
    published_ = false;
    // For a name Qt still knows, connectToBus gives back the old connection, so the disconnect
    // above has to come first.
    connection_ = QDBusConnection::connectToBus(QDBusConnection::SessionBus, connectionName_);
    if (!connection_.isConnected()) return false;
    if (!connection_.registerService(service_)) return false;
    if (!connection_.registerVirtualObject(kItemPath, this)) return false;
    if (menu_) connection_.registerVirtualObject(SniMenu::Path(), menu_.get());
    published_ = true;
    return true;
}

void StatusNotifierItem::SetPicture(const QImage& art) {
    art_ = art;
    Emit("NewIcon");
}

// Before Publish this just keeps the menu, and Publish registers it; afterwards it is registered
// at once.
void StatusNotifierItem::ExportMenu(QMenu& menu) {
    menu_ = std::make_unique<SniMenu>(menu);
    if (published_) connection_.registerVirtualObject(SniMenu::Path(), menu_.get());
}

void StatusNotifierItem::SetLargestPixmap(int largest) {
    if (largest == largest_) return;
    largest_ = largest;
    Emit("NewIcon");
}

void StatusNotifierItem::SetToolTip(const QString& text) {
    if (text == tip_) return;
    tip_ = text;
    Emit("NewToolTip");
}

// Dropping a signal before Publish loses nothing: the state is stored, and a host reads it when
// the item appears.
void StatusNotifierItem::Emit(const char* signal) {
    if (!published_) return;
    connection_.send(QDBusMessage::createSignal(kItemPath, kItemInterface, QString::fromLatin1(signal)));
}

// The C++ type returned decides the type on the wire, so 0 must stay an int and ItemIsMenu a bool.
// An invalid QVariant means there is no such property.
QVariant StatusNotifierItem::Property(const QString& name) const {
    if (name == u"Category") return QStringLiteral("Hardware");
    if (name == u"Id") return id_;
    if (name == u"Title") return title_;
    if (name == u"Status") return QStringLiteral("Active");
    if (name == u"WindowId") return 0;
    if (name == u"ItemIsMenu") return menu_ != nullptr;
    // Without an exported menu hosts send presses instead.
    if (name == u"Menu")
        return QVariant::fromValue(QDBusObjectPath(menu_ ? SniMenu::Path() : QStringLiteral("/NO_DBUSMENU")));
    if (name == u"IconPixmap") return QVariant::fromValue(SniPixmapsOf(art_, largest_));
    // An empty list of the right type, as an empty string would go out as s where a(iiay) is
    // announced.
    if (name == u"OverlayIconPixmap" || name == u"AttentionIconPixmap") return QVariant::fromValue(QList<SniPixmap>{});
    if (name == u"ToolTip") {
        SniToolTip tip;
        tip.title = tip_;
        return QVariant::fromValue(tip);
    }
    // What gets this far is announced as type s; a listed property of another type needs its own
    // line above.
    if (kPropertyNames.contains(name)) return QString();  // the names and paths we do not use
    return {};
}

QString StatusNotifierItem::introspect(const QString&) const { return QString::fromLatin1(kIntrospection); }

// Returning true means the call has been dealt with, errors included; on false Qt sends the caller
// an error.
bool StatusNotifierItem::handleMessage(const QDBusMessage& message, const QDBusConnection& connection) {
    const QString member = message.member();
    const QList<QVariant> args = message.arguments();
    if (message.interface() == kPropertiesInterface) {
        if (member == u"Get" && args.size() == 2) {
            const QVariant value = Property(args[1].toString());
            if (!value.isValid()) {
                connection.send(message.createErrorReply(QDBusError::UnknownProperty, args[1].toString()));
                return true;
            }
            // Get returns a variant, hence the wrapper. GetAll needs none, since a QVariantMap
            // goes out as a{sv} with its values wrapped.
            connection.send(message.createReply(QVariant::fromValue(QDBusVariant(value))));
            return true;
        }
        if (member == u"GetAll") {
            QVariantMap all;
            for (const QString& name : kPropertyNames)
                all.insert(name, Property(name));
            connection.send(message.createReply(all));
            return true;
        }
        // Set ends here, and so does a Get with the wrong number of arguments.
        connection.send(message.createErrorReply(QDBusError::AccessDenied, QStringLiteral("read-only")));
        return true;
    }
    if (message.interface() == kIntrospectableInterface && member == u"Introspect") {
        connection.send(message.createReply(
            QStringLiteral("<!DOCTYPE node PUBLIC \"-//freedesktop//DTD D-BUS Object Introspection 1.0//EN\" "
                           "\"http://www.freedesktop.org/standards/dbus/1.0/introspect.dtd\">\n<node>") +
            introspect(message.path()) + QStringLiteral("</node>")));
        return true;
    }
    // D-Bus lets a caller leave the interface out; such a call is taken as one to the item.
    if (message.interface() == kItemInterface || message.interface().isEmpty()) {
        const QPoint at = args.size() >= 2 ? QPoint(args[0].toInt(), args[1].toInt()) : QPoint();
        // Replied to at once: the host waits for the reply, which must not
        // wait for the menu.
        if (message.isReplyRequired()) connection.send(message.createReply());
        if (!onPress_) return true;
        if (member == u"Activate")
            onPress_(Press::Primary, at);
        else if (member == u"SecondaryActivate")
            onPress_(Press::Secondary, at);
        else if (member == u"ContextMenu")
            onPress_(Press::Context, at);
        // Scroll and members not known here also end up here: answered, but not passed on.
        return true;
    }
    return false;
}

}  // namespace kelvo

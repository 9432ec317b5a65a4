/*
 * Serves a QMenu to a tray host as a flat com.canonical.dbusmenu menu. No copy of the items is
 * kept: each message reads the menu's actions anew, and an item's id is its place in that list
 * plus one. When the host announces that it will show the menu, aboutToShow runs, revision_ goes
 * up and LayoutUpdated tells the host to fetch the layout again. A click comes back as an id,
 * which Clicked turns into an action and triggers once the handler has returned.
 */
#include "platform/desktop/sni_menu.h"

#include <QAction>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusVariant>
#include <QMenu>
#include <QMetaObject>

namespace kelvo {

// One node of the layout: (ia{sv}av), its children each in a variant.
struct SniMenuNode {
    int id = 0;
    QVariantMap properties;
    QList<SniMenuNode> children;
};

// The properties of one item: (ia{sv}).
struct SniMenuProperties {
    // Separate from SniMenuNode because GetGroupProperties answers without the children array.
    int id = 0;
    QVariantMap properties;
};

}  // namespace kelvo

Q_DECLARE_METATYPE(kelvo::SniMenuNode)
Q_DECLARE_METATYPE(kelvo::SniMenuProperties)

namespace kelvo {

// The array's element type is named outright because the items below the root have no children,
// and an empty array must still carry the signature av. Each child goes into a variant and comes
// back through this operator when that is written.
static QDBusArgument& operator<<(QDBusArgument& arg, const SniMenuNode& node) {
    arg.beginStructure();
    arg << node.id << node.properties;
    arg.beginArray(QMetaType::fromType<QDBusVariant>());
    for (const SniMenuNode& child : node.children)
        arg << QDBusVariant(QVariant::fromValue(child));
    arg.endArray();
    arg.endStructure();
    return arg;
}

static const QDBusArgument& operator>>(const QDBusArgument& arg, SniMenuNode& node) {
    // Hosts send no layouts; read only as far as the type needs.
    arg.beginStructure();
    arg >> node.id >> node.properties;
    arg.beginArray();
    // Each child has to be taken off the argument, though it is then dropped, or atEnd() would not
    // come true.
    while (!arg.atEnd()) {
        QDBusVariant child;
        arg >> child;
    }
    arg.endArray();
    arg.endStructure();
    return arg;
}

static QDBusArgument& operator<<(QDBusArgument& arg, const SniMenuProperties& item) {
    arg.beginStructure();
    arg << item.id << item.properties;
    arg.endStructure();
    return arg;
}

static const QDBusArgument& operator>>(const QDBusArgument& arg, SniMenuProperties& item) {
    arg.beginStructure();
    arg >> item.id >> item.properties;
    arg.endStructure();
    return arg;
}

namespace {

void RegisterTypes() {
    static const bool registered = [] {
        qDBusRegisterMetaType<SniMenuNode>();
        qDBusRegisterMetaType<SniMenuProperties>();
        qDBusRegisterMetaType<QList<SniMenuProperties>>();
        return true;
    }();
    (void)registered;
}

QVariantMap PropertiesOf(const QAction& action) {
    QVariantMap p;
    QString label = action.text();
    // In dbusmenu labels one underscore marks the access key and two stand for a real one:
    // "my_file" goes out as "my__file".
    label.replace(QLatin1Char('_'), QStringLiteral("__"));
    p.insert(QStringLiteral("label"), label);
    p.insert(QStringLiteral("enabled"), action.isEnabled());
    // Hidden actions are sent with visible false rather than left out, so the ids keep matching
    // places in the menu.
    p.insert(QStringLiteral("visible"), action.isVisible());
    // Only the item with the check mark shows one; the others show nothing.
    if (action.isCheckable() && action.isChecked()) {
        p.insert(QStringLiteral("toggle-type"), QStringLiteral("checkmark"));
        p.insert(QStringLiteral("toggle-state"), 1);
    }
    return p;
}

const char* const kIntrospection = R"xml(<interface name="com.canonical.dbusmenu">
  <property name="Version" type="u" access="read"/>
  <property name="TextDirection" type="s" access="read"/>
  <property name="Status" type="s" access="read"/>
  <property name="IconThemePath" type="as" access="read"/>
  <method name="GetLayout"><arg type="i" direction="in"/><arg type="i" direction="in"/><arg type="as" direction="in"/><arg type="u" direction="out"/><arg type="(ia{sv}av)" direction="out"/></method>
  <method name="GetGroupProperties"><arg type="ai" direction="in"/><arg type="as" direction="in"/><arg type="a(ia{sv})" direction="out"/></method>
  <method name="GetProperty"><arg type="i" direction="in"/><arg type="s" direction="in"/><arg type="v" direction="out"/></method>
  <method name="Event"><arg type="i" direction="in"/><arg type="s" direction="in"/><arg type="v" direction="in"/><arg type="u" direction="in"/></method>
  <method name="EventGroup"><arg type="a(isvu)" direction="in"/><arg type="ai" direction="out"/></method>
  <method name="AboutToShow"><arg type="i" direction="in"/><arg type="b" direction="out"/></method>
  <method name="AboutToShowGroup"><arg type="ai" direction="in"/><arg type="ai" direction="out"/><arg type="ai" direction="out"/></method>
  <signal name="ItemsPropertiesUpdated"><arg type="a(ia{sv})"/><arg type="a(ias)"/></signal>
  <signal name="LayoutUpdated"><arg type="u"/><arg type="i"/></signal>
  <signal name="ItemActivationRequested"><arg type="i"/><arg type="u"/></signal>
</interface>
)xml";

}  // namespace

SniMenu::SniMenu(QMenu& menu) : menu_(&menu) { RegisterTypes(); }

// The id comes from the host, so it is checked before it is used as an index: with five actions, 3
// means actions[2], while 0 (the menu itself) and 6 are ignored. Events other than a click are
// ignored too.
void SniMenu::Clicked(const QList<QAction*>& actions, int id, const QString& event) {
    if (event != u"clicked" || id < 1 || id > actions.size()) return;
    // The action is looked up now, not when the queued call runs, so a menu that changes in
    // between cannot turn the click into another item's. The QPointer becomes null if the action
    // is deleted.
    QPointer<QAction> action = actions[id - 1];
    // After the reply, outside the bus's handler: the command may open a
    // modal message box.
    QMetaObject::invokeMethod(
        action,
        [action] {
            if (action) action->trigger();
        },
        Qt::QueuedConnection);
}

QString SniMenu::introspect(const QString&) const { return QString::fromLatin1(kIntrospection); }

bool SniMenu::handleMessage(const QDBusMessage& message, const QDBusConnection& connection) {
    const QString member = message.member();
    const QList<QVariant> args = message.arguments();
    // Taken once for the whole message. A menu already destroyed gives an empty list, so hosts
    // then see a root without items.
    const QList<QAction*> actions = menu_ ? menu_->actions() : QList<QAction*>{};
    // Item ids are 1 + the action's place in the menu; 0 is the menu itself.
    auto layout = [&] {
        // The whole menu with all its properties, whatever parent, depth or property names the
        // host asked for. The third action (i = 2) gets id 3.
        SniMenuNode root;
        root.properties.insert(QStringLiteral("children-display"), QStringLiteral("submenu"));
        for (int i = 0; i < actions.size(); ++i)
            root.children.push_back({i + 1, PropertiesOf(*actions[i]), {}});
        return root;
    };
    auto reply = [&](const QList<QVariant>& values) {
        if (message.isReplyRequired()) connection.send(message.createReply(values));
    };
    if (message.interface() == u"org.freedesktop.DBus.Properties") {
        // The u makes it unsigned, to match the type u announced for Version.
        QVariantMap all{{QStringLiteral("Version"), 3u},
                        {QStringLiteral("TextDirection"), QStringLiteral("ltr")},
                        {QStringLiteral("Status"), QStringLiteral("normal")},
                        {QStringLiteral("IconThemePath"), QStringList{}}};
        if (member == u"Get" && args.size() == 2 && all.contains(args[1].toString())) {
            reply({QVariant::fromValue(QDBusVariant(all.value(args[1].toString())))});
        } else if (member == u"GetAll") {
            reply({all});
        } else {
            connection.send(message.createErrorReply(QDBusError::UnknownProperty, QStringLiteral("no such property")));
        }
        return true;
    }
    if (message.interface() == u"org.freedesktop.DBus.Introspectable") {
        reply({QStringLiteral("<node>") + introspect(message.path()) + QStringLiteral("</node>")});
        return true;
    }
    if (member == u"GetLayout") {
        // revision_ goes with the layout, so the host can match it to the number in LayoutUpdated.
        reply({revision_, QVariant::fromValue(layout())});
    } else if (member == u"GetGroupProperties") {
        // No ids means all of them. Ids that match no item are skipped, so asking for 0, 2 and 9
        // in a menu of three gives 0 and 2.
        const QList<int> ids = args.isEmpty() ? QList<int>{} : qdbus_cast<QList<int>>(args[0]);
        QList<SniMenuProperties> group;
        for (int i = 0; i < actions.size(); ++i)
            if (ids.isEmpty() || ids.contains(i + 1)) group.push_back({i + 1, PropertiesOf(*actions[i])});
        // Put in front after the loop, so the menu itself comes before its items.
        if (ids.isEmpty() || ids.contains(0)) group.push_front({0, layout().properties});
        reply({QVariant::fromValue(group)});
    } else if (member == u"GetProperty" && args.size() == 2) {
        const int id = args[0].toInt();
        const QVariantMap p = id >= 1 && id <= actions.size() ? PropertiesOf(*actions[id - 1]) : QVariantMap{};
        reply({QVariant::fromValue(QDBusVariant(p.value(args[1].toString())))});
    } else if (member == u"Event" && args.size() >= 2) {
        // Answered before the click is handled, so the host is not kept waiting.
        reply({});
        Clicked(actions, args[0].toInt(), args[1].toString());
    } else if (member == u"EventGroup" && !args.isEmpty()) {
        // a(isvu): id, event, data, time.
        reply({QVariant::fromValue(QList<int>{})});
        const QDBusArgument events = args[0].value<QDBusArgument>();
        events.beginArray();
        while (!events.atEnd()) {
            int id = 0;
            QString event;
            QDBusVariant data;
            uint time = 0;
            // All four fields must be read, though data and time are not used, or the next
            // structure would start in the wrong place. Clicked just queues its work, so no action
            // runs and changes the menu while this loop goes on.
            events.beginStructure();
            events >> id >> event >> data >> time;
            events.endStructure();
            Clicked(actions, id, event);
        }
        events.endArray();
    } else if (member == u"AboutToShow" || member == u"AboutToShowGroup") {
        // The menu opens: its items follow the state (the check marks).
        if (menu_) QMetaObject::invokeMethod(menu_, "aboutToShow", Qt::DirectConnection);
        // Comes after aboutToShow, called directly above, so the new number stands for the updated
        // items. The replies then tell the host that the menu needs reading again: true for a
        // single menu, id 0 for a group.
        ++revision_;
        if (member == u"AboutToShow")
            reply({true});
        else
            reply({QVariant::fromValue(QList<int>{0}), QVariant::fromValue(QList<int>{})});
        QDBusMessage changed = QDBusMessage::createSignal(Path(), QStringLiteral("com.canonical.dbusmenu"),
                                                          QStringLiteral("LayoutUpdated"));
        // The parent id 0 marks the whole menu as changed, not one branch.
        changed << revision_ << 0;
        connection.send(changed);
    } else {
        // An unknown member, or a known one with too few arguments; Qt answers it with an error.
        return false;
    }
    return true;
}

}  // namespace kelvo

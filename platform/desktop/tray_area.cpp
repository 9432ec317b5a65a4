#include "platform/desktop/tray_area.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusServiceWatcher>
#include <QEvent>
#include <QFile>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QSystemTrayIcon>
#include <QTimer>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>

#include "platform/desktop/sni_item.h"
#include "platform/desktop/tray_host_quirks.h"
#include "platform/desktop/tray_pictures.h"
#include "platform/qt/x11_window_hints.h"
#include "tray/tray_icons.h"  // the icon ids, to name the items

namespace kelvo {

namespace {

const QString kWatcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString kWatcherPath = QStringLiteral("/StatusNotifierWatcher");

// Qt hands the icon's tool-tip event to the QSystemTrayIcon itself before
// it shows the tip, so the tip can be refreshed first.
class HoverTrayIcon final : public QSystemTrayIcon {
public:
    explicit HoverTrayIcon(std::function<void()> onHover) : onHover_(std::move(onHover)) {}

protected:
    bool event(QEvent* e) override {
        if (e->type() == QEvent::ToolTip && onHover_) onHover_();
        return QSystemTrayIcon::event(e);
    }

private:
    std::function<void()> onHover_;
};

struct ItemNames {
    const char* id;
    const char* title;
};

ItemNames NamesOf(std::uint32_t id) {
    if (id == kLevelIconId) return {"kelvo-level", ""};
    if (id == kTimeIconId) return {"kelvo-time", "Kelvo 残り時間"};
    return {nullptr, "Kelvo"};
}

bool OnX11() { return QGuiApplication::platformName() == u"xcb"; }

// The program that owns a bus name, from its process.
QString OwnerProgram(const QString& owner) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface()) return {};
    const auto pid = bus.interface()->servicePid(owner);
    if (!pid.isValid()) return {};
    QFile comm(QStringLiteral("/proc/%1/comm").arg(pid.value()));
    if (!comm.open(QIODevice::ReadOnly)) return {};
    return QString::fromLocal8Bit(comm.readAll()).trimmed();
}

}  // namespace

namespace {

// The icon size of xfce4-panel's tray plugin, from its settings; 0 when
// they cannot be read.
int XfceTrayIconSize(const QString& program) {
    static const QRegularExpression plugin(QStringLiteral("^panel-([0-9]+)-systray$"));
    const auto m = plugin.match(program);
    if (!m.hasMatch()) return 0;
    QDBusMessage call =
        QDBusMessage::createMethodCall(QStringLiteral("org.xfce.Xfconf"), QStringLiteral("/org/xfce/Xfconf"),
                                       QStringLiteral("org.xfce.Xfconf"), QStringLiteral("GetProperty"));
    call << QStringLiteral("xfce4-panel") << QStringLiteral("/plugins/plugin-%1/icon-size").arg(m.captured(1));
    const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 1000);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return 0;
    return qvariant_cast<QDBusVariant>(reply.arguments().first()).variant().toInt();
}

}  // namespace

struct TrayArea::Icon {
    Shown shown;
    std::unique_ptr<StatusNotifierItem> item;
    std::unique_ptr<HoverTrayIcon> xembed;
    QPoint pressedAt;  // from the host, with the latest press
    bool pressPlaced = false;
};

// The watches that tell of hosts coming and going: the watcher's name on
// the session bus, and X11's announcement of a new XEmbed tray (the
// MANAGER message on the root window, which Qt already listens for).
class TrayArea::Watches final : public QAbstractNativeEventFilter {
public:
    explicit Watches(TrayArea& tray) : tray_(tray) {
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (bus.isConnected()) {
            watcher_ =
                std::make_unique<QDBusServiceWatcher>(kWatcherService, bus, QDBusServiceWatcher::WatchForOwnerChange);
            QObject::connect(watcher_.get(), &QDBusServiceWatcher::serviceOwnerChanged, &tray_.context_,
                             [this](const QString&, const QString&, const QString& owner) {
                                 tray_.watcherOwner_ = owner;
                                 tray_.HostsChanged();
                             });
            if (bus.interface()) {
                const auto owner = bus.interface()->serviceOwner(kWatcherService);
                if (owner.isValid()) tray_.watcherOwner_ = owner.value();
            }
        }
        if (OnX11()) {
            if (auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>()) {
                manager_ = X11Atom(x11->display(), "MANAGER");
                trayAtom_ = X11Atom(x11->display(), "_NET_SYSTEM_TRAY_S0");
                QCoreApplication::instance()->installNativeEventFilter(this);
                filtering_ = true;
            }
        }
    }
    ~Watches() override {
        if (filtering_ && QCoreApplication::instance()) QCoreApplication::instance()->removeNativeEventFilter(this);
    }

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        if (type != "xcb_generic_event_t") return false;
        const auto* e = static_cast<const xcb_generic_event_t*>(message);
        if ((e->response_type & 0x7f) != XCB_CLIENT_MESSAGE) return false;
        const auto* cm = static_cast<const xcb_client_message_event_t*>(message);
        if (cm->type == manager_ && cm->data.data32[1] == trayAtom_) {
            // After Qt has docked its icons in the new tray.
            QTimer::singleShot(0, &tray_.context_, [this] { tray_.HostsChanged(); });
        }
        return false;
    }

private:
    TrayArea& tray_;
    std::unique_ptr<QDBusServiceWatcher> watcher_;
    unsigned long manager_ = 0;
    unsigned long trayAtom_ = 0;
    bool filtering_ = false;
};

TrayArea::TrayArea(const TrayPictures& pictures, const CodePage& codePage, Callback callback)
    : pictures_(pictures), codePage_(codePage), callback_(std::move(callback)) {}

TrayArea::~TrayArea() {
    watches_.reset();
    icons_.clear();
}

std::vector<std::uint32_t> TrayArea::ReadingOrder() const { return added_; }

TrayHost TrayArea::Wanted() const {
    if (!watcherOwner_.isEmpty() && QDBusConnection::sessionBus().isConnected()) return TrayHost::StatusNotifier;
    if (OnX11()) return TrayHost::XEmbed;
    return TrayHost::None;
}

void TrayArea::HostsChanged() {
    if (icons_.empty()) return;
    const TrayHost wanted = Wanted();
    if (wanted != host_) {
        MoveTo(wanted);
    } else if (host_ == TrayHost::StatusNotifier) {
        // A new watcher knows none of our items.
        RegisterItems();
    } else if (host_ == TrayHost::XEmbed) {
        // A new tray: Qt docks the icons again, perhaps the other way round.
        xembedOrderChecked_ = false;
        CheckXEmbedOrder(++generation_, 0);
    }
}

void TrayArea::UndockXEmbed() {
    for (auto& [id, icon] : icons_) {
        if (!icon->xembed) continue;
        icon->xembed->hide();
        // Perhaps from within the icon's own event.
        icon->xembed.release()->deleteLater();
    }
}

void TrayArea::MoveTo(TrayHost host) {
    ++generation_;
    UndockXEmbed();
    host_ = host;
    if (host_ == TrayHost::StatusNotifier) RegisterItems();
    if (host_ == TrayHost::XEmbed) DockXEmbed();
}

void TrayArea::RegisterItems() {
    std::vector<std::uint32_t> ids = ReadingOrder();
    const QString program = OwnerProgram(watcherOwner_);
    const TrayHostQuirks& traits = TrayHostQuirksOf(program.toStdString());
    if (traits.newestFirst) std::reverse(ids.begin(), ids.end());
    const auto offers = PixmapsFor(traits, traits.scalesLargestDown ? XfceTrayIconSize(program) : 0, 16, 64);
    largestPixmap_ = offers.back().canvas;
    for (std::uint32_t id : ids) {
        Icon& icon = *icons_.at(id);
        if (!icon.item) {
            const ItemNames names = NamesOf(id);
            const QString itemId = names.id ? QString::fromLatin1(names.id) : QStringLiteral("kelvo-%1").arg(id);
            icon.item = std::make_unique<StatusNotifierItem>(
                itemId, QString::fromUtf8(names.title), static_cast<int>(id),
                [this, id](StatusNotifierItem::Press press, QPoint at) {
                    auto it = icons_.find(id);
                    if (it == icons_.end()) return;
                    it->second->pressedAt = at;
                    it->second->pressPlaced = true;
                    const std::uint32_t message = press == StatusNotifierItem::Press::Primary     ? WM_LBUTTONDOWN
                                                  : press == StatusNotifierItem::Press::Secondary ? WM_MBUTTONDOWN
                                                                                                  : WM_RBUTTONDOWN;
                    // The menu's own event loop must not run inside the bus's
                    // message handler.
                    QMetaObject::invokeMethod(
                        &context_, [this, id, message] { Deliver(id, message); }, Qt::QueuedConnection);
                });
            icon.item->SetPicture(pictures_.Image(icon.shown.picture));
            icon.item->SetToolTip(QString::fromStdString(icon.shown.tip));
            if (auto menu = hostMenus_.find(id); menu != hostMenus_.end()) icon.item->ExportMenu(*menu->second);
        }
        icon.item->SetLargestPixmap(largestPixmap_);
    }
    WhenHostIsThere(std::move(ids), ++generation_, 0);
}

void TrayArea::WhenHostIsThere(std::vector<std::uint32_t> ids, unsigned generation, int attempt) {
    // A watcher that has just come lists items to its host as they arrive
    // once the host is there, but hands a host that comes later the list,
    // in an order of its own: register once its host is there (or after
    // a few seconds without one).
    QDBusMessage get = QDBusMessage::createMethodCall(
        kWatcherService, kWatcherPath, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << kWatcherService << QStringLiteral("IsStatusNotifierHostRegistered");
    auto* pending = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(get, 1000), &context_);
    QObject::connect(pending, &QDBusPendingCallWatcher::finished, &context_,
                     [this, ids = std::move(ids), generation, attempt](QDBusPendingCallWatcher* done) mutable {
                         done->deleteLater();
                         if (generation != generation_) return;
                         const QDBusMessage reply = done->reply();
                         const bool there = reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty() ||
                                            qvariant_cast<QDBusVariant>(reply.arguments().first()).variant().toBool();
                         if (there || attempt >= 15) {
                             RegisterNext(std::move(ids), generation);
                             return;
                         }
                         QTimer::singleShot(200, &context_,
                                            [this, ids = std::move(ids), generation, attempt]() mutable {
                                                WhenHostIsThere(std::move(ids), generation, attempt + 1);
                                            });
                     });
}

void TrayArea::RegisterNext(std::vector<std::uint32_t> ids, unsigned generation) {
    if (generation != generation_ || host_ != TrayHost::StatusNotifier) return;
    while (!ids.empty()) {
        const std::uint32_t id = ids.front();
        ids.erase(ids.begin());
        auto it = icons_.find(id);
        if (it == icons_.end() || !it->second->item || !it->second->item->Publish()) continue;
        StatusNotifierItem& item = *it->second->item;
        QDBusMessage call = QDBusMessage::createMethodCall(kWatcherService, kWatcherPath, kWatcherService,
                                                           QStringLiteral("RegisterStatusNotifierItem"));
        call << item.Service();
        // One after the other: the watcher lists items in the order it
        // hears of them, and each item has a connection of its own.
        auto* pending = new QDBusPendingCallWatcher(item.Connection().asyncCall(call, 5000), &context_);
        QObject::connect(pending, &QDBusPendingCallWatcher::finished, &context_,
                         [this, rest = std::move(ids), generation](QDBusPendingCallWatcher* done) mutable {
                             done->deleteLater();
                             RegisterNext(std::move(rest), generation);
                         });
        return;
    }
}

void TrayArea::DockXEmbed() {
    ++generation_;
    UndockXEmbed();
    std::vector<std::uint32_t> ids = ReadingOrder();
    // Qt docks in the order the icons were made, also in a tray that comes later.
    if (xembedReversed_) std::reverse(ids.begin(), ids.end());
    for (std::uint32_t id : ids)
        Show(id);
    CheckXEmbedOrder(generation_, 0);
}

void TrayArea::Show(std::uint32_t id) {
    Icon& icon = *icons_.at(id);
    icon.xembed = std::make_unique<HoverTrayIcon>([this, id] { Deliver(id, WM_MOUSEMOVE); });
    // Queued: the menu's own event loop must not run inside Qt's tray event.
    QObject::connect(
        icon.xembed.get(), &QSystemTrayIcon::activated, icon.xembed.get(),
        [this, id](QSystemTrayIcon::ActivationReason reason) {
            switch (reason) {
                case QSystemTrayIcon::Trigger: Deliver(id, WM_LBUTTONDOWN); break;
                case QSystemTrayIcon::DoubleClick: Deliver(id, WM_LBUTTONDBLCLK); break;
                case QSystemTrayIcon::Context: Deliver(id, WM_RBUTTONDOWN); break;
                case QSystemTrayIcon::MiddleClick: Deliver(id, WM_MBUTTONDOWN); break;
                default: break;
            }
        },
        Qt::QueuedConnection);
    icon.xembed->setIcon(pictures_.Icon(icon.shown.picture));
    icon.xembed->setToolTip(QString::fromStdString(icon.shown.tip));
    icon.xembed->show();
}

void TrayArea::CheckXEmbedOrder(unsigned generation, int attempt) {
    if (generation != generation_ || host_ != TrayHost::XEmbed || xembedOrderChecked_) return;
    const std::vector<std::uint32_t> ids = ReadingOrder();
    if (ids.size() < 2) return;
    const Icon& first = *icons_.at(ids[0]);
    const Icon& second = *icons_.at(ids[1]);
    const QRect a = first.xembed ? first.xembed->geometry() : QRect();
    const QRect b = second.xembed ? second.xembed->geometry() : QRect();
    // Qt has an XEmbed slot only while a tray holds the icon, and keeps an
    // icon the tray has not taken yet at the screen's corner; a tray that
    // is still laying out moves them, so the places must hold still.
    const bool docked =
        !a.isEmpty() && !b.isEmpty() && a.topLeft() != b.topLeft() && !a.topLeft().isNull() && !b.topLeft().isNull();
    const bool placed = docked && a == lastChecked_[0] && b == lastChecked_[1];
    lastChecked_[0] = a;
    lastChecked_[1] = b;
    if (!placed) {
        // No tray yet, or still docking: look again a little later, then
        // leave it to the next tray's announcement.
        if (attempt < 10)
            QTimer::singleShot(docked ? 300 : 100 << std::min(attempt, 4), &context_,
                               [this, generation, attempt] { CheckXEmbedOrder(generation, attempt + 1); });
        return;
    }
    const QPoint d = b.center() - a.center();
    const bool inOrder = std::abs(d.x()) >= std::abs(d.y()) ? d.x() > 0 : d.y() > 0;
    xembedOrderChecked_ = true;
    if (!inOrder) {
        xembedReversed_ = !xembedReversed_;
        DockXEmbed();
        // The new docking is checked once more, but not turned again.
        xembedOrderChecked_ = true;
    }
}

void TrayArea::Apply(Icon& icon, const NOTIFYICONDATA& data, bool adding) {
    Shown& s = icon.shown;
    s.window = data.hWnd;
    if (adding) s.flags = 0;
    s.flags |= data.uFlags & (NIF_MESSAGE | NIF_ICON | NIF_TIP);
    if (data.uFlags & NIF_MESSAGE) s.callbackMessage = data.uCallbackMessage;
    if ((data.uFlags & NIF_ICON) && (adding || data.hIcon != s.picture)) {
        s.picture = data.hIcon;
        if (icon.xembed) icon.xembed->setIcon(pictures_.Icon(data.hIcon));
        if (icon.item) icon.item->SetPicture(pictures_.Image(data.hIcon));
    }
    if (data.uFlags & NIF_TIP) {
        std::string tip = FromAnsi(TipBytes(data), codePage_);
        if (adding || tip != s.tip) {
            s.tip = std::move(tip);
            if (icon.xembed) icon.xembed->setToolTip(QString::fromStdString(s.tip));
            if (icon.item) icon.item->SetToolTip(QString::fromStdString(s.tip));
        }
    }
}

bool TrayArea::Notify(std::uint32_t message, const NOTIFYICONDATA& data) {
    auto it = icons_.find(data.uID);
    switch (message) {
        case NIM_ADD: {
            if (it != icons_.end()) return false;
            if (!watches_) watches_ = std::make_unique<Watches>(*this);
            auto icon = std::make_unique<Icon>();
            const std::uint32_t id = data.uID;
            Apply(*icon, data, true);
            icons_.emplace(id, std::move(icon));
            added_.push_back(id);
            // The icons added together go into the host together, in reading
            // order, once this event is done.
            if (!placing_) {
                placing_ = true;
                QTimer::singleShot(0, &context_, [this] {
                    placing_ = false;
                    host_ = TrayHost::None;
                    xembedOrderChecked_ = false;
                    MoveTo(Wanted());
                });
            }
            return true;
        }
        case NIM_MODIFY:
            if (it == icons_.end()) return false;
            Apply(*it->second, data, false);
            return true;
        case NIM_DELETE: {
            if (it == icons_.end()) return false;
            std::unique_ptr<Icon> icon = std::move(it->second);
            icons_.erase(it);
            std::erase(added_, data.uID);
            if (icon->xembed) {
                icon->xembed->hide();
                // Deleting may be asked for from within the icon's own click.
                icon->xembed.release()->deleteLater();
            }
            // Leaving the bus takes the item out of every host.
            icon->item.reset();
            return true;
        }
        default: return false;
    }
}

const TrayArea::Shown* TrayArea::Find(std::uint32_t id) const {
    auto it = icons_.find(id);
    return it == icons_.end() ? nullptr : &it->second->shown;
}

void TrayArea::MenuThroughHost(std::uint32_t id, QMenu& menu) {
    if (!QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) return;
    hostMenus_[id] = &menu;
    auto it = icons_.find(id);
    if (it != icons_.end() && it->second->item) it->second->item->ExportMenu(menu);
}

QRect TrayArea::Anchor(std::uint32_t id) const {
    auto it = icons_.find(id);
    if (it == icons_.end()) return {};
    const Icon& icon = *it->second;
    if (host_ == TrayHost::XEmbed && icon.xembed) return icon.xembed->geometry();
    if (host_ == TrayHost::StatusNotifier && icon.pressPlaced) return QRect(icon.pressedAt, QSize(1, 1));
    return {};
}

void TrayArea::Deliver(std::uint32_t id, std::uint32_t mouseMessage) {
    auto it = icons_.find(id);
    if (it == icons_.end()) return;
    const Shown& s = it->second->shown;
    // Only an icon registered with a callback message reports anything.
    if (!(s.flags & NIF_MESSAGE) || !callback_) return;
    callback_(s.window, s.callbackMessage, mouseMessage);
}

}  // namespace kelvo

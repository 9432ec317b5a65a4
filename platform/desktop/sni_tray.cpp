#include "platform/desktop/sni_tray.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <optional>

#include "platform/desktop/sd_bus_loop.h"
#include "platform/desktop/sni_bus_item.h"
#include "platform/desktop/sni_host_traits.h"
#include "platform/linux/event_loop.h"
#include "tray/tray_icons.h"

namespace kelvo {

namespace {

using namespace std::chrono_literals;

constexpr const char* kWatcher = "org.kde.StatusNotifierWatcher";
constexpr const char* kWatcherPath = "/StatusNotifierWatcher";
constexpr const char* kBus = "org.freedesktop.DBus";
constexpr const char* kBusPath = "/org/freedesktop/DBus";

// A watcher answers at once when it is well; one that takes longer than
// these is taken for hung. Registering may wait for the host's start.
constexpr std::uint64_t kAskDeadlineUsec = 3'000'000;
constexpr std::uint64_t kRegisterDeadlineUsec = 10'000'000;
// Retries (an unanswering watcher, a bus that is gone) back off to this.
constexpr auto kFirstRetry = 2s;
constexpr auto kLastRetry = 30s;
// A host makes an item's entry once its properties are in, and two items
// read at once can come out either way round: the next item goes to the
// watcher once the host has read the one before. A watcher whose host
// reads nothing (or none yet) gets it after this.
constexpr auto kReadWait = 3s;

struct ItemNames {
    const char* id;
    const char* title;
};

ItemNames NamesOf(std::uint32_t iconId) {
    if (iconId == kLevelIconId) return {"kelvo-level", ""};
    if (iconId == kTimeIconId) return {"kelvo-time", "Kelvo 残り時間"};
    return {nullptr, "Kelvo"};
}

bool TimedOut(const sd_bus_error* error) {
    return error &&
           (sd_bus_error_has_name(error, SD_BUS_ERROR_NO_REPLY) || sd_bus_error_has_name(error, SD_BUS_ERROR_TIMEOUT));
}

}  // namespace

class SniTray::Impl {
public:
    Impl(EventLoop& loop, SniTrayCallbacks callbacks) : loop_(loop), callbacks_(std::move(callbacks)) { Connect(); }
    ~Impl() { *alive_ = false; }

    struct Icon {
        std::uint32_t id = 0;
        SniPicture picture;
        std::string tip;
        bool exportMenu = false;
        std::unique_ptr<SniBusItem> item;
    };

    // Runs `fn` from the loop after `delay`, unless this tray is gone by then.
    EventLoop::Id Post(std::chrono::milliseconds delay, std::function<void()> fn) {
        return loop_.After(delay, [alive = alive_, fn = std::move(fn)] {
            if (*alive) fn();
        });
    }
    void CancelTimer(EventLoop::Id& timer) {
        if (timer) loop_.Cancel(timer);
        timer = 0;
    }

    // --- the control connection: the watcher's owner --------------------

    void Connect() {
        CancelTimer(reconnect_);
        sd_bus* bus = nullptr;
        if (sd_bus_open_user(&bus) < 0) {
            Settle(false);
            Reconnect();
            return;
        }
        control_ = std::make_unique<BusOnLoop>(loop_, bus, [this] { BusDied(); });
        sd_bus_unref(bus);
        const std::string owners = std::string("type='signal',sender='") + kBus + "',path='" + kBusPath +
                                   "',interface='" + kBus + "',member='NameOwnerChanged',arg0='" + kWatcher + "'";
        sd_bus_add_match_async(control_->Bus(), nullptr, owners.c_str(), OnOwnerChanged, nullptr, this);
        for (const char* member : {"StatusNotifierHostRegistered", "StatusNotifierHostUnregistered"}) {
            const std::string hosts = std::string("type='signal',sender='") + kWatcher + "',path='" + kWatcherPath +
                                      "',interface='" + kWatcher + "',member='" + member + "'";
            sd_bus_add_match_async(control_->Bus(), nullptr, hosts.c_str(), OnHostChanged, nullptr, this);
        }
        sd_bus_message* call = nullptr;
        if (sd_bus_message_new_method_call(control_->Bus(), &call, kBus, kBusPath, kBus, "GetNameOwner") >= 0 &&
            sd_bus_message_append(call, "s", kWatcher) >= 0) {
            CallAsync(*control_, call, kAskDeadlineUsec, [this](sd_bus_message* reply, const sd_bus_error* error) {
                // The bus answers: a later loss starts over at the first retry.
                if (!TimedOut(error)) reconnectDelay_ = kFirstRetry;
                const char* owner = nullptr;
                OwnerIs(reply && sd_bus_message_read(reply, "s", &owner) >= 0 && owner ? owner : "");
            });
        }
        sd_bus_message_unref(call);
        control_->Refresh();
    }

    static int OnOwnerChanged(sd_bus_message* m, void* userdata, sd_bus_error*) {
        const char *name = nullptr, *before = nullptr, *after = nullptr;
        if (sd_bus_message_read(m, "sss", &name, &before, &after) < 0) return 0;
        static_cast<Impl*>(userdata)->OwnerIs(after ? after : "");
        return 0;
    }

    // A host came to a watcher that had none, or went from one that had
    // it: ask again.
    static int OnHostChanged(sd_bus_message* m, void* userdata, sd_bus_error*) {
        auto& self = *static_cast<Impl*>(userdata);
        const bool came = std::strcmp(sd_bus_message_get_member(m), "StatusNotifierHostRegistered") == 0;
        if ((came && self.waitingForHost_) || (!came && self.available_)) self.StartRound();
        return 0;
    }

    void OwnerIs(const std::string& owner) {
        if (owner == owner_ && (owner.empty() || roundUnderWay_ || available_)) {
            // No watcher from the first answer on: that is known now too.
            if (owner.empty()) Settle(false);
            return;
        }
        owner_ = owner;
        program_.clear();
        if (owner_.empty()) {
            ++generation_;
            roundUnderWay_ = false;
            waitingForHost_ = false;
            CancelTimer(retry_);
            retryDelay_ = kFirstRetry;
            SetAvailable(false);
            return;
        }
        retryDelay_ = kFirstRetry;
        StartRound();
    }

    // --- one round: who hosts, then the items in order ------------------

    void StartRound() {
        CancelTimer(retry_);
        waitingForHost_ = false;
        if (owner_.empty() || !control_ || control_->Dead()) return;
        const unsigned generation = ++generation_;
        roundUnderWay_ = true;
        sd_bus_message* call = nullptr;
        if (sd_bus_message_new_method_call(control_->Bus(), &call, kBus, kBusPath, kBus,
                                           "GetConnectionUnixProcessID") >= 0 &&
            sd_bus_message_append(call, "s", owner_.c_str()) >= 0) {
            CallAsync(*control_, call, kAskDeadlineUsec,
                      [this, generation](sd_bus_message* reply, const sd_bus_error*) {
                          if (generation != generation_) return;
                          std::uint32_t pid = 0;
                          if (reply) sd_bus_message_read(reply, "u", &pid);
                          program_ = ProgramOfPid(pid);
                          traits_ = SniHostTraitsOf(program_);
                          if (traits_.xfconfIconSize)
                              AskXfceIconSize(generation);
                          else
                              AskHost(generation);
                      });
        }
        sd_bus_message_unref(call);
    }

    // The icon size of xfce4-panel's tray plug-in, from its settings.
    void AskXfceIconSize(unsigned generation) {
        xfceIconSize_ = 0;
        const std::string prefix = "panel-", suffix = "-systray";
        std::string plugin;
        if (program_.size() > prefix.size() + suffix.size() && program_.rfind(prefix, 0) == 0)
            plugin = program_.substr(prefix.size(), program_.size() - prefix.size() - suffix.size());
        sd_bus_message* call = nullptr;
        const std::string property = "/plugins/plugin-" + plugin + "/icon-size";
        if (plugin.empty() ||
            sd_bus_message_new_method_call(control_->Bus(), &call, "org.xfce.Xfconf", "/org/xfce/Xfconf",
                                           "org.xfce.Xfconf", "GetProperty") < 0 ||
            sd_bus_message_append(call, "ss", "xfce4-panel", property.c_str()) < 0 ||
            !CallAsync(*control_, call, kAskDeadlineUsec,
                       [this, generation](sd_bus_message* reply, const sd_bus_error*) {
                           if (generation != generation_) return;
                           const char* type = nullptr;
                           if (reply && sd_bus_message_peek_type(reply, nullptr, &type) > 0 && type &&
                               std::strcmp(type, "i") == 0) {
                               std::int32_t size = 0;
                               if (sd_bus_message_read(reply, "v", "i", &size) >= 0) xfceIconSize_ = size;
                           } else if (reply && type && std::strcmp(type, "u") == 0) {
                               std::uint32_t size = 0;
                               if (sd_bus_message_read(reply, "v", "u", &size) >= 0)
                                   xfceIconSize_ = static_cast<int>(size);
                           }
                           AskHost(generation);
                       })) {
            AskHost(generation);
        }
        sd_bus_message_unref(call);
    }

    // A watcher with no host shows the items nowhere: until one is there
    // the icons are for another tray. A watcher that has just come lists
    // items to its host as they arrive once the host is there, but hands a
    // host that comes later the list in an order of its own: the items go
    // in once the host is there.
    void AskHost(unsigned generation) {
        for (Icon& icon : icons_)
            Dress(icon);
        sd_bus_message* call = nullptr;
        if (sd_bus_message_new_method_call(control_->Bus(), &call, kWatcher, kWatcherPath,
                                           "org.freedesktop.DBus.Properties", "Get") < 0 ||
            sd_bus_message_append(call, "ss", kWatcher, "IsStatusNotifierHostRegistered") < 0 ||
            !CallAsync(*control_, call, kAskDeadlineUsec,
                       [this, generation](sd_bus_message* reply, const sd_bus_error* error) {
                           if (generation != generation_) return;
                           if (TimedOut(error)) {
                               Unanswered(generation);
                               return;
                           }
                           int there = 1;  // a watcher without the property: go ahead
                           if (reply) sd_bus_message_read(reply, "v", "b", &there);
                           if (there) {
                               RegisterAll(generation);
                               return;
                           }
                           // Asked again when the watcher says a host came,
                           // and now and then in case it does not say.
                           roundUnderWay_ = false;
                           SetAvailable(false);
                           waitingForHost_ = true;
                           CancelTimer(retry_);
                           retry_ = Post(std::chrono::duration_cast<std::chrono::milliseconds>(retryDelay_), [this] {
                               retry_ = 0;
                               StartRound();
                           });
                           retryDelay_ = std::min<std::chrono::seconds>(retryDelay_ * 2, kLastRetry);
                       })) {
            Unanswered(generation);
        }
        sd_bus_message_unref(call);
    }

    void RegisterAll(unsigned generation) {
        if (generation != generation_) return;
        queue_.clear();
        for (const Icon& icon : icons_)
            queue_.push_back(icon.id);
        if (traits_.newestFirst) std::reverse(queue_.begin(), queue_.end());
        queueGeneration_ = generation;
        inFlight_ = false;
        awaitingRead_.reset();
        CancelTimer(readTimer_);
        RegisterNext(generation);
    }

    Icon* Find(std::uint32_t id) {
        for (Icon& icon : icons_)
            if (icon.id == id) return &icon;
        return nullptr;
    }

    // One after the other: the watcher lists items in the order it hears
    // of them, and each item has a connection of its own.
    // Called again as each reply or item name comes: only the round whose
    // queue this is goes on, and never while a registration is on its way.
    void RegisterNext(unsigned generation) {
        if (generation != generation_ || generation != queueGeneration_ || inFlight_ || awaitingRead_) return;
        while (!queue_.empty()) {
            Icon* icon = Find(queue_.front());
            if (!icon) {
                queue_.erase(queue_.begin());
                continue;
            }
            // An item whose name was refused is made afresh.
            if (icon->item && icon->item->Refused()) icon->item.reset();
            if (!icon->item && !OpenItem(*icon)) {
                queue_.erase(queue_.begin());
                continue;
            }
            // Its name is on the way: this goes on when it is there.
            if (!icon->item->Named()) return;
            SniBusItem& item = *icon->item;
            const std::uint32_t id = icon->id;
            item.ExpectRead();
            sd_bus_message* call = nullptr;
            const bool sent =
                sd_bus_message_new_method_call(item.Connection()->Bus(), &call, kWatcher, kWatcherPath, kWatcher,
                                               "RegisterStatusNotifierItem") >= 0 &&
                sd_bus_message_append(call, "s", traits_.registerByPath ? kSniItemPath : item.BusName().c_str()) >= 0 &&
                CallAsync(*item.Connection(), call, kRegisterDeadlineUsec,
                          [this, generation, id](sd_bus_message*, const sd_bus_error* error) {
                              if (generation != generation_) return;
                              inFlight_ = false;
                              if (error) {
                                  Unanswered(generation);
                                  return;
                              }
                              if (!queue_.empty()) queue_.erase(queue_.begin());
                              const Icon* done = Find(id);
                              if (!queue_.empty() && done && done->item && !done->item->Read()) {
                                  WaitForRead(generation, id);
                                  return;
                              }
                              RegisterNext(generation);
                          });
            sd_bus_message_unref(call);
            if (sent)
                inFlight_ = true;
            else
                Unanswered(generation);
            return;
        }
        roundUnderWay_ = false;
        retryDelay_ = kFirstRetry;
        SetAvailable(true);
    }

    void WaitForRead(unsigned generation, std::uint32_t id) {
        awaitingRead_ = id;
        CancelTimer(readTimer_);
        readTimer_ = Post(kReadWait, [this, generation] {
            readTimer_ = 0;
            if (generation != generation_) return;
            awaitingRead_.reset();
            RegisterNext(generation);
        });
    }

    void ItemRead(std::uint32_t id) {
        if (awaitingRead_ != id) return;
        awaitingRead_.reset();
        CancelTimer(readTimer_);
        // Not from inside the item's dispatch.
        Post(0ms, [this, generation = queueGeneration_] { RegisterNext(generation); });
    }

    // No answer in time (or a refusal): no host for now; ask again later.
    void Unanswered(unsigned generation) {
        if (generation != generation_) return;
        ++generation_;
        roundUnderWay_ = false;
        SetAvailable(false);
        CancelTimer(retry_);
        retry_ = Post(std::chrono::duration_cast<std::chrono::milliseconds>(retryDelay_), [this] {
            retry_ = 0;
            StartRound();
        });
        retryDelay_ = std::min<std::chrono::seconds>(retryDelay_ * 2, kLastRetry);
    }

    // --- the items ------------------------------------------------------

    bool OpenItem(Icon& icon) {
        const ItemNames names = NamesOf(icon.id);
        const std::string id = names.id ? names.id : "kelvo-" + std::to_string(icon.id);
        const std::string busName =
            "org.kde.StatusNotifierItem-" + std::to_string(::getpid()) + "-" + std::to_string(icon.id);
        const std::uint32_t iconId = icon.id;
        SniBusItem::Hooks hooks;
        hooks.press = [this, iconId](SniPressKind kind, int x, int y) { Pressed(iconId, kind, x, y); };
        hooks.menuClicked = [this](int menuId) {
            const auto item = SniMenuItemOf(menuId);
            if (!item) return;
            // After the reply, from the loop: the command may open a window
            // and wait for it.
            Post(0ms, [this, chosen = *item] {
                if (callbacks_.menuItem) callbacks_.menuItem(chosen);
            });
        };
        hooks.aboutToShow = [this] {
            if (callbacks_.menuAboutToShow) callbacks_.menuAboutToShow();
        };
        hooks.menuOpenedOrClosed = [this] {
            Post(0ms, [this] {
                if (callbacks_.menuOpenedOrClosed) callbacks_.menuOpenedOrClosed();
            });
        };
        hooks.named = [this](bool ok) {
            if (ok)
                RegisterNext(generation_);
            else
                Unanswered(generation_);
        };
        hooks.dead = [this] { BusDied(); };
        hooks.read = [this, iconId] { ItemRead(iconId); };
        icon.item = std::make_unique<SniBusItem>(loop_, busName, id, names.title, std::move(hooks));
        Dress(icon);
        if (!icon.item->Open()) {
            Post(0ms, [this] { BusDied(); });
            return false;
        }
        return true;
    }

    void Pressed(std::uint32_t iconId, SniPressKind kind, int x, int y) {
        Icon* icon = Find(iconId);
        // The host shows the menu itself on a primary press; an Activate
        // that comes anyway (a double click) is no second press.
        if (!icon || (kind == SniPressKind::Primary && icon->item && icon->item->MenuMode() == SniMenuMode::Full))
            return;
        SniPress press{iconId, kind, x, y, program_};
        Post(0ms, [this, press] {
            if (callbacks_.press) callbacks_.press(press);
        });
    }

    std::vector<int> PixmapSizes(const SniPicture& art) const { return SniPixmapSizes(traits_, xfceIconSize_, art); }

    SniMenuMode MenuModeOf(const Icon& icon) const {
        if (icon.exportMenu) return SniMenuMode::Full;
        if (traits_.needsMenu) return icon.id == kTimeIconId ? SniMenuMode::Full : SniMenuMode::Empty;
        return SniMenuMode::None;
    }

    // What the item shows, as this host wants it.
    void Dress(Icon& icon) {
        if (!icon.item) return;
        icon.item->SetPixmaps(SniPixmapsOf(icon.picture, PixmapSizes(icon.picture)));
        icon.item->SetToolTip(icon.tip);
        icon.item->SetMenuMode(MenuModeOf(icon));
        SniMenuState state = menu_;
        if (traits_.showsNoTips) state.tipLine = icon.tip;
        icon.item->SetMenuState(state);
    }

    // --- availability and the bus's end ---------------------------------

    void SetAvailable(bool available) {
        const bool changed = available != available_ || !settled_;
        available_ = available;
        settled_ = true;
        if (!changed) return;
        Post(0ms, [this, available] {
            if (callbacks_.hostChanged) callbacks_.hostChanged(available);
        });
    }
    void Settle(bool available) {
        if (!settled_) SetAvailable(available);
    }

    void BusDied() {
        if (tearingDown_) return;
        tearingDown_ = true;
        // Not from inside a connection's own handlers.
        Post(0ms, [this] {
            tearingDown_ = false;
            ++generation_;
            roundUnderWay_ = false;
            waitingForHost_ = false;
            CancelTimer(retry_);
            for (Icon& icon : icons_)
                icon.item.reset();
            control_.reset();
            owner_.clear();
            program_.clear();
            SetAvailable(false);
            Reconnect();
        });
    }

    void Reconnect() {
        CancelTimer(reconnect_);
        reconnect_ = Post(std::chrono::duration_cast<std::chrono::milliseconds>(reconnectDelay_), [this] {
            reconnect_ = 0;
            Connect();
        });
        reconnectDelay_ = std::min<std::chrono::seconds>(reconnectDelay_ * 2, kLastRetry);
    }

    // Icons added together go to the host together, in reading order,
    // once the caller's event is done.
    void IconsChanged() {
        if (roundPending_) return;
        roundPending_ = true;
        Post(0ms, [this] {
            roundPending_ = false;
            if (!owner_.empty()) StartRound();
        });
    }

    EventLoop& loop_;
    SniTrayCallbacks callbacks_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    std::vector<Icon> icons_;  // in reading order
    std::unique_ptr<BusOnLoop> control_;
    std::string owner_;
    std::string program_;
    SniHostTraits traits_;
    int xfceIconSize_ = 0;
    SniMenuState menu_{false, true, {}};
    std::vector<std::uint32_t> queue_;
    unsigned generation_ = 0;       // a newer round makes an older one's answers stale
    unsigned queueGeneration_ = 0;  // the round `queue_` belongs to
    bool inFlight_ = false;         // a registration of queue_'s front awaits its reply
    // The icon whose first read by the host the queue awaits.
    std::optional<std::uint32_t> awaitingRead_;
    bool roundUnderWay_ = false;
    bool roundPending_ = false;
    bool waitingForHost_ = false;
    bool available_ = false;
    bool settled_ = false;
    bool tearingDown_ = false;
    EventLoop::Id retry_ = 0;
    EventLoop::Id readTimer_ = 0;
    EventLoop::Id reconnect_ = 0;
    std::chrono::seconds retryDelay_ = kFirstRetry;
    std::chrono::seconds reconnectDelay_ = kFirstRetry;
};

SniTray::SniTray(EventLoop& loop, SniTrayCallbacks callbacks)
    : impl_(std::make_unique<Impl>(loop, std::move(callbacks))) {}

SniTray::~SniTray() = default;

bool SniTray::Add(std::uint32_t iconId, const SniPicture& picture, const std::string& tip) {
    if (impl_->Find(iconId)) return false;
    Impl::Icon icon;
    icon.id = iconId;
    icon.picture = picture;
    icon.tip = tip;
    impl_->icons_.push_back(std::move(icon));
    impl_->IconsChanged();
    return true;
}

bool SniTray::Update(std::uint32_t iconId, const SniPicture& picture, const std::string& tip) {
    Impl::Icon* icon = impl_->Find(iconId);
    if (!icon) return false;
    icon->picture = picture;
    icon->tip = tip;
    impl_->Dress(*icon);
    return true;
}

bool SniTray::Remove(std::uint32_t iconId) {
    auto& icons = impl_->icons_;
    auto it = std::find_if(icons.begin(), icons.end(), [&](const Impl::Icon& i) { return i.id == iconId; });
    if (it == icons.end()) return false;
    // Leaving the bus takes the item out of every host.
    icons.erase(it);
    // A registration under way may have been waiting for it.
    if (impl_->roundUnderWay_) impl_->IconsChanged();
    return true;
}

void SniTray::SetMenuChecks(bool start, bool end) {
    impl_->menu_.start = start;
    impl_->menu_.end = end;
    for (Impl::Icon& icon : impl_->icons_)
        impl_->Dress(icon);
}

void SniTray::ExportMenu(std::uint32_t iconId, bool on) {
    Impl::Icon* icon = impl_->Find(iconId);
    if (!icon || icon->exportMenu == on) return;
    icon->exportMenu = on;
    impl_->Dress(*icon);
}

bool SniTray::Available() const { return impl_->available_; }

bool SniTray::Settled() const { return impl_->settled_; }

std::string SniTray::HostProgram() const { return impl_->program_; }

}  // namespace kelvo

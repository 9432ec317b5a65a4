#include "platform/desktop/tray_area.h"

#include <QEvent>
#include <QSystemTrayIcon>

#include "platform/desktop/tray_pictures.h"

namespace kelvo {

namespace {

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

}  // namespace

struct TrayArea::Icon {
    Shown shown;
    std::unique_ptr<HoverTrayIcon> qt;
};

TrayArea::TrayArea(const TrayPictures& pictures, const CodePage& codePage, Callback callback)
    : pictures_(pictures), codePage_(codePage), callback_(std::move(callback)) {}

TrayArea::~TrayArea() = default;

void TrayArea::Apply(Icon& icon, const NOTIFYICONDATA& data, bool adding) {
    Shown& s = icon.shown;
    s.window = data.hWnd;
    if (adding) s.flags = 0;
    s.flags |= data.uFlags & (NIF_MESSAGE | NIF_ICON | NIF_TIP);
    if (data.uFlags & NIF_MESSAGE) s.callbackMessage = data.uCallbackMessage;
    if ((data.uFlags & NIF_ICON) && (adding || data.hIcon != s.picture)) {
        s.picture = data.hIcon;
        icon.qt->setIcon(pictures_.Icon(data.hIcon));
    }
    if (data.uFlags & NIF_TIP) {
        std::string tip = FromAnsi(TipBytes(data), codePage_);
        if (adding || tip != s.tip) {
            s.tip = std::move(tip);
            icon.qt->setToolTip(QString::fromStdString(s.tip));
        }
    }
}

bool TrayArea::Notify(std::uint32_t message, const NOTIFYICONDATA& data) {
    auto it = icons_.find(data.uID);
    switch (message) {
    case NIM_ADD: {
        if (it != icons_.end()) return false;
        auto icon = std::make_unique<Icon>();
        const std::uint32_t id = data.uID;
        icon->qt = std::make_unique<HoverTrayIcon>([this, id] { Deliver(id, WM_MOUSEMOVE); });
        // Queued: a StatusNotifierItem host waits for the reply to its
        // Activate call, which must not wait for the menu to close.
        QObject::connect(icon->qt.get(), &QSystemTrayIcon::activated, icon->qt.get(),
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
        Apply(*icon, data, true);
        icon->qt->show();
        icons_.emplace(id, std::move(icon));
        return true;
    }
    case NIM_MODIFY:
        if (it == icons_.end()) return false;
        Apply(*it->second, data, false);
        return true;
    case NIM_DELETE:
        if (it == icons_.end()) return false;
        it->second->qt->hide();
        // Deleting may be asked for from within the icon's own click.
        it->second->qt.release()->deleteLater();
        icons_.erase(it);
        return true;
    default:
        return false;
    }
}

const TrayArea::Shown* TrayArea::Find(std::uint32_t id) const {
    auto it = icons_.find(id);
    return it == icons_.end() ? nullptr : &it->second->shown;
}

QSystemTrayIcon* TrayArea::QtIcon(std::uint32_t id) const {
    auto it = icons_.find(id);
    return it == icons_.end() ? nullptr : it->second->qt.get();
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

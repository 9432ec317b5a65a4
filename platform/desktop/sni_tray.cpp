#include "platform/desktop/sni_tray.h"

#include <map>

#include "platform/linux/event_loop.h"

namespace kelvo {

// Not yet on the bus: the icons are kept, and no host is ever available,
// so the caller shows them in an XEmbed tray.
class SniTray::Impl {
public:
    Impl(EventLoop& loop, SniTrayCallbacks callbacks) : loop_(loop), callbacks_(std::move(callbacks)) {}

    struct Icon {
        SniPicture picture;
        std::string tip;
        bool menu = false;
    };

    EventLoop& loop_;
    SniTrayCallbacks callbacks_;
    std::map<std::uint32_t, Icon> icons_;
    std::vector<std::uint32_t> order_;
    bool start_ = false;
    bool end_ = true;
};

SniTray::SniTray(EventLoop& loop, SniTrayCallbacks callbacks)
    : impl_(std::make_unique<Impl>(loop, std::move(callbacks))) {}

SniTray::~SniTray() = default;

bool SniTray::Add(std::uint32_t iconId, const SniPicture& picture, const std::string& tip) {
    if (!impl_->icons_.emplace(iconId, Impl::Icon{picture, tip, false}).second) return false;
    impl_->order_.push_back(iconId);
    return true;
}

bool SniTray::Update(std::uint32_t iconId, const SniPicture& picture, const std::string& tip) {
    auto it = impl_->icons_.find(iconId);
    if (it == impl_->icons_.end()) return false;
    it->second.picture = picture;
    it->second.tip = tip;
    return true;
}

bool SniTray::Remove(std::uint32_t iconId) {
    if (impl_->icons_.erase(iconId) == 0) return false;
    std::erase(impl_->order_, iconId);
    return true;
}

void SniTray::SetMenuChecks(bool start, bool end) {
    impl_->start_ = start;
    impl_->end_ = end;
}

void SniTray::ExportMenu(std::uint32_t iconId, bool on) {
    auto it = impl_->icons_.find(iconId);
    if (it != impl_->icons_.end()) it->second.menu = on;
}

bool SniTray::Available() const { return false; }

std::string SniTray::HostProgram() const { return {}; }

}  // namespace kelvo

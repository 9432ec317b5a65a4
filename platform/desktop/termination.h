// SIGTERM, SIGINT and SIGHUP as events of the event loop: a task manager,
// `kill` or a closed terminal asks the program to close, and it closes the
// way Quit does. The signals are caught, never blocked: a blocked mask would
// be inherited by every process the program starts (the D-Bus session it
// auto-launches, a sound server), and those would then ignore `kill`.
#pragma once

#include <functional>
#include <memory>

class QSocketNotifier;

namespace kelvo {

class TerminationSignals {
public:
    // Calls `onSignal` from the event loop for each signal that arrives.
    // One instance at a time.
    explicit TerminationSignals(std::function<void()> onSignal);
    ~TerminationSignals();
    TerminationSignals(const TerminationSignals&) = delete;
    TerminationSignals& operator=(const TerminationSignals&) = delete;

private:
    int readFd_ = -1;
    std::unique_ptr<QSocketNotifier> notifier_;
    std::function<void()> onSignal_;
};

}  // namespace kelvo

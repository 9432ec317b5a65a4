// SIGTERM, SIGINT and SIGHUP as events of the event loop: a task manager,
// `kill` or a closed terminal asks the program to close, and it closes the
// way Quit does. The signals must be blocked before any thread starts, so
// BlockTerminationSignals comes first in main.
#pragma once

#include <functional>
#include <memory>

class QSocketNotifier;

namespace kelvo {

void BlockTerminationSignals();

class TerminationSignals {
public:
    // Calls `onSignal` from the event loop for each signal that arrives.
    explicit TerminationSignals(std::function<void()> onSignal);
    ~TerminationSignals();
    TerminationSignals(const TerminationSignals&) = delete;
    TerminationSignals& operator=(const TerminationSignals&) = delete;

private:
    int fd_ = -1;
    std::unique_ptr<QSocketNotifier> notifier_;
    std::function<void()> onSignal_;
};

}  // namespace kelvo

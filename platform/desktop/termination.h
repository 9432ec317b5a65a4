// SIGTERM, SIGINT and SIGHUP as events of the event loop: a task manager,
// `kill` or a closed terminal asks the program to close, and it closes the
// way Quit does. The signals are caught, never blocked: a blocked mask would
// be inherited by every process the program starts (the D-Bus session it
// auto-launches, a sound server), and those would then ignore `kill`.
//
// The event loop may be held up (a sound playing, a read the kernel does
// not finish), so a thread of its own also hears each signal: it cuts short
// what can be cut short at once, and if the program has still not ended a
// moment later it ends it without the event loop. The icons go with it all
// the same: the X server destroys a client's windows, the tray's XEmbed
// icons among them, when its connection closes, and the session bus drops
// its names, and with them the StatusNotifierItems, the same way.
#pragma once

#include <chrono>
#include <functional>
#include <thread>

namespace kelvo {

// Ends every connection of the process (the X server's, the session
// bus's, the sound server's) at once, as its end would. A thread stuck in a
// read the kernel does not finish keeps a process, and so its connections,
// alive past its end; the tray drops the icons only when the connections
// go. Safe from any thread; it allocates nothing and takes no lock.
void DropConnections();

class TerminationSignals {
public:
    // How the event loop is asked to call `ready` whenever `fd` can be read.
    using FdWatch = std::function<void(int fd, std::function<void()> ready)>;

    // Calls `onSignal` from the event loop for each signal that arrives, and
    // `interrupt` (which must be safe to call from any thread) from the
    // signals' own thread at once. When the program is still running
    // `grace` after a signal, that thread ends it (exit status 0).
    // One instance at a time.
    //
    // `ownThread` false: the signals' thread is the caller's, in Serve().
    // The kernel hands a process's signal to its main thread whenever that
    // thread can take it, so a main thread stuck in a read it cannot leave
    // (a FUSE or NFS folder) would hold the signal back: a program whose
    // event loop may get stuck so runs the loop on another thread and
    // serves the signals on the main one.
    TerminationSignals(const FdWatch& watch, std::function<void()> onSignal, std::function<void()> interrupt = {},
                       std::chrono::milliseconds grace = std::chrono::milliseconds(1000), bool ownThread = true);
    // Waits for signals on this thread until StopServing (from any thread).
    void Serve();
    void StopServing();
    ~TerminationSignals();
    TerminationSignals(const TerminationSignals&) = delete;
    TerminationSignals& operator=(const TerminationSignals&) = delete;

private:
    void Watch();
    void Drain();

    int readFd_ = -1;
    int watchReadFd_ = -1;
    int watchWriteFd_ = -1;
    std::function<void()> onSignal_;
    std::function<void()> interrupt_;
    std::chrono::milliseconds grace_;
    std::thread watcher_;
};

}  // namespace kelvo

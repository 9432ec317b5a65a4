"""Waits that end, and helpers that end with the test.

A test that reads a pipe or waits for a process without a bound hangs
instead of failing when the program under test does not start. A test that
is killed (ctest's timeout kills the whole tree with SIGKILL) can run no
clean-up of its own, so its helpers die with it and its mounts live in a
mount namespace that goes with its last process.
"""

import ctypes
import os
import select
import signal
import subprocess
import sys
import time

PR_SET_PDEATHSIG = 1
CLONE_NEWNS = 0x00020000
MS_REC, MS_PRIVATE = 0x4000, 0x40000


class Failure(Exception):
    pass


class Lines:
    """The lines of a pipe (a file object or a descriptor), each waited for
    until a deadline. Reads the descriptor itself: nothing else may read it."""

    def __init__(self, pipe):
        self.fd = pipe if isinstance(pipe, int) else pipe.fileno()
        self.pending = b""
        self.ended = False

    def next(self, what, timeout=10.0, deadline=None):
        """The next line with its newline; "" at the end of the pipe. Raises
        Failure when none has come by the deadline (a time.monotonic() value;
        else timeout seconds from now)."""
        if deadline is None:
            deadline = time.monotonic() + timeout
        while b"\n" not in self.pending and not self.ended:
            left = deadline - time.monotonic()
            if left <= 0:
                raise Failure("timed out waiting for " + what)
            if select.select([self.fd], [], [], left)[0]:
                data = os.read(self.fd, 65536)
                self.ended = not data
                self.pending += data
        line, newline, self.pending = self.pending.partition(b"\n")
        return (line + newline).decode(errors="replace")


def first_line(fd, what, timeout=10.0):
    """The first line written to a pipe's read end, which is then closed
    (a server's -displayfd or --print-address), without its newline."""
    try:
        return Lines(fd).next(what, timeout).strip()
    finally:
        os.close(fd)


def ended(proc, what, timeout=10.0):
    """Waits for proc to end; Failure when it has not by the timeout."""
    try:
        return proc.wait(timeout=timeout)
    except subprocess.TimeoutExpired:
        raise Failure("%s still runs %g s later" % (what, timeout))


def die_with_parent():
    """For preexec_fn: the child is killed when the test ends, however it ends."""
    ctypes.CDLL(None, use_errno=True).prctl(PR_SET_PDEATHSIG, signal.SIGKILL, 0, 0, 0)


def private_mounts():
    """Moves this process into a mount namespace of its own, whose mounts no
    one else sees and which goes with its last process. Root only."""
    libc = ctypes.CDLL(None, use_errno=True)
    if libc.unshare(CLONE_NEWNS) != 0 or libc.mount(b"none", b"/", None, MS_REC | MS_PRIVATE, None) != 0:
        raise Failure("no private mount namespace: " + os.strerror(ctypes.get_errno()))


def exit_on_termination():
    """SIGTERM and SIGHUP end the test through its finally clauses, as Ctrl+C does."""
    for sig in (signal.SIGTERM, signal.SIGHUP):
        signal.signal(sig, lambda number, _: sys.exit("stopped by %s" % signal.Signals(number).name))

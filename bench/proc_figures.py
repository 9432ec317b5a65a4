"""What a running process costs, read from /proc: memory from smaps_rollup,
CPU time from stat (and, finer, schedstat), context switches and threads
from each task's status."""

import glob
import os

CLOCK_TICK = os.sysconf("SC_CLK_TCK")


def _fields(path):
    found = {}
    with open(path) as f:
        for line in f:
            name, _, value = line.partition(":")
            found[name.strip()] = value.strip()
    return found


def memory_kb(pid):
    """{Pss, Rss, Private, Anonymous, ...} in kB."""
    kb = {}
    for name, value in _fields("/proc/%d/smaps_rollup" % pid).items():
        parts = value.split()
        if len(parts) == 2 and parts[1] == "kB":
            kb[name] = int(parts[0])
    kb["Private"] = kb.get("Private_Clean", 0) + kb.get("Private_Dirty", 0)
    return kb


def cpu_seconds(pid):
    """utime + stime from /proc/PID/stat, in seconds (clock-tick steps)."""
    with open("/proc/%d/stat" % pid) as f:
        rest = f.read().rpartition(")")[2].split()
    # Fields 14 and 15 of stat; rest starts at field 3.
    return (int(rest[11]) + int(rest[12])) / CLOCK_TICK


def tasks(pid):
    return glob.glob("/proc/%d/task/*" % pid)


def run_seconds(pid):
    """Time on a CPU summed over the threads (schedstat, nanoseconds), in
    seconds; None where the kernel keeps no schedstat."""
    total = 0
    for task in tasks(pid):
        try:
            with open(task + "/schedstat") as f:
                total += int(f.read().split()[0])
        except (FileNotFoundError, ProcessLookupError):
            continue  # a thread that ended meanwhile
        except OSError:
            return None
    return total / 1e9


def switches(pid):
    """Voluntary and involuntary context switches over all threads."""
    voluntary = involuntary = 0
    for task in tasks(pid):
        try:
            status = _fields(task + "/status")
        except (FileNotFoundError, ProcessLookupError):
            continue
        voluntary += int(status.get("voluntary_ctxt_switches", 0))
        involuntary += int(status.get("nonvoluntary_ctxt_switches", 0))
    return voluntary, involuntary


def threads(pid):
    return int(_fields("/proc/%d/status" % pid)["Threads"])


def thread_names(pid):
    names = []
    for task in sorted(tasks(pid), key=lambda t: int(os.path.basename(t))):
        try:
            with open(task + "/comm") as f:
                names.append(f.read().strip())
        except OSError:
            continue
    return names


def snapshot(pid):
    voluntary, involuntary = switches(pid)
    return {"cpu": cpu_seconds(pid), "run": run_seconds(pid), "voluntary": voluntary,
            "involuntary": involuntary, "threads": threads(pid)}


def mapped_files(pid):
    """The files a process maps (shared libraries, caches, fonts)."""
    files = set()
    with open("/proc/%d/maps" % pid) as f:
        for line in f:
            parts = line.split(None, 5)
            if len(parts) == 6 and parts[5].startswith("/"):
                files.add(parts[5].strip())
    return files


def other_sharers(pid, files, ours):
    """{pid: command} of processes outside ours that map any of these files:
    they share those pages and so lower this process's PSS."""
    found = {}
    for maps in glob.glob("/proc/[0-9]*/maps"):
        other = int(maps.split("/")[2])
        if other == pid or other in ours:
            continue
        try:
            theirs = mapped_files(other)
        except OSError:
            continue
        if theirs & files:
            try:
                with open("/proc/%d/cmdline" % other, "rb") as f:
                    found[other] = f.read().replace(b"\0", b" ").decode(errors="replace").strip()
            except OSError:
                found[other] = "?"
    return found


PAGE = os.sysconf("SC_PAGE_SIZE")
_PRESENT = 1 << 63
_PFN_MASK = (1 << 55) - 1
_ZERO_PAGE = 1 << 24  # kpageflags


def _mappings(pid, only_files=None):
    """(start, end, file or None) of a process's mappings; with only_files,
    just the mappings of those files."""
    found = []
    with open("/proc/%d/maps" % pid) as f:
        for line in f:
            parts = line.split(None, 5)
            name = parts[5].strip() if len(parts) == 6 else ""
            path = name if name.startswith("/") else None
            if only_files is not None and path not in only_files:
                continue
            start, end = (int(x, 16) for x in parts[0].split("-"))
            found.append((start, end, path))
    return found


def _frames(pid, mappings):
    """The physical frame of every resident page in these mappings."""
    frames = []
    with open("/proc/%d/pagemap" % pid, "rb") as pagemap:
        for start, end, _ in mappings:
            pagemap.seek(start // PAGE * 8)
            data = pagemap.read((end - start) // PAGE * 8)
            for i in range(0, len(data), 8):
                entry = int.from_bytes(data[i:i + 8], "little")
                if entry & _PRESENT:
                    frames.append(entry & _PFN_MASK)
    return frames


def pss_among(pid, ours):
    """PSS in kB as if only the processes in ours (and pid) ran: each
    resident page divided among its mappers that belong to ours, from
    pagemap and the kernel's page map counts (root only). Returns that
    total, the same sum with every mapper counted (which should equal the
    kernel's own Pss) and the first total by mapped file ("[anon]" for the
    rest); (None, None, {}) where frame numbers cannot be read."""
    try:
        counts = open("/proc/kpagecount", "rb")
        flags = open("/proc/kpageflags", "rb")
    except OSError:
        return None, None, {}
    with counts, flags:
        mine = _mappings(pid)
        files = {m[2] for m in mine if m[2]}
        frames = [(m[2], _frames(pid, [m])) for m in mine]
        if not any(f for _, fs in frames for f in fs):
            return None, None, {}  # frame numbers hidden from us
        # Mappers outside ours of the pages we share through files.
        outside = {}
        for maps in glob.glob("/proc/[0-9]*/maps"):
            other = int(maps.split("/")[2])
            if other == pid or other in ours:
                continue
            try:
                for frame in _frames(other, _mappings(other, files)):
                    outside[frame] = outside.get(frame, 0) + 1
            except OSError:
                continue
        among = everyone = 0.0
        by_file = {}
        for name, fs in frames:
            part = 0.0
            for frame in fs:
                flags.seek(frame * 8)
                if int.from_bytes(flags.read(8), "little") & _ZERO_PAGE:
                    continue
                counts.seek(frame * 8)
                mapped = max(1, int.from_bytes(counts.read(8), "little"))
                everyone += 1 / mapped
                part += 1 / max(1, mapped - outside.get(frame, 0))
            among += part
            key = name or "[anon]"
            by_file[key] = by_file.get(key, 0.0) + part * PAGE / 1024
    return among * PAGE / 1024, everyone * PAGE / 1024, by_file


def descendants(roots):
    """The pids in roots and all their descendants."""
    children = {}
    for stat in glob.glob("/proc/[0-9]*/stat"):
        try:
            with open(stat) as f:
                rest = f.read().rpartition(")")[2].split()
            children.setdefault(int(rest[1]), []).append(int(stat.split("/")[2]))
        except (OSError, IndexError, ValueError):
            continue
    found, todo = set(), list(roots)
    while todo:
        p = todo.pop()
        if p not in found:
            found.add(p)
            todo += children.get(p, [])
    return found

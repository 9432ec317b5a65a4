// The resident program's working set at rest. Start-up touches far more of
// the program's and its libraries' code and constants than a tick does
// (the loader's symbol tables, the X and D-Bus setup, the pictures'
// decoding), and those pages stay mapped: some 4 MiB of a resident set
// whose steady part is under 2 MiB. Once the program is at rest it hands
// them back, as the kernel would under memory pressure: the pages stay in
// the page cache, shared, and a page needed again is mapped again on its
// first use (a minor fault, no disk read while the file is cached).
#pragma once

#include <cstddef>

namespace kelvo {

struct TrimResult {
    bool read = false;          // /proc/self/smaps could be read
    std::size_t mappings = 0;   // ranges handed back
    std::size_t kilobytes = 0;  // resident kB in them before
};

// Unmaps from this process the resident pages of its private, read-only
// file mappings that hold no page of its own (no copy-on-write page: code,
// constants, locale data; never relocated data, the heap or a stack), read
// from /proc/self/smaps; their contents come back from the file on the
// next use. Then gives the allocator's free pages back (malloc_trim). Safe
// from any thread; meant for moments of rest (after start-up, after the
// windows' process has ended), not for every tick: reading smaps costs a
// millisecond or two.
TrimResult TrimWorkingSet();

}  // namespace kelvo

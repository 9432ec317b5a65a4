// Writes the benchmark's week of ticks as a kelvo-replay trace.
#include <cstdio>

#include "bench/week_trace.h"

int main() {
    for (const kelvo::TraceTick& t : kelvo::WeekTrace())
        std::printf("%.2f,%u,%u\n", static_cast<double>(t.clock), t.acLine, t.percent);
    return 0;
}

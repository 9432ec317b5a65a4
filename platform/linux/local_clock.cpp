/*
 * Turns one reading of the wall clock into seconds of the local day.
 */
#include "platform/linux/local_clock.h"

#include <ctime>

namespace kelvo {

double SecondsSinceLocalMidnight() {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    std::tm local{};
    ::localtime_r(&now.tv_sec, &local);
    // A leap second's 60 counts as 59, which keeps the sum below 86400.
    const double whole = local.tm_hour * 3600.0 + local.tm_min * 60.0 + (local.tm_sec > 59 ? 59 : local.tm_sec);
    return whole + static_cast<double>(now.tv_nsec) / 1e9;
}

}  // namespace kelvo

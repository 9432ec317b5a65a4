// The clock the monitor reads: seconds since local midnight.
#pragma once

namespace kelvo {

// With the fraction; 0 at local midnight, below 86400 (a leap or DST day
// still restarts at 0 at midnight).
double SecondsSinceLocalMidnight();

}  // namespace kelvo

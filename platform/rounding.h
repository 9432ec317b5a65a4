// Rounding to a whole number the one way the program uses: to the nearest,
// a half to the even one (2.5 to 2, 3.5 to 4), in the default rounding mode.
#pragma once

#include <cmath>
#include <cstdint>

namespace kelvo {

inline std::int32_t RoundHalfEven(double value) { return static_cast<std::int32_t>(std::nearbyint(value)); }

}  // namespace kelvo

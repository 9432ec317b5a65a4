#!/usr/bin/awk -f
# Writes the bundled sample trace: a notebook unplugged at 20:00 with a full
# battery, run down to 1% at about 150 s per percent (with the jitter a real
# gauge shows), plugged in, and charged to full (faster at first, slower
# past 90%), then left on AC power for ten minutes. One tick a second; the
# clock passes midnight while charging. Deterministic: same output always.
BEGIN {
    seed = 12345
    t = 72000; frac = ".25"
    print "# Kelvo sample trace: clock,acline,percent (one tick a second)"
    print "# discharge 100% -> 1% on battery, then charge to 100% on AC power"
    percent = 100
    while (percent >= 1) {
        secs = int(150 * (0.8 + 0.4 * rnd()))
        for (i = 0; i < secs; i++) emit(0, percent)
        if (percent == 1) break
        percent--
    }
    while (percent < 100) {
        secs = percent < 90 ? int(60 * (0.9 + 0.2 * rnd())) : int(130 * (0.9 + 0.2 * rnd()))
        for (i = 0; i < secs; i++) emit(1, percent)
        percent++
    }
    for (i = 0; i < 600; i++) emit(1, 100)
}
function rnd() { seed = (seed * 1103515245 + 12345) % 2147483648; return seed / 2147483648 }
function emit(ac, p) { printf "%d%s,%d,%d\n", t, frac, ac, p; t = (t + 1) % 86400 }

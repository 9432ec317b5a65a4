#!/usr/bin/awk -f
# A short human summary of kelvo-replay's JSON Lines.
function field(name,    m) {
    if (match($0, "\"" name "\":[^,]*")) return substr($0, RSTART + length(name) + 3, RLENGTH - length(name) - 3)
    return ""
}
function clock(t,    h, m) { h = int(t / 3600); m = int((t % 3600) / 60); return sprintf("%02d:%02d", h, m) }
{
    n = field("tick"); path = field("path"); gsub(/"/, "", path); paths[path]++
    if (match($0, /"tip":"[^"]*"/)) lasttip = substr($0, RSTART + 7, RLENGTH - 8)
    if (match($0, /"sounds":\[[^]]+\]/)) { s = substr($0, RSTART + 10, RLENGTH - 11); gsub(/"/, "", s); events = events sprintf("  tick %6d  sound  %s   (tip %s)\n", n, s, lasttip) }
    if (match($0, /"windows":\[[^]]+\]/)) { w = substr($0, RSTART + 11, RLENGTH - 12); gsub(/"/, "", w); events = events sprintf("  tick %6d  window %s\n", n, w) }
    last = $0; ticks = n
}
END {
    printf "%d ticks replayed (%.1f hours)\n", ticks, ticks / 3600
    printf "paths: %d source changes, %d change points, %d count-down ticks, %d idle ticks\n", paths["source"], paths["point"], paths["countdown"], paths["none"]
    printf "warnings and sounds:\n%s", events
    printf "last tip shown: %s\n", lasttip
}

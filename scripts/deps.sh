# Installs the Debian packages the project needs, when any is missing.
# Sourced by scripts/run, scripts/test, scripts/package and scripts/windows-package:
# kelvo_deps build|test|bench|package|windows|format|fresh
kelvo_build_packages="build-essential cmake pkg-config libgtest-dev libgmock-dev libbenchmark-dev
  qt6-base-dev libpulse-dev libsndfile1-dev libx11-dev libsystemd-dev libxcb1-dev zlib1g-dev
  nlohmann-json3-dev libcairo2-dev libpango1.0-dev libfontconfig-dev fonts-noto-cjk"
kelvo_test_packages="xvfb xauth trayer openbox icewm xdotool x11-utils imagemagick
  tint2 xfce4-panel xfconf lxqt-panel sway waybar grim xwayland qt6-wayland dbus-x11 fonts-ipafont-gothic
  pulseaudio dbus-daemon dbus-bin libglib2.0-bin python3 python3-dbus python3-gi util-linux iproute2
  clang libclang-rt-14-dev libfuse3-dev fuse3"

# The tray hosts tests/desktop/host_matrix.py runs the program in, without
# their recommends (whole desktops): GNOME Shell with the AppIndicator
# extension, Plasma (plasmashell, its desktop shell and kded5's watcher),
# mate-panel with dconf to load its layout, polybar, i3 (i3bar), fluxbox,
# awesome and lxpanel.
kelvo_host_packages="gnome-shell gnome-shell-extension-appindicator plasma-workspace plasma-desktop kded5
  mate-panel dconf-cli polybar i3-wm fluxbox awesome lxpanel"

# scripts/package and the install test: the package's Depends, lintian, manual
# pages, and PyXDG for openbox's XDG autostart.
kelvo_package_packages="dpkg-dev lintian man-db groff-base python3-xdg"

# The Windows build: the cross compiler, wine to run its tests and the program,
# the fonts wine draws Japanese with, sox for the end-to-end test's sounds,
# python3-tk for the end-to-end test's clipboard, and zip for the package.
kelvo_windows_packages="g++-mingw-w64-x86-64 wine wine64 fonts-wine fonts-liberation fonts-ipafont-gothic
  sox locales zip python3-tk"

# scripts/format: the formatter .clang-format is written for.
kelvo_format_packages="clang-format"

# scripts/fresh-check: the minimal Debian root it makes, the clone it puts
# there, and the loopback it brings up in the test suite's own network.
kelvo_fresh_packages="mmdebstrap git iproute2"

# bench/footprint: the peers it is measured against (the UPower ones with upowerd on a umockdev
# testbed and python-dbusmock standing in for logind), and strace for its system-call counts.
kelvo_bench_packages="cbatticon strace mate-power-manager lxqt-powermanagement chiark-tcl-applet tclx8.4
  upower umockdev gir1.2-umockdev-1.0 python3-dbusmock"

# The packages of a list that are not installed, each after a space.
kelvo_missing() {
    local p missing=""
    for p in $1; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
    done
    echo "$missing"
}

kelvo_deps() {
    # Most packages come with their recommends; the tray hosts without
    # them (they would bring whole desktops).
    local wanted="$kelvo_build_packages" lean=""
    case "$1" in
        build) ;;
        test) wanted="$wanted $kelvo_test_packages $kelvo_package_packages $kelvo_windows_packages"
              lean="$kelvo_host_packages" ;;
        hosts) wanted="" lean="$kelvo_host_packages" ;;
        package) wanted="$wanted $kelvo_package_packages" ;;
        windows) wanted="$wanted $kelvo_windows_packages" ;;
        format) wanted="$kelvo_format_packages" ;;
        fresh) wanted="$kelvo_fresh_packages" ;;
        bench) wanted="$wanted $kelvo_test_packages $kelvo_bench_packages" ;;
        *) echo "kelvo_deps: build, test, hosts, package, windows, format, fresh or bench, not '$1'" >&2
           return 2 ;;
    esac
    local missing missing_lean
    missing="$(kelvo_missing "$wanted")"
    missing_lean="$(kelvo_missing "$lean")"
    [ -z "$missing$missing_lean" ] && return 0
    # One command line that installs them all.
    local install="apt-get update"
    [ -z "$missing" ] || install="$install && apt-get install -y$missing"
    [ -z "$missing_lean" ] || install="$install && apt-get install -y --no-install-recommends$missing_lean"
    local sudo=""
    if [ "$(id -u)" -ne 0 ]; then
        if ! command -v sudo >/dev/null; then
            echo "Debian packages are missing, and installing them needs root (there is no sudo). As root, run:" >&2
            echo "    $install" >&2
            echo "then run this again." >&2
            return 1
        fi
        sudo="sudo"
    fi
    echo "installing:$missing$missing_lean" >&2
    local apt=($sudo env DEBIAN_FRONTEND=noninteractive apt-get -q -o DPkg::Lock::Timeout=600)
    "${apt[@]}" update >&2 &&
        { [ -z "$missing" ] || "${apt[@]}" install -y $missing >&2; } &&
        { [ -z "$missing_lean" ] || "${apt[@]}" install -y --no-install-recommends $missing_lean >&2; }
}

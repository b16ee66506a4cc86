#!/usr/bin/env bash
# Set-up, build and the two everyday jobs. Installs the Debian packages that are missing (as root, or
# through sudo), configures and builds with the default preset, then runs the program or the tests.
#   tools/dev.sh run [args...]   open the window (or, without a display, a headless run)
#   tools/dev.sh test            every test through CTest
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$here"

packages=(
    cmake ninja-build g++ pkg-config
    qt6-base-dev qt6-base-dev-tools qt6-qpa-plugins qt6-charts-dev libqt6opengl6-dev libgl-dev
    libgtest-dev libgmock-dev libbenchmark-dev fonts-dejavu-core
)

install_missing() {
    local missing=()
    for p in "${packages[@]}"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing missing packages: ${missing[*]}" >&2
    local sudo=()
    [ "$(id -u)" -eq 0 ] || sudo=(sudo)
    "${sudo[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

build() {
    [ -f build/default/build.ninja ] || cmake --preset default >/dev/null
    cmake --build --preset default
}

job=${1:-}
shift || true
case "$job" in
    run)
        install_missing
        build
        if [ -x build/default/app/frostbloom ] && { [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; }; then
            exec build/default/app/frostbloom "$@"
        fi
        if [ -x build/default/app/frostbloom ]; then
            echo "No display found: running the headless runner instead (frostbloom-run --help for more)." >&2
        fi
        exec build/default/cli/frostbloom-run "$@"
        ;;
    test)
        install_missing
        build
        ctest --preset default
        ;;
    *)
        echo "usage: tools/dev.sh run [args...] | tools/dev.sh test" >&2
        exit 2
        ;;
esac

#!/usr/bin/env bash
# The README's pip install, run as written in a copy of the committed files, then the Python tests
# against the package it installed, with their times; then the same install from a second Python,
# a virtual environment made without the system's site packages: without the wheel package it must
# refuse in one line naming it, with wheel (offline, from Debian's python3-wheel-whl) it must build
# and run; and with the first python3 on PATH, where that is not Debian's, it must do one of the
# two. setup.py configures the build with CMAKE_DISABLE_FIND_PACKAGE_Qt6, so Qt stays out of its
# reach even where it is installed; the tests check that the module links none.
#   tools/pip-check.sh
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$here"

first_python=$(command -v python3 || true)
export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}
# shellcheck source=tools/build-env.sh
source tools/build-env.sh

if [ -n "$(git status --porcelain --untracked-files=no)" ]; then
    echo "pip-check: uncommitted changes are left out; this checks HEAD" >&2
fi

work=$(mktemp -d /tmp/frostbloom-pip.XXXXXX)
trap 'rm -rf "$work"' EXIT
copy() { mkdir "$1" && git archive HEAD | tar -x -C "$1"; }
# Each copy's folder is new: the compiler cache hashes paths relative to the copy being built, so
# that every copy's build, and the next run's, hits the same entries.
in_copy() { CCACHE_BASEDIR=$PWD "$@"; }
copy "$work/src"
# Debian's python3 first for the first install, whose NumPy, pytest and mypy the virtual
# environment sees.
mkdir "$work/debian"
ln -s /usr/bin/python3 "$work/debian/python3"

# The first line of the first sh block of the README's Python section.
command=$(awk '
    /^## From Python/ { section = 1; next }
    section && /^## / { exit }
    section && /^```sh/ { block = 1; next }
    block { print; exit }
' README.md)
if [ -z "$command" ]; then
    echo "pip-check: the README's Python section has no install command" >&2
    exit 1
fi

seconds() { date +%s.%N; }
since() { awk -v from="$1" -v to="$(seconds)" 'BEGIN { printf "%.1f", to - from }'; }
say() { echo "pip-check: $*"; }

say "$command"
start=$(seconds)
(cd "$work/src" && PATH="$work/debian:$PATH" in_copy bash -c "$command") >"$work/install.log" 2>&1 || {
    tail -n 40 "$work/install.log" >&2
    exit 1
}
say "installed in $(since "$start") s"
installed=$(seconds)

# Outside the copy, so that only the installed package can be imported; no runner, so the tests
# that compare with it skip.
(
    cd "$work"
    unset PYTHONPATH FROSTBLOOM_RUN
    imported=$(src/.venv/bin/python -c 'import frostbloom; print(frostbloom.__file__)')
    if [[ "$imported" != "$work/src/.venv/"* ]]; then
        echo "pip-check: frostbloom is imported from $imported, not from the venv" >&2
        exit 1
    fi
    # A hung test fails the check after 20 minutes instead of holding CI to its end.
    FROSTBLOOM_PEER="$work/src/bench/numpy_peer.py" FROSTBLOOM_README="$work/src/README.md" \
        MPLBACKEND=Agg PYTHONDONTWRITEBYTECODE=1 \
        timeout --kill-after=10 1200 src/tests/memory-cap.sh 4096 src/.venv/bin/python -m pytest -q -p no:cacheprovider src/tests/python
)
say "tests ran in $(since "$installed") s"

# The reason of a refused build: pip shows the backend's one line among its own.
refusal() { grep -o 'frostbloom: building needs .*' "$1" || true; }

# A second Python: a virtual environment without the system's site packages has pip and
# setuptools only.
/usr/bin/python3 -m venv "$work/bare"
copy "$work/bare-src"
if (cd "$work/bare-src" && in_copy "$work/bare/bin/pip" install --no-deps --no-build-isolation .) \
        >"$work/bare.log" 2>&1; then
    echo "pip-check: the build went on without the wheel package" >&2
    exit 1
fi
reason=$(refusal "$work/bare.log")
if [ "$(printf '%s' "$reason" | grep -c 'the Python package wheel')" != 1 ]; then
    tail -n 40 "$work/bare.log" >&2
    echo "pip-check: the build without wheel did not refuse in one line naming it" >&2
    exit 1
fi
say "without wheel: $reason"

# With wheel from Debian's wheels, offline, it builds; NumPy at run time is Debian's, built for
# the same CPython.
"$work/bare/bin/pip" install -q --no-index --find-links /usr/share/python-wheels wheel
start=$(seconds)
(cd "$work/bare-src" && in_copy "$work/bare/bin/pip" install --no-deps --no-build-isolation .) \
    >"$work/bare.log" 2>&1 || {
    tail -n 40 "$work/bare.log" >&2
    exit 1
}
(
    cd "$work"
    unset PYTHONPATH
    PYTHONPATH=/usr/lib/python3/dist-packages "$work/bare/bin/python" -c '
import sys
import frostbloom
assert frostbloom.__file__.startswith(sys.prefix), frostbloom.__file__
assert len(frostbloom.run(cols=11, rows=11, steps=5)) == 5
assert frostbloom.sweep(["0.3"], ["0.002"], steps=3).shape == (1, 1, 3)
'
)
say "without the system's site packages, with wheel: installed and ran in $(since "$start") s"

# The README's command as it stands, with the first python3 on PATH where that is another Python
# (pyenv's, a virtual environment's): it installs, or refuses in one line.
if [ -n "$first_python" ] && [ "$(readlink -f "$first_python")" != "$(readlink -f /usr/bin/python3)" ]; then
    copy "$work/first-src"
    if (cd "$work/first-src" && in_copy bash -c "$command") >"$work/first.log" 2>&1; then
        say "$first_python: installed"
    else
        reason=$(refusal "$work/first.log")
        if [ "$(printf '%s\n' "$reason" | grep -c .)" != 1 ]; then
            tail -n 40 "$work/first.log" >&2
            echo "pip-check: $first_python failed without saying why in one line" >&2
            exit 1
        fi
        say "$first_python: $reason"
    fi
fi

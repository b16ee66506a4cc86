#!/usr/bin/env bash
# Static analysis of our own sources: clang-tidy with the root .clang-tidy, then cppcheck.
#   tools/lint.sh              every folder: model run view app cli python bench tests fuzz
#   tools/lint.sh PATH...      only these folders or .cpp files, e.g. tools/lint.sh model view/Canvas.cpp
# clang-tidy reads the compile database of build/lint (the default preset, configured afresh here)
# or, for fuzz/, of the fuzz preset; cppcheck reads the sources themselves. Generated moc files
# are left out. Both keep their results in FROSTBLOOM_STATE_DIR (tools/build-env.sh) and check
# again only what changed since a clean result (tools/tidy.py). Exits non-zero on any finding of
# either tool.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$here"
# shellcheck source=tools/build-env.sh
source tools/build-env.sh

dirs=("$@")
[ ${#dirs[@]} -gt 0 ] || dirs=(model run view app cli python bench tests fuzz)
for d in "${dirs[@]}"; do
    if ! [[ "$d" =~ ^[A-Za-z0-9_][A-Za-z0-9_./-]*$ ]] || [[ "$d" == *..* ]] ||
        ! { [ -d "$d" ] || [[ -f "$d" && "$d" == *.cpp ]]; }; then
        echo "usage: tools/lint.sh [PATH...]; no folder or .cpp file '$d' here" >&2
        exit 2
    fi
done

# shellcheck source=tools/packages.sh
source tools/packages.sh
ensure_packages cmake ninja-build ccache clang-tidy-14 cppcheck clang-14 libclang-rt-14-dev

# Configured every time, so that the databases list today's files.
cmake --preset default -B build/lint >/dev/null
[[ " ${dirs[*]} " == *" fuzz"* ]] && cmake --preset fuzz >/dev/null

status=0
# clang-tidy over the files of every folder at once (the fuzzers' with their own database), so
# that its jobs stay busy to the end.
own=() fuzzers=()
for d in "${dirs[@]}"; do
    d=${d%/}
    while IFS= read -r f; do
        if [ "${d%%/*}" = fuzz ]; then fuzzers+=("$f"); else own+=("$f"); fi
    done < <(find "$d" -name '*.cpp' | sort)
done
for db in build/lint build/fuzz; do
    if [ $db = build/lint ]; then files=("${own[@]}"); else files=("${fuzzers[@]}"); fi
    [ ${#files[@]} -gt 0 ] || continue
    echo "== clang-tidy$([ $db = build/fuzz ] && echo " fuzz") (${#files[@]} files)"
    python3 tools/tidy.py "$db" "$FROSTBLOOM_STATE_DIR" "$FROSTBLOOM_JOBS" "${files[@]}" || status=1
done

for d in "${dirs[@]}"; do
    d=${d%/}
    files=()
    while IFS= read -r f; do files+=("$f"); done < <(find "$d" -name '*.cpp' | sort)
    [ ${#files[@]} -gt 0 ] || continue

    echo "== cppcheck $d"
    cppcheck_dir=$FROSTBLOOM_STATE_DIR/cppcheck/${d//\//_}
    mkdir -p "$cppcheck_dir"
    cppcheck --language=c++ --std=c++20 --library=qt --library=googletest \
        -I model -I run -I view -I app -I cli -I python -I fuzz --enable=warning,performance,portability \
        --inline-suppr --suppress=missingIncludeSystem --suppressions-list=tools/cppcheck.supp \
        --cppcheck-build-dir="$cppcheck_dir" --error-exitcode=1 -j "$FROSTBLOOM_JOBS" --quiet \
        --template='{file}:{line}:{column}: {severity}: {message} [{id}]' "${files[@]}" || status=1
done

[ $status -eq 0 ] && echo "lint: no findings" || echo "lint: findings above" >&2
exit $status

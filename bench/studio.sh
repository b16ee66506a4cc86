#!/usr/bin/env bash
# The studio while it grows a 1001 x 1001 crystal in binary64 as fast as it goes, on an X server
# of its own (Xvfb, no window manager):
#  - studio_latency: the time from an xdotool key to the end of the repaint that shows it;
#  - studio_tick_rate against frostbloom-run on the same threads and steps, as whole processes
#    run in turn (studio first, then the runner first, and so on), after checking that both end
#    with the same count. Reported: the medians of each, and the medians of the ratios (ticks/s
#    of the studio over ticks/s of the runner) taken pair by pair, over whole processes and over
#    the studio's own run (its start-up left out; the runner's, about 20 ms, left in).
#   bench/studio.sh [BUILD] [RUNS]    BUILD defaults to build/default, RUNS to 5
# Environment: THREADS (2), STEPS (600), KEYS (40). The load average is printed before and after
# each part, with the share of the cores that others keep busy over one second while it waits.
set -euo pipefail
if [[ ${1:-} == -h || ${1:-} == --help ]]; then
    sed -n '2,/^set -euo/p' "$0" | sed '$d' | sed 's/^# \{0,1\}//'
    exit 0
fi
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build/default}
runs=${2:-5}
threads=${THREADS:-2}
steps=${STEPS:-600}
keys=${KEYS:-40}
runner=$build/cli/frostbloom-run
latency=$build/bench/studio_latency
tickRate=$build/bench/studio_tick_rate
for program in "$runner" "$latency" "$tickRate"; do
    [[ -x $program ]] || { echo "no program at $program (build it first)" >&2; exit 2; }
done

folder=$(mktemp -d)
xvfb=
cleanup() {
    if [[ -n $xvfb ]]; then
        kill "$xvfb" 2>/dev/null || true
        wait "$xvfb" 2>/dev/null || true
    fi
    rm -rf "$folder"
}
trap cleanup EXIT

# Xvfb picks a free display itself and writes its number once it listens.
(cd "$folder" && exec Xvfb -displayfd 3 -screen 0 1920x1200x24 -nolisten tcp -noreset \
    3>"$folder/display" >"$folder/xvfb.log" 2>&1) &
xvfb=$!
for ((i = 0; i < 200; ++i)); do
    [[ -f $folder/display ]] && (($(wc -l <"$folder/display") > 0)) && break
    kill -0 "$xvfb" 2>/dev/null || { cat "$folder/xvfb.log" >&2; exit 2; }
    sleep 0.1
done
display=:$(tr -d '\n' <"$folder/display")
[[ $display != : ]] || { echo "Xvfb reported no display" >&2; exit 2; }
export DISPLAY=$display QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR=$folder
unset WAYLAND_DISPLAY QT_SCALE_FACTOR

load() { cut -d' ' -f1-3 /proc/loadavg; }
busy() { # the share of all cores busy over the next second, while this script waits
    local a b
    read -r -a a < <(head -n 1 /proc/stat)
    sleep 1
    read -r -a b < <(head -n 1 /proc/stat)
    awk -v i="$((b[4] + b[5] - a[4] - a[5]))" \
        -v t="$((b[1] + b[2] + b[3] + b[4] + b[5] + b[6] + b[7] + b[8] - a[1] - a[2] - a[3] - a[4] - a[5] - a[6] - a[7] - a[8]))" \
        'BEGIN {printf "%.0f%%\n", (t > 0) ? 100 * (1 - i / t) : 0}'
}
median() { sort -g | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }
timed() { # runs "$@" with its output in $folder/last; sets wall and cpu to its seconds
    local TIMEFORMAT='%R %U %S' user system
    { time "$@" >"$folder/last" 2>"$folder/errors"; } 2>"$folder/time" ||
        { cat "$folder/last" "$folder/errors" >&2; exit 1; }
    read -r wall user system <"$folder/time"
    cpu=$(awk -v u="$user" -v s="$system" 'BEGIN {printf "%.3f\n", u + s}')
}

echo "display $display, $threads threads, load average $(load), cores busy $(busy)"
echo "== key to repaint: $latency $threads $keys"
"$latency" "$threads" "$keys" 2>"$folder/errors" || { cat "$folder/errors" >&2; exit 1; }
echo "load average $(load), cores busy $(busy)"

echo "== ticks/s over $steps steps, $runs pairs"
runnerCommand=("$runner" --cols 1001 --rows 1001 --precision double --threads "$threads"
    --steps "$steps" --curve /dev/null)
echo "runner: ${runnerCommand[*]}"
echo "studio: $tickRate $threads $steps"
count=$("$runner" --cols 1001 --rows 1001 --precision double --threads "$threads" \
    --steps "$steps" --curve - | tail -n 1 | cut -d, -f2)
studioWhole=() runnerWhole=() studioOwn=() wholeRatios=() ownRatios=()
for ((i = 0; i < runs; ++i)); do
    for side in $((i % 2)) $((1 - i % 2)); do
        if ((side == 0)); then
            timed "$tickRate" "$threads" "$steps"
            studioWhole+=("$wall")
            studioCpu=$cpu
            line=$(head -n 1 "$folder/last")
            [[ $line == *"(count $count)"* ]] || { echo "studio: $line; the runner's count is $count" >&2; exit 1; }
            studioOwn+=("$(sed -E 's/.* ([0-9.]+) ticks\/s$/\1/' <<<"$line")")
            windowCpu=$(sed -n 2p "$folder/last" | sed -E 's/.*: ([0-9.]+) s in all, ([0-9.]+) s .*/\2 of \1 CPU s in its run on the window thread/')
        else
            timed "${runnerCommand[@]}"
            runnerWhole+=("$wall")
            runnerCpu=$cpu
        fi
    done
    wholeRatios+=("$(awk -v s="${studioWhole[i]}" -v r="${runnerWhole[i]}" 'BEGIN {print r / s}')")
    ownRatios+=("$(awk -v t="${studioOwn[i]}" -v r="${runnerWhole[i]}" -v n="$steps" 'BEGIN {print t / (n / r)}')")
    echo "pair $((i + 1)): studio ${studioWhole[i]} s whole ($studioCpu CPU s), ${studioOwn[i]} ticks/s in its run ($windowCpu); runner ${runnerWhole[i]} s ($runnerCpu CPU s); load $(load)"
done
med() { printf '%s\n' "$@" | median; }
awk -v sw="$(med "${studioWhole[@]}")" -v so="$(med "${studioOwn[@]}")" -v rw="$(med "${runnerWhole[@]}")" \
    -v wr="$(med "${wholeRatios[@]}")" -v orat="$(med "${ownRatios[@]}")" -v n="$steps" -v c="$count" 'BEGIN {
    printf "medians: studio %.3f s whole (%.1f ticks/s), %.1f ticks/s in its run; runner %.3f s whole (%.1f ticks/s); count %s\n", sw, n / sw, so, rw, n / rw, c
    printf "ratio studio/runner (ticks/s, median of pairs): whole processes %.3f, the studio'\''s run %.3f\n", wr, orat
}'
echo "load average $(load), cores busy $(busy)"

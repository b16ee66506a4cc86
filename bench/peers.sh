#!/usr/bin/env bash
# Times frostbloom-run against plain C programs of the same rules, as whole processes: each pair
# run in turn (A B A B ...), the median wall seconds of each and the median of the ratios taken pair
# by pair, after checking that both end with the same count.
#   bench/peers.sh [RUNNER] [RUNS]     RUNNER defaults to build/default/cli/frostbloom-run
# Environment: COLS, ROWS, STEPS (1001, 1001, 3000), RADIUS of Reiter's table (100), CASES (a
# space-separated subset of "double extended reiter reiter-table gg gg-fig6b gg3d"; reiter grows
# one run at radius 100, beta 0.4, gamma 0.001; gg and gg-fig6b grow fig2br and fig6b at radius
# 200 to their ends; gg3d grows the three-dimensional model at radius 120, height 60 for 2000
# ticks, the fast kernel against the whole-domain peer, both on one thread; default: all but
# gg3d), PEERS_DIR (where the peers are built, a new temporary folder by default), GG3D_RUN (what
# runs the three-dimensional model, bench's gravner3d_run by default).
# THREADS: threads of each run and of the peers (OMP_NUM_THREADS); a table then runs one run at a
# time. It first prints the processor and its limits (bench/peers/limits.c), which the ratios are read
# against; a shared machine shows them low.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
runner=${1:-$here/../build/default/cli/frostbloom-run}
runs=${2:-3}
cols=${COLS:-1001}
rows=${ROWS:-1001}
steps=${STEPS:-3000}
radius=${RADIUS:-100}
cases=${CASES:-double extended reiter reiter-table gg gg-fig6b}
threads=()
jobs=()
if [[ -n ${THREADS:-} ]]; then
    threads=(--threads "$THREADS")
    jobs=(--jobs 1)
    export OMP_NUM_THREADS=$THREADS
fi
[[ -x $runner ]] || { echo "no runner at $runner" >&2; exit 2; }
out=${PEERS_DIR:-$(mktemp -d)}
mkdir -p "$out"

cc=(gcc -O3 -march=native -fopenmp)
"${cc[@]}" -DREAL=double "$here/peers/described_peer.c" -o "$out/described_double"
"${cc[@]}" '-DREAL=long double' "$here/peers/described_peer.c" -o "$out/described_long_double"
# Reiter's rule rounds the product by alpha / 2 on its own: no fused multiply-add.
"${cc[@]}" -ffp-contract=off "$here/peers/reiter_peer.c" -o "$out/reiter_double"
"${cc[@]}" "$here/peers/gg_peer.c" -o "$out/gg_double"
"${cc[@]}" "$here/peers/limits.c" -o "$out/limits"
# The three-dimensional rule rounds each product on its own: no fused multiply-add.
gcc -O3 -march=native -ffp-contract=off "$here/peers/gravner3d.c" -o "$out/gravner3d"
gg3dRun=${GG3D_RUN:-$here/../build/default/bench/gravner3d_run}

echo "processor: $(lscpu | sed -n 's/^Model name: *//p'), $(getconf _NPROCESSORS_ONLN) cores here"
echo "limits on one core: $("$out/limits")"
seconds() { # runs "$@" with its output in $out/last, prints its wall seconds
    local start end
    start=$(date +%s.%N)
    "$@" >"$out/last" 2>&1
    end=$(date +%s.%N)
    echo "$end - $start" | bc -l
}
median() { sort -g | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }

# compare NAME CHECK-A CHECK-B -- A... -- B...: CHECK-x turns a run's output into the count compared.
compare() {
    local name=$1 checkA=$2 checkB=$3
    shift 4
    local a=() b=()
    while [[ $1 != -- ]]; do a+=("$1"); shift; done
    shift
    b=("$@")
    local ta=() tb=() ratios=() countA countB
    for ((i = 0; i < runs; ++i)); do
        ta+=("$(seconds "${a[@]}")")
        countA=$($checkA <"$out/last")
        tb+=("$(seconds "${b[@]}")")
        countB=$($checkB <"$out/last")
        if [[ $countA != "$countB" ]]; then
            echo "$name: the counts differ: $countA against $countB" >&2
            exit 1
        fi
        ratios+=("$(echo "${ta[i]} / ${tb[i]}" | bc -l)")
    done
    printf '%-16s frostbloom %8.2f s   peer %8.2f s   ratio %.3f   count %s\n' "$name" \
        "$(printf '%s\n' "${ta[@]}" | median)" "$(printf '%s\n' "${tb[@]}" | median)" \
        "$(printf '%s\n' "${ratios[@]}" | median)" "$countA"
}
lastCount() { tail -n 1 | cut -d, -f2; }
plain() { tail -n 1; }
curveOfRunner() { cut -d, -f1,2 | md5sum | cut -d' ' -f1; } # step,attached of every tick
plainCurve() { md5sum | cut -d' ' -f1; }
tableOfRunner() { # and removes the sweep, which a second run would otherwise take up again
    tail -n +2 "$out/table/table.csv" | cut -d, -f4 | md5sum | cut -d' ' -f1
    rm -rf "$out/table"
}
tableOfPeer() { cut -d, -f4 | sed 's/^10000$/9999/' | md5sum | cut -d' ' -f1; }

size=(--cols "$cols" --rows "$rows" --steps "$steps" "${threads[@]}")
reiterRunnerTicks() { tail -n 1 | cut -d, -f1; }
reiterPeerTicks() { tail -n 1 | cut -d, -f4 | awk '{print $1 + 1}'; }
for c in $cases; do
    case $c in
    double)
        compare double lastCount plain -- "$runner" --precision double "${size[@]}" \
            -- "$out/described_double" "$cols" "$rows" "$steps" ;;
    extended)
        compare extended lastCount plain -- "$runner" --precision extended "${size[@]}" \
            -- "$out/described_long_double" "$cols" "$rows" "$steps" ;;
    reiter)
        compare reiter reiterRunnerTicks reiterPeerTicks -- "$runner" --model reiter \
            --radius 100 --beta 0.4 --gamma 0.001 "${threads[@]}" \
            -- "$out/reiter_double" 100 1 0.4 0.001 ;;
    reiter-table)
        betas=$(seq -f '%g' 0 0.05 0.95 | paste -sd,)
        gammas=0,0.0001,0.001,0.002,0.0035,0.005,0.01,0.02,0.05,0.1,0.5,1
        compare reiter-table tableOfRunner tableOfPeer -- "$runner" --model reiter \
            --radius "$radius" --beta 0:0.95:0.05 --gamma "$gammas" --out "$out/table" \
            "${threads[@]}" "${jobs[@]}" \
            -- "$out/reiter_double" "$radius" 1 "$betas" "$gammas" ;;
    gg)
        compare gg lastCount plain -- "$runner" --model gg --preset fig2br --radius 200 \
            --steps 2935 "${threads[@]}" -- "$out/gg_double" 200 2935 0.64 1.6 0.21 0.0205 0.07 0.015 0.00005 ;;
    gg-fig6b)
        compare gg-fig6b lastCount plain -- "$runner" --model gg --preset fig6b --radius 200 \
            --steps 10437 "${threads[@]}" -- "$out/gg_double" 200 10437 0.8 2.6 0 0 0.05 0.015 0.0001 ;;
    gg3d)
        gg3d=(120 60 2000 0.1 4 1.6 1.1 3 1.5 1.0 1.0 0.1 0.008 0.00005)
        compare gg3d curveOfRunner plainCurve -- "$gg3dRun" --threads 1 "${gg3d[@]}" \
            -- "$out/gravner3d" "${gg3d[@]}" ;;
    *) echo "unknown case $c" >&2; exit 2 ;;
    esac
done

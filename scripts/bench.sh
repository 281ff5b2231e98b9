#!/usr/bin/env bash
# Sets up, builds the benchmarks and runs them all, then gathers their summary lines.
#
#   scripts/bench.sh [build dir]      (default: build-bench)
#
# Every benchmark's own output (its figures in full) comes first, then the summary: the
# "summary:" lines each benchmark prints, one per ratio and size, with its target and verdict
# where one is set. All run under xvfb-run (Mesa llvmpipe), which the OpenGL ones need. Takes a
# few minutes; the 100k-point wires need about 2.4 GB each, the group benchmark four of them at
# once (it skips a size that does not fit).
#
# The scaling benchmark (bench_scale) runs beside nibabel and mrview (installed by
# scripts/setup.sh --bench) at 10k and 100k streamlines; BENCH_SCALE_SIZES names others, for
# instance BENCH_SCALE_SIZES="10000 100000 1000000 10000000" (1M takes about half an hour and
# 12 GB; 10M runs where the memory is there and is skipped, saying so, where it is not).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
dir=${1:-build-bench}

bash scripts/setup.sh --bench

echo "== configuring and building $dir" >&2
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DWIREVIEWER_BUILD_BENCH=ON \
  -DWIREVIEWER_BUILD_TESTS=OFF >/dev/null

# Every bench_* target that a bench/*.cmake fragment defines, these first and in this order.
known=(bench_parse bench_model_construction bench_parallel_load bench_load_memory bench_draw bench_group bench_scale)
targets=$(cmake --build "$dir" --target help 2>/dev/null | sed -n 's/^\(bench_[A-Za-z0-9_]*\): phony$/\1/p' |
  grep -v '_autogen' || true)
benchmarks=()
for name in "${known[@]}"; do grep -qx "$name" <<<"$targets" && benchmarks+=("$name"); done
for name in $targets; do [[ " ${known[*]} " == *" $name "* ]] || benchmarks+=("$name"); done

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
notes=()
ran=()
xvfb=(xvfb-run -a -s "-screen 0 1600x1200x24")

for name in "${benchmarks[@]}"; do
  if ! cmake --build "$dir" --target "$name" >"$out/$name.build" 2>&1; then
    notes+=("$name: skipped, it does not build (see: cmake --build $dir --target $name)")
    continue
  fi
  echo "== $name" >&2
  # The OpenGL benchmarks need the X server; the others do not notice it.
  cmd=("${xvfb[@]}" "$dir/bench/$name")
  if [[ $name == bench_scale && -n ${BENCH_SCALE_SIZES:-} ]]; then
    read -r -a sizes <<<"$BENCH_SCALE_SIZES"
    cmd+=("${sizes[@]}")
  fi
  start=$SECONDS
  # Qt's start-up chatter (XDG_RUNTIME_DIR) is not part of the figures.
  if "${cmd[@]}" >"$out/$name.txt" 2> >(grep -v 'XDG_RUNTIME_DIR' >&2); then
    status=ok
  else
    status="exit code $?"
    notes+=("$name: ended with $status")
  fi
  echo "### $name ($((SECONDS - start)) s)"
  echo
  cat "$out/$name.txt"
  echo
  ran+=("$name")
done

echo "## Summary"
echo
echo "Machine: $(nproc) cores, $(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n 1)," \
  "$(awk '/^MemTotal:/ { printf "%.0f GiB", $2 / 1048576 }' /proc/meminfo)," \
  "transparent huge pages: $(sed 's/.*\[\(.*\)\].*/\1/' /sys/kernel/mm/transparent_hugepage/enabled 2>/dev/null || echo unknown)"
echo
# Each benchmark prints its own ratios, targets and verdicts as "summary:" lines.
for name in "${ran[@]}"; do grep '^summary: ' "$out/$name.txt" || true; done
echo
# Scaling (figures per unit at each size) and the memory budget, as the benchmarks state them.
for name in "${ran[@]}"; do
  sed -n 's/^\(Scaling: \|Largest wire\)/'"$name"': &/p' "$out/$name.txt"
done
for note in "${notes[@]}"; do echo "Note: $note"; done

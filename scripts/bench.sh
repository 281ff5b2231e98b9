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
# The scaling benchmark (bench_scale) runs beside nibabel and mrview at 10k and 100k
# streamlines; BENCH_SCALE_SIZES names others, for instance
# BENCH_SCALE_SIZES="10000 100000 1000000 10000000" (1M takes up to an hour and 16 GB with the
# wire model; 10M runs where the memory is there and is skipped, saying so, where it is not).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
dir=${1:-build-bench}

bash scripts/setup.sh --bench

echo "== configuring and building $dir" >&2
# One build of every benchmark; bench/CMakeLists.txt lists them, in the order they run.
notes=()
if ! bash scripts/build.sh "$dir" -DCMAKE_BUILD_TYPE=Release -DWIREVIEWER_BUILD_BENCH=ON \
    -DWIREVIEWER_BUILD_TESTS=OFF >&2; then
  notes+=("not every benchmark builds (see: bash scripts/build.sh $dir -DWIREVIEWER_BUILD_BENCH=ON); the others ran")
fi
[[ -f $dir/bench/benchmarks.txt ]] || { echo "bench.sh: $dir was not configured" >&2; exit 1; }
mapfile -t benchmarks <"$dir/bench/benchmarks.txt"

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
ran=()
xvfb=(xvfb-run -a -s "-screen 0 1600x1200x24")

for name in "${benchmarks[@]}"; do
  if [[ ! -x $dir/bench/$name ]]; then
    notes+=("$name: skipped, it did not build")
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

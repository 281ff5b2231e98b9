#!/usr/bin/env bash
# Sets up, builds the benchmarks and runs them all, then prints one table of their ratios.
#
#   scripts/bench.sh [build dir]      (default: build-bench)
#
# Every benchmark's own output (its figures in full) comes first, then the summary table: each
# ratio a benchmark reports, with its target where one is set. The OpenGL benchmarks run under
# xvfb-run (Mesa llvmpipe), the others directly. Takes a few minutes; the 100k-point wires need
# about 2.4 GB each, the group benchmark four of them at once (it skips a size that does not fit).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
dir=${1:-build-bench}

bash scripts/setup.sh

echo "== configuring and building $dir" >&2
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DWIREVIEWER_BUILD_BENCH=ON \
  -DWIREVIEWER_BUILD_TESTS=OFF >/dev/null

# name:needs-X. Each is built and run only if some bench/*.cmake defines it.
benchmarks=(bench_parse:no bench_model_construction:no bench_load_memory:no bench_draw:yes bench_group:yes)
targets=$(cmake --build "$dir" --target help 2>/dev/null | sed -n 's/^\([A-Za-z0-9_]*\): phony$/\1/p')

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
notes=()
ran=()
xvfb=(xvfb-run -a -s "-screen 0 1600x1200x24")

for entry in "${benchmarks[@]}"; do
  name=${entry%%:*}
  needsX=${entry#*:}
  if ! grep -qx "$name" <<<"$targets"; then
    notes+=("$name: skipped, no bench/*.cmake defines it yet")
    continue
  fi
  if ! cmake --build "$dir" --target "$name" >"$out/$name.build" 2>&1; then
    notes+=("$name: skipped, it does not build (see: cmake --build $dir --target $name)")
    continue
  fi
  echo "== $name" >&2
  cmd=("$dir/bench/$name")
  [[ $needsX == yes ]] && cmd=("${xvfb[@]}" "${cmd[@]}")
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
echo "| benchmark | size | ratio | value | target | met |"
echo "|---|---:|---|---:|---:|---|"
for name in "${ran[@]}"; do
  # A ratio is any table column whose header holds " / ", or a summary line
  # "<what>, <N> points: <R>x <baseline>". Targets come from a "(target <= X)" in the header
  # or, for the benchmarks that print none, from the issue's list.
  awk -v bench="$name" '
    function trim(s) { gsub(/^[ \t]+|[ \t]+$/, "", s); return s }
    function target(h) {
      if (match(h, /\(target [<>]= *[0-9.]+\)/)) return substr(h, RSTART + 8, RLENGTH - 9)
      if (h ~ /^reader \/ limit/) return ">= 0.5"
      if (h ~ /^reader \/ stream/) return ">= 5"
      if (h ~ /^model construction.* \/ fresh memory$/) return "<= 1.5"
      return ""
    }
    function emit(size, h, v,   t, x, lim, met) {
      t = target(h)
      sub(/ *\(target [^)]*\)/, "", h)
      x = v; sub(/x$/, "", x)
      met = ""
      if (t != "" && x ~ /^[0-9.]+$/) {
        lim = t; sub(/^[<>]= */, "", lim)
        if (t ~ /^</) met = (x + 0 <= lim + 0) ? "yes" : "no"
        else met = (x + 0 >= lim + 0) ? "yes" : "no"
      }
      printf "| %s | %s | %s | %s | %s | %s |\n", bench, size, h, v, t, met
    }
    /^\|/ {
      n = split($0, cell, "|")
      if (!inTable) {
        inTable = 1; header = 1; cols = n
        for (i = 2; i < n; i++) head[i] = trim(cell[i])
        next
      }
      if (header) { header = 0; next }          # the |---| line
      size = trim(cell[2])
      if (size !~ /^[0-9]+$/) next
      for (i = 3; i < n; i++) {
        v = trim(cell[i])
        if (head[i] ~ / \/ / && v ~ /^[0-9.]+x?$/) emit(size, head[i], v)
      }
      next
    }
    { inTable = 0 }
    /^[^|].*, [0-9]+ points: [0-9.]+x / {
      what = $0; sub(/, [0-9]+ points:.*/, "", what)
      size = $0; sub(/^.*, /, "", size); sub(/ points:.*/, "", size)
      rest = $0; sub(/^.* points: /, "", rest)
      v = rest; sub(/ .*/, "", v)
      base = rest; sub(/^[^ ]* /, "", base)
      emit(size, what " / " base, v)
    }
  ' "$out/$name.txt"
done
echo
# Scaling (figures per unit at each size) and the memory budget, as the benchmarks state them.
for name in "${ran[@]}"; do
  sed -n 's/^\(Scaling: \|Largest wire\)/'"$name"': &/p' "$out/$name.txt"
done
for note in "${notes[@]}"; do echo "Note: $note"; done

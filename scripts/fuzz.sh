#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and fuzzes each for a fixed time, starting from the
# seed corpus in fuzz/corpus/<target>/. Any crash, input slower than one second, running out
# of memory or sanitizer report fails the run; the input is kept as DIR/artifacts/<target>-*.
#   scripts/fuzz.sh [build dir, default build-fuzz]    (FUZZ_SECONDS overrides the 60 s per target,
#                                                       JOBS the compile jobs, every core by default)
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build-fuzz}
seconds=${FUZZ_SECONDS:-60}
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}

CC=clang CXX=clang++ cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DWIREVIEWER_BUILD_FUZZ=ON -DWIREVIEWER_BUILD_GUI=OFF -DWIREVIEWER_BUILD_TESTS=OFF -DWIREVIEWER_BUILD_BENCH=OFF >/dev/null
cmake --build "$dir" -j "$jobs" --target fuzz_curve_reader fuzz_group_names \
  fuzz_tck_reader fuzz_trk_reader fuzz_vtk_reader fuzz_nifti_header fuzz_trx_reader \
  fuzz_dissection_file fuzz_view_file fuzz_tsf_reader fuzz_obj_reader fuzz_tck_scan

mkdir -p "$dir/artifacts"
status=0
for target in curve_reader group_names tck_reader trk_reader vtk_reader nifti_header trx_reader \
    dissection_file view_file tsf_reader obj_reader tck_scan; do
  echo "== fuzz_$target for ${seconds}s"
  # New inputs go to a scratch corpus; the repository's seeds are only read.
  work=$(mktemp -d)
  dict=()
  [[ -f fuzz/$target.dict ]] && dict=(-dict="fuzz/$target.dict")
  if ! "$dir/fuzz/fuzz_$target" "${dict[@]}" -max_total_time="$seconds" -timeout=1 -rss_limit_mb=2048 \
      -print_final_stats=1 -artifact_prefix="$dir/artifacts/$target-" "$work" "fuzz/corpus/$target" \
      2> "$dir/artifacts/$target.log"; then
    tail -n 60 "$dir/artifacts/$target.log" >&2
    echo "fuzz_$target failed; the input is in $dir/artifacts/" >&2
    status=1
  else
    grep -E "^(#[0-9]+.*DONE|stat::number_of_executed_units|stat::peak_rss_mb)" "$dir/artifacts/$target.log" || true
  fi
  rm -rf "$work"
done
exit $status

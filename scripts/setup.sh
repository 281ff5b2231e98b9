#!/usr/bin/env bash
# Installs every Debian package that building, testing, benchmarking and fuzzing Wire Viewer need.
# Safe to run any number of times: it installs only what is missing.
#
#   scripts/setup.sh            the packages of the build, the tests and the benchmarks
#   scripts/setup.sh --bench    those, and what only the benchmarks need (xdotool, which drives
#                               the programs on screen); scripts/bench.sh asks for these
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  qtbase5-dev libqt5opengl5-dev libqglviewer-dev-qt5 libgl-dev libglu1-mesa-dev fonts-dejavu-core
  libxcb1-dev xvfb xauth libgl1-mesa-dri
  libnifti2-dev zlib1g-dev
  libzip-dev
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-14-dev
  python3-nibabel python3-vtk9 mrtrix3
)
# MRtrix3 is in the list above: the value tests read the .tsf files its tcksample writes.
# xdotool sends the mouse and keys of the on-screen benchmarks (bench_peers, bench_volume).
bench_packages=(xdotool)

case ${1:-} in
  "") ;;
  --bench) packages+=("${bench_packages[@]}") ;;
  *)
    echo "usage: scripts/setup.sh [--bench]" >&2
    exit 2
    ;;
esac

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$p")
done

if ((${#missing[@]} == 0)); then
  exit 0
fi

if [[ $(id -u) -eq 0 ]]; then sudo=(); else sudo=(sudo); fi
echo "setup: installing ${missing[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null

#!/usr/bin/env bash
# Installs what a fresh Debian machine lacks, then builds and runs the whole
# suite twice: an optimised build, and one under AddressSanitizer and
# UndefinedBehaviorSanitizer where any report fails the run. The optimised build
# is also installed and packaged as users would (scripts/check-install.sh).
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(g++ cmake make pkg-config libgtest-dev clang libclang-rt-14-dev libsndfile1-dev libflac-dev python3-scipy ffmpeg sox flac lame twolame madplay ccache
  dpkg-dev file man-db groff-base lintian)
missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "ok installed" || missing+=("$package")
done
if ((${#missing[@]})); then
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}"
fi

jobs=$(nproc)
# The three builds compile the same sources again and again from one run to the next:
# ccache answers what it has seen, in this clone or another one of the same tree.
export CMAKE_CXX_COMPILER_LAUNCHER=ccache CCACHE_BASEDIR=$PWD CCACHE_NOHASHDIR=1
run_suite() {
  local dir=$1
  shift
  cmake -S . -B "$dir" "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
  ctest --test-dir "$dir" --output-on-failure -j "$jobs" --label-exclude large
}

echo "== optimised build"
run_suite build/release -DCMAKE_BUILD_TYPE=Release

# Every parameterised suite names its cases, so that "ctest -R" can pick them.
if ctest --test-dir build/release -N | grep -E '/[0-9]+$'; then
  echo "the tests above have no names: give their suite a name generator" >&2
  exit 1
fi

echo "== installed and packaged"
./scripts/check-install.sh build/release

echo "== sanitized build"
# allocator_may_return_null lets an impossible malloc return null to the code, which
# must report it rather than crash; an impossible operator new still aborts under this
# sanitizer, so the tests that need std::bad_alloc skip themselves in this build.
export ASAN_OPTIONS=allocator_may_return_null=1:detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
run_suite build/sanitize -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZET_SANITIZE=ON

echo "== fuzzers, a few seconds each"
./fuzz/run-fuzzers.sh 5

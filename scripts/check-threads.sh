#!/usr/bin/env bash
# Builds monofan and the tests with ThreadSanitizer in build/threads, then runs the tests
# whose splits use the writing worker and the stop signals, a signal sent to each thread
# included; any report fails the run. Run on demand: the test command does not call it.
# Usage: scripts/check-threads.sh [extra gtest filter patterns, ':'-separated]
set -euo pipefail
cd "$(dirname "$0")/.."

launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
export CCACHE_BASEDIR=$PWD CCACHE_NOHASHDIR=1
cmake -S . -B build/threads -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}" \
  -DCMAKE_CXX_FLAGS=-fsanitize=thread -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread >/dev/null
cmake --build build/threads -j "$(nproc)" --target monofan zet_tests

# A report ends the program at once with status 66, which every test below notices: the
# ones that run monofan see it instead of the status they expect.
export TSAN_OPTIONS=halt_on_error=1:exitcode=66
filter='*StopSignal*:*Signal*:SharedTasks*:BackgroundWorker*:MonofanTest.Splits*:MonofanTest.Failed*'
filter+=':MonofanTest.SamplesThatKeep*:ChannelChoiceTest.*:JoinRunTest.*:*FailingOutputTest*:EarlyEndTest.*'
./build/threads/tests/zet_tests --gtest_filter="$filter${1:+:$1}"

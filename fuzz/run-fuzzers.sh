#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for the given number of seconds
# (default 60) on a corpus seeded from the project's test data. Any crash, leak, hang or
# sanitizer report fails the run; libFuzzer leaves the input as crash-* in build/fuzz.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
targets="WavReaderFuzzer AiffReaderFuzzer MP3ReaderFuzzer SoundFileReaderFuzzer FlacFrameScannerFuzzer ChunkParsersFuzzer TextFuzzer"

CXX=clang++ cmake -S . -B build/fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZET_BUILD_TESTS=OFF \
  -DZET_BUILD_FUZZERS=ON >/dev/null
cmake --build build/fuzz -j "$(nproc)" --target $targets >/dev/null

# Inputs are cut to this many bytes: enough for a header and a few dozen MPEG frames,
# small enough for dozens of MP3 runs a second under the sanitizers.
max_len=16384
piece() { # file, offset, destination
  dd if="$1" of="$3" iflag=skip_bytes,count_bytes skip="$2" count="$max_len" status=none
}
# A longer file gives its head and pieces from a quarter, half and three quarters in:
# some coding modes appear only late in a conformance stream.
seed() { # target, files...
  local corpus=build/fuzz/corpus/$1 file size quarter
  shift
  mkdir -p "$corpus"
  for file in "$@"; do
    [ -f "$file" ] || continue
    piece "$file" 0 "$corpus/$(basename "$file")"
    size=$(stat -c %s "$file")
    [ "$size" -gt "$max_len" ] || continue
    for quarter in 1 2 3; do
      piece "$file" $((size * quarter / 4)) "$corpus/$(basename "$file").$quarter"
    done
  done
}
seed WavReaderFuzzer tests/data/wav/*.wav fuzz/seeds/wav/*
seed AiffReaderFuzzer tests/data/aiff/*.aif* fuzz/seeds/aiff/*
seed MP3ReaderFuzzer tests/data/mp3/*.mp3 tests/data/mp3/*.bit
seed SoundFileReaderFuzzer tests/data/sndfile/*.flac tests/data/sndfile/*.ogg fuzz/seeds/flac/* fuzz/seeds/sndfile/*
# Whole FLAC streams (made by the flac tool) small enough to be fuzzed uncut, so that the
# scanner meets their last frames too.
seed FlacFrameScannerFuzzer fuzz/seeds/flac/* tests/data/sndfile/*.flac
seed ChunkParsersFuzzer fuzz/seeds/chunks/*
seed TextFuzzer fuzz/seeds/text/*

export LSAN_OPTIONS=suppressions=$PWD/fuzz/lsan-suppressions.txt
cd build/fuzz
for target in $targets; do
  echo "== $target for ${seconds}s"
  status=0
  fuzz/"$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len="$max_len" -print_final_stats=1 \
    "corpus/$target" > "$target.log" 2>&1 || status=$?
  grep -E "^stat::(number_of_executed_units|peak_rss_mb)|^#[0-9]+.*(DONE|cov:)|ERROR|SUMMARY" "$target.log" | tail -4
  [ "$status" -eq 0 ] || { echo "$target failed, see build/fuzz/$target.log"; exit 1; }
done

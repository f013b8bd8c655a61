#!/usr/bin/env bash
# Source coverage each fuzz target reaches over its corpus (build/fuzz/corpus, grown by
# run-fuzzers.sh), per library file it exercises: regions, lines and branches.
# Usage: fuzz/coverage-report.sh [target...]
set -euo pipefail
cd "$(dirname "$0")/.."
targets=${*:-WavReaderFuzzer AiffReaderFuzzer MP3ReaderFuzzer SoundFileReaderFuzzer ChunkParsersFuzzer TextFuzzer}
build=build/fuzz-coverage

CXX=clang++ cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZET_BUILD_TESTS=OFF \
  -DZET_BUILD_FUZZERS=ON -DZET_FUZZ_COVERAGE=ON >/dev/null
cmake --build "$build" -j "$(nproc)" --target $targets >/dev/null

declare -A files=(
  [WavReaderFuzzer]="src/zet/audiofiles/formats/WavFileReader.cpp src/zet/audiofiles/StagedFrameReader.cpp src/zet/audiofiles/metadata/BWAVChunk.cpp src/zet/audiofiles/metadata/ChnaChunk.cpp"
  [AiffReaderFuzzer]="src/zet/audiofiles/formats/AiffFileReader.cpp src/zet/audiofiles/formats/ExtendedSampleRate.cpp src/zet/audiofiles/StagedFrameReader.cpp"
  [MP3ReaderFuzzer]="src/zet/audiofiles/formats/MP3FileReader.cpp src/zet/mp3"
  [SoundFileReaderFuzzer]="src/zet/audiofiles/formats/CoreAudioFileReader.cpp src/zet/audiofiles/formats/SoundFileDecoder.cpp"
  [ChunkParsersFuzzer]="src/zet/audiofiles/metadata/BWAVChunk.cpp src/zet/audiofiles/metadata/ChnaChunk.cpp"
  [TextFuzzer]="src/zet/files/File.cpp src/zet/text/String.cpp src/zet/text/StringArray.cpp"
)
for target in $targets; do
  corpus=build/fuzz/corpus/$target
  [ -d "$corpus" ] || { echo "$target: no corpus in $corpus, run fuzz/run-fuzzers.sh first"; continue; }
  echo "== $target over $(find "$corpus" -type f | wc -l) inputs"
  LLVM_PROFILE_FILE="$build/$target.profraw" "$build/fuzz/$target" -runs=0 "$corpus" >/dev/null 2>&1
  llvm-profdata merge -sparse "$build/$target.profraw" -o "$build/$target.profdata"
  llvm-cov report "$build/fuzz/$target" -instr-profile="$build/$target.profdata" ${files[$target]} |
    sed "s|$PWD/||"
done

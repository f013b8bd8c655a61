#!/usr/bin/env bash
# Compares our decoding speed with ffmpeg's on the same 5-minute stereo file: Layer II at
# 256 kbit/s or Layer III at 128 kbit/s.
# Usage: bench/mp3-decode.sh [2|3]   (default 3)
# Ours reads the file through the MP3 file reader, as a split does. Both are timed as whole
# processes (start-up, opening and file reading included), best of a few runs each. Prints
# the ratio of our time to ffmpeg's: below 1 means we are faster.
set -euo pipefail
layer=${1:-3}
case "$layer" in
    2) codec=(-c:a mp2 -b:a 256k) input=layer2-stereo-5min.mp2 ;;
    3) codec=(-c:a libmp3lame -b:a 128k) input=layer3-stereo-5min.mp3 ;;
    *) echo "usage: $0 [2|3]" >&2; exit 2 ;;
esac
cd "$(dirname "$0")/.."

for tool in ffmpeg; do
    command -v "$tool" >/dev/null || { echo "$tool is missing (apt-get install ffmpeg)" >&2; exit 1; }
done

build=build/bench
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DZET_BUILD_BENCH=ON -DZET_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j2 --target mp3_decode_bench >/dev/null

input="$build/$input"
if [[ ! -s "$input" ]]; then
    # Two independent noise channels with a tone in each: every sub-band busy.
    ffmpeg -hide_banner -loglevel error -y \
        -f lavfi -i "anoisesrc=color=pink:amplitude=0.25:seed=1:duration=300" \
        -f lavfi -i "anoisesrc=color=brown:amplitude=0.25:seed=2:duration=300" \
        -f lavfi -i "sine=frequency=440:duration=300" \
        -f lavfi -i "sine=frequency=1250:duration=300" \
        -filter_complex "[0][2]amix=inputs=2[l];[1][3]amix=inputs=2[r];[l][r]join=inputs=2:channel_layout=stereo,aresample=44100" \
        "${codec[@]}" "$input"
fi

runs=5
# Best wall-clock time of a command over the runs, in nanoseconds.
best() {
    local bestTime=0
    for ((i = 0; i < runs; ++i)); do
        local start end
        start=$(date +%s%N)
        "$@" >/dev/null
        end=$(date +%s%N)
        if ((bestTime == 0 || end - start < bestTime)); then
            bestTime=$((end - start))
        fi
    done
    echo "$bestTime"
}

ours=$(best "$build/bench/mp3_decode_bench" "$input")
theirs=$(best ffmpeg -hide_banner -loglevel error -threads 1 -i "$input" -f null -)

"$build/bench/mp3_decode_bench" "$input"
awk -v file="$input" -v size="$(stat -c %s "$input")" -v ours="$ours" -v theirs="$theirs" -v runs="$runs" 'BEGIN {
    printf "file:   %s (%d bytes)\n", file, size
    printf "ours:   %.3f s (best of %d)\n", ours / 1e9, runs
    printf "ffmpeg: %.3f s (best of %d)\n", theirs / 1e9, runs
    printf "ratio ours/ffmpeg: %.2f\n", ours / theirs
}'

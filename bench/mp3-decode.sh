#!/usr/bin/env bash
# Compares our decoding speed with ffmpeg's on the same 5-minute stereo file: Layer II at
# 256 kbit/s or Layer III at 128 kbit/s.
# Usage: bench/mp3-decode.sh [2|3]   (default 3)
# Ours reads the file through the MP3 file reader, as a split does. Both are timed as whole
# processes (start-up, opening and file reading included), best of a few runs each, the runs
# interleaved. Prints the ratio of each time to ffmpeg's: below 1 means faster than ffmpeg.
# MP3_DECODE_BASELINE=<an older build's mp3_decode_bench> times that build in the same runs.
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

runs=7
# Each command once a round, the rounds one after the other, so that all meet the same load;
# the best wall-clock time of each, in nanoseconds.
run_ours() { "$build/bench/mp3_decode_bench" "$input"; }
run_ffmpeg() { ffmpeg -hide_banner -loglevel error -threads 1 -i "$input" -f null -; }
run_baseline() { "$MP3_DECODE_BASELINE" "$input"; }
names=(ours ffmpeg)
[[ -n "${MP3_DECODE_BASELINE:-}" ]] && names+=(baseline)
declare -A best
for ((i = 0; i < runs; ++i)); do
    for name in "${names[@]}"; do
        start=$(date +%s%N)
        "run_$name" >/dev/null
        end=$(date +%s%N)
        if [[ -z "${best[$name]:-}" ]] || ((end - start < best[$name])); then
            best[$name]=$((end - start))
        fi
    done
done

"$build/bench/mp3_decode_bench" "$input"
printf "file:   %s (%d bytes)\n" "$input" "$(stat -c %s "$input")"
for name in "${names[@]}"; do
    awk -v name="$name" -v time="${best[$name]}" -v ffmpeg="${best[ffmpeg]}" -v runs="$runs" \
        'BEGIN { printf "%-9s %.3f s (best of %d), ratio to ffmpeg %.3f\n", name ":", time / 1e9, runs, time / ffmpeg }'
done

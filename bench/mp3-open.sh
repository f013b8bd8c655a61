#!/usr/bin/env bash
# Opens a one-hour 128 kbit/s stereo MP3 through our reader and reads its first second:
# counts the system calls that takes (strace -c -f) and times it (user, system and
# elapsed time of the whole process, best of a few runs).
# Usage: bench/mp3-open.sh
set -euo pipefail
cd "$(dirname "$0")/.."

for tool in ffmpeg strace; do
    command -v "$tool" >/dev/null || { echo "$tool is missing (apt-get install $tool)" >&2; exit 1; }
done

build=build/bench
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DZET_BUILD_BENCH=ON -DZET_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j2 --target mp3_open_bench >/dev/null

input="$PWD/$build/layer3-stereo-1h.mp3"
if [[ ! -s "$input" ]]; then
    # Made once; with ffmpeg's ID3v2 tag and Info frame in front, as files usually are.
    ffmpeg -hide_banner -loglevel error -y \
        -f lavfi -i "anoisesrc=color=pink:amplitude=0.25:seed=1:duration=3600" \
        -ac 2 -ar 44100 -c:a libmp3lame -b:a 128k "$input"
fi
bench="$build/bench/mp3_open_bench"
"$bench" "$input" # also brings the file into the page cache

trace="$build/mp3-open.strace"
strace -c -f -o "$trace" "$bench" "$input" >/dev/null

runs=5
best=""
for ((i = 0; i < runs; ++i)); do
    times=$( { /usr/bin/time -f "%e %U %S" "$bench" "$input" >/dev/null; } 2>&1 )
    if [[ -z "$best" ]] || awk -v a="${times%% *}" -v b="${best%% *}" 'BEGIN { exit !(a < b) }'; then
        best=$times
    fi
done

read -r elapsed user system <<<"$best"
awk -v file="$input" -v size="$(stat -c %s "$input")" '/ total$/ { total = $4 }
    / (read|pread64|readv|preadv)$/ { reads += $4 }
    END {
        printf "file:         %s (%d bytes)\n", file, size
        printf "system calls: %d, of them reads: %d\n", total, reads
    }' "$trace"
echo "time:         ${elapsed} s elapsed, ${user} s user, ${system} s system (best of $runs)"

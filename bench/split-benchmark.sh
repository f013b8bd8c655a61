#!/usr/bin/env bash
# Times monofan splitting a large multichannel WAV, and the same audio as AIFF, against the
# floor of copying the same bytes through user space (dd) and a one-pass split by ffmpeg,
# and measures peak memory.
# Usage: bench/split-benchmark.sh [work-folder]   (needs about 2.5 GB of free disk)
# With MONOFAN_BASELINE=/path/to/an/older/monofan, that build is timed in the same runs too.
set -euo pipefail
cd "$(dirname "$0")/.."
for tool in ffmpeg hyperfine /usr/bin/time; do
  command -v "$tool" >/dev/null || { apt-get update -qq && apt-get install -y -qq ffmpeg hyperfine time; break; }
done

cmake -S . -B build/bench -DCMAKE_BUILD_TYPE=Release -DZET_BUILD_TESTS=OFF >/dev/null
cmake --build build/bench -j "$(nproc)" --target monofan >/dev/null
monofan=$PWD/build/bench/monofan

work=${1:-$(mktemp -d)}
mkdir -p "$work"
input=$work/take.wav
if [ ! -f "$input" ]; then
  sources=() merge=""
  for k in 0 1 2 3 4 5 6 7; do
    sources+=(-f lavfi -i "sine=f=$((220 + 110 * k)):d=300:r=48000")
    merge+="[$k]"
  done
  ffmpeg -hide_banner -loglevel error -y "${sources[@]}" \
    -filter_complex "${merge}amerge=inputs=8" -c:a pcm_s24le "$input"
fi
ls -l "$input"

# The one-pass ffmpeg split of $1 into $work/ff_<k>.$2 with the codec $3.
ffmpeg_split_command() {
  local source=$1 extension=$2 codec=$3 pans="" outs=() splits
  for k in 0 1 2 3 4 5 6 7; do
    pans+="[s$k]pan=mono|c0=c$k[o$k];"
    outs+=(-map "[o$k]" -c:a "$codec" "$work/ff_$((k + 1)).$extension")
  done
  splits=$(printf '[s%d]' 0 1 2 3 4 5 6 7)
  echo "ffmpeg -hide_banner -loglevel error -y -i $source -filter_complex '[0]asplit=8$splits;${pans%;}' ${outs[*]}"
}
ffmpeg_split=$(ffmpeg_split_command "$input" wav pcm_s24le)

# The older build, when given, runs beside this one: its name and command for hyperfine.
baseline_runs() {
  local source=$1
  [ -n "${MONOFAN_BASELINE:-}" ] || return 0
  printf '%s\0' --command-name "monofan baseline${2:-}" "$MONOFAN_BASELINE -i $source > /dev/null"
}

# Every run starts without outputs, so none is moved to the trash and all write new files.
export XDG_DATA_HOME=$work/data-home
mapfile -d '' wav_baseline < <(baseline_runs "$input")
hyperfine --warmup 1 --runs 5 \
  --prepare "rm -f $work/take_*.wav $work/copy.wav $work/ff_*.wav" \
  --command-name monofan "$monofan -i $input > /dev/null" \
  "${wav_baseline[@]}" \
  --command-name "dd bs=1M" "dd if=$input of=$work/copy.wav bs=1M status=none" \
  --command-name "ffmpeg split" "$ffmpeg_split"

echo "peak resident memory (kB):"
rm -f "$work"/take_*.wav
/usr/bin/time -f "  8 channels, 5 minutes: %M" "$monofan" -i "$input" > /dev/null

# The same audio as AIFF (24-bit big-endian samples), timed the same way.
aiff=$work/take.aiff
[ -f "$aiff" ] || ffmpeg -hide_banner -loglevel error -y -i "$input" -c:a pcm_s24be "$aiff"
ls -l "$aiff"
mapfile -d '' aiff_baseline < <(baseline_runs "$aiff" " aiff")
hyperfine --warmup 1 --runs 5 \
  --prepare "rm -f $work/take_*.aiff $work/copy.aiff $work/ff_*.aiff" \
  --command-name "monofan aiff" "$monofan -i $aiff > /dev/null" \
  "${aiff_baseline[@]}" \
  --command-name "dd bs=1M aiff" "dd if=$aiff of=$work/copy.aiff bs=1M status=none" \
  --command-name "ffmpeg split aiff" "$(ffmpeg_split_command "$aiff" aiff pcm_s24be)"
rm -f "$work"/take_*.aiff
/usr/bin/time -f "  8 channels, 5 minutes, AIFF: %M" "$monofan" -i "$aiff" > /dev/null

# Many channels: 64 channels of 16-bit audio for 30 seconds.
wide=$work/wide.wav
if [ ! -f "$wide" ]; then
  ffmpeg -hide_banner -loglevel error -y -f lavfi -i "sine=f=440:d=30:r=48000" \
    -filter_complex "[0]asplit=64$(printf '[s%d]' $(seq 0 63));$(printf '[s%d]' $(seq 0 63))amerge=inputs=64" \
    -c:a pcm_s16le "$wide"
fi
/usr/bin/time -f "  64 channels, 30 seconds: %M" "$monofan" -i "$wide" > /dev/null
rm -rf "$work"/take_*.wav "$work"/wide_*.wav "$work"/ff_*.wav "$work/copy.wav" "$work/data-home"
rm -f "$work"/take_*.aiff "$work"/ff_*.aiff "$work/copy.aiff"

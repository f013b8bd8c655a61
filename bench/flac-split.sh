#!/usr/bin/env bash
# Times monofan splitting a 6-channel 24-bit FLAC file into mono FLAC files, against a
# one-pass ffmpeg split into the same files and against flac decoding the input and
# encoding the same six channels, and measures peak memory.
# Usage: bench/flac-split.sh [work-folder] [seconds of audio, default 300]
set -euo pipefail
cd "$(dirname "$0")/.."
for tool in ffmpeg flac hyperfine /usr/bin/time; do
  command -v "$tool" >/dev/null || { apt-get update -qq && apt-get install -y -qq ffmpeg flac hyperfine time; break; }
done

cmake -S . -B build/bench -DCMAKE_BUILD_TYPE=Release -DZET_BUILD_TESTS=OFF >/dev/null
cmake --build build/bench -j "$(nproc)" --target monofan >/dev/null
monofan=$PWD/build/bench/monofan

work=${1:-$(mktemp -d)}
seconds=${2:-300}
mkdir -p "$work"
input=$work/take.flac
if [ ! -f "$input" ]; then
  # Tones and noise, which compress about as music does.
  ffmpeg -hide_banner -loglevel error -y \
    -f lavfi -i "sine=f=220:d=$seconds:r=48000" -f lavfi -i "sine=f=330:d=$seconds:r=48000" \
    -f lavfi -i "anoisesrc=d=$seconds:r=48000:a=0.3:c=pink" -f lavfi -i "sine=f=550:d=$seconds:r=48000" \
    -f lavfi -i "anoisesrc=d=$seconds:r=48000:a=0.1:c=brown" -f lavfi -i "sine=f=770:d=$seconds:r=48000" \
    -filter_complex "amerge=inputs=6" -c:a flac -sample_fmt s32 "$input"
fi
ls -l "$input"

pans="" outs=""
for k in 0 1 2 3 4 5; do
  pans+="[s$k]pan=mono|c0=c$k[o$k];"
  outs+=" -map [o$k] -c:a flac $work/ff_$((k + 1)).flac"
done
ffmpeg_split="ffmpeg -hide_banner -loglevel error -y -i $input -filter_complex '[0]asplit=6[s0][s1][s2][s3][s4][s5];${pans%;}'$outs"
# flac cannot split: it decodes the input, and encodes the six channels from mono WAV files.
for k in 0 1 2 3 4 5; do
  [ -f "$work/mono_$((k + 1)).wav" ] ||
    ffmpeg -hide_banner -loglevel error -y -i "$input" -filter_complex "pan=mono|c0=c$k" -c:a pcm_s24le "$work/mono_$((k + 1)).wav"
done

export XDG_DATA_HOME=$work/data-home
hyperfine --warmup 1 --runs 3 \
  --prepare "rm -f $work/take_*.flac $work/ff_*.flac $work/mono_*.flac $work/decoded.wav" \
  --command-name monofan "$monofan -i $input > /dev/null" \
  --command-name "ffmpeg split" "$ffmpeg_split" \
  --command-name "flac decode" "flac -s -d -o $work/decoded.wav $input" \
  --command-name "flac encode 6 mono" "flac -s -5 $work/mono_?.wav"

echo "peak resident memory (kB):"
rm -f "$work"/take_*.flac
/usr/bin/time -f "  monofan: %M" "$monofan" -i "$input" > /dev/null
ls -l "$work"/take_1.flac "$work"/ff_1.flac "$work"/mono_1.flac 2>/dev/null || true

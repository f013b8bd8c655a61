#!/usr/bin/env bash
# Times monofan splitting an 8-channel 24-bit FLAC file into mono FLAC files, against a
# one-pass ffmpeg split into the same files and against flac decoding the input and
# encoding the same eight channels; then both in turns, and peak memory.
# Usage: bench/flac-split.sh [--tmpfs] [work-folder] [seconds of audio, default 300]
# --tmpfs works in a new folder in /dev/shm, out of reach of the disk's writeback.
# With MONOFAN_BASELINE=/path/to/an/older/monofan, that build is timed and measured in the
# same runs too.
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/bench-setup.sh
require_tools ffmpeg:ffmpeg flac:flac hyperfine:hyperfine /usr/bin/time:time
build_monofan
choose_work_folder "$@"
seconds=${more_arguments[0]:-300}
channels=(0 1 2 3 4 5 6 7)
input=$work/take.flac
if [ ! -f "$input" ]; then
  # Tones and noise, which compress about as music does.
  sources=()
  for k in "${channels[@]}"; do
    if ((k % 3 == 2)); then
      sources+=(-f lavfi -i "anoisesrc=d=$seconds:r=48000:a=0.$((k + 1)):c=pink")
    else
      sources+=(-f lavfi -i "sine=f=$((220 + 110 * k)):d=$seconds:r=48000")
    fi
  done
  ffmpeg -hide_banner -loglevel error -y "${sources[@]}" \
    -filter_complex "amerge=inputs=${#channels[@]}" -c:a flac -sample_fmt s32 "$input"
fi
ls -l "$input"

pans="" outs="" splits="" monos=""
for k in "${channels[@]}"; do
  splits+="[s$k]"
  pans+="[s$k]pan=mono|c0=c$k[o$k];"
  outs+=" -map [o$k] -c:a flac $work/ff_$((k + 1)).flac"
  monos+=" $work/mono_$((k + 1)).wav"
done
ffmpeg_split="ffmpeg -hide_banner -loglevel error -y -i $input -filter_complex '[0]asplit=${#channels[@]}$splits;${pans%;}'$outs"
# flac cannot split: it decodes the input, and encodes the channels from mono WAV files.
for k in "${channels[@]}"; do
  [ -f "$work/mono_$((k + 1)).wav" ] ||
    ffmpeg -hide_banner -loglevel error -y -i "$input" -filter_complex "pan=mono|c0=c$k" -bitexact -c:a pcm_s24le "$work/mono_$((k + 1)).wav"
done
flac_decode="flac -s -d -o $work/decoded.wav $input"
flac_encode="flac -s -5$monos"

# The builds to compare: this one, and the older one when given.
builds=("monofan:$monofan")
[ -z "${MONOFAN_BASELINE:-}" ] || builds+=("monofan baseline:$MONOFAN_BASELINE")

export XDG_DATA_HOME=$work/data-home
cleanup="rm -f $work/take_*.flac $work/ff_*.flac $work/mono_*.flac $work/decoded.wav"
commands=()
for build in "${builds[@]}"; do
  commands+=(--command-name "${build%%:*}" "${build#*:} -i $input > /dev/null")
done
hyperfine --warmup 1 --runs 3 --prepare "$cleanup" "${commands[@]}" \
  --command-name "ffmpeg split" "$ffmpeg_split" \
  --command-name "flac decode" "$flac_decode" \
  --command-name "flac encode ${#channels[@]} mono" "$flac_encode"
echo "in turns:"
for build in "${builds[@]}"; do
  paired_runs 7 "$cleanup" "${build%%:*}" "${build#*:} -i $input" "flac decode + encode" "$flac_decode && $flac_encode"
done

echo "peak resident memory (kB):"
for build in "${builds[@]}"; do
  /usr/bin/time -f "  ${build%%:*}: %M" "${build#*:}" -i "$input" > /dev/null
done
ls -l "$work"/take_1.flac "$work"/ff_1.flac "$work"/mono_1.flac 2>/dev/null || true

#!/usr/bin/env bash
# Times monofan splitting large WAV and AIFF files against the floor of copying the same
# bytes through user space (dd) and, for the 8-channel take, a one-pass split by ffmpeg;
# counts monofan's system calls and measures its peak memory, up to 1,000 channels.
# Usage: bench/split-benchmark.sh [--tmpfs] [work-folder]   (needs about 4 GB of free disk)
# --tmpfs works in a new folder in /dev/shm, out of reach of the disk's writeback, whose
# noise swamps both programs on small machines. Each row also runs monofan and dd in turns
# and gives the median of their ratio.
# With MONOFAN_BASELINE=/path/to/an/older/monofan, that build is timed, counted and
# measured in the same runs too.
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/bench-setup.sh
require_tools ffmpeg:ffmpeg hyperfine:hyperfine /usr/bin/time:time
build_monofan
choose_work_folder "$@"
# Every run starts without outputs, so none is moved to the trash and all write new files.
export XDG_DATA_HOME=$work/data-home

# The one-pass ffmpeg split of the 8 channels of $1 into $work/ff_<k>.$2 with the codec $3.
ffmpeg_split_command() {
  local source=$1 extension=$2 codec=$3 pans="" outs=() splits
  for k in 0 1 2 3 4 5 6 7; do
    pans+="[s$k]pan=mono|c0=c$k[o$k];"
    outs+=(-map "[o$k]" -c:a "$codec" "$work/ff_$((k + 1)).$extension")
  done
  splits=$(printf '[s%d]' 0 1 2 3 4 5 6 7)
  echo "ffmpeg -hide_banner -loglevel error -y -i $source -filter_complex '[0]asplit=8$splits;${pans%;}' ${outs[*]}"
}

# The builds to compare: this one, and the older one when given.
builds=("monofan:$monofan")
[ -z "${MONOFAN_BASELINE:-}" ] || builds+=("monofan baseline:$MONOFAN_BASELINE")

# Outputs are named <input>_<channel>; the inputs themselves have no digits after "_".
# Each run also starts after the disk has taken the writes of the one before: its
# writeback would otherwise land in the middle of the next run.
cleanup="rm -f $work/*_[0-9]*.wav $work/*_[0-9]*.aiff $work/copy.* $work/ff_*; sync"
remove_outputs() { sh -c "$cleanup"; }

# Times the split of $1 (label $2) beside dd and, when given, the ffmpeg command $3.
time_split() {
  local input=$1 label=$2 ffmpeg_command=${3:-} commands=() build
  ls -l "$input"
  for build in "${builds[@]}"; do
    commands+=(--command-name "${build%%:*} $label" "${build#*:} -i $input > /dev/null")
  done
  commands+=(--command-name "dd bs=1M $label" "dd if=$input of=$work/copy.${input##*.} bs=1M status=none")
  [ -z "$ffmpeg_command" ] || commands+=(--command-name "ffmpeg split $label" "$ffmpeg_command")
  hyperfine --warmup 1 --runs 5 --prepare "$cleanup" "${commands[@]}"
  for build in "${builds[@]}"; do
    paired_runs 9 "$cleanup" "${build%%:*} $label" "${build#*:} -i $input" \
      "dd" "dd if=$input of=$work/copy.${input##*.} bs=1M status=none"
  done
  remove_outputs
}

# Peak resident memory, user and system time of each build splitting $1 (label $2).
measure_split() {
  local input=$1 label=$2 build
  for build in "${builds[@]}"; do
    remove_outputs
    /usr/bin/time -f "  ${build%%:*}, $label: peak %M kB, user %U s, system %S s, elapsed %e s" \
      "${build#*:}" -i "$input" > /dev/null
  done
  remove_outputs
}

# System calls of each build splitting $1, when strace is there.
count_system_calls() {
  local input=$1 build
  command -v strace >/dev/null || { echo "  (strace not installed)"; return 0; }
  for build in "${builds[@]}"; do
    remove_outputs
    echo "  ${build%%:*}:"
    strace -c -f -o "$work/strace.txt" "${build#*:}" -i "$input" > /dev/null
    awk '$NF ~ /^(read|pread64|write|writev|pwrite64|fallocate|openat|lseek|futex|total)$/ { print "    " $NF ": " $4 " calls" }' \
      "$work/strace.txt"
  done
  rm -f "$work/strace.txt"
  remove_outputs
}

# 8 channels, 24-bit, 5 minutes (345 MB), as WAV and as AIFF (big-endian samples).
take=$work/take.wav
make_sines 8 300 pcm_s24le "$take"
aiff=$work/take.aiff
[ -f "$aiff" ] || ffmpeg -hide_banner -loglevel error -y -i "$take" -c:a pcm_s24be "$aiff"
# 2 channels, 16-bit, 30 minutes (346 MB).
stereo=$work/stereo.wav
make_sines 2 1800 pcm_s16le "$stereo"
# 64 channels, 24-bit, 30 seconds (276 MB).
wide=$work/wide.wav
make_sines 64 30 pcm_s24le "$wide"

time_split "$take" wav "$(ffmpeg_split_command "$take" wav pcm_s24le)"
time_split "$aiff" aiff "$(ffmpeg_split_command "$aiff" aiff pcm_s24be)"
time_split "$stereo" stereo
time_split "$wide" "64 channels"

# A console session of 32 channels of 32-bit integers cut into three pieces of 20 seconds
# (369 MB): joined in one run, beside splitting the pieces one by one and copying them.
session=()
for piece in A B C; do
  session+=("$work/session$piece.wav")
  [ -f "$work/session$piece.wav" ] || make_sines 32 20 pcm_s32le "$work/session$piece.wav"
done
ls -l "${session[@]}"
join_commands=()
for build in "${builds[@]}"; do
  join_commands+=(--command-name "${build%%:*} --join, 3 pieces" "${build#*:} --join -i ${session[*]} > /dev/null"
    --command-name "${build%%:*} pieces one by one" "${build#*:} -i ${session[*]} > /dev/null")
done
hyperfine --warmup 1 --runs 5 --prepare "$cleanup" "${join_commands[@]}" \
  --command-name "cat > copy, 3 pieces" "cat ${session[*]} > $work/copy.wav"
remove_outputs

echo "system calls, 8 channels, 5 minutes, WAV:"
count_system_calls "$take"
echo "system calls, 2 channels, 30 minutes, WAV:"
count_system_calls "$stereo"
echo "system calls, 64 channels, 30 seconds, WAV:"
count_system_calls "$wide"

echo "peak resident memory and CPU time:"
measure_split "$take" "8 channels, 5 minutes"
measure_split "$aiff" "8 channels, 5 minutes, AIFF"
measure_split "$stereo" "2 channels, 30 minutes"
measure_split "$wide" "64 channels, 30 seconds"
for build in "${builds[@]}"; do
  remove_outputs
  /usr/bin/time -f "  ${build%%:*}, --join of 3 pieces, 32 channels, 60 seconds: peak %M kB, user %U s, system %S s, elapsed %e s" \
    "${build#*:}" --join -i "${session[@]}" > /dev/null
done
remove_outputs

# 1,000 channels of 16-bit noise for 4 seconds (384 MB), too many for ffmpeg to merge.
many=$work/many.wav
if [ ! -f "$many" ]; then
  python3 -c '
import struct, sys
channels, rate, bits, frames = 1000, 48000, 16, 4 * 48000
data = frames * channels * bits // 8
sys.stdout.buffer.write(b"RIFF" + struct.pack("<I", 36 + data) + b"WAVEfmt " +
    struct.pack("<IHHIIHH", 16, 1, channels, rate, rate * channels * bits // 8, channels * bits // 8, bits) +
    b"data" + struct.pack("<I", data))' > "$many"
  head -c $((4 * 48000 * 1000 * 2)) /dev/urandom >> "$many"
fi
measure_split "$many" "1,000 channels, 4 seconds"
# Each output holds a descriptor for the whole run: the soft limit of open files is raised
# where the hard one allows, and the split is refused before any output otherwise.
echo "1,000 outputs and the limit of open files (soft/hard $(ulimit -Sn)/$(ulimit -Hn) here):"
for limits in "1024 $(ulimit -Hn)" "256 $(ulimit -Hn)" "512 512"; do
  read -r soft hard <<< "$limits"
  remove_outputs
  status=0
  (ulimit -Sn "$soft" && ulimit -Hn "$hard" && "$monofan" -i "$many" > /dev/null 2> "$work/err.txt") || status=$?
  echo "  soft $soft, hard $hard: status $status, $(ls "$work"/many_*.wav 2>/dev/null | wc -l) outputs" \
    "$(grep -o 'Cant open.*' "$work/err.txt" || true)"
done
rm -f "$work/err.txt"
remove_outputs
rm -rf "$work/data-home"

#!/usr/bin/env bash
# Times monofan merging the mono outputs of a split back into one file against the floor of
# copying the same bytes through user space (dd) and against sox -M, which merges through
# its own 32-bit samples; measures monofan's peak memory. The takes are those of the split
# benchmark: 8 channels of 24 bits for 5 minutes, and 64 channels of 24 bits for 30 seconds.
# Usage: bench/merge-benchmark.sh [--tmpfs] [work-folder]   (needs about 1.5 GB of free disk)
# --tmpfs works in a new folder in /dev/shm, out of reach of the disk's writeback. Each row
# also runs monofan and dd in turns and gives the median of their ratio.
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/bench-setup.sh
require_tools ffmpeg:ffmpeg sox:sox hyperfine:hyperfine /usr/bin/time:time
build_monofan
choose_work_folder "$@"
# Every run starts without its output, so none is moved to the trash.
export XDG_DATA_HOME=$work/data-home

cleanup="rm -f $work/merged.wav $work/sox.wav $work/copy.wav; sync"

# Splits $1 once into its mono files, then times their merge (label $2) beside dd copying
# the take, the same bytes, and sox -M.
time_merge() {
  local take=$1 label=$2 channels inputs
  channels=$(soxi -c "$take")
  inputs=$(for ((k = 1; k <= channels; k++)); do printf '%s ' "${take%.wav}_$k.wav"; done)
  [ -f "${take%.wav}_$channels.wav" ] || "$monofan" -i "$take" > /dev/null
  ls -l "$take"
  hyperfine --warmup 1 --runs 5 --prepare "$cleanup" \
    --command-name "monofan --merge $label" "$monofan --merge $work/merged.wav -i $inputs > /dev/null" \
    --command-name "dd bs=1M $label" "dd if=$take of=$work/copy.wav bs=1M status=none" \
    --command-name "sox -M $label" "sox -M $inputs $work/sox.wav"
  paired_runs 9 "$cleanup" "monofan --merge $label" "$monofan --merge $work/merged.wav -i $inputs" \
    "dd" "dd if=$take of=$work/copy.wav bs=1M status=none"
  sh -c "$cleanup"
  /usr/bin/time -f "  monofan --merge, $label: peak %M kB, user %U s, system %S s, elapsed %e s" \
    "$monofan" --merge "$work/merged.wav" -i $inputs > /dev/null
  cmp <(sox "$take" -t s24 -) <(sox "$work/merged.wav" -t s24 -) && echo "  merged samples equal the take's"
  sh -c "$cleanup"
}

# 8 channels, 24-bit, 5 minutes (345 MB).
take=$work/take.wav
make_sines 8 300 pcm_s24le "$take"
# 64 channels, 24-bit, 30 seconds (276 MB).
wide=$work/wide.wav
make_sines 64 30 pcm_s24le "$wide"

time_merge "$take" "8 channels, 5 minutes"
time_merge "$wide" "64 channels, 30 seconds"
rm -rf "$work/data-home"

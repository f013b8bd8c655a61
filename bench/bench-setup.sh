# Sourced by the benchmarks, from the project's folder: the tools they need, the monofan they
# time, their work folder and their test signals; and paired_runs.
source bench/paired-runs.sh

# Installs what is missing of tool:package pairs such as "/usr/bin/time:time".
require_tools() {
  local pair packages=()
  for pair in "$@"; do
    command -v "${pair%%:*}" >/dev/null || packages+=("${pair#*:}")
  done
  [ ${#packages[@]} -eq 0 ] || { apt-get update -qq && apt-get install -y -qq "${packages[@]}"; }
}

# Builds an optimised monofan without the tests, in build/bench, as $monofan.
build_monofan() {
  local launcher=()
  command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  cmake -S . -B build/bench -DCMAKE_BUILD_TYPE=Release -DZET_BUILD_TESTS=OFF "${launcher[@]}" >/dev/null
  cmake --build build/bench -j "$(nproc)" --target monofan >/dev/null
  monofan=$PWD/build/bench/monofan
}

# From the arguments [--tmpfs] [work-folder] [more…]: $work, made (a new folder in /dev/shm
# with --tmpfs, out of reach of the disk's writeback, or else in /tmp, when none is given),
# and the arguments that follow it in $more_arguments.
choose_work_folder() {
  if [ "${1:-}" = --tmpfs ]; then
    shift
    work=${1:-$(mktemp -d -p /dev/shm)}
  else
    work=${1:-$(mktemp -d)}
  fi
  more_arguments=("${@:2}")
  mkdir -p "$work"
}

# $1 channels of sines, $2 seconds at 48 kHz, ffmpeg codec $3, into $4 unless it is there.
make_sines() {
  local channels=$1 seconds=$2 codec=$3 file=$4 sources=() merge=""
  [ -f "$file" ] && return 0
  for ((k = 0; k < channels; k++)); do
    sources+=(-f lavfi -i "sine=f=$((220 + 110 * (k % 16))):d=$seconds:r=48000")
    merge+="[$k]"
  done
  if [ "$channels" -eq 1 ]; then
    ffmpeg -hide_banner -loglevel error -y "${sources[@]}" -c:a "$codec" "$file"
  else
    ffmpeg -hide_banner -loglevel error -y "${sources[@]}" \
      -filter_complex "${merge}amerge=inputs=$channels" -c:a "$codec" "$file"
  fi
}

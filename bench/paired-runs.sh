# Sourced by the benchmarks. Times two commands in turns, the first of each pair taking
# turns too, so that whatever else the machine does weighs on both alike; prints the
# median time of each and the median, lowest and highest of their ratio.
# Usage: paired_runs <pairs> <prepare command> <label a> <command a> <label b> <command b>

# Milliseconds that the shell command $1 takes; its output is dropped.
elapsed_ms() {
  local start end
  start=$(date +%s%N)
  sh -c "$1" > /dev/null
  end=$(date +%s%N)
  echo $(((end - start) / 1000000))
}

paired_runs() {
  local pairs=$1 prepare=$2 label_a=$3 command_a=$4 label_b=$5 command_b=$6 i a b results=""
  for ((i = 0; i < pairs; i++)); do
    if ((i % 2 == 0)); then
      sh -c "$prepare"; a=$(elapsed_ms "$command_a")
      sh -c "$prepare"; b=$(elapsed_ms "$command_b")
    else
      sh -c "$prepare"; b=$(elapsed_ms "$command_b")
      sh -c "$prepare"; a=$(elapsed_ms "$command_a")
    fi
    results+="$a $b "
  done
  sh -c "$prepare"
  python3 - "$label_a" "$label_b" $results <<'PYTHON'
import statistics, sys
label_a, label_b, values = sys.argv[1], sys.argv[2], [int(v) for v in sys.argv[3:]]
a, b = values[0::2], values[1::2]
ratios = sorted(x / max(y, 1) for x, y in zip(a, b))
print(f"  {label_a}: median {statistics.median(a)} ms; {label_b}: median {statistics.median(b)} ms; "
      f"ratio median {statistics.median(ratios):.2f} (lowest {ratios[0]:.2f}, highest {ratios[-1]:.2f}, {len(a)} pairs)")
PYTHON
}

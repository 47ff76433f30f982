#!/usr/bin/env bash
# Runs the fuzz targets of a native build (default build/native) on their
# seed corpora and reports, for each, the edges it reached out of those
# instrumented, its features, corpus and executions: a target that reaches
# little of its library shows here. A crash, hang or leak fails the run and
# its input is kept.
#
#   scripts/fuzz.sh [options] [native build dir]
#     -s, --seconds N   time of the run: shared among the targets (default
#                       ORVO_FUZZ_SECONDS, else 60; at least 5 s a target)
#     -e, --each        N is each target's time instead (the long run)
#     -j, --jobs N      targets running at a time (default ORVO_FUZZ_JOBS, 1)
#     -t, --target RE   only the targets whose names match RE
#     --timeout N       one input running longer is a hang (default
#                       ORVO_FUZZ_TIMEOUT, else 10 s; 60 s for the long run,
#                       which shares a busy machine at a low priority)
#
# The long run, an hour a target, three at a time:
#   ORVO_FUZZ_SECONDS=3600 scripts/fuzz.sh --each --jobs 3
# Each target works in BUILD/fuzz/NAME/: its log, the corpus it grew (kept
# and taken up again by the next long run) and any crash-*, timeout-* or
# leak-* input, which the target replays when given it as its argument.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${ORVO_FUZZ_SECONDS:-60} each=0 jobs=${ORVO_FUZZ_JOBS:-1} only=. build= timeout=${ORVO_FUZZ_TIMEOUT:-}
while [ $# -gt 0 ]; do
  case $1 in
    -s|--seconds) seconds=$2; shift 2 ;;
    -e|--each) each=1; shift ;;
    -j|--jobs) jobs=$2; shift 2 ;;
    -t|--target) only=$2; shift 2 ;;
    --timeout) timeout=$2; shift 2 ;;
    -h|--help) sed -n '2,/^set -uo/p' "$0" | sed '$d; s/^# \{0,1\}//'; exit 0 ;;
    -*) echo "fuzz: unknown option $1" >&2; exit 2 ;;
    *) build=$1; shift ;;
  esac
done
build=${build:-$root/build/native}
if [ ! -d "$build/fuzzers" ]; then
  echo "fuzz: no native build in $build (scripts/test.sh makes one)" >&2; exit 2
fi

shopt -s nullglob
targets=()
for t in "$build"/fuzzers/*.txt; do
  name=$(basename "$t" .txt)
  [[ $name =~ $only ]] && targets+=("$name")
done
if [ ${#targets[@]} -eq 0 ]; then echo "fuzz: no targets"; exit 0; fi
if [ -z "$timeout" ]; then
  if [ "$each" = 1 ]; then timeout=60; else timeout=10; fi
fi
if [ "$each" = 1 ]; then
  time=$seconds
else
  time=$(( seconds / ${#targets[@]} )); [ "$time" -ge 5 ] || time=5
fi

# One target: fuzzers/NAME.txt holds "bin PATH", "corpus DIR" (seeds, any
# number) and "dict FILE" lines.
run_one() {
  local name=$1 bin= dict= key value
  local dir=$build/fuzz/$name seeds=()
  while read -r key value; do
    case $key in
      bin) bin=$value ;;
      corpus) [ -d "$value" ] && seeds+=("$value") ;;
      dict) dict=$value ;;
    esac
  done < "$build/fuzzers/$name.txt"
  # The short run starts from the seeds alone; the long run grows its corpus.
  [ "$each" = 1 ] || rm -rf "$dir"
  mkdir -p "$dir/corpus"
  rm -f "$dir"/crash-* "$dir"/timeout-* "$dir"/leak-* "$dir"/oom-* "$dir"/slow-unit-*
  local args=(-max_total_time="$time" -timeout="$timeout" -report_slow_units="$timeout" -rss_limit_mb=2048 -print_final_stats=1
              -artifact_prefix="$dir/")
  [ -n "$dict" ] && args+=(-dict="$dict")
  local status=0 start=$SECONDS
  "$bin" "${args[@]}" "$dir/corpus" "${seeds[@]}" >"$dir/log" 2>&1 || status=$?
  report "$name" "$dir" "$status" $((SECONDS - start))
}

# One line per target from libFuzzer's log: the edges out of all the
# instrumented ones, at the seeds and at the end.
report() {
  local name=$1 dir=$2 status=$3 took=$4 log=$2/log
  local total seeded final runs
  total=$(sed -nE 's/.*Loaded [0-9]+ modules +\(([0-9]+) inline 8-bit counters\).*/\1/p' "$log" | head -n 1)
  seeded=$(sed -nE 's/.*INITED cov: ([0-9]+).*/\1/p' "$log" | head -n 1)
  final=$(grep -E '^#[0-9]+' "$log" | grep -E ' cov: ' | tail -n 1)
  runs=$(sed -nE 's/^stat::number_of_executed_units: ([0-9]+)/\1/p' "$log" | tail -n 1)
  local cov ft corp
  cov=$(sed -nE 's/.* cov: ([0-9]+).*/\1/p' <<<"$final")
  ft=$(sed -nE 's/.* ft: ([0-9]+).*/\1/p' <<<"$final")
  corp=$(sed -nE 's/.* corp: ([0-9]+)\/.*/\1/p' <<<"$final")
  local line
  line=$(printf '%-16s %4s s  edges %5s of %5s (seeds %5s)  features %6s  corpus %5s  runs %10s' \
    "$name" "$took" "${cov:-?}" "${total:-?}" "${seeded:-?}" "${ft:-?}" "${corp:-?}" "${runs:-?}")
  if [ "$status" -eq 0 ]; then
    echo "fuzz: ok     $line"
  else
    echo "fuzz: FAILED $line"
    grep -E 'ERROR: |SUMMARY: |Test unit written to' "$log" | head -n 5 | sed 's/^/fuzz:   /'
    local a
    for a in "$dir"/crash-* "$dir"/timeout-* "$dir"/leak-* "$dir"/oom-* "$dir"/slow-unit-*; do
      echo "fuzz:   input $a (replay: $(sed -nE 's/^bin //p' "$build/fuzzers/$name.txt") $a)"
    done
    echo "fuzz:   log $log"
  fi
  return "$status"
}

echo "fuzz: ${#targets[@]} targets, $time s each, $jobs at a time"
for name in "${targets[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n; done
  ( run_one "$name"; echo $? >"$build/fuzz/$name.status" ) &
done
wait
status=0
for name in "${targets[@]}"; do
  [ "$(cat "$build/fuzz/$name.status" 2>/dev/null)" = 0 ] || status=1
done
exit $status

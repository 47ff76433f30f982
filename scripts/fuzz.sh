#!/usr/bin/env bash
# Runs every fuzz target of a native build on its seed corpus, sharing the
# given number of seconds among them. A crash fails the run.
set -uo pipefail
build=$1 total=${2:-60}
shopt -s nullglob
targets=("$build"/fuzzers/*.txt)
if [ ${#targets[@]} -eq 0 ]; then echo "fuzz: no targets"; exit 0; fi
each=$(( total / ${#targets[@]} )); [ "$each" -ge 5 ] || each=5
status=0
for t in "${targets[@]}"; do
  read -r bin corpus < "$t"
  name=$(basename "$t" .txt)
  work=$(mktemp -d)
  [ -d "$corpus" ] && cp -r "$corpus"/. "$work"/
  if "$bin" -max_total_time="$each" -timeout=10 -rss_limit_mb=2048 -print_final_stats=0 \
       "$work" >"$build/fuzz-$name.log" 2>&1; then
    echo "fuzz: $name ok ($each s)"
  else
    echo "fuzz: $name FAILED, see $build/fuzz-$name.log"; tail -n 40 "$build/fuzz-$name.log"
    status=1
  fi
  rm -rf "$work"
done
exit $status

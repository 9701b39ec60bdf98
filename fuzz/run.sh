#!/usr/bin/env bash
# Runs every fuzz target of BUILD (default build/fuzz) for FUZZ_SECONDS (default 60) from its seed
# corpus in fuzz/corpus/, FUZZ_JOBS (default: the number of cores) at a time. New inputs go to
# BUILD/fuzz-corpus/, crashes to BUILD/fuzz-crashes/. Exits 1 when any target crashed.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build/fuzz}" && pwd)
seconds=${FUZZ_SECONDS:-60}
jobs=${FUZZ_JOBS:-$(nproc)}
targets=(app_answers_fuzz geocoding_fuzz app_text_fuzz flow_file_fuzz server_request_fuzz
  page_token_fuzz store_csv_fuzz picture_header_fuzz opening_hours_fuzz store_index_fuzz)

mkdir -p "$build/fuzz-corpus" "$build/fuzz-crashes" "$build/fuzz-logs"
run_one() {
  local t=$1
  local dict=()
  [ -f "$here/dict/$t.dict" ] && dict=(-dict="$here/dict/$t.dict")
  mkdir -p "$build/fuzz-corpus/$t"
  if "$build/fuzz/$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=4096 \
    -print_final_stats=1 "${dict[@]}" -artifact_prefix="$build/fuzz-crashes/$t-" \
    "$build/fuzz-corpus/$t" "$here/corpus/$t" >"$build/fuzz-logs/$t.log" 2>&1; then
    echo "fuzz: $t: $(grep -Eo 'stat::number_of_executed_units: *[0-9]+' "$build/fuzz-logs/$t.log" |
      grep -Eo '[0-9]+$') runs in ${seconds}s, no crash"
  else
    echo "fuzz: $t FAILED (log: $build/fuzz-logs/$t.log)"
    tail -n 40 "$build/fuzz-logs/$t.log"
    return 1
  fi
}

for t in "${targets[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || true; done
  rm -f "$build/fuzz-logs/$t.failed"
  (run_one "$t" || touch "$build/fuzz-logs/$t.failed") &
done
wait
failed=0
for t in "${targets[@]}"; do
  [ -e "$build/fuzz-logs/$t.failed" ] && failed=$((failed + 1))
done
echo "fuzz: $((${#targets[@]} - failed)) passed, $failed failed"
[ $failed -eq 0 ]

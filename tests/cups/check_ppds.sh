#!/bin/sh
# Writes the PPDs of the built-in pack, and of the same pack given as a file,
# and holds each to cupstestppd: it must pass without a single warning.
# Exit 77 (skipped) where cupstestppd is absent.
#   check_ppds.sh SONTRA52 WORK_DIR PACK_FILE
set -eu
command="$1"
dir="$2"
pack="$3"
if ! command -v cupstestppd >/dev/null 2>&1; then
  echo "cupstestppd is not installed (Debian: cups-client); skipping"
  exit 77
fi
rm -rf "$dir"
"$command" ppd -o "$dir/built-in"
"$command" ppd --pack "$pack" -o "$dir/from-file"
for set in built-in from-file; do
  count=0
  for ppd in "$dir/$set"/*.ppd; do
    count=$((count + 1))
    # The filter is checked where it is installed, not here.
    report=$(cupstestppd -W all -I filters "$ppd" 2>&1) || { echo "$report"; exit 1; }
    echo "$report"
    if echo "$report" | grep -q WARN; then
      echo "$ppd: cupstestppd warns"
      exit 1
    fi
  done
  [ "$count" -eq 3 ] || { echo "$set: expected 3 PPDs (black, four and six inks), found $count"; exit 1; }
done
grep -q '^\*Sontra52Pack: ' "$dir/from-file/sontra52-6ink.ppd" || { echo "the PPD does not name its pack"; exit 1; }

#!/bin/sh
# Writes the PPDs of the built-in pack and holds each to cupstestppd: it must
# pass without a single warning. Exit 77 (skipped) where cupstestppd is absent.
set -eu
command="$1"
dir="$2"
if ! command -v cupstestppd >/dev/null 2>&1; then
  echo "cupstestppd is not installed (Debian: cups-client); skipping"
  exit 77
fi
rm -rf "$dir"
"$command" ppd -o "$dir"
count=0
for ppd in "$dir"/*.ppd; do
  count=$((count + 1))
  # The filter is checked where it is installed, not here.
  report=$(cupstestppd -W all -I filters "$ppd" 2>&1) || { echo "$report"; exit 1; }
  echo "$report"
  if echo "$report" | grep -q WARN; then
    echo "$ppd: cupstestppd warns"
    exit 1
  fi
done
[ "$count" -eq 3 ] || { echo "expected 3 PPDs (black, four and six inks), found $count"; exit 1; }

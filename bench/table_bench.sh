#!/usr/bin/env bash
# Reading a 20000 x 500 numeric CSV (a header of names, then the values)
# with ReadTable, beside `cat FILE > /dev/null` on the same file, in one run.
# Two files: values written with 6 decimals, and with 17 significant digits
# (%.17g). Each command runs --repeat times after one warm-up run (so the
# file is in the page cache for both) and the fastest run counts; the wall
# time is the whole process, from the shell's microsecond clock.
#
#   bench/table_bench.sh [--build DIR] [--rows N] [--cols N] [--repeat R]
#
# --build DIR  a build configured with -DTRELLIN_BENCHMARKS=ON (default: build)
set -u
build=build
rows=20000
cols=500
repeat=5
while [ $# -gt 0 ]; do
  case "$1" in
    --build) build="$2"; shift 2 ;;
    --rows) rows="$2"; shift 2 ;;
    --cols) cols="$2"; shift 2 ;;
    --repeat) repeat="$2"; shift 2 ;;
    *) echo "usage: $0 [--build DIR] [--rows N] [--cols N] [--repeat R]" >&2; exit 2 ;;
  esac
done
reader="$build/table_read"
[ -x "$reader" ] || { echo "table_bench: no $reader; configure with -DTRELLIN_BENCHMARKS=ON and build table_read" >&2; exit 2; }
work=$(mktemp -d "${TMPDIR:-/tmp}/table-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT

# The fastest wall time of R runs of a command, in seconds.
fastest() {
  local best="" started ended t i
  "$@" > /dev/null || return 1
  for ((i = 0; i < repeat; i++)); do
    started=$EPOCHREALTIME
    "$@" > /dev/null || return 1
    ended=$EPOCHREALTIME
    t=$(awk -v a="$started" -v b="$ended" 'BEGIN { printf "%.4f", b - a }')
    if [ -z "$best" ] || awk -v t="$t" -v b="$best" 'BEGIN { exit !(t < b) }'; then best=$t; fi
  done
  echo "$best"
}

echo "machine: $(nproc) processors; $(grep -m1 'model name' /proc/cpuinfo | sed 's/.*: //')"
echo "table: $rows rows x $cols columns, CSV with a header; fastest of $repeat runs each"
printf '%-12s %9s %9s %11s %11s %8s\n' values "file MB" "cat s" "ReadTable s" "MB/s" ratio
for format in "%.6f" "%.17g"; do
  file="$work/table.csv"
  awk -v rows="$rows" -v cols="$cols" -v fmt="$format" 'BEGIN {
    srand(12345)
    for (j = 1; j <= cols; j++) printf "%sv%d", (j > 1 ? "," : ""), j
    printf "\n"
    for (i = 1; i <= rows; i++) {
      for (j = 1; j <= cols; j++) printf (j > 1 ? "," fmt : fmt), (rand() - 0.5) * 20
      printf "\n"
    }
  }' > "$file"
  shape=$("$reader" "$file" | awk '{ print $1 "x" $2 }')
  [ "$shape" = "${rows}x${cols}" ] || { echo "table_bench: read $shape, expected ${rows}x${cols}" >&2; exit 1; }
  mb=$(awk -v b="$(stat -c %s "$file")" 'BEGIN { printf "%.1f", b / 1e6 }')
  tcat=$(fastest cat "$file")
  tread=$(fastest "$reader" "$file")
  awk -v f="$format" -v mb="$mb" -v c="$tcat" -v r="$tread" \
    'BEGIN { printf "%-12s %9s %9.4f %11.4f %11.0f %7.2fx\n", f, mb, c, r, mb / r, r / c }'
  rm -f "$file"
done

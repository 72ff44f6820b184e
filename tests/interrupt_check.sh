#!/bin/bash
# Ctrl-C during a run list: the program ends with status 130 and its last
# line on standard error says which run was interrupted, how many finished
# (counted here from the variable files they left) and how to resume; the
# resumed list (--skip-existing) makes only the runs left. And a single
# run's meter on a terminal, of one search and of several starts.
#
#   tests/interrupt_check.sh BUILD_DIR SCRATCH_DIR
set -u
build=$1
work=$2
rm -rf "$work" && mkdir -p "$work" || exit 1
set -m  # the background program takes SIGINT as a foreground one does
failed=0
for stream in per-run shared; do
  prefix="$work/$stream"
  "$build/trellin" --responses 1-400 --max-regressors 5 --stream "$stream" \
    --output-prefix "$prefix" >"$work/out" 2>"$work/err" &
  pid=$!
  # Until the first run's files are in place (at most 2 minutes).
  for _ in $(seq 1200); do
    ls "$prefix".*.var >/dev/null 2>&1 && break
    sleep 0.1
  done
  kill -INT "$pid"
  wait "$pid"
  status=$?
  finished=$(ls "$prefix".*.var 2>/dev/null | wc -l)
  last=$(tail -n 1 "$work/err")
  # The run begun after the last finished (or, when the signal came between
  # the two, that one).
  response=$((finished + 1))
  [[ "$last" == *"response $finished,"* ]] && response=$finished
  expected="trellin: interrupted during the run of response $response, maxRegressors 5; $finished of 400 runs finished (their files are complete); "
  if [ "$stream" = per-run ]; then
    expected+="to resume, run the same command with --skip-existing: the finished runs are skipped"
  else
    expected+="with the shared stream a run depends on the ones before it, so the list cannot resume: run it again, or with --stream per-run --skip-existing to make runs that can"
  fi
  if [ "$status" != 130 ] || [ "$last" != "$expected" ]; then
    echo "$stream: status $status (130 expected), last line:"
    echo "  $last"
    echo "expected:"
    echo "  $expected"
    failed=1
  fi
done
# The per-run list resumed over its first runs: the finished ones skipped.
finished=$(ls "$work"/per-run.*.var | wc -l)
"$build/trellin" --responses 1-$((finished + 1)) --max-regressors 5 --stream per-run \
  --skip-existing --quiet --output-prefix "$work/per-run" >/dev/null 2>"$work/err"
now=$(ls "$work"/per-run.*.var | wc -l)
if [ "$now" != $((finished + 1)) ]; then
  echo "resumed: $now variable files, $((finished + 1)) expected"
  failed=1
fi
# On a terminal (util-linux's script gives one) a single run's meter is
# repainted in place and cleared before each cycle's Step line.
if command -v script >/dev/null; then
  script -qc "'$build/trellin' --max-regressors 14 --output-prefix '$work/t'" /dev/null \
    >"$work/terminal"
  meter=$'\rtrellin: cycle 1, the PIPs moved '
  cleared=$'\e[K\r\e[KStep [2]'
  text=$(cat "$work/terminal")
  if [[ "$text" != *"$meter"* || "$text" != *"$cleared"* ]]; then
    echo "terminal: no meter repainted in place:"
    cat -v "$work/terminal" | head -8
    failed=1
  fi
fi
# A single run of several starts (--preset bayes: 4) on a terminal: one
# line for the starts, repainted in place and cleared before the run's
# summary, with the shared stream and as a one-run per-run list; --quiet
# silences it and --progress shows it under --quiet.
if command -v script >/dev/null; then
  first=$'\rtrellin: 0 of 4 starts done; cycle 1, the PIPs moved '
  later=$'\rtrellin: 3 of 4 starts done; cycle 1, the PIPs moved '
  cleared=$'elapsed\e[K\r\e[K'
  while read -r want options; do
    script -qc "'$build/trellin' --preset bayes $options --output-prefix '$work/s'" /dev/null </dev/null \
      >"$work/terminal"
    text=$(cat "$work/terminal")
    shown=no
    [[ "$text" == *"$first"* && "$text" == *"$later"* ]] && shown=yes
    # Without --quiet the run's lines follow the line cleared, no meter.
    after=${text##*"$cleared"}
    [[ "$options" != *--quiet* && ( "$text" != *"$cleared"* || "$after" != *"trellin: response "* ||
      "$after" == *"starts done"* ) ]] && shown=no
    [[ "$text" == *"starts done"* ]] && [ "$shown" = no ] && shown=garbled
    if [ "$shown" != "$want" ]; then
      echo "terminal, starts, $options: meter $shown, $want expected:"
      cat -v "$work/terminal" | head -8
      failed=1
    fi
  done <<'CASES'
yes --stream shared
yes --stream per-run
no --quiet
yes --quiet --progress
CASES
fi
rm -rf "$work"
exit $failed

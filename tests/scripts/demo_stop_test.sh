#!/usr/bin/env bash
# The demo cluster stops everything it started, whether the script alone is
# sent SIGTERM or its whole process group gets SIGINT (Ctrl-C): no program
# of the demo is left running, the agents say they have shut down and
# Korvane has unregistered.
set -euo pipefail
build=${1:?usage: demo_stop_test.sh BUILD_DIR RUN_CLUSTER}
script=${2:?usage: demo_stop_test.sh BUILD_DIR RUN_CLUSTER}
work=$(mktemp -d "${TMPDIR:-/tmp}/demo-stop-test-XXXXXX")
leftovers() { pgrep -f -- "--prefix $work/" || true; }
cleanup() {
  local pid
  for pid in $(leftovers); do kill -KILL "$pid" 2> /dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; cat "$work"/*.out; exit 1; }

# Polls every 0.1 s until the command succeeds; false after 30 s.
wait_for() {
  for _ in $(seq 300); do "$@" && return 0; sleep 0.1; done
  return 1
}

check_stop() {
  local how=$1 dir=$work/$1 out=$work/$1.out
  setsid bash "$script" "$build" "$dir" > "$out" 2>&1 &
  local pid=$!
  wait_for grep -q "Ctrl-C stops the cluster" "$out" || fail "$how: the demo did not start"
  wait_for grep -q "^PC2     | YAV Service Pack" "$out" || fail "$how: PC2 did not start"
  wait_for grep -q "^PC1     | YAV Service Pack" "$out" || fail "$how: PC1 did not start"
  [ "$(leftovers | wc -l)" -ge 6 ] || fail "$how: not every program runs: $(leftovers)"
  if [ "$how" = ctrl-c ]; then kill -INT -- "-$pid"; else kill -TERM "$pid"; fi
  wait_for eval '! kill -0 "$pid" 2> /dev/null' || fail "$how: the script did not end"
  wait_for eval '[ -z "$(leftovers)" ]' || fail "$how: left running: $(ps -o pid,args -p "$(leftovers | paste -sd,)")"
  for node in PC1 PC2; do
    grep -q "^$node     | zuzad: shut down" "$out" || fail "$how: $node did not shut down"
  done
  local korvane
  korvane=$("$build/yavctl" --prefix "$dir/PC1" --run-path 'C:\YAV' status running Korvane)
  [ "$korvane" = False ] || fail "$how: Korvane is still registered"
  echo "$how: every program of the demo stopped"
}

check_stop term
check_stop ctrl-c

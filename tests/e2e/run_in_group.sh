#!/bin/bash
# Runs one whole-run script in a process group of its own, then ends whatever it left behind.
# A script that stops early (a failed check under set -e) can leave a Windows program it
# started in the background; that program would keep the test's output open, and CTest would
# wait on it long past the test's time-out.
#
#   run_in_group.sh SCRIPT ARGS...
script=${1:?script}; shift
setsid bash "$script" "$@" &
pid=$!
trap 'kill -TERM -- "-$pid" 2>/dev/null; sleep 1; kill -KILL -- "-$pid" 2>/dev/null; exit 1' INT TERM
wait "$pid"
rc=$?
kill -KILL -- "-$pid" 2>/dev/null
exit $rc

#!/bin/bash
# Runs one whole-run script in a process group of its own, then ends the programs it left
# behind. A script that stops early (a failed check under set -e) can leave a program it
# started in the background; that program would keep the test's output open, and CTest would
# wait on it long past the test's time-out. The Wine server and the prefix's own programs
# (services, desktop) stay: a script that restarted the server started them in its group, and
# the tests after it share them.
#
#   run_in_group.sh SCRIPT ARGS...
script=${1:?script}; shift
# Whole runs that CTest gave no desktop (an i686 kind's, which has its kind's desktop to itself
# anyway, or a run outside CTest) take turns on the prefix.
if [ -z "${CTEST_RESOURCE_GROUP_0_DESKTOPS:-}" ] && [ -n "${WINEPREFIX:-}" ]; then
  exec 9>"$WINEPREFIX.whole-runs.lock"
  flock 9
fi
setsid bash "$script" "$@" &
pid=$!

end_leftovers() {   # signal
  local p args
  for p in $(pgrep -g "$pid"); do
    args=$(tr '\0' ' ' <"/proc/$p/cmdline" 2>/dev/null) || continue
    case $args in
      *wineserver*|[Cc]:\\[Ww][Ii][Nn][Dd][Oo][Ww][Ss]\\[Ss][Yy][Ss][Tt][Ee][Mm]32\\*) ;;
      *) kill "-$1" "$p" 2>/dev/null ;;
    esac
  done
}
trap 'end_leftovers TERM; sleep 1; end_leftovers KILL; exit 1' INT TERM
wait "$pid"
rc=$?
end_leftovers KILL
exit $rc

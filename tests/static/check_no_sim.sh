#!/bin/bash
# The shipped updater must carry no trace of the simulated outside world: no simulator symbol,
# no scenario variable, no simulator text. The same scan over tapverk_sim.exe, which is linked
# with the simulators, must find them, or the scan itself is blind.
# Argument: the folder that holds the win32 and win64 build trees.
set -uo pipefail
root=${1:?build root}

# What only the simulators contain: their namespaces and files, the scenario variables and
# the INI sections and keys they read.
patterns='SimNotebook|SimDriver|DriverSim|VeltSim|sim_notebook|sim_driver|machine_sim|driver_sim|veltsim|TAPVERK_SIM|VELTSIM|LoadMachineScenario|ResetMachine|OpenTokenCount|battery_flag'

# Resources are left out: they hold the payload, which a development build fills with our own
# substitute reflash tool (a release build embeds the vendor's). The program's code and data,
# its symbols and the firmware ID tool it ships are what must be clean.
traces() {  # prints every match in the exe's symbols and in the 8- and 16-bit strings of its
            # sections other than the resources
  local exe=$1 nm=$2 objcopy=${2%nm}objcopy bare
  bare=$(mktemp)
  "$objcopy" --remove-section=.rsrc "$exe" "$bare" 2>/dev/null || cp "$exe" "$bare"
  { "$nm" "$exe" 2>/dev/null | awk '{print $NF}'
    strings -a -n 6 "$bare"
    strings -a -n 6 -e l "$bare"
  } | grep -E -i "$patterns" | sort -u
  rm -f "$bare"
}

fail=0
checked=0
for tree in win32 win64; do
  case $tree in
    win32) nm=i686-w64-mingw32-nm ;;
    win64) nm=x86_64-w64-mingw32-nm ;;
  esac
  for name in tapverk.exe SquirrowInfo.exe; do
    exe=$(find "$root/$tree" -name "$name" \( -path '*/updater/*' -o -path '*/infotool/*' \) -print -quit 2>/dev/null)
    if [ -z "$exe" ]; then
      echo "SKIP $tree: no $name built"
      continue
    fi
    [ "$name" = tapverk.exe ] && checked=$((checked + 1))
    found=$(traces "$exe" "$nm")
    if [ -n "$found" ]; then
      echo "FAIL $exe carries simulator traces:"
      echo "$found" | head -20 | sed 's/^/    /'
      fail=1
    else
      echo "ok   $exe: no simulator symbol or text"
    fi
  done
done

# Control: the simulator build must show traces to the same scan.
sim=$(find "$root/win64" -name tapverk_sim.exe -print -quit 2>/dev/null)
if [ -n "$sim" ]; then
  if [ -z "$(traces "$sim" x86_64-w64-mingw32-nm)" ]; then
    echo "FAIL the scan finds nothing in $sim either: it cannot tell"
    fail=1
  else
    echo "ok   control: the scan finds the simulators in $sim"
  fi
else
  echo "SKIP control: no tapverk_sim.exe built"
fi

if [ "$checked" -eq 0 ]; then
  echo "FAIL no tapverk.exe found under $root"
  exit 1
fi
exit $fail

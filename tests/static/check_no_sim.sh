#!/bin/bash
# The shipped updater (and the check tool shipped beside it) must carry no trace of the simulated outside world: no scenario variable,
# no simulator text. The binaries ship without symbols, so the scan reads what the code and
# data hold. The same scan over tapverk_sim.exe, which is linked with the simulators and
# stripped in the same way, must find them, or the scan itself is blind (and
# check_no_sim_caught.sh shows it catching a simulator linked into tapverk.exe itself).
# Argument: the folder that holds the win32 and win64 build trees.
set -uo pipefail
root=${1:?build root}

# What only the simulators contain: their namespaces and files, the scenario variables and
# the INI sections and keys they read.
patterns='SimNotebook|SimDriver|DriverSim|VeltSim|sim_notebook|sim_driver|machine_sim|driver_sim|veltsim|TAPVERK_SIM|VELTSIM|LoadMachineScenario|ResetMachine|OpenTokenCount|battery_flag'

# Resources are left out: they hold the payload, which a development build fills with our own
# substitute reflash tool (a release build embeds the vendor's). The program's code and data
# and the firmware ID tool it ships are what must be clean.
traces() {  # prints every match in the 8- and 16-bit strings of the exe's sections other than
            # the resources (and in its symbols, should it have any)
  local exe=$1 objcopy=$2 bare
  bare=$(mktemp)
  "$objcopy" --remove-section=.rsrc "$exe" "$bare" 2>/dev/null || cp "$exe" "$bare"
  { strings -a -n 6 "$bare"
    strings -a -n 6 -e l "$bare"
  } | grep -E -i "$patterns" | sort -u
  rm -f "$bare"
}

fail=0
checked=0
for tree in win32 win64; do
  case $tree in
    win32) objcopy=i686-w64-mingw32-objcopy ;;
    win64) objcopy=x86_64-w64-mingw32-objcopy ;;
  esac
  for name in tapverk.exe SquirrowInfo.exe TapCheck.exe; do
    exe=$(find "$root/$tree" -name "$name" \( -path '*/updater/*' -o -path '*/infotool/*' -o -path '*/checktool/*' \) -print -quit 2>/dev/null)
    if [ -z "$exe" ]; then
      echo "SKIP $tree: no $name built"
      continue
    fi
    [ "$name" = tapverk.exe ] && checked=$((checked + 1))
    found=$(traces "$exe" "$objcopy")
    if [ -n "$found" ]; then
      echo "FAIL $exe carries simulator traces:"
      echo "$found" | head -20 | sed 's/^/    /'
      fail=1
    else
      echo "ok   $exe: no simulator trace in its code or data"
    fi
  done
done

# Control: the simulator builds must show traces to the same scan.
for simname in tapverk_sim.exe TapCheck_sim.exe; do
  sim=$(find "$root/win64" -name "$simname" -print -quit 2>/dev/null)
  if [ -n "$sim" ]; then
    if [ -z "$(traces "$sim" x86_64-w64-mingw32-objcopy)" ]; then
      echo "FAIL the scan finds nothing in $sim either: it cannot tell"
      fail=1
    else
      echo "ok   control: the scan finds the simulators in $sim"
    fi
  else
    echo "SKIP control: no $simname built"
  fi
done

if [ "$checked" -eq 0 ]; then
  echo "FAIL no tapverk.exe found under $root"
  exit 1
fi
exit $fail

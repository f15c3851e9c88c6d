#!/bin/bash
# The update window on the screens our users have. Per configuration (screen size and the
# system DPI of the prefix, LogPixels; the program is per-monitor DPI-aware, so nothing scales
# it and every point size becomes more pixels):
#   - a screenshot of each of the five pages, from ui_screens.exe in the virtual desktop, and of
#     the failure page with OK pressed while the reflash tool still runs (OK greyed, waiting);
#     at 144 DPI also of the progress page while Windows asks to shut down: what the user sees
#     behind Windows' list of the programs holding the shutdown up, where the window gives
#     its reason (the list itself is Windows' own, and Wine has none);
#   - what the window's own text fitting chose for each text (fitting.tsv: point size, the
#     rectangle given, the measured block), and the page's problems found from it: a text
#     below 9 pt, not drawn, off the page, over another text or under a control;
#   - screenshots of the message boxes users meet most (133, 134, 142) from whole runs of
#     tapverk_sim.exe on a simulated notebook that leads to them.
# Everything goes to <tree>/screenshots/dpi/<WxH>-<dpi>dpi/, with fitting-summary.md (the point
# size of every text in every configuration) beside the folders. Fails on any problem that is
# not one of the known limits below, and on a known limit that is no longer seen.
set -euo pipefail
tree=$(cd "${1:?win64 build tree}" && pwd)
source "$(dirname "$0")/tapverk_common.sh"
exe="$tree/tests/win/ui/ui_screens.exe"
[ -f "$exe" ] || fail "$exe not built"

configs=(1366x768-96dpi 1920x1080-120dpi 1920x1080-144dpi 2560x1600-144dpi 3840x2160-192dpi 3840x2160-240dpi
         1024x768-120dpi)
# Where the specified layout cannot give 9 points: "<configuration>|<page>|<problem>".
known_limits=(
)

out="$tree/screenshots/dpi"
rm -rf "$out"
mkdir -p "$out"
work=$(mktemp -d)

# The largest screens do not fit the session's X screen, and a desktop smaller than its X screen
# loses the keys of the other tests: an X screen of the largest size for this test alone, on a
# free display, with the server restarted on it by the first change of screen.
session_display=$DISPLAY
source "$TAPVERK_ROOT/scripts/wine-session.sh"
xvfb_start 3840x2160
xvfb_pid=$XVFB_PID
restore_session_screen() {
  export DISPLAY=$session_display
  set_screen 1920x1080 96
  kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap restore_session_screen EXIT

# The desktop's window is read at once; the picture is encoded while the next one is shown.
shots=()
shot() {
  xwd -silent -display "$DISPLAY" -id "$(desktop_xid)" > "$1.xwd"
  { /usr/bin/convert "xwd:$1.xwd" "png:$1" && rm -f "$1.xwd"; } &
  shots+=($!)
}
wait_shots() {
  local p
  for p in "${shots[@]}"; do wait "$p" || fail "a screenshot could not be written"; done
  shots=()
}

expect_shot_size() {   # png size
  [ "$(/usr/bin/identify -format '%wx%h' "$1")" = "$2" ] || fail "$1 is $(/usr/bin/identify -format '%wx%h' "$1"), not $2"
}

# One whole run that ends with message <id>: the box is shot, then OK closes it.
box_shot() {   # id scenario png
  local ini="$work/box$1.ini"
  write_scenario "$ini" "$2"
  rm -f "$work/rc-box$1"
  TAPVERK_SIM_NOTEBOOK=$(winpath "$ini") VELTSIM_SCENARIO=$(winpath "$ini") start_bg "box$1" "$TAPVERK_SIM_EXE"
  local text
  text=$(box_text 60000 | tr -d '\r') || fail "$config: no message box for $1${text:+ ($text)}"
  [ "$text" = "$(message_text "$1")" ] || fail "$config: message $1 shows '$text'"
  sleep 0.3
  shot "$3"
  box_text 5000 press >/dev/null || fail "$config: message $1 could not be closed"
  [ "$(wait_rc "box$1" 60)" = 0 ] || fail "$config: tapverk exit code $(cat "$work/rc-box$1")"
}

box_scenarios=(
  "133|"$'[driver]\npresent=0'
  "134|$PC_TOUCHPAD"$'\n[power]\nac=0'
  "142|$PC_TOUCHPAD"$'\n[driver]\nbattery0=1\nbattery1=1'
)

# What ui_screens.exe shows, by its letter, and the picture's name.
declare -A shot_names=([0]=page0-notice [1]=page1-updating [2]=page2-completed [3]=page3-failed [4]=page4-retry
                       [w]=page3-failed-ok-waiting [q]=page1-updating-shutdown-asked)
reason=$(message_text 147)
problems="$out/problems.txt"
: > "$problems"
for config in "${configs[@]}"; do
  size=${config%-*}
  dpi=${config##*-}; dpi=${dpi%dpi}
  started=$SECONDS
  set_screen "$size" "$dpi"
  dir="$out/$config"
  mkdir -p "$dir"
  printf 'page\ttext\tmax_pt\tchosen_pt\tkind\trect_left\trect_top\trect_right\trect_bottom\ttext_left\ttext_top\ttext_right\ttext_bottom\twidth\theight\n' > "$dir/fitting.tsv"
  # The pages and moments from one window, one after another.
  shots_here=01234w
  [ "$dpi" != 144 ] || shots_here+=q
  ready="$work/ready-$config"
  fitting="$work/fitting-$config"
  "$WINE" "$exe" "$shots_here" "$(winpath "$ready")" "$(winpath "$fitting")" </dev/null >/dev/null 2>&1 &
  pid=$!
  for ((i = 0; i < ${#shots_here}; ++i)); do
    n=${shots_here:i:1}
    wait_for_file "$ready" 60 || fail "$config ${shot_names[$n]}: window not ready"
    sleep 0.3
    shot "$dir/${shot_names[$n]}.png"
    info=$(tr -d '\r' < "$ready")
    # The prefix's DPI reached the program, and the window covers the screen.
    case "$info" in "client=$size dpi=$dpi "*) ;; *) fail "$config ${shot_names[$n]}: $info";; esac
    # The shutdown is refused on every page; while a reflash tool may write, with the reason.
    case $n in
      [qw]) want_reason=$reason ;;
      *) want_reason= ;;
    esac
    [ "${info#* query_end_session=0 shutdown_reason=}" = "$want_reason" ] ||
      fail "$config ${shot_names[$n]}: the shutdown query met $info"
    tr -d '\r' < "$fitting" | grep -v '^problem' >> "$dir/fitting.tsv"
    tr -d '\r' < "$fitting" | awk -F'\t' -v c="$config" '$1 == "problem" { print c "|" $2 "|" $3 }' >> "$problems"
    rm -f "$ready"
  done
  wait "$pid" || fail "$config: ui_screens exited with $?"
  for b in "${box_scenarios[@]}"; do
    box_shot "${b%%|*}" "${b#*|}" "$dir/message${b%%|*}.png"
  done
  wait_shots
  for png in "$dir"/*.png; do expect_shot_size "$png" "$size"; done
  echo "$config: $(awk -F'\t' 'NR > 1 && $5 == "drawn" && $4 > 0 { if (!m || $4 < m) { m = $4; t = $1 " " $2 } }
                              END { print "smallest text " m " pt (" t ")" }' "$dir/fitting.tsv"), $((SECONDS - started)) s"
done

# The table of point sizes: one row per text of a page, one column per configuration.
{
  printf 'Point size at which the window fitted each text; (n): measured only, the size S chosen for\n'
  printf 'the whole notice; max S: the notice pieces and the notice contact text take S as their maximum.\n\n'
  printf '| Page | Text | max |'
  for c in "${configs[@]}"; do printf ' %s |' "$c"; done
  printf '\n|---|---|---|'
  for c in "${configs[@]}"; do printf -- '---|'; done
  printf '\n'
  for c in "${configs[@]}"; do
    awk -F'\t' -v c="$c" 'NR > 1 { print c "\t" $1 "\t" $2 "\t" $3 "\t" ($5 == "drawn" ? $4 : "(" $4 ")") }' \
      "$out/$c/fitting.tsv"
  done | awk -F'\t' -v order="${configs[*]}" '
    BEGIN { nc = split(order, cols, " ") }
    {
      key = $2 "\t" $3
      if (!(key in seen)) { seen[key] = 1; keys[++nk] = key; maxpt[key] = $4 }
      # The notice pieces take the size chosen for the whole notice as their maximum.
      if (maxpt[key] != $4) maxpt[key] = "S"
      pt[key, $1] = $5
    }
    END {
      for (k = 1; k <= nk; ++k) {
        split(keys[k], pk, "\t")
        line = "| " pk[1] " | " pk[2] " | " maxpt[keys[k]] " |"
        for (i = 1; i <= nc; ++i) line = line " " pt[keys[k], cols[i]] " |"
        print line
      }
    }'
} > "$out/fitting-summary.md"
echo "point sizes: $out/fitting-summary.md"

# Problems against the known limits.
failed=0
while IFS= read -r p; do
  [ -n "$p" ] || continue
  known=0
  for k in "${known_limits[@]}"; do [ "$k" = "$p" ] && known=1; done
  if [ "$known" = 1 ]; then echo "known limit: $p"; else echo "PROBLEM: $p"; failed=1; fi
done < "$problems"
for k in "${known_limits[@]}"; do
  grep -qxF -- "$k" "$problems" || { echo "known limit no longer seen (update the list): $k"; failed=1; }
done
[ "$failed" = 0 ] || fail "texts cut, overlapping, off their page or below 9 pt (screenshots in $out)"
echo "ok: ${#configs[@]} screens, every text readable, inside its page and clear of the others"

#!/bin/bash
# Screenshots of all five pages of the update window at three screen sizes, taken from the real
# window in Wine's virtual desktop under Xvfb. They are kept in <tree>/screenshots/window/ for
# people to look at; this script checks that each shows the whole screen with the page drawn.
set -euo pipefail
tree=$(cd "${1:?win64 build tree}" && pwd)
source "$(dirname "$0")/whole_run_lib.sh"
[ -n "${DISPLAY:-}" ] || fail "no DISPLAY: run inside a wine session (scripts/wine-session.sh)"
exe="$tree/tests/win/ui/ui_screens.exe"
[ -f "$exe" ] || fail "$exe not built"

out="$tree/screenshots/window"
rm -rf "$out"
mkdir -p "$out"
work=$(mktemp -d)
restore_desktop() { set_desktop_size 1920x1080; rm -rf "$work"; }
trap restore_desktop EXIT

pages=(notice updating completed failed retry)
for size in 1920x1080 1366x768 1024x768; do
  set_desktop_size "$size"
  mkdir -p "$out/$size"
  for n in 0 1 2 3 4; do
    ready="$work/ready-$size-$n"
    "$WINE" "$exe" "$n" "$(winpath "$ready")" </dev/null >/dev/null 2>&1 &
    pid=$!
    wait_for_file "$ready" 60 || fail "$size page $n: window not ready"
    sleep 0.3
    xid=$(desktop_xid) || fail "no virtual desktop window"
    png="$out/$size/page$n-${pages[$n]}.png"
    /usr/bin/import -display "$DISPLAY" -window "$xid" "$png"
    info=$(cat "$ready")
    echo "$size page $n (${pages[$n]}): $info" | tee -a "$out/paint-times.txt"
    rm -f "$ready"
    wait "$pid" || fail "$size page $n: ui_screens exited with $?"

    # The window covered the whole desktop, and the page is drawn: red text on every page,
    # and a white background around it.
    [ "$(/usr/bin/identify -format '%wx%h' "$png")" = "$size" ] || fail "$png is not $size"
    case "$info" in "client=${size} "*) ;; *) fail "$size page $n: client area $info";; esac
    red=$(/usr/bin/convert "$png" -fuzz 30% -fill black +opaque red -fill white -opaque red -format '%[fx:mean*w*h]' info:)
    white=$(/usr/bin/convert "$png" -fuzz 2% -fill black +opaque white -format '%[fx:mean]' info:)
    awk -v r="$red" 'BEGIN{exit !(r>200)}' || fail "$png: no red text ($red pixels)"
    awk -v w="$white" 'BEGIN{exit !(w>0.6)}' || fail "$png: background not white ($white)"
  done
done
echo "screenshots in $out"

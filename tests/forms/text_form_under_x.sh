#!/usr/bin/env bash
# The text input form in a real window under a private Xvfb: xdotool types over the selected
# preset (a word with a non-ASCII letter included), pastes what another program put on the
# clipboard, and taps Ok; the form must hand back exactly that text.
# usage: text_form_under_x.sh DRIVER OUTDIR   (exit 77: skipped, a tool is missing)
set -u
driver=$1 out=$2
for tool in Xvfb xdotool xclip import; do
  command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 77; }
done
mkdir -p "$out"
runtime=$(mktemp -d) && chmod 700 "$runtime"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
  wait 2>/dev/null
  rm -rf "$runtime"
}
trap cleanup EXIT

# A display of our own: Xvfb picks a free number and writes it to the pipe.
exec 3< <(Xvfb -displayfd 1 -screen 0 640x480x24 -nolisten tcp 2>/dev/null)
pids+=($!)
read -r -t 10 display <&3 || { echo "Xvfb did not start"; exit 1; }
export DISPLAY=":$display" XDG_RUNTIME_DIR=$runtime SDL_VIDEODRIVER=x11

# Another program's clipboard: xclip serves it until the test ends.
printf '%s' 'am See' | xclip -selection clipboard -loops 1 &
pids+=($!)

"$driver" "Termin" >"$runtime/result" 2>"$runtime/stderr" &
driverPid=$!
pids+=($driverPid)
window=""
for _ in $(seq 100); do
  window=$(xdotool search --name '^Pelmora$' 2>/dev/null | head -1)
  [ -n "$window" ] && break
  sleep 0.1
done
[ -n "$window" ] || { echo "no window"; cat "$runtime/stderr"; exit 1; }
sleep 1  # the slide and the edit's focus

# Without a window manager the keyboard goes where the pointer is.
xdotool mousemove --window "$window" 120 200
xdotool type --delay 40 "Zürich "
xdotool key --delay 40 ctrl+v
sleep 0.5
import -window "$window" "$out/text_form_typed.png" 2>/dev/null
# Tap Ok (2, 44, 116 x 44).
xdotool mousemove --window "$window" 60 66 click 1
for _ in $(seq 50); do
  kill -0 "$driverPid" 2>/dev/null || break
  sleep 0.1
done
result=$(cat "$runtime/result")
expected="1 Zürich am See"
if [ "$result" != "$expected" ]; then
  echo "expected '$expected', the form gave '$result'"
  cat "$runtime/stderr"
  exit 1
fi
echo "the form gave '$result'"

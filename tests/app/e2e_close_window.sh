# shellcheck shell=bash disable=SC2034  # status and pid belong to the sourcing script
# Sourced by the end-to-end scripts. close_window_and_wait PREFIX WINDOW PID: closes the program's window
# with Ctrl+W, waits up to 30 s for the program to end and sets `status` to its exit status (and `pid` to 0);
# exits the script with 1, saying so after PREFIX, when the program does not end.
close_window_and_wait() {
  local prefix=$1 window=$2 program=$3
  xdotool windowfocus --sync "$window"
  xdotool key ctrl+w
  for _ in $(seq 300); do
    kill -0 "$program" 2>/dev/null || break
    sleep 0.1
  done
  if kill -0 "$program" 2>/dev/null; then
    echo "$prefix: closing the window did not end the program" >&2
    exit 1
  fi
  status=0
  wait "$program" || status=$?
  pid=0
}

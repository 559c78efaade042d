# SPDX-License-Identifier: GPL-3.0-or-later
# Sourced by the tests of the Quira module through Speech Dispatcher, after common.bash:
# quira_speechd_start [TOOL...] checks what the tests need (the tools named too), starts a sound
# server of the test's own and a private daemon whose default module is sd_quira, and exports
# SPEECHD_ADDRESS. The daemon, its modules and the recorder in $rec are stopped at exit.
MODULE=$BIN/sd_quira
daemon_dir=$WORK/speechd
rec=
# The daemon (from its pid file) and its modules (its children), each stopped by its pid.
daemon_pids() {
  local d
  d=$(cat "$daemon_dir/pid" 2>/dev/null) || return 0
  alive "$d" || return 0
  echo "$d"
  ps -o pid= --ppid "$d" 2>/dev/null || true
}
all_dead() {
  local p
  for p; do alive "$p" && return 1; done
  return 0
}
quira_speechd_cleanup() {
  [ -n "$rec" ] && kill "$rec" 2>/dev/null
  local pids
  pids=$(daemon_pids)
  if [ -n "$pids" ]; then
    kill $pids 2>/dev/null
    wait_for 5 all_dead $pids || kill -KILL $pids 2>/dev/null
  fi
  [ -n "${SOUND_SERVER_PID:-}" ] && kill "$SOUND_SERVER_PID" 2>/dev/null
  rm -rf "$WORK"
}

quira_speechd_start() {
  [ -x "$MODULE" ] || skip "sd_quira is not built"
  local tool
  for tool in speech-dispatcher pulseaudio parec pactl "$@"; do
    command -v "$tool" >/dev/null || skip "$tool is not installed"
  done
  [ -x /usr/bin/mbrola ] && [ -r /usr/share/mbrola/br4/br4 ] || skip "mbrola with the br4 voice is not installed"
  /usr/bin/python3 -c 'import speechd' 2>/dev/null || skip "python3-speechd is not installed"
  trap quira_speechd_cleanup EXIT

  own_sound_server
  mkdir -p "$daemon_dir/conf/modules" "$daemon_dir/log"
  cp "$FALARE_SOURCE_DIR/data/speech-dispatcher/quira.conf" "$daemon_dir/conf/modules/quira.conf"
  cat >"$daemon_dir/conf/speechd.conf" <<CONF
LogLevel 3
AudioOutputMethod "pulse"
DefaultLanguage "pt-BR"
AddModule "quira" "$MODULE" "$daemon_dir/conf/modules/quira.conf"
DefaultModule quira
CONF
  timeout 20 speech-dispatcher -d -t 0 -C "$daemon_dir/conf" -c unix_socket -S "$daemon_dir/sock" \
    -P "$daemon_dir/pid" -L "$daemon_dir/log" </dev/null >"$daemon_dir/log/start.log" 2>&1 ||
    fail "speech-dispatcher did not start: $(tail -n 3 "$daemon_dir"/log/*)"
  await 10 "the daemon's socket" test -S "$daemon_dir/sock"
  export SPEECHD_ADDRESS="unix_socket:$daemon_dir/sock"
}

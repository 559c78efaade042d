# Test servers, sourced by scripts/test (and usable by hand: `source scripts/servers.sh; servers_start`).
# A private PulseAudio with a null sink "falso" and a null source "mic", an Xvfb display, and
# (only when the PulseAudio server runs: without a sound server it deadlocks) a private Speech
# Dispatcher whose output modules are espeak-ng and espeak-ng with MBROLA.
# Everything lives in one temporary directory that servers_stop removes.
# servers_start says which server did not start and then returns 1 (the others still run):
# scripts/test stops there, so that no test is skipped for want of a server.

servers_start() {
  FALARE_TEST_TMP=$(mktemp -d /tmp/falare-test.XXXXXX)
  export FALARE_TEST_TMP
  export XDG_RUNTIME_DIR="$FALARE_TEST_TMP/run"
  mkdir -m 0700 -p "$XDG_RUNTIME_DIR"
  # Tests never read the user's own configuration.
  export XDG_CONFIG_HOME="$FALARE_TEST_TMP/config"
  mkdir -p "$XDG_CONFIG_HOME"
  export HOME_BEFORE_TESTS="${HOME:-}"
  local missing=()
  unset FALARE_TEST_PULSE FALARE_TEST_SPEECHD FALARE_TEST_DISPLAY PULSE_SERVER SPEECHD_ADDRESS

  if command -v pulseaudio >/dev/null; then
    pulseaudio --daemonize=yes --exit-idle-time=-1 -n \
      --load="module-null-sink sink_name=falso sink_properties=device.description=Falso" \
      --load="module-native-protocol-unix" \
      --load="module-null-source source_name=mic" \
      --log-target=file:"$FALARE_TEST_TMP/pulse.log" </dev/null >"$FALARE_TEST_TMP/pulse.start.log" 2>&1 || true
    for _ in $(seq 50); do
      pactl info >/dev/null 2>&1 && break
      sleep 0.1
    done
    if pactl info >/dev/null 2>&1; then
      export PULSE_SERVER="unix:$XDG_RUNTIME_DIR/pulse/native"
      export FALARE_TEST_PULSE=1
    fi
  fi
  [ -n "${FALARE_TEST_PULSE:-}" ] || missing+=("PulseAudio: $(server_log pulseaudio "$FALARE_TEST_TMP"/pulse*.log)")

  if [ -n "${FALARE_TEST_PULSE:-}" ]; then
    speechd_start
    [ -n "${FALARE_TEST_SPEECHD:-}" ] ||
      missing+=("Speech Dispatcher: $(server_log speech-dispatcher "$FALARE_TEST_TMP"/speechd/log/*)")
  fi

  if command -v Xvfb >/dev/null; then
    # The first free display; a server that dies at once is tried on two more, no further.
    local d pid tries=0
    for d in $(seq 90 130); do
      [ -e "/tmp/.X$d-lock" ] || [ -e "/tmp/.X11-unix/X$d" ] && continue
      Xvfb ":$d" -screen 0 1280x1024x24 -nolisten tcp >"$FALARE_TEST_TMP/xvfb.log" 2>&1 &
      pid=$!
      echo "$pid" >"$FALARE_TEST_TMP/xvfb.pid"
      for _ in $(seq 50); do
        [ -e "/tmp/.X11-unix/X$d" ] && break
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
      done
      if [ -e "/tmp/.X11-unix/X$d" ]; then
        export FALARE_TEST_DISPLAY=":$d"
        break
      fi
      kill "$pid" 2>/dev/null
      tries=$((tries + 1))
      [ "$tries" -lt 3 ] || break
    done
  fi
  [ -n "${FALARE_TEST_DISPLAY:-}" ] || missing+=("Xvfb: $(server_log Xvfb "$FALARE_TEST_TMP/xvfb.log")")
  # The tests choose the window console explicitly; nothing else should find a display.
  unset DISPLAY WAYLAND_DISPLAY
  if [ "${#missing[@]}" -gt 0 ]; then
    printf 'test server did not start: %s\n' "${missing[@]}" >&2
    return 1
  fi
  return 0
}

# server_log PROGRAM LOG...: why a server did not start, for the message (the logs are removed
# with the run's directory): that it is not installed, or the last lines of its logs.
server_log() {
  local program=$1
  shift
  command -v "$program" >/dev/null || { echo "$program is not installed"; return 0; }
  local tail_lines
  tail_lines=$(cat "$@" 2>/dev/null | tail -n 5 | tr '\n' ' ')
  echo "${tail_lines:-no message}"
}

# Speech Dispatcher on a socket of its own, sound to the private PulseAudio, Brazilian Portuguese.
speechd_start() {
  command -v speech-dispatcher >/dev/null || return 0
  local dir="$FALARE_TEST_TMP/speechd"
  mkdir -p "$dir/conf/modules" "$dir/log"
  cat >"$dir/conf/speechd.conf" <<'CONF'
LogLevel 2
AudioOutputMethod "pulse"
DefaultLanguage "pt-BR"
DefaultRate 0
AddModule "espeak-ng" "sd_espeak-ng" "espeak-ng.conf"
AddModule "espeak-ng-mbrola" "sd_espeak-ng-mbrola" "espeak-ng-mbrola.conf"
DefaultModule espeak-ng
CONF
  local m
  for m in espeak-ng espeak-ng-mbrola; do
    if [ -f "/etc/speech-dispatcher/modules/$m.conf" ]; then
      cp "/etc/speech-dispatcher/modules/$m.conf" "$dir/conf/modules/"
    else
      : >"$dir/conf/modules/$m.conf"
    fi
  done
  timeout 20 speech-dispatcher -d -t 0 -C "$dir/conf" -c unix_socket -S "$dir/speechd.sock" \
    -P "$dir/speechd.pid" -L "$dir/log" </dev/null >"$dir/log/start.log" 2>&1 || true
  for _ in $(seq 50); do
    [ -S "$dir/speechd.sock" ] && break
    sleep 0.1
  done
  if [ -S "$dir/speechd.sock" ]; then
    export SPEECHD_ADDRESS="unix_socket:$dir/speechd.sock"
    export FALARE_TEST_SPEECHD=1
  fi
}

# Stops the daemon and its output modules, each by its own pid. The modules are not the
# daemon's children once it has gone to the background: they are known by their configuration
# file, which lies in this run's own directory.
speechd_pids() {
  local dir="$FALARE_TEST_TMP/speechd" p
  for p in /proc/[0-9]*; do
    { tr '\0' ' ' <"$p/cmdline"; } 2>/dev/null | grep -qF "$dir/conf" && echo "${p#/proc/}"
  done
  return 0
}

speechd_stop() {
  [ -d "$FALARE_TEST_TMP/speechd" ] || return 0
  local pids pid
  pids=$(speechd_pids)
  [ -n "$pids" ] || return 0
  kill $pids 2>/dev/null || true
  for _ in $(seq 20); do
    pids=$(speechd_pids)
    [ -n "$pids" ] || break
    sleep 0.1
  done
  # A daemon stuck on a sound server that went away answers only to SIGKILL.
  for pid in $pids; do
    kill -KILL "$pid" 2>/dev/null || true
  done
  unset SPEECHD_ADDRESS FALARE_TEST_SPEECHD
}

servers_stop() {
  [ -n "${FALARE_TEST_TMP:-}" ] || return 0
  speechd_stop
  if [ -f "$XDG_RUNTIME_DIR/pulse/pid" ]; then
    kill "$(cat "$XDG_RUNTIME_DIR/pulse/pid")" 2>/dev/null || true
  fi
  if [ -f "$FALARE_TEST_TMP/xvfb.pid" ]; then
    kill "$(cat "$FALARE_TEST_TMP/xvfb.pid")" 2>/dev/null || true
  fi
  local f
  for f in "$FALARE_TEST_TMP"/*.pid; do
    [ -f "$f" ] && kill "$(cat "$f")" 2>/dev/null
  done
  sleep 0.2
  rm -rf "$FALARE_TEST_TMP" 2>/dev/null || true
  return 0
}

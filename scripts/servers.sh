# Test servers, sourced by scripts/test (and usable by hand: `source scripts/servers.sh; servers_start`).
# A private PulseAudio with a null sink "falso" and a null source "mic", and an Xvfb display.
# Everything lives in one temporary directory that servers_stop removes.

servers_start() {
  FALARE_TEST_TMP=$(mktemp -d /tmp/falare-test.XXXXXX)
  export FALARE_TEST_TMP
  export XDG_RUNTIME_DIR="$FALARE_TEST_TMP/run"
  mkdir -m 0700 -p "$XDG_RUNTIME_DIR"
  # Tests never read the user's own configuration.
  export XDG_CONFIG_HOME="$FALARE_TEST_TMP/config"
  mkdir -p "$XDG_CONFIG_HOME"
  export HOME_BEFORE_TESTS="${HOME:-}"

  if command -v pulseaudio >/dev/null; then
    pulseaudio --daemonize=yes --exit-idle-time=-1 -n \
      --load="module-null-sink sink_name=falso sink_properties=device.description=Falso" \
      --load="module-native-protocol-unix" \
      --load="module-null-source source_name=mic" \
      --log-target=file:"$FALARE_TEST_TMP/pulse.log" </dev/null >/dev/null 2>&1 || true
    for _ in $(seq 50); do
      pactl info >/dev/null 2>&1 && break
      sleep 0.1
    done
    if pactl info >/dev/null 2>&1; then
      export PULSE_SERVER="unix:$XDG_RUNTIME_DIR/pulse/native"
      export FALARE_TEST_PULSE=1
    fi
  fi

  if command -v Xvfb >/dev/null; then
    local d
    for d in $(seq 90 130); do
      [ -e "/tmp/.X$d-lock" ] || [ -e "/tmp/.X11-unix/X$d" ] && continue
      Xvfb ":$d" -screen 0 1280x1024x24 -nolisten tcp >"$FALARE_TEST_TMP/xvfb.log" 2>&1 &
      echo $! >"$FALARE_TEST_TMP/xvfb.pid"
      for _ in $(seq 50); do
        [ -e "/tmp/.X11-unix/X$d" ] && break
        sleep 0.1
      done
      if [ -e "/tmp/.X11-unix/X$d" ]; then
        export FALARE_TEST_DISPLAY=":$d"
        break
      fi
    done
  fi
  # The tests choose the window console explicitly; nothing else should find a display.
  unset DISPLAY WAYLAND_DISPLAY
}

servers_stop() {
  [ -n "${FALARE_TEST_TMP:-}" ] || return 0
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

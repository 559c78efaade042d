# Sourced by run_wine_tests.sh: the console window and the sound card driven like a user
# (xdotool keys, a screenshot, closing the window, the sound server's monitor recorded).
wine_step console_window_driven timeout -k 10 "$WINE_TIMEOUT" "$HERE/console_wine.sh" "$BIN"

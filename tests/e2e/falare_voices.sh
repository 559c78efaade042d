#!/usr/bin/env bash
# `falare voices` lists the espeak-ng voices with numbers that, written in [SERVFALA] VOZ, make
# the program speak with that voice (the speech log names the voice an engine started with); a
# number past the list takes the first voice. An external voice that cannot start leaves the
# own voice speaking, which says so once.
source "$(dirname "$0")/common.bash"
export FALARE_DATA=$BIN/../share/falare
[ -f "$FALARE_DATA/som/difones/DIFONES3.IND" ] || skip "no own voice (falare gen-data)"

"$BIN/falare" voices >"$WORK/list" || fail "falare voices exited $?"
# The espeak-ng section: "  VOZ=n   name  (language)" lines up to the next blank line.
sed -n '/^Vozes do espeak-ng/,/^$/p' "$WORK/list" |
  sed -n -E 's/^  VOZ=([0-9]+) +(.*)  \(.*\)$/\1|\2/p' >"$WORK/espeak"
[ -s "$WORK/espeak" ] || skip "no Portuguese espeak-ng voice here: $(cat "$WORK/list")"
count=$(wc -l <"$WORK/espeak")
first=$(sed -n 1p "$WORK/espeak" | cut -d'|' -f2)
last=$(tail -1 "$WORK/espeak")

echo '{"mixers": []}' >"$WORK/none.json"
echo Enter >"$WORK/keys"
# run KIND VOICE LOG [env...]: the program with that external voice, to the title and out.
run() {
  local kind=$1 voice=$2 log=$3
  shift 3
  sed -e 's/^SAPI=N/SAPI=S/' -e "s/^TIPOSAPI=[0-9]*/TIPOSAPI=$kind/" -e "s/^VOZ=[0-9]*/VOZ=$voice/" \
    "$FALARE_DATA/FALARE.INI" >"$WORK/FALARE.INI"
  env "$@" timeout 120 "$BIN/mixerfal" --console=headless --audio=null --mixer="virtual:$WORK/none.json" \
    --config="$WORK/FALARE.INI" --keys="$WORK/keys" --speech-log="$log" </dev/null >/dev/null 2>&1 ||
    fail "kind $kind voice $voice: exit code $?"
}

# The last number listed chooses the last voice (not the first, when there are several).
run 54 "${last%%|*}" "$WORK/last"
grep -qxF "voice: kind 54: ${last#*|}" <(cut -d' ' -f2- "$WORK/last") ||
  fail "VOZ=${last%%|*} did not choose ${last#*|}: $(grep voice: "$WORK/last")"
grep -q "engine: 3.0" "$WORK/last" || fail "the version did not go to espeak-ng"
# A number past the list: the first voice.
run 54 $((count + 1)) "$WORK/past"
grep -qxF "voice: kind 54: $first" <(cut -d' ' -f2- "$WORK/past") ||
  fail "VOZ=$((count + 1)) did not choose $first: $(grep voice: "$WORK/past")"

# Speech Dispatcher out of reach: the own voice speaks, and says so once, before the title.
run 5 1 "$WORK/none" SPEECHD_ADDRESS="unix_socket:$WORK/nobody.sock"
if grep -q "voice:\|engine:" "$WORK/none"; then fail "an engine started: $(cat "$WORK/none")"; fi
[ "$(grep -c "text: A voz externa não começou e fala a voz própria" "$WORK/none")" = 1 ] ||
  fail "no single notice of the voice that did not start: $(head -5 "$WORK/none")"
grep -q "file: MXINIC.wav" "$WORK/none" || fail "the own voice did not go on: $(cat "$WORK/none")"
echo "ok: $count espeak-ng voices"

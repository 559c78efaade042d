# Shared helpers for the whole-program tests (sourced).
set -euo pipefail
BIN=${FALARE_BIN:?FALARE_BIN must name the bin directory of the build}
WORK=$(mktemp -d /tmp/falare-e2e.XXXXXX)
trap 'rm -rf "$WORK"' EXIT
export XDG_CONFIG_HOME="$WORK/config"
mkdir -p "$XDG_CONFIG_HOME/falare"

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# expect_line FILE ROW TEXT: row ROW (1-based) of a screen dump is exactly TEXT.
expect_line() {
  local got
  got=$(sed -n "${2}p" "$1")
  [ "$got" = "$3" ] || fail "row $2 is '$got', expected '$3'"
}

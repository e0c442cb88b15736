#!/usr/bin/env bash
# Runs check-hardening.sh on small programs built here, one per case: built with every
# hardening flag it must pass; built with one of them taken back it must fail and name the
# missing protection.
#
# Usage: check-hardening-test.sh <C++ compiler>
set -euo pipefail
compiler="$1"
here="$(cd "$(dirname "$0")" && pwd)"
work="$(mktemp -d /tmp/quillet-check-hardening-XXXXXX)"
trap 'rm -rf "$work"' EXIT
failures=0

# A buffer on the stack (the stack protector guards the function) filled by strcpy from
# a string of unknown length (fortified into __strcpy_chk).
cat >"$work/probe.cpp" <<'EOF'
#include <cstdio>
#include <cstring>
int main(int argc, char** argv) {
  char buf[64];
  std::strcpy(buf, argc > 1 ? argv[1] : "");
  std::puts(buf);
  return 0;
}
EOF
hardened=(-O2 -fstack-protector-strong -D_FORTIFY_SOURCE=2 -fPIE -pie -Wl,-z,relro -Wl,-z,now)

# name | flags after the hardened ones | check-hardening option | expected exit | text the output must hold
cases=(
  "every flag||--|0|ok: probe"
  "every flag, fortification not asked for||--no-fortify|0|ok: probe"
  "not position-independent|-fno-PIE -no-pie|--|1|not a position-independent executable"
  "a shared library|-fPIC -shared|--|1|type DYN without the PIE flag"
  "no RELRO segment|-Wl,-z,norelro|--|1|no GNU_RELRO segment"
  "lazy binding|-Wl,-z,lazy|--|1|lazy binding"
  "no stack protector|-fno-stack-protector|--|1|no stack protector"
  "not fortified|-U_FORTIFY_SOURCE|--|1|not fortified: calls"
  "not fortified, not asked for|-U_FORTIFY_SOURCE|--no-fortify|0|ok: probe"
)
for row in "${cases[@]}"; do
  IFS='|' read -r name extra option expected text <<<"$row"
  # shellcheck disable=SC2206 # the extra flags are words
  flags=("${hardened[@]}" $extra)
  if ! "$compiler" "${flags[@]}" -o "$work/probe" "$work/probe.cpp" 2>"$work/compile.log"; then
    echo "FAIL: $name: the probe does not build:" >&2
    cat "$work/compile.log" >&2
    failures=$((failures + 1))
    continue
  fi
  args=()
  [[ "$option" == --no-fortify ]] && args+=(--no-fortify)
  set +e
  output="$(bash "$here/check-hardening.sh" "${args[@]}" "$work/probe" 2>&1)"
  status=$?
  set -e
  if [[ $status -ne $expected ]]; then
    echo "FAIL: $name: exit $status, expected $expected; output:" >&2
    echo "$output" >&2
    failures=$((failures + 1))
  elif ! grep -qF -- "$text" <<<"$output"; then
    echo "FAIL: $name: the output does not say \"$text\"; output:" >&2
    echo "$output" >&2
    failures=$((failures + 1))
  else
    echo "ok: $name"
  fi
done
exit $((failures > 0))

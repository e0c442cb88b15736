#!/usr/bin/env bash
# Runs scripts/check-deps on small repositories of its own, one per case, and checks that
# it passes or fails as it must and names the program and the package.
#
# Usage: check-deps-test.sh <source folder>
set -euo pipefail
source_dir="$1"
work="$(mktemp -d /tmp/quillet-check-deps-XXXXXX)"
trap 'rm -rf "$work"' EXIT
failures=0

# make_repo NAME PACKAGES TOOLS FILE CONTENT: a repository whose install-deps lists the
# packages and the "tool package" rows (both separated by commas), with one more file.
make_repo() {
  local dir="$work/$1"
  mkdir -p "$dir/scripts" "$(dirname "$dir/$4")"
  {
    echo 'PACKAGES=('"${2//,/ }"')'
    echo 'TOOLS=('
    IFS=, read -ra rows <<<"$3"
    for row in "${rows[@]}"; do echo "  \"$row\""; done
    echo ')'
    echo '[[ "${BASH_SOURCE[0]}" != "$0" ]] && return 0'
  } >"$dir/scripts/install-deps"
  printf '%s\n' "$5" >"$dir/$4"
  git -C "$dir" init -q
  git -C "$dir" add -A
}

base_packages="procps"
base_tools="pgrep procps"

# name | packages | tools | file | its content | expected exit | text the output must hold
cases=(
  "complete|$base_packages,xclip|$base_tools,xclip xclip|tests/t.sh|require_tools xclip|0|1 program(s) called"
  "cmake program missing from the table|$base_packages|$base_tools|CMakeLists.txt|find_program(X_GZIP gzip REQUIRED)|1|gzip (called in CMakeLists.txt) has no package"
  "its package named when installed|$base_packages|$base_tools|sub/CMakeLists.txt|find_program(X NAMES xclip)|1|comes from the package xclip"
  "package not installed by install-deps|$base_packages|$base_tools,xclip xclip|tests/t.sh|require_tools xclip|1|needs the package xclip, which scripts/install-deps does not install"
  "a for-tool loop is a check too|$base_packages|$base_tools|tests/t.sh|for tool in xprop; do :; done|1|xprop (called in tests/t.sh)"
  "a wrong package for a program|$base_packages,x11-utils|$base_tools,xclip x11-utils|tests/t.sh|require_tools xclip|1|xclip comes from the package xclip, which x11-utils does not bring"
)
for row in "${cases[@]}"; do
  IFS='|' read -r name packages tools file content expected text <<<"$row"
  repo="${name// /-}"
  make_repo "$repo" "$packages" "$tools" "$file" "$content"
  set +e
  output="$(bash "$source_dir/scripts/check-deps" "$work/$repo" 2>&1)"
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

#!/usr/bin/env bash
# Runs scripts/check-layers on small trees of its own, one per case, and checks that it
# passes or fails as it must and names the file, the line and the include; then on the
# repository itself, which must pass.
#
# Usage: check-layers-test.sh <source folder>
set -euo pipefail
source_dir="$1"
work="$(mktemp -d /tmp/quillet-check-layers-XXXXXX)"
trap 'rm -rf "$work"' EXIT
failures=0

# make_tree NAME FILE CONTENT: a repository with a few allowed sources and one more file.
make_tree() {
  local dir="$work/$1"
  mkdir -p "$dir/src/app" "$dir/src/framework" "$dir/src/mainwnd" "$dir/res" \
    "$(dirname "$dir/$2")"
  printf '#include "framework/dialogbase.h"\n#include "res/resourceids.h"\n' >"$dir/src/app/a.cpp"
  printf '#include <QString>\n#include "platform/x.h"\n' >"$dir/src/framework/dialogbase.h"
  printf '#include "app/wardenapp.h"\n#include "protect/ui/dialogboxprop.h"\n' >"$dir/src/mainwnd/m.cpp"
  printf '#include "framework/resourcetypes.h"\n' >"$dir/res/strings.cpp"
  printf '%b\n' "$3" >>"$dir/$2"
  git -C "$dir" init -q
  git -C "$dir" add -A
}

# name | file | its content | expected exit | text the output must hold
cases=(
  "allowed includes only|src/protect/ui/d.cpp|#include \"framework/dialogbase.h\"\\n#include \"protect/charset.h\"|0|files checked"
  "the application includes the main window|src/app/wardendlg.cpp|// host\\n#include \"mainwnd/maindialog.h\"|1|src/app/wardendlg.cpp:2: app may not include mainwnd (\"mainwnd/maindialog.h\")"
  "the framework includes the resources|src/framework/services.cpp|#include \"res/resourceids.h\"|1|src/framework/services.cpp:1: framework may not include res"
  "an indented include is still one|src/store/s.cpp|#if 1\\n#  include \"framework/dialogbase.h\"\\n#endif|1|src/store/s.cpp:2: store may not include framework"
  "the Qt-free protect includes its dialogs|src/protect/c.cpp|#include \"protect/ui/dialogboxprop.h\"|1|protect may not include protect/ui"
  "the command line includes a dialog|src/cli/cmd.cpp|#include \"protect/ui/dialogautopassword.h\"|1|cli may not include protect/ui"
  "a header breaks a rule too|src/update/u.h|#include \"mainwnd/ptree.h\"|1|src/update/u.h:1: update may not include mainwnd"
  "an include of a folder not in the table|src/app/b.cpp|#include \"nowhere/x.h\"|1|src/app/b.cpp:1: includes \"nowhere/x.h\", whose folder is not in the table"
  "a source in a folder not in the table|src/newpart/n.cpp|#include \"store/x.h\"|1|src/newpart/n.cpp: its folder newpart is not in the table"
)
for row in "${cases[@]}"; do
  IFS='|' read -r name file content expected text <<<"$row"
  tree="${name// /-}"
  make_tree "$tree" "$file" "$content"
  set +e
  output="$(bash "$source_dir/scripts/check-layers" "$work/$tree" 2>&1)"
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

if output="$(bash "$source_dir/scripts/check-layers" "$source_dir" 2>&1)"; then
  echo "ok: the repository keeps its layers"
else
  echo "FAIL: the repository breaks its layers:" >&2
  echo "$output" >&2
  failures=$((failures + 1))
fi
exit $((failures > 0))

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

# make_tree KIND NAME FILE CONTENT: a tree with four allowed sources and one more file,
# as KIND says: "git", a repository of its own; "copy", a copy without .git (an unpacked
# source tarball); "inside", such a copy in a folder that another repository ignores;
# "empty", a folder with no source at all.
make_tree() {
  local kind="$1" dir="$work/$2"
  shift
  if [[ "$kind" == inside ]]; then
    mkdir -p "$work/outer-$1"
    git -C "$work/outer-$1" init -q
    echo "$1/" >"$work/outer-$1/.gitignore"
    dir="$work/outer-$1/$1"
  fi
  if [[ "$kind" == empty ]]; then
    mkdir -p "$dir/src" "$dir/res"
    echo "no sources here" >"$dir/README"
    return 0
  fi
  mkdir -p "$dir/src/app" "$dir/src/framework" "$dir/src/mainwnd" "$dir/res" \
    "$(dirname "$dir/$2")"
  printf '#include "framework/dialogbase.h"\n#include "res/resourceids.h"\n' >"$dir/src/app/a.cpp"
  printf '#include <QString>\n#include "platform/x.h"\n' >"$dir/src/framework/dialogbase.h"
  printf '#include "app/wardenapp.h"\n#include "protect/ui/dialogboxprop.h"\n' >"$dir/src/mainwnd/m.cpp"
  printf '#include "framework/resourcetypes.h"\n' >"$dir/res/strings.cpp"
  printf '%b\n' "$3" >>"$dir/$2"
  if [[ "$kind" == git ]]; then
    git -C "$dir" init -q
    git -C "$dir" add -A
  fi
}

# how the tree is kept | name | file | its content | expected exit | text the output must hold
cases=(
  "git|allowed includes only|src/protect/ui/d.cpp|#include \"framework/dialogbase.h\"\\n#include \"protect/charset.h\"|0|files checked"
  "git|the application includes the main window|src/app/wardendlg.cpp|// host\\n#include \"mainwnd/maindialog.h\"|1|src/app/wardendlg.cpp:2: app may not include mainwnd (\"mainwnd/maindialog.h\")"
  "git|the framework includes the resources|src/framework/services.cpp|#include \"res/resourceids.h\"|1|src/framework/services.cpp:1: framework may not include res"
  "git|an indented include is still one|src/store/s.cpp|#if 1\\n#  include \"framework/dialogbase.h\"\\n#endif|1|src/store/s.cpp:2: store may not include framework"
  "git|the Qt-free protect includes its dialogs|src/protect/c.cpp|#include \"protect/ui/dialogboxprop.h\"|1|protect may not include protect/ui"
  "git|the command line includes a dialog|src/cli/cmd.cpp|#include \"protect/ui/dialogautopassword.h\"|1|cli may not include protect/ui"
  "git|a header breaks a rule too|src/update/u.h|#include \"mainwnd/ptree.h\"|1|src/update/u.h:1: update may not include mainwnd"
  "git|an include of a folder not in the table|src/app/b.cpp|#include \"nowhere/x.h\"|1|src/app/b.cpp:1: includes \"nowhere/x.h\", whose folder is not in the table"
  "git|a source in a folder not in the table|src/newpart/n.cpp|#include \"store/x.h\"|1|src/newpart/n.cpp: its folder newpart is not in the table"
  "copy|a copy without git, allowed includes|src/protect/d.cpp|#include \"store/x.h\"|0|layers: 5 files checked"
  "copy|a copy without git, a broken rule|src/store/s.cpp|#include \"app/x.h\"|1|src/store/s.cpp:1: store may not include app"
  "inside|a copy that another repository ignores|src/seal/s.cpp|#include \"find/x.h\"|1|src/seal/s.cpp:1: seal may not include find"
  "empty|a folder without sources|||1|layers: no source found"
)
for row in "${cases[@]}"; do
  IFS='|' read -r kind name file content expected text <<<"$row"
  tree="${name// /-}"
  tree="${tree//,/}"
  make_tree "$kind" "$tree" "$file" "$content"
  dir="$work/$tree"
  [[ "$kind" == inside ]] && dir="$work/outer-$tree/$tree"
  set +e
  output="$(bash "$source_dir/scripts/check-layers" "$dir" 2>&1)"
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

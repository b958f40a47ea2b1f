#!/usr/bin/env bash
# check-layers on a copy of the tree: passes as it is, then fails on each
# planted crossing and names its file and line.
set -euo pipefail
src="$1"
work="$(mktemp -d "${TMPDIR:-/tmp}/layers.XXXXXX")"
trap 'rm -rf "$work"' EXIT
tar -C "$src" --exclude=./.git --exclude=./tests --exclude='./build*' -cf - . | tar -C "$work" -xf -
check="$work/scripts/check-layers"

fail() { echo "FAIL: $*"; exit 1; }

python3 "$check" "$work" >/dev/null || fail "the unchanged copy does not pass"

# Each case: a file, the line appended to it, the text the report must hold.
cases=(
  'model/XmlBinding.h|#include "shell/formMain.h"|model/XmlBinding.h:'
  'docgen/html/HtmlPrinter.cpp|#include "content/formTbnr.h"|docgen/html/HtmlPrinter.cpp:'
  'content/HeaderBar.cpp|#include "shell/formMain.h"|content/HeaderBar.cpp:'
  'cost/shell/WorkbenchUpdate.cpp|#include "bid/OpenBidState.h"|kept apart'
  'export/ExportState.h|#include "export/forms/UnitShowEwmnr_zzhl.h"|export/ExportState.h:'
  'bid/CMakeLists.txt|target_link_libraries(bid PUBLIC shell)|bid/CMakeLists.txt:'
)
for c in "${cases[@]}"; do
  IFS='|' read -r file line want <<<"$c"
  cp "$work/$file" "$work/$file.orig"
  printf '\n%s\n' "$line" >>"$work/$file"
  set +e
  out="$(python3 "$check" "$work" 2>&1)"; rc=$?
  set -e
  mv "$work/$file.orig" "$work/$file"
  [ "$rc" -ne 0 ] || fail "$file with '$line' passed"
  grep -qF -- "$want" <<<"$out" || fail "$file: the report does not name '$want': $out"
done

# The map is the one in docs/layers.md: a name it lists that is no library
# is refused, naming that file, and without the file nothing passes.
map="$work/docs/layers.md"
cp "$map" "$map.orig"
sed -i 's/^content$/content ghost/' "$map"
set +e
out="$(python3 "$check" "$work" 2>&1)"; rc=$?
set -e
[ "$rc" -ne 0 ] || fail "a map naming a library that does not exist passed"
grep -qF -- "docs/layers.md:1: the layer map names ghost" <<<"$out" || fail "the report does not name the map: $out"
mv "$map" "$map.orig2"
if python3 "$check" "$work" >/dev/null 2>&1; then fail "a tree without docs/layers.md passed"; fi
mv "$map.orig" "$map"
rm -f "$map.orig2"

# A library missing from the map is refused.
mkdir -p "$work/shell/extra"
echo 'suite_add_library(shell_extra GLOB)' >"$work/shell/extra/CMakeLists.txt"
if python3 "$check" "$work" >/dev/null 2>&1; then fail "an unmapped library passed"; fi
echo "planted crossings all caught"

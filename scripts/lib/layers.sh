# shellcheck shell=bash
# layers_check: every include of ours names its folder from the root and
# stays within what its folder may include, by the layer table of HACKING.md
# (folder | targets | may include); no two headers share a name. Run from the
# root of the tree; says each crossing and fails if there is one.
layers_check() {
  local rows folder allowed file include own entry ok crossings=0
  # "folder<TAB>entry entry ...": the folders and headers the row's third
  # cell names whose first step is one of the table's folders.
  # shellcheck disable=SC2016 # the backquotes are the table's own
  rows=$(sed -nE 's/^\| `([a-z0-9_/]+\/)` \|[^|]*\|(.*)\|$/\1\t\2/p' HACKING.md)
  [ -n "$rows" ] || { echo "HACKING.md has no layer table" >&2; return 1; }
  local tops
  tops=$(cut -f1 <<<"$rows" | cut -d/ -f1 | sort -u | paste -sd'|' -)
  declare -A may
  while IFS=$'\t' read -r folder allowed; do
    may[$folder]=$(grep -oE "\`($tops)/[A-Za-z0-9_./]*\`" <<<"$allowed" | tr -d '`' | paste -sd' ' - || true)
  done <<<"$rows"
  while IFS= read -r line; do
    file=${line%%:*}
    include=${line#*\"}
    include=${include%%\"*}
    # The row of the file: the longest folder that holds it.
    own=
    for folder in "${!may[@]}"; do
      [[ $file == "$folder"* && ${#folder} -gt ${#own} ]] && own=$folder
    done
    if [ -z "$own" ]; then
      echo "$file: its folder has no row in HACKING.md's layer table" >&2
      crossings=$((crossings + 1))
      continue
    fi
    if [[ $include != */* ]]; then
      echo "$file: \"$include\" names no folder; include it from the root" >&2
      crossings=$((crossings + 1))
      continue
    fi
    ok=
    for entry in "$own" ${may[$own]}; do
      if [[ $entry == */ && $include == "$entry"* ]] || [[ $include == "$entry" ]]; then ok=1; fi
    done
    if [ -z "$ok" ]; then
      echo "$file includes \"$include\": $own may include only ${may[$own]:-its own headers} (HACKING.md)" >&2
      crossings=$((crossings + 1))
    fi
  done < <(git grep -e '^#include "' -- '*.cpp' '*.h' '*.c' '*.in')
  local twins
  twins=$(git ls-files '*.h' | xargs -n1 basename | sort | uniq -d)
  if [ -n "$twins" ]; then
    echo "headers that share a name: $twins" >&2
    crossings=$((crossings + 1))
  fi
  [ "$crossings" = 0 ]
}

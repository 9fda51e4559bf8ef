#!/usr/bin/env bash
# Fails when a library under src/ reaches a library above it: a source file that
# includes one of its headers, or a CMakeLists.txt that links it. The layers, lowest
# first (libraries of one layer may use each other, never one of a higher layer):
#   core < db < records < search, sync < sections < ui < app
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

declare -A layer=(
  [core]=0
  [db]=1
  [records]=2
  [search]=3 [sync]=3
  [selections]=4 [listings]=4 [directory]=4 [messages]=4 [reports]=4
  [ui]=5
  [app]=6
)
# CMake targets that are not named after their folder.
declare -A target_folder=([sync_wire]=sync)

failed=0
complain() {
  echo "check-layers: $*" >&2
  failed=1
}

for dir in src/*/; do
  lib=$(basename "$dir")
  if [[ -z "${layer[$lib]+set}" ]]; then
    complain "src/$lib has no place in the layer order of scripts/check-layers.sh"
    continue
  fi
  own=${layer[$lib]}

  # Headers of higher libraries, by the folder the include names.
  while IFS= read -r hit; do
    file=${hit%%:*}
    rest=${hit#*:}
    line=${rest%%:*}
    used=$(sed -nE 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"([a-z_]+)\/.*/\1/p' <<<"${rest#*:}")
    if [[ -n "$used" && -n "${layer[$used]+set}" && ${layer[$used]} -gt $own ]]; then
      complain "$file:$line: $lib includes a header of $used, which is above it"
    fi
  done < <(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[a-z_]+/' "$dir" --include='*.cpp' --include='*.h' || true)

  # Libraries linked by the folder's targets.
  cmake_file="${dir%/}/CMakeLists.txt"
  [[ -f "$cmake_file" ]] || continue
  for call in $(tr '\n' ' ' <"$cmake_file" | grep -oE 'target_link_libraries\([^)]*\)' | tr ' ' '\n' || true); do
    name=${call#target_link_libraries(}
    name=${name%)}
    folder=${target_folder[$name]:-$name}
    if [[ -n "$name" && -n "${layer[$folder]+set}" && ${layer[$folder]} -gt $own ]]; then
      complain "$cmake_file: $lib links $name, which is above it"
    fi
  done
done

# Only the windows library and the entry use Qt's widgets: every other library is tested
# without windows. Neither its sources include a QtWidgets header nor its targets link it.
widgets_dir=$(find /usr/include -maxdepth 3 -type d -path '*qt6/QtWidgets' 2>/dev/null | head -n 1)
for dir in src/*/; do
  lib=$(basename "$dir")
  [[ "$lib" == ui || "$lib" == app ]] && continue
  if grep -nE 'Qt6::(Widgets|PrintSupport)' "${dir%/}/CMakeLists.txt" >/dev/null 2>&1; then
    complain "src/$lib/CMakeLists.txt links Qt's widgets; only ui and app may"
  fi
  [[ -n "$widgets_dir" ]] || continue
  while IFS= read -r hit; do
    header=$(sed -nE 's/.*#[[:space:]]*include[[:space:]]*<(QtWidgets\/)?([A-Za-z]+)>.*/\2/p' <<<"${hit#*:*:}")
    if [[ -n "$header" && -f "$widgets_dir/$header" ]]; then
      complain "${hit%%:*}: $lib includes the widget header <$header>; only ui and app may"
    fi
  done < <(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*<Q' "$dir" --include='*.cpp' --include='*.h' || true)
done

# The windows library is laid out by feature. A feature's windows include their own folder
# and the shared widgets; another feature's only in the directions below (a card opens the
# listing's dialogs, a list its selection and report dialogs, the directory the account
# dialogs). The shell hosts the sections and may include any of them.
declare -A ui_may=(
  [properties]="listings selections reports"
  [directory]="sync reports"
  [messages]="reports"
)
for dir in src/ui/*/; do
  feature=$(basename "$dir")
  [[ "$feature" == shell ]] && continue
  while IFS= read -r hit; do
    used=$(sed -nE 's/.*#[[:space:]]*include[[:space:]]*"ui\/([a-z]+)\/.*/\1/p' <<<"${hit#*:*:}")
    [[ -z "$used" || "$used" == "$feature" || "$used" == widgets ]] && continue
    if [[ " ${ui_may[$feature]:-} " != *" $used "* ]]; then
      complain "${hit%%:*}: ui/$feature includes a window of ui/$used"
    fi
  done < <(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"ui/' "$dir" --include='*.cpp' --include='*.h' || true)
done

# A window file stays under 1,000 lines, and one class's methods live in one .cpp.
declare -A defined_in=()
while IFS= read -r file; do
  lines=$(wc -l <"$file")
  if ((lines > 1000)); then
    complain "$file has $lines lines; a window file stays under 1,000"
  fi
  while IFS= read -r class; do
    if [[ -n "${defined_in[$class]+set}" && "${defined_in[$class]}" != "$file" ]]; then
      complain "$class has methods in ${defined_in[$class]} and in $file; one class, one .cpp"
    fi
    defined_in[$class]=$file
  done < <(sed -nE 's/^[A-Za-z_][A-Za-z0-9_:<>,*& ]*[ *&](T[A-Za-z0-9_]+)::~?[A-Za-z_][A-Za-z0-9_]*\(.*/\1/p; s/^(T[A-Za-z0-9_]+)::~?[A-Za-z_][A-Za-z0-9_]*\(.*/\1/p' "$file" | sort -u)
done < <(find src/ui -name '*.cpp' | sort)

exit $failed

#!/usr/bin/env bash
# Setup size in one language and in several: the same small product built
# by vqpack (Language=de, Language=de,fr,ja, Language=*) and by makensis
# with the Modern UI (one MUI_LANGUAGE, three, nine, and the language
# choice at start for more than one). Both compress with solid LZMA and
# carry an uninstaller. Prints each setup's size and what the languages
# after the first add.
#   bench/languages_vs_nsis.sh [WORKDIR]      (PAYLOAD_MB=2 by default)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
work=${1:-$root/build/bench-languages}
mb=${PAYLOAD_MB:-2}
vqpack=$root/build/native/tools/vqpack/vqpack
stubs=${VQPACK_STUBS:-$root/build/windows/src}
command -v makensis >/dev/null || { echo "makensis not found (Debian package nsis)" >&2; exit 1; }
[ -x "$vqpack" ] || { echo "build the native preset first ($vqpack)" >&2; exit 1; }
[ -f "$stubs/uxSetupStubLite.exe" ] || { echo "build the windows preset first ($stubs)" >&2; exit 1; }

mkdir -p "$work"
if [ "$(cat "$work/payload.mb" 2>/dev/null)" != "$mb" ]; then
  rm -rf "$work/payload"
  python3 "$root/bench/make_payload.py" "$work/payload" --megabytes "$mb" >/dev/null
  echo "$mb" > "$work/payload.mb"
fi

# name  vqpack Language=  NSIS languages
sets=(
  "one|de|German"
  "three|de,fr,ja|German French Japanese"
  "nine|*|English German French Spanish Japanese Polish Russian Turkish SimpChinese"
)
declare -A vq ns
for s in "${sets[@]}"; do
  IFS='|' read -r name langs nsis <<<"$s"
  cat > "$work/$name.ini" <<INI
[Package]
Language=$langs
RegisterUninstall=yes
[Messages]
ProductName=Bench
[Folders]
0=<ProgramFilesDir>\\Bench
[Files]
.=payload\\
INI
  "$vqpack" build "$work/$name.ini" -o "$work/vqpack-$name.exe" --stub "$stubs" --quiet
  {
    echo 'Unicode true'
    echo '!include "MUI2.nsh"'
    echo 'Name "Bench"'
    echo "OutFile \"nsis-$name.exe\""
    echo 'SetCompressor /SOLID lzma'
    echo 'InstallDir "$PROGRAMFILES\Bench"'
    echo 'RequestExecutionLevel admin'
    echo '!insertmacro MUI_PAGE_DIRECTORY'
    echo '!insertmacro MUI_PAGE_INSTFILES'
    echo '!insertmacro MUI_UNPAGE_CONFIRM'
    echo '!insertmacro MUI_UNPAGE_INSTFILES'
    for l in $nsis; do echo "!insertmacro MUI_LANGUAGE \"$l\""; done
    if [ "$(wc -w <<<"$nsis")" -gt 1 ]; then
      echo '!insertmacro MUI_RESERVEFILE_LANGDLL'
      echo 'Function .onInit'
      echo '  !insertmacro MUI_LANGDLL_DISPLAY'
      echo 'FunctionEnd'
    fi
    echo 'Section'
    echo '  SetOutPath "$INSTDIR"'
    echo '  File /r "payload/*.*"'
    echo '  WriteUninstaller "$INSTDIR\uninstall.exe"'
    echo 'SectionEnd'
    echo 'Section "Uninstall"'
    echo '  RMDir /r "$INSTDIR"'
    echo 'SectionEnd'
  } > "$work/$name.nsi"
  (cd "$work" && makensis -V1 "$name.nsi" >/dev/null)
  vq[$name]=$(stat -c %s "$work/vqpack-$name.exe")
  ns[$name]=$(stat -c %s "$work/nsis-$name.exe")
done
in_bytes=$(find "$work/payload" -type f -printf "%s\n" | awk '{s+=$1} END {print s}')
files=$(find "$work/payload" -type f | wc -l)
echo "payload: $files files, $in_bytes bytes; both solid LZMA, with an uninstaller"
printf '%-22s %14s %14s\n' "languages" "vqpack" "makensis"
for s in "${sets[@]}"; do
  IFS='|' read -r name langs nsis <<<"$s"
  printf '%-22s %14d %14d\n' "$name ($langs)" "${vq[$name]}" "${ns[$name]}"
done
for name in three nine; do
  printf '%-22s %+14d %+14d\n' "$name - one" "$((vq[$name] - vq[one]))" "$((ns[$name] - ns[one]))"
done
"$vqpack" list "$work/vqpack-three.exe" | sed -n '/^Languages:/,/^$/p'

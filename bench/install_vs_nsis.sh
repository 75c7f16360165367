#!/usr/bin/env bash
# Silent install of the benchmark payload by the stub beside an NSIS silent
# installer of the same payload (same compression, zlib) under the same
# Wine, and the stub's size beside the NSIS installer's own overhead.
# Prints the figures and their ratios.
#   bench/install_vs_nsis.sh [RUNS]      (default 5 timed runs each)
set -euo pipefail
ux_root=$(cd "$(dirname "$0")/.." && pwd)
cd "$ux_root"
runs=${1:-5}
stub=build/windows/src/uxSetupStub.exe
vqpack=${VQPACK:-build/native/tools/vqpack/vqpack}
[ -x "$vqpack" ] && [ -f "$stub" ] || { echo "build first: scripts/build native windows" >&2; exit 2; }
command -v makensis >/dev/null || { echo "makensis not found (scripts/bootstrap installs nsis)" >&2; exit 2; }

source scripts/lib/wine-env.sh
wine_env_start >/dev/null

work=$(mktemp -d)
cleanup() { rm -rf "$work" "$WINEPREFIX/drive_c/uxbench"; wine_env_stop; }
trap cleanup EXIT

python3 "${UX_PAYLOAD_SCRIPT:-bench/make_payload.py}" "$work/payload" >/dev/null
files=$(find "$work/payload" -type f | wc -l)
bytes=$(du -sb "$work/payload" | cut -f1)

# The same payload, the same place, silent, zlib.
cat > "$work/bench.ini" <<INI
[Package]
Silent=yes
Compression=zlib
FixedTargetFolder=C:\\uxbench\\ux
[Messages]
ProductName=Bench
WelcomeText=
[Folders]
0=C:\\uxbench\\ux
[Files]
.=payload/
INI
"$vqpack" build "$work/bench.ini" -o "$work/uxsetup.exe" --stub "$(dirname "$stub")" --quiet

cat > "$work/bench.nsi" <<NSI
Unicode false
SetCompressor zlib
SilentInstall silent
RequestExecutionLevel user
OutFile "$work/nsissetup.exe"
InstallDir "C:\\uxbench\\nsis"
Section
  SetOutPath "\$INSTDIR"
  File /r "$work/payload/*.*"
SectionEnd
NSI
makensis -V1 "$work/bench.nsi"
# The NSIS overhead: an installer of one empty file.
: > "$work/empty.txt"
sed -e "s#$work/nsissetup.exe#$work/nsisempty.exe#" -e "s#File /r .*#File \"$work/empty.txt\"#" \
    "$work/bench.nsi" > "$work/empty.nsi"
makensis -V1 "$work/empty.nsi"

now_ms() { date +%s%3N; }
# One silent install, the target folder removed first; prints milliseconds.
install_ms() {  # install_ms FOLDER COMMAND...
  local folder=$1 t0; shift
  rm -rf "$WINEPREFIX/drive_c/uxbench/$folder"
  t0=$(now_ms)
  wine "$@" >/dev/null 2>&1 </dev/null || { echo "install failed: $*" >&2; exit 1; }
  echo $(( $(now_ms) - t0 ))
}
median() { printf '%s\n' "$@" | sort -n | sed -n "$(( ($# + 1) / 2 ))p"; }
# The two installers take turns, so that a change in the machine's load
# falls on both; the first round only warms the caches.
ux_t=(); nsis_t=()
for i in $(seq 0 "$runs"); do
  a=$(install_ms ux "$work/uxsetup.exe")
  b=$(install_ms nsis "$work/nsissetup.exe" /S)
  [ "$i" -gt 0 ] && ux_t+=("$a") && nsis_t+=("$b")
done
ux_ms=$(median "${ux_t[@]}")
nsis_ms=$(median "${nsis_t[@]}")
for folder in ux nsis; do
  got=$(find "$WINEPREFIX/drive_c/uxbench/$folder" -type f | wc -l)
  [ "$got" -eq "$files" ] || { echo "$folder: installed $got of $files files" >&2; exit 1; }
done

# The stub the setup carries: the smaller one when the folder has it (the
# package names no components).
used=$(dirname "$stub")/uxSetupStubLite.exe
[ -f "$used" ] || used=$stub
stub_size=$(stat -c %s "$used")
nsis_overhead=$(stat -c %s "$work/nsisempty.exe")
ux_size=$(stat -c %s "$work/uxsetup.exe")
nsis_size=$(stat -c %s "$work/nsissetup.exe")

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
echo "payload: $files files, $bytes bytes; median of $runs silent installs under Wine"
printf '%-34s %10s %10s %8s\n' "" "stub" "NSIS" "ratio"
printf '%-34s %10s %10s %8s\n' "silent install (ms)" "$ux_ms" "$nsis_ms" "$(ratio "$ux_ms" "$nsis_ms")"
printf '%-34s %10s %10s %8s\n' "installer overhead (bytes)" "$stub_size" "$nsis_overhead" "$(ratio "$stub_size" "$nsis_overhead")"
printf '%-34s %10s %10s %8s\n' "setup with payload (bytes)" "$ux_size" "$nsis_size" "$(ratio "$ux_size" "$nsis_size")"
echo "aims: install ratio <= 1.00, stub <= 204800 bytes ($( [ "$stub_size" -le 204800 ] && echo met || echo missed ))"

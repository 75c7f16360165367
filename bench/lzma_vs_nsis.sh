#!/usr/bin/env bash
# Solid LZMA beside NSIS's `SetCompressor /SOLID lzma` (64 MB dictionary on
# both sides) on real software: the first 120 files by name (98.3 MB) of
# Wine's 32-bit Windows modules folder. One run of each step, since the
# machine is shared; prints the figures and their ratios:
#   - setup size and build time, vqpack beside makensis;
#   - what liblzma's x86 branch filter would save on the same bytes (xz,
#     encoder side only: no packaged library has the decoder for the stub);
#   - the block decoder's speed beside liblzma's, natively (bench_lzma);
#   - a silent install of each setup under the same Wine;
#   - the stub's size.
#   bench/lzma_vs_nsis.sh
set -euo pipefail
ux_root=$(cd "$(dirname "$0")/.." && pwd)
cd "$ux_root"
stub=build/windows/src/uxSetupStub.exe
vqpack=${VQPACK:-build/native/tools/vqpack/vqpack}
bench_lzma=build/native/bench/bench_lzma
[ -x "$vqpack" ] && [ -x "$bench_lzma" ] && [ -f "$stub" ] || { echo "build first: scripts/build native windows" >&2; exit 2; }
command -v makensis >/dev/null || { echo "makensis not found (scripts/bootstrap installs nsis)" >&2; exit 2; }
command -v xz >/dev/null || { echo "xz not found" >&2; exit 2; }
modules=$(dirname "$(dpkg -L libwine:i386 2>/dev/null | grep -m1 '/i386-windows/user32.dll$' || true)")
[ -d "$modules" ] || { echo "Wine's 32-bit modules folder was not found (Debian wine32)" >&2; exit 2; }

source scripts/lib/wine-env.sh
wine_env_start >/dev/null

work=$(mktemp -d "${UX_BENCH_TMP:-$ux_root/build}/benchlzma.XXXXXX")
cleanup() { rm -rf "$work" "$WINEPREFIX/drive_c/uxbenchlzma"; wine_env_stop; }
trap cleanup EXIT

mkdir -p "$work/payload"
(cd "$modules" && ls | LC_ALL=C sort | head -120) > "$work/names"
while read -r n; do cp "$modules/$n" "$work/payload/"; done < "$work/names"
files=$(wc -l < "$work/names")
bytes=$(du -sb "$work/payload" | cut -f1)

cat > "$work/bench.ini" <<INI
[Package]
Silent=yes
Compression=lzma
Dictionary=64
FixedTargetFolder=C:\\uxbenchlzma\\ux
[Messages]
ProductName=Bench
WelcomeText=
[Folders]
0=C:\\uxbenchlzma\\ux
[Files]
.=payload/
INI
cat > "$work/bench.nsi" <<NSI
Unicode false
SetCompressor /SOLID lzma
SetCompressorDictSize 64
SilentInstall silent
RequestExecutionLevel user
OutFile "$work/nsissetup.exe"
InstallDir "C:\\uxbenchlzma\\nsis"
Section
  SetOutPath "\$INSTDIR"
  File /r "$work/payload/*.*"
SectionEnd
NSI

now_ms() { date +%s%3N; }
load() { cut -d' ' -f1-3 /proc/loadavg; }
echo "machine: $(nproc) cores, load average $(load) at the start"
t0=$(now_ms); "$vqpack" build "$work/bench.ini" -o "$work/uxsetup.exe" --stub "$(dirname "$stub")" --quiet; ux_build=$(( $(now_ms) - t0 ))
t0=$(now_ms); makensis -V1 "$work/bench.nsi"; nsis_build=$(( $(now_ms) - t0 ))
echo "load average $(load) after the builds"

# The payload as one stream in the block's order, LZMA1 with the builder's
# settings for Windows modules, without and with the x86 filter before it.
lzma1="--lzma1=dict=64MiB,lc=2,lp=0,pb=0,mode=normal,nice=64,mf=bt4"
(cd "$work/payload" && LC_ALL=C ls | LC_ALL=C sort | xargs cat) > "$work/stream"
plain=$(xz --format=raw $lzma1 -c "$work/stream" | wc -c)
x86=$(xz --format=raw --x86 $lzma1 -c "$work/stream" | wc -c)

decode=$("$bench_lzma" "$work/uxsetup.exe" 3)

install_ms() {  # install_ms FOLDER COMMAND...
  local folder=$1 t0; shift
  rm -rf "$WINEPREFIX/drive_c/uxbenchlzma/$folder"
  t0=$(now_ms)
  wine "$@" >/dev/null 2>&1 </dev/null || { echo "install failed: $*" >&2; exit 1; }
  echo $(( $(now_ms) - t0 ))
}
install_ms ux "$work/uxsetup.exe" >/dev/null  # warms the caches
install_ms nsis "$work/nsissetup.exe" /S >/dev/null
ux_install=$(install_ms ux "$work/uxsetup.exe")
nsis_install=$(install_ms nsis "$work/nsissetup.exe" /S)
for folder in ux nsis; do
  got=$(find "$WINEPREFIX/drive_c/uxbenchlzma/$folder" -type f | wc -l)
  [ "$got" -eq "$files" ] || { echo "$folder: installed $got of $files files" >&2; exit 1; }
done
diff -r "$work/payload" "$WINEPREFIX/drive_c/uxbenchlzma/ux" >/dev/null || { echo "ux: installed files differ" >&2; exit 1; }

ux_size=$(stat -c %s "$work/uxsetup.exe"); nsis_size=$(stat -c %s "$work/nsissetup.exe")
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", a / b }'; }
echo "payload: $files files, $bytes bytes (the first $files by name of $modules); load average $(load) at the end"
printf '%-36s %12s %12s %8s\n' "" "vqpack/stub" "NSIS" "ratio"
printf '%-36s %12s %12s %8s\n' "setup size (bytes)" "$ux_size" "$nsis_size" "$(ratio "$ux_size" "$nsis_size")"
printf '%-36s %12s %12s %8s\n' "build (ms)" "$ux_build" "$nsis_build" "$(ratio "$ux_build" "$nsis_build")"
printf '%-36s %12s %12s %8s\n' "silent install (ms)" "$ux_install" "$nsis_install" "$(ratio "$ux_install" "$nsis_install")"
echo "x86 filter (liblzma, encoder side): $plain -> $x86 bytes, saves $(awk -v a="$plain" -v b="$x86" 'BEGIN { printf "%.1f%%", 100 * (a - b) / a }')"
echo "$decode"
lite=$(dirname "$stub")/uxSetupStubLite.exe
echo "stub: $(stat -c %s "$stub") bytes; the smaller stub this setup carries: $( [ -f "$lite" ] && stat -c %s "$lite" || echo none) bytes"

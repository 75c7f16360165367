#!/usr/bin/env bash
# One file of 1 GB (1,000,000,000 bytes) installed silently by the stub and
# by an NSIS installer of the same file, under the same Wine, zlib on both
# sides. Reports the time of each install and the peak memory of each
# installer process.
#
# The file is mixed: 1 MiB blocks that alternate between random bytes
# (incompressible) and repeated text (compresses about 200:1), so that both
# the stored and the inflating paths carry half of it.
#
# Peak memory is the installer process's VmHWM (peak resident set, which
# counts the pages of the setup image that were read: the stub reads its
# package from its mapped image, NSIS reads its data with file reads), polled
# from /proc every 100 ms, with GNU time's "Maximum resident set size" of the
# wine process tree as a cross-check; and the highest RssAnon seen by the
# same polling: the process's private memory, without the file-backed pages
# of its image.
#
# UX_COMPRESSION=lzma measures solid LZMA (64 MB dictionary) on both sides
# instead: the stub's private memory should then stay within the dictionary
# plus 16 MB.
#
# Needs about 3 GB of free disk (payload, two setups, one installed copy at
# a time).
#   bench/install_1g_vs_nsis.sh
set -euo pipefail
ux_root=$(cd "$(dirname "$0")/.." && pwd)
cd "$ux_root"
stub=${UX_STUB:-build/windows/src/uxSetupStub.exe}  # UX_STUB: another stub to measure
vqpack=${VQPACK:-build/native/tools/vqpack/vqpack}
[ -x "$vqpack" ] && [ -f "$stub" ] || { echo "build first: scripts/build native windows" >&2; exit 2; }
command -v makensis >/dev/null || { echo "makensis not found (scripts/bootstrap installs nsis)" >&2; exit 2; }
[ -x /usr/bin/time ] || { echo "GNU time (/usr/bin/time) is needed" >&2; exit 2; }

source scripts/lib/wine-env.sh
wine_env_start >/dev/null

work=$(mktemp -d "${UX_BENCH_TMP:-$ux_root/build}/bench1g.XXXXXX")
cleanup() { rm -rf "$work" "$WINEPREFIX/drive_c/uxbench1g"; wine_env_stop; }
trap cleanup EXIT

size=1000000000
compression=${UX_COMPRESSION:-zlib}
case "$compression" in
  zlib) nsis_compressor="SetCompressor zlib" ;;
  lzma) nsis_compressor=$'SetCompressor /SOLID lzma\nSetCompressorDictSize 64' ;;
  *) echo "UX_COMPRESSION must be zlib or lzma" >&2; exit 2 ;;
esac
mkdir -p "$work/payload"
python3 - "$work/payload/big.bin" "$size" <<'PY'
import random, sys
path, size = sys.argv[1], int(sys.argv[2])
rnd = random.Random(1)
text = (b"line of a log file that repeats itself, 0123456789\n" * 20600)[:1 << 20]
with open(path, "wb") as f:
    left, block = size, 0
    while left:
        n = min(left, 1 << 20)
        f.write(rnd.randbytes(n) if block % 2 == 0 else text[:n])
        left -= n
        block += 1
PY

cat > "$work/bench.ini" <<INI
[Package]
Silent=yes
Compression=$compression
FixedTargetFolder=C:\\uxbench1g\\ux
[Messages]
ProductName=Bench
WelcomeText=
[Folders]
0=C:\\uxbench1g\\ux
[Files]
big.bin=payload/big.bin
INI
t0=$(date +%s%3N)
"$vqpack" build "$work/bench.ini" -o "$work/uxsetup1g.exe" --stub "$stub" --quiet
ux_build_ms=$(( $(date +%s%3N) - t0 ))

cat > "$work/bench.nsi" <<NSI
Unicode false
$nsis_compressor
SilentInstall silent
RequestExecutionLevel user
OutFile "$work/nsis1g.exe"
InstallDir "C:\\uxbench1g\\nsis"
Section
  SetOutPath "\$INSTDIR"
  File "$work/payload/big.bin"
SectionEnd
NSI
t0=$(date +%s%3N)
makensis -V1 "$work/bench.nsi"
nsis_build_ms=$(( $(date +%s%3N) - t0 ))

# Highest VmHWM and RssAnon (kB) of any process whose command line names
# the setup, polled until the file OUTFILE.done appears.
poll_hwm() {  # poll_hwm NAME OUTFILE
  local name=$1 out=$2 max=0 anon=0 pid v a
  while [ ! -e "$out.done" ]; do
    for pid in $(pgrep -f "$name" 2>/dev/null); do
      read -r v a < <(awk '/^VmHWM:/ {h=$2} /^RssAnon:/ {r=$2} END {print h+0, r+0}' "/proc/$pid/status" 2>/dev/null || echo "0 0")
      [ "${v:-0}" -gt "$max" ] && max=$v
      [ "${a:-0}" -gt "$anon" ] && anon=$a
    done
    sleep 0.1
  done
  echo "$max $anon" > "$out"
}

# One silent install: prints "ms hwm_kB anon_kB time_maxrss_kB".
install_once() {  # install_once FOLDER NAME COMMAND...
  local folder=$1 name=$2 t0 ms; shift 2
  rm -rf "$WINEPREFIX/drive_c/uxbench1g/$folder" "$work/hwm" "$work/hwm.done"
  poll_hwm "$name" "$work/hwm" &
  local poller=$!
  t0=$(date +%s%3N)
  /usr/bin/time -f "%M" -o "$work/maxrss" wine "$@" >/dev/null 2>&1 </dev/null || { echo "install failed: $*" >&2; exit 1; }
  ms=$(( $(date +%s%3N) - t0 ))
  touch "$work/hwm.done"
  wait "$poller"
  local got
  got=$(stat -c %s "$WINEPREFIX/drive_c/uxbench1g/$folder/big.bin")
  [ "$got" -eq "$size" ] || { echo "$folder: installed $got of $size bytes" >&2; exit 1; }
  cmp -s "$work/payload/big.bin" "$WINEPREFIX/drive_c/uxbench1g/$folder/big.bin" || { echo "$folder: content differs" >&2; exit 1; }
  rm -rf "$WINEPREFIX/drive_c/uxbench1g/$folder"
  echo "$ms $(cat "$work/hwm") $(cat "$work/maxrss")"
}

read -r ux_ms ux_hwm ux_anon ux_rss < <(install_once ux uxsetup1g.exe "$work/uxsetup1g.exe")
read -r nsis_ms nsis_hwm nsis_anon nsis_rss < <(install_once nsis nsis1g.exe "$work/nsis1g.exe" /S)

mb() { awk -v k="$1" 'BEGIN { printf "%.0f", k / 1024 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
echo "one file of $size bytes (mixed: alternating 1 MiB random / text blocks), $compression, silent install under Wine; load average $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-36s %12s %12s %8s\n' "" "stub" "NSIS" "ratio"
printf '%-36s %12s %12s %8s\n' "setup size (bytes)" "$(stat -c %s "$work/uxsetup1g.exe")" "$(stat -c %s "$work/nsis1g.exe")" ""
printf '%-36s %12s %12s %8s\n' "build (ms)" "$ux_build_ms" "$nsis_build_ms" "$(ratio "$ux_build_ms" "$nsis_build_ms")"
printf '%-36s %12s %12s %8s\n' "silent install (ms)" "$ux_ms" "$nsis_ms" "$(ratio "$ux_ms" "$nsis_ms")"
printf '%-36s %12s %12s %8s\n' "peak memory, VmHWM (MiB)" "$(mb "$ux_hwm")" "$(mb "$nsis_hwm")" "$(ratio "$ux_hwm" "$nsis_hwm")"
printf '%-36s %12s %12s %8s\n' "peak memory, time -v maxrss (MiB)" "$(mb "$ux_rss")" "$(mb "$nsis_rss")" "$(ratio "$ux_rss" "$nsis_rss")"
printf '%-36s %12s %12s %8s\n' "peak private memory, RssAnon (MiB)" "$(mb "$ux_anon")" "$(mb "$nsis_anon")" "$(ratio "$ux_anon" "$nsis_anon")"

#!/usr/bin/env bash
# Build time of a setup: vqpack (zlib) beside makensis (SetCompressor zlib)
# on the same payload (bench/make_payload.py: about 200 files, 100 MB, text
# and binary mixed). Each builder runs RUNS times, alternating; the best run
# counts. Prints the times, the setup sizes and the ratio.
#   bench/build_vs_nsis.sh [WORKDIR]      (RUNS=3 and PAYLOAD_MB=100 by default)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
work=${1:-$root/build/bench-build}
runs=${RUNS:-3}
mb=${PAYLOAD_MB:-100}
vqpack=$root/build/native/tools/vqpack/vqpack
stub=${VQPACK_STUB:-$root/build/windows/src/uxSetupStub.exe}
command -v makensis >/dev/null || { echo "makensis not found (Debian package nsis)" >&2; exit 1; }
[ -x "$vqpack" ] || { echo "build the native preset first ($vqpack)" >&2; exit 1; }
if [ ! -f "$stub" ]; then
  cmake --preset windows >/dev/null && cmake --build --preset windows --target uxSetupStub >/dev/null
fi

mkdir -p "$work"
if [ "$(cat "$work/payload.mb" 2>/dev/null)" != "$mb" ]; then
  rm -rf "$work/payload"
  python3 "$root/bench/make_payload.py" "$work/payload" --megabytes "$mb"
  echo "$mb" > "$work/payload.mb"
fi
cat > "$work/bench.ini" <<INI
[Package]
Compression=zlib
[Messages]
ProductName=Bench
[Folders]
0=<ProgramFilesDir>\\Bench
[Files]
.=payload\\
INI
cat > "$work/bench.nsi" <<NSI
Name "Bench"
OutFile "nsis-setup.exe"
SetCompressor zlib
InstallDir "\$PROGRAMFILES\\Bench"
RequestExecutionLevel admin
Section
  SetOutPath "\$INSTDIR"
  File /r "payload/*.*"
SectionEnd
NSI

now() { date +%s.%N; }
best_vq=; best_nsis=
for i in $(seq 1 "$runs"); do
  t0=$(now); "$vqpack" build "$work/bench.ini" -o "$work/vqpack-setup.exe" --stub "$(dirname "$stub")" --quiet; t1=$(now)
  (cd "$work" && makensis -V1 bench.nsi >/dev/null); t2=$(now)
  vq=$(echo "$t1 - $t0" | bc); ns=$(echo "$t2 - $t1" | bc)
  printf 'run %d: vqpack %.2f s, makensis %.2f s\n' "$i" "$vq" "$ns"
  if [ -z "$best_vq" ] || [ "$(echo "$vq < $best_vq" | bc)" = 1 ]; then best_vq=$vq; fi
  if [ -z "$best_nsis" ] || [ "$(echo "$ns < $best_nsis" | bc)" = 1 ]; then best_nsis=$ns; fi
done
in_bytes=$(find "$work/payload" -type f -printf "%s\n" | awk "{s+=\$1} END {print s}")
vq_size=$(stat -c %s "$work/vqpack-setup.exe"); ns_size=$(stat -c %s "$work/nsis-setup.exe")
files=$(find "$work/payload" -type f | wc -l)
echo
echo "payload: $files files, $in_bytes bytes"
printf 'vqpack   (zlib): %6.2f s  setup %d bytes (%.1f%%)\n' "$best_vq" "$vq_size" "$(echo "100 * $vq_size / $in_bytes" | bc -l)"
printf 'makensis (zlib): %6.2f s  setup %d bytes (%.1f%%)\n' "$best_nsis" "$ns_size" "$(echo "100 * $ns_size / $in_bytes" | bc -l)"
printf 'time ratio vqpack/makensis: %.2f  (below 1: vqpack is faster)\n' "$(echo "$best_vq / $best_nsis" | bc -l)"

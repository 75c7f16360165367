#!/usr/bin/env bash
# The two setup layouts side by side: the plain stub carrying the package,
# and the packed one (the small loader carrying the engine LZMA-coded).
#   - setup sizes of a 1 MiB product (bench/make_payload.py, LZMA, silent),
#     with uninstall (a plain setup carries uxUninst.exe, a packed one its
#     loader to put around its own engine) and without, each beside NSIS's
#     `SetCompressor /SOLID lzma` installer of the same files; and the
#     packed setup again with the lite engine that has zlib's inflater (what
#     vqpack gives a package with zlib data), for what the engine without it
#     saves;
#   - start-up: a silent install of one small file, timed RUNS times for
#     each layout, alternating; the median of each and their difference
#     (what the loader adds: decoding the engine, writing, checking and
#     starting it, removing it), and the least of each, which a shared
#     machine's other work disturbs least.
#   bench/packed_vs_plain.sh [RUNS]      (default 15)
set -euo pipefail
ux_root=$(cd "$(dirname "$0")/.." && pwd)
cd "$ux_root"
runs=${1:-15}
stubs=build/windows/src
vqpack=${VQPACK:-build/native/tools/vqpack/vqpack}
[ -x "$vqpack" ] && [ -f "$stubs/uxSetupLoader.exe" ] && [ -f "$stubs/uxSetupEngineLiteLzma.exe" ] ||
  { echo "build first: scripts/build native windows" >&2; exit 2; }

source scripts/lib/wine-env.sh
wine_env_start >/dev/null

work=$(mktemp -d)
cleanup() { rm -rf "$work" "$WINEPREFIX/drive_c/uxbenchpacked"; wine_env_stop; }
trap cleanup EXIT

python3 bench/make_payload.py "$work/payload" --megabytes 1 >/dev/null
bytes=$(du -sb "$work/payload" | cut -f1)
echo "tiny" > "$work/tiny.txt"

project() {  # project NAME STUB UNINSTALL FILES [STUB-PATH]
  cat > "$work/$1.ini" <<INI
[Package]
Silent=yes
Stub=$2
RegisterUninstall=$3
UninstallFolder=C:\\uxbenchpacked\\$1
FixedTargetFolder=C:\\uxbenchpacked\\$1
[Messages]
ProductName=Bench $1
WelcomeText=
[Folders]
0=C:\\uxbenchpacked\\$1
[Files]
$4
INI
  "$vqpack" build "$work/$1.ini" -o "$work/$1.exe" --stub "${5:-$stubs}" --quiet
  stat -c %s "$work/$1.exe"
}
plain_u=$(project plainu plain yes ".=payload/")
packed_u=$(project packedu packed yes ".=payload/")
plain_n=$(project plainn plain no ".=payload/")
packed_n=$(project packedn packed no ".=payload/")
zlib_u=$(project zlibu packed yes ".=payload/" "$stubs/uxSetupEngineLite.exe")
zlib_n=$(project zlibn packed no ".=payload/" "$stubs/uxSetupEngineLite.exe")

# NSIS beside them: the same files, with an uninstaller (written by the
# installer, removing the folder) and without.
nsis_u=none; nsis_n=none
if command -v makensis >/dev/null; then
  nsis() {  # nsis NAME UNINSTALL
    {
      echo 'Unicode true'
      echo 'SetCompressor /SOLID lzma'
      echo 'SilentInstall silent'
      echo 'RequestExecutionLevel user'
      echo "OutFile \"$work/$1.exe\""
      echo 'InstallDir "C:\uxbenchpacked\nsis"'
      echo 'Section'
      echo '  SetOutPath "$INSTDIR"'
      echo "  File /r \"$work/payload/*.*\""
      if [ "$2" = yes ]; then
        echo '  WriteUninstaller "$INSTDIR\uninst.exe"'
        echo 'SectionEnd'
        echo 'Section "Uninstall"'
        echo '  RMDir /r "$INSTDIR"'
      fi
      echo 'SectionEnd'
    } > "$work/$1.nsi"
    makensis -V1 "$work/$1.nsi" && stat -c %s "$work/$1.exe"
  }
  nsis_u=$(nsis nsisu yes); nsis_n=$(nsis nsisn no)
fi

project startplain plain no "tiny.txt=tiny.txt,0" >/dev/null
project startpacked packed no "tiny.txt=tiny.txt,0" >/dev/null
now_ms() { date +%s%3N; }
run_ms() {
  local t0; t0=$(now_ms)
  wine "$work/$1.exe" >/dev/null 2>&1 </dev/null || { echo "$1 failed" >&2; exit 1; }
  echo $(( $(now_ms) - t0 ))
}
run_ms startplain >/dev/null; run_ms startpacked >/dev/null  # warm the caches
plain_ms=(); packed_ms=()
for ((i = 0; i < runs; ++i)); do
  plain_ms+=("$(run_ms startplain)")
  packed_ms+=("$(run_ms startpacked)")
done
median() { printf '%s\n' "$@" | sort -n | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'; }
mp=$(median "${plain_ms[@]}"); mk=$(median "${packed_ms[@]}")
least() { printf '%s\n' "$@" | sort -n | head -1; }
lp=$(least "${plain_ms[@]}"); lk=$(least "${packed_ms[@]}")

echo "payload: $bytes bytes (bench/make_payload.py --megabytes 1); load average $(cut -d' ' -f1-3 /proc/loadavg)"
ratio() { [ "$2" = none ] && echo - || awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
printf '%-20s %10s %10s %10s %10s %14s\n' "setup size (bytes)" "plain" "packed" "NSIS" "packed/NSIS" "packed-plain"
printf '%-20s %10s %10s %10s %10s %14s\n' "with uninstall" "$plain_u" "$packed_u" "$nsis_u" "$(ratio "$packed_u" "$nsis_u")" "$((packed_u - plain_u))"
printf '%-20s %10s %10s %10s %10s %14s\n' "without uninstall" "$plain_n" "$packed_n" "$nsis_n" "$(ratio "$packed_n" "$nsis_n")" "$((packed_n - plain_n))"
echo "(NSIS: SetCompressor /SOLID lzma, the same files; with uninstall: WriteUninstaller and an uninstall section)"
echo "packed with the engine that has zlib: with uninstall $zlib_u, without $zlib_n;" \
     "the engine without zlib saves $((zlib_u - packed_u)) and $((zlib_n - packed_n)) bytes"
echo "programs: loader $(stat -c %s "$stubs/uxSetupLoader.exe"), engine $(stat -c %s "$stubs/uxSetupEngineLiteLzma.exe")" \
     "(with zlib $(stat -c %s "$stubs/uxSetupEngineLite.exe")), stub $(stat -c %s "$stubs/uxSetupStubLite.exe") bytes" \
     "(the smaller ones)"
echo "start-up, silent install of one file, median of $runs: plain $mp ms, packed $mk ms, packed-plain $((mk - mp)) ms"
echo "  least of $runs (the figure the machine's other work disturbs least): plain $lp ms, packed $lk ms, packed-plain $((lk - lp)) ms"
echo "  plain:  ${plain_ms[*]}"
echo "  packed: ${packed_ms[*]}"

#!/usr/bin/env bash
# Installing over an existing install of the same payload, where every file
# is replaced (each old file kept as a backup beside it until the run ends,
# then deleted), beside a fresh install into an empty folder, and beside
# the same install over itself that also registers for uninstall (its data
# file, entry, seal and icon line, each record replaced whole); the runs take
# turns under the same Wine. Prints the medians and the overheads.
#   bench/install_over_existing.sh [RUNS]      (default 7 timed runs each)
set -euo pipefail
ux_root=$(cd "$(dirname "$0")/.." && pwd)
cd "$ux_root"
runs=${1:-7}
stub=build/windows/src/uxSetupStub.exe
vqpack=${VQPACK:-build/native/tools/vqpack/vqpack}
[ -x "$vqpack" ] && [ -f "$stub" ] || { echo "build first: scripts/build native windows" >&2; exit 2; }

source scripts/lib/wine-env.sh
wine_env_start >/dev/null

work=$(mktemp -d)
cleanup() {
  wine reg delete 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Bench record' /f >/dev/null 2>&1 || true
  rm -rf "$work" "$WINEPREFIX/drive_c/uxbench-over"
  wine_env_stop
}
trap cleanup EXIT

python3 "${UX_PAYLOAD_SCRIPT:-bench/make_payload.py}" "$work/payload" >/dev/null
files=$(find "$work/payload" -type f | wc -l)
bytes=$(du -sb "$work/payload" | cut -f1)

# Two setups of one payload into two folders, so that each keeps its state:
# "fresh" is emptied before every run, "over" always holds the last install.
for kind in fresh over record; do
  register=""
  [ "$kind" = record ] && register=$'RegisterUninstall=yes\nUninstallIcon=C:\\uxbench-over\\record\\setup.exe,0'
  cat > "$work/$kind.ini" <<INI
[Package]
Silent=yes
Compression=zlib
FixedTargetFolder=C:\\uxbench-over\\$kind
$register
[Messages]
ProductName=Bench $kind
WelcomeText=
[Folders]
0=C:\\uxbench-over\\$kind
[Files]
.=payload/
INI
  "$vqpack" build "$work/$kind.ini" -o "$work/$kind.exe" --stub "$(dirname "$stub")" --quiet
done

now_ms() { date +%s%3N; }
run_ms() {  # run_ms SETUP; prints milliseconds
  local t0
  t0=$(now_ms)
  wine "$1" >/dev/null 2>&1 </dev/null || { echo "install failed: $1" >&2; exit 1; }
  echo $(( $(now_ms) - t0 ))
}
median() { printf '%s\n' "$@" | sort -n | sed -n "$(( ($# + 1) / 2 ))p"; }
least() { printf '%s\n' "$@" | sort -n | head -1; }
target="$WINEPREFIX/drive_c/uxbench-over"
# Round 0 warms the caches and lays down the install that "over" replaces.
fresh_t=(); over_t=(); record_t=()
for i in $(seq 0 "$runs"); do
  rm -rf "$target/fresh"
  sync
  a=$(run_ms "$work/fresh.exe")
  sync
  b=$(run_ms "$work/over.exe")
  sync
  c=$(run_ms "$work/record.exe")
  [ "$i" -gt 0 ] && fresh_t+=("$a") && over_t+=("$b") && record_t+=("$c")
done
# Every file was replaced, and no backup stayed behind.
left=$(find "$target/over" -name '~ux*' | wc -l)
[ "$left" -eq 0 ] || { echo "backups left behind: $left" >&2; exit 1; }
# What the file system takes to free an install of this payload: the fresh
# runs had theirs removed before the clock started, a run over an existing
# install frees the old files itself. Timed the same way, on copies.
free_t=()
for i in $(seq 1 "$runs"); do
  cp -r "$target/over" "$target/copy"
  sync
  t0=$(now_ms)
  rm -rf "$target/copy"
  free_t+=($(( $(now_ms) - t0 )))
done
fresh_ms=$(median "${fresh_t[@]}")
over_ms=$(median "${over_t[@]}")
record_ms=$(median "${record_t[@]}")
free_ms=$(median "${free_t[@]}")
echo "payload: $files files, $bytes bytes; $runs timed runs each (medians)"
echo "fresh install:            $fresh_ms ms   (runs: ${fresh_t[*]})"
echo "install over an existing: $over_ms ms   (runs: ${over_t[*]})"
echo "over, with its records:   $record_ms ms   (runs: ${record_t[*]})"
echo "freeing the old files:    $free_ms ms   (rm of an identical tree; runs: ${free_t[*]})"
# On a machine shared with other work the fastest run of each kind is the
# steadier figure; both are printed.
echo "fastest runs: fresh $(least "${fresh_t[@]}") ms, over $(least "${over_t[@]}") ms, freeing $(least "${free_t[@]}") ms"
awk -v a="$(least "${fresh_t[@]}")" -v b="$(least "${over_t[@]}")" -v f="$(least "${free_t[@]}")" 'BEGIN {
  printf "fastest runs: overhead %+.1f %%, beyond freeing the old files %+.1f %%\n", (b - a) * 100 / a, (b - f - a) * 100 / a }'
awk -v a="$fresh_ms" -v b="$over_ms" -v f="$free_ms" 'BEGIN {
  printf "overhead of replacing every file: %+.1f %%\n", (b - a) * 100 / a
  printf "overhead beyond freeing the old files (backups, renames, journal): %+.1f %%\n", (b - f - a) * 100 / a }'
awk -v b="$over_ms" -v c="$record_ms" -v bl="$(least "${over_t[@]}")" -v cl="$(least "${record_t[@]}")" 'BEGIN {
  printf "cost of the uninstall records (data file, entry, seal, icon line): %+.1f %% (fastest runs %+.1f %%)\n", (c - b) * 100 / b, (cl - bl) * 100 / bl }'

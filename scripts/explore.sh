#!/usr/bin/env bash
# Runs the explorer for SECONDS, seed after seed from SEED (a random one when not given),
# STEPS steps each (400 unless set). Every failing run's seed and report are kept in
# build/explore-failures/; the plain build must exist (scripts/build.sh).
#   scripts/explore.sh 3600 [SEED]
set -uo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
seconds=${1:?usage: scripts/explore.sh SECONDS [SEED]}
seed=${2:-$((RANDOM * 32768 + RANDOM))}
steps=${STEPS:-400}
explorer=${BUILD_DIR:-build}/bin/korvel-explorer
[[ -x "$explorer" ]] || { echo "explore: $explorer is missing; build first (scripts/build.sh)" >&2; exit 2; }
kept=${BUILD_DIR:-build}/explore-failures
mkdir -p "$kept"
end=$((SECONDS + seconds))
runs=0 failed=0 total=0
while ((SECONDS < end)); do
  log=$(mktemp)
  QT_QPA_PLATFORM=offscreen timeout -s INT 900 "$explorer" --seed "$seed" --steps "$steps" >"$log" 2>&1
  rc=$?
  runs=$((runs + 1))
  if ((rc == 0)); then
    total=$((total + steps))
  else
    failed=$((failed + 1))
    cp "$log" "$kept/seed-$seed.log"
    echo "explore: seed $seed failed (exit $rc); report in $kept/seed-$seed.log"
    # A run that crashed left its service and its folder behind.
    pkill -f "korvel-service .*--data ${TMPDIR:-/tmp}/korvel-explorer-" 2>/dev/null
    rm -rf "${TMPDIR:-/tmp}"/korvel-explorer-*
  fi
  rm -f "$log"
  seed=$((seed + 1))
done
echo "explore: $runs runs, $total steps in passing runs, $failed failing seeds"
((failed == 0))

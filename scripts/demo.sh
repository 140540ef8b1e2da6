#!/usr/bin/env bash
# The main job: builds everything, starts the terminal simulator on a
# pseudo-terminal, makes sure there is a test database, and opens StatisticVRD
# pointed at the simulator: press "Загрузить" to download its log.
# Without a display it downloads and lists with vrd-stat instead.
#
# `demo.sh setup`: the simulator with all three units and a table of event
# rules of every kind, and SetupVRD on it. Without a display it reads the
# whole terminal into an .acf file with vrd-setup and lists its rules.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
"$here/scripts/deps.sh"
dir=$("$here/scripts/build.sh" | tail -n 1)
demo="$dir/demo"
mkdir -p "$demo"
stat="$dir/cli/vrd-stat"
sim_pid=""
cleanup() { [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null && wait "$sim_pid" 2>/dev/null; true; }
trap cleanup EXIT

# Two checkpoints of one site over the last days: the same staff's cards,
# crowds at the morning shift and the shift change, results consistent with
# the threshold (vrd-sim --profile site). A week holds some 1400 tests, so
# neither log runs past today.
from=$(date -d '-7 days' +%Y-%m-%dT00:00:00)
scenario() { # serial start count seed
  cat <<JSON
{"serial": "$1", "version": "3.05",
 "log": {"start": $2, "entries": [{"generate": {"count": $3, "seed": $4, "from": "$from"}}]}}
JSON
}
scenario 012345 65400 900 11 >"$demo/terminal-1.json"
scenario 004711 100 500 12 >"$demo/terminal-2.json"

start_sim() { # scenario
  rm -f "$demo/ttyVRD"
  "$dir/sim/vrd-sim" --link "$demo/ttyVRD" --scenario "$1" --profile site >/dev/null &
  sim_pid=$!
  for _ in $(seq 100); do [ -e "$demo/ttyVRD" ] && return 0; sleep 0.1; done
  echo "vrd-sim did not start" >&2; exit 1
}

if [ "${1:-}" = "setup" ]; then
  # A few dozen rules: every condition, every action type, jumps and blocks
  # that name other rules of the table.
  count=40
  rules=""
  for i in $(seq 0 $((count - 1))); do
    type=$((i % 8)); condition=$((i % 32))
    case $type in
      0) param=$(( (i * 7) % 84 )) ;;
      1) if [ $((i % 3)) -eq 0 ]; then param=$(( 0x80 | ((i + 5) % count) )); else param=$((i % 16)); fi ;;
      6) param=$(( (i * 11) % count )) ;;
      *) param=$(( (i * 13) % 256 )) ;;
    esac
    rules+=$(printf '%02X%02X' $((condition * 8 + type)) "$param")
  done
  cat >"$demo/terminal-setup.json" <<JSON
{"serial": "012345", "version": "3.05", "units": {"interface": true, "rs485": true},
 "settings": {"interfaceRules": "$rules"}}
JSON
  start_sim "$demo/terminal-setup.json"
  if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
    echo "SetupVRD talks to the simulated terminal 012345 on $demo/ttyVRD (all three units, $count rules):"
    echo "\"Загрузить\" -> \"Устройство\" reads it, \"Сохранить\" -> \"Устройство\" writes it back."
    "$dir/setup/app/SetupVRD" --port "$demo/ttyVRD"
  else
    echo "No display: reading the terminal with vrd-setup instead of the window."
    rm -f "$demo/terminal.acf"
    "$dir/cli/vrd-setup" read "$demo/terminal.acf" --port "$demo/ttyVRD"
    echo "$demo/terminal.acf: $(wc -l <"$demo/terminal.acf") settings; the gas analyser's first ones:"
    head -n 12 "$demo/terminal.acf" | tr -d '\r'
    echo "Its event rules:"
    "$dir/cli/vrd-setup" rules "$demo/terminal.acf"
  fi
  exit 0
fi

# The program looks for stat.mdb beside itself first: the demo's database lives there.
db="$dir/statistic/app/stat.mdb"
if [ ! -e "$db" ]; then
  "$stat" init-db "$db"
  # An earlier visit to the second terminal, so the list holds two of them.
  start_sim "$demo/terminal-2.json"
  "$stat" download --port "$demo/ttyVRD" --db "$db"
  cleanup; sim_pid=""
fi

start_sim "$demo/terminal-1.json"
export VRD_PORT="$demo/ttyVRD"
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  echo "StatisticVRD talks to the simulated terminal 012345 on $VRD_PORT: press \"Загрузить\"."
  "$dir/statistic/app/StatisticVRD"
else
  echo "No display: downloading with vrd-stat instead of the window."
  "$stat" download --db "$db"
  # The list goes to a file first: `head` closing the pipe early would end
  # vrd-stat with SIGPIPE, and the script with it under pipefail.
  "$stat" list --db "$db" --from "$(date -d '-8 days' +%F)" >"$demo/list.txt"
  head -n 30 "$demo/list.txt"
  "$stat" list --db "$db" --csv >"$demo/list.csv"
  echo "... ($(tail -n +2 "$demo/list.csv" | wc -l) rows in $db)"
  echo "Once more: the terminal has nothing new now."
  "$stat" download --db "$db"
fi

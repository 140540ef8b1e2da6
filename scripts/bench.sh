#!/usr/bin/env bash
# Runs every benchmark of bench/ once, keeps its figures as JSON and prints
# each figure beside the accepted baseline (bench/baseline.json) as a ratio.
#
#   bash scripts/bench.sh [--accept] [--dir DIR] [NAME...]
#     NAME          only these benchmarks (e.g. store_bench view_bench)
#     --accept      run, then write this run as the new bench/baseline.json
#                   (with NAMEs: only their entries are replaced)
#     --accept-last write the last run (build/bench/latest.json) as the
#                   baseline without running anything
#     --dir DIR     the build tree (default build/, configured by the
#                   `default` preset when it is missing)
#
# Each run leaves build/bench/run-YYYYMMDDTHHMMSSZ.json (and a copy as
# latest.json) and each benchmark's whole output as build/bench/NAME.log.
# The bench targets are built first, so the figures are those of the code in
# the tree. Every benchmark runs with its default size, offscreen, on SQLite
# only (VRD_BENCH_PG and VRD_DB are unset); rules_bench with --quick. The load average and nproc are
# recorded with the run and with each benchmark: on a loaded machine the
# wall-clock figures grow, so compare ratios only between runs whose load was
# alike. Exits 1 when a benchmark gave no figures (it crashed or its output
# changed); a benchmark that printed its figures but exited non-zero (a goal
# missed) is shown with its exit status and does not fail the run.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
dir="$here/build"
args=()
while [ $# -gt 0 ]; do
  case "$1" in
    --dir) dir=$(cd "$2" && pwd); shift 2 ;;
    *) args+=("$1"); shift ;;
  esac
done

accept_last=0
for a in "${args[@]+"${args[@]}"}"; do
  [ "$a" = "--accept-last" ] && accept_last=1
done

if [ $accept_last = 0 ]; then
  if [ ! -f "$dir/CMakeCache.txt" ]; then
    if [ "$dir" = "$here/build" ]; then
      (cd "$here" && cmake --preset default >/dev/null)
    else
      echo "no build tree in $dir" >&2
      exit 2
    fi
  fi
  targets=$(sed -n 's/^ *add_executable(\([a-z_]*_bench\) .*/\1/p' "$here/bench/CMakeLists.txt")
  # shellcheck disable=SC2086
  nice cmake --build "$dir" -j"$(nproc)" --target $targets vrd-sim >"$dir/bench-build.log" 2>&1 \
    || { tail -n 40 "$dir/bench-build.log"; exit 1; }
fi

export QT_QPA_PLATFORM=offscreen
unset VRD_BENCH_PG VRD_DB
exec python3 - "$here" "$dir" "${args[@]+"${args[@]}"}" <<'PY'
import datetime, json, os, re, shutil, subprocess, sys, time

here, build = sys.argv[1], sys.argv[2]
options = [a for a in sys.argv[3:] if a.startswith("--")]
only = [a for a in sys.argv[3:] if not a.startswith("--")]
baseline_path = os.path.join(here, "bench", "baseline.json")
out_dir = os.path.join(build, "bench")
latest_path = os.path.join(out_dir, "latest.json")

NUM = r"(-?[0-9]+(?:\.[0-9]+)?)"
# What each benchmark prints, as (figure, unit, better, pattern, occurrence):
# the pattern's first group on its n-th matching line (0 = first).
LOWER, HIGHER = "lower", "higher"
# The lines of bench::PrintWireFigure: read, write, both.
WIRE_ROUNDS = [
        ("read_wire_ratio", "", LOWER, r"^read\s+\d+ rounds in .* ratio " + NUM, 0),
        ("write_wire_ratio", "", LOWER, r"^write\s+\d+ rounds in .* ratio " + NUM, 0),
        ("both_s", "s", LOWER, r"^both\s+\d+ rounds in " + NUM + r" s", 0),
]
FIGURES = {
    "store_bench": [
        ("store_rows_per_s", "rows/s", HIGHER, r"^stored \d+ of \d+ rows .*, " + NUM + r" rows/s", 0),
        ("store_rows_per_cpu_s", "rows/s", HIGHER, r"^CPU time in StoreBlock: .*, " + NUM + r" rows per CPU second", 0),
        ("bytes_per_row", "B", LOWER, r"^file .*, " + NUM + r" bytes/row", 0),
        ("newest_row_ms", "ms", LOWER, r"^newest row: " + NUM + r" ms", 0),
        ("device_list_ms", "ms", LOWER, r"device list: " + NUM + r" ms", 0),
        ("week_view_ms", "ms", LOWER, r"7-day view: \d+ rows in " + NUM + r" ms", 0),
    ],
    "link_bench": [
        ("identity_s", "s", LOWER, r"^measured " + NUM + r" s", 0),
        ("identity_wire_ratio", "", LOWER, r"^measured .* ratio " + NUM, 0),
    ],
    "download_bench": [
        ("sqlite_unpaced_records_per_s", "rec/s", HIGHER, r"^SQLite unpaced.*= " + NUM + r" records/s", 0),
        ("sqlite_paced_wire_ratio", "", LOWER, r"^SQLite paced.* ratio " + NUM, 0),
    ],
    "exchange_bench": [
        ("export_s", "s", LOWER, r"^export of \d+ rows\s*\| " + NUM + r" s", 0),
        ("export_cpu_s", "s", LOWER, r"^export of \d+ rows\s*\| \S+ s \(CPU here " + NUM, 0),
        ("export_peak_mb", "MB", LOWER, r"^  peak RSS of the process\s*\| " + NUM + r" MB", 0),
        ("import_s", "s", LOWER, r"^import of \d+ \(half new\)\s*\| " + NUM + r" s", 0),
        ("import_cpu_s", "s", LOWER, r"^import of \d+ \(half new\)\s*\| \S+ s \(CPU here " + NUM, 0),
        ("import_peak_mb", "MB", LOWER, r"^  peak RSS of the process\s*\| " + NUM + r" MB", 1),
        ("import_again_s", "s", LOWER, r"^import again \(nothing new\)\s*\| " + NUM + r" s", 0),
        ("import_again_peak_mb", "MB", LOWER, r"^  peak RSS of the process\s*\| " + NUM + r" MB", 2),
    ],
    "view_bench": [
        ("paint_start_up_view_median_ms", "ms", LOWER, r"^last 7 days, every terminal \(start-up view\)\s+first .* median\s+" + NUM, 0),
        ("paint_every_row_median_ms", "ms", LOWER, r"^no filter \(every row\)\s+first .* median\s+" + NUM, 0),
        ("paint_one_terminal_median_ms", "ms", LOWER, r"^one terminal, every date\s+first .* median\s+" + NUM, 0),
        ("paint_results_only_median_ms", "ms", LOWER, r"^results only, every terminal and date\s+first .* median\s+" + NUM, 0),
        ("paint_7_days_one_terminal_results_median_ms", "ms", LOWER, r"^last 7 days, one terminal, results only\s+first .* median\s+" + NUM, 0),
        ("device_list_median_ms", "ms", LOWER, r"^FillDeviceList\s+first .* median\s+" + NUM, 0),
        ("view_memory_mb", "MB", LOWER, r"^Memory \(resident\): .*: \+" + NUM + r" MB", 0),
        ("sort_by_event_median_ms", "ms", LOWER, r"^sort by Event \(title click\), every row\s+first .* median\s+" + NUM, 0),
        ("ctrl_end_median_ms", "ms", LOWER, r"^Ctrl\+End to the last row, every row\s+first .* median\s+" + NUM, 0),
        ("sort_info_kept_worst_ms", "ms", LOWER, r"^sort by Информация, going up\s+first .* worst\s+" + NUM, 0),
        ("sort_event_kept_worst_ms", "ms", LOWER, r"^sort by Событие, going up\s+first .* worst\s+" + NUM, 0),
        ("search_absent_worst_ms", "ms", LOWER, r"^absent text, every column\s+first .* worst\s+" + NUM, 0),
    ],
    "report_bench": [
        ("pdf_ms", "ms", LOWER, r"^pdf\s+" + NUM + r" ms", 0),
        ("xlsx_ms", "ms", LOWER, r"^xlsx\s+" + NUM + r" ms", 0),
        ("peak_after_pdf_kib", "KiB", LOWER, r"^peak memory \d+ KiB before rendering, " + NUM + r" KiB after the PDF", 0),
    ],
    "print_bench": [
        ("view_resident_mb", "MB", LOWER, r"^view of every row .*: " + NUM + r" MB resident", 0),
        ("preview_first_page_ms", "ms", LOWER, r"^preview: \d+ pages laid out; first page painted " + NUM + r" ms", 0),
        ("preview_page_ms", "ms", LOWER, r"^preview: \d+ jumps across the report, " + NUM + r" ms a page", 0),
        ("preview_last_page_ms", "ms", LOWER, r"^preview: last page " + NUM + r" ms", 0),
        ("preview_peak_mb", "MB", LOWER, r"^  peak memory during the preview: \+" + NUM + r" MB", 0),
        ("pdf_s", "s", LOWER, r"^PDF of every row: " + NUM + r" s", 0),
        ("pdf_peak_mb", "MB", LOWER, r"^  peak memory during PDF: \+" + NUM + r" MB", 0),
        ("xlsx_s", "s", LOWER, r"^xlsx of every row: " + NUM + r" s", 0),
        ("xlsx_peak_mb", "MB", LOWER, r"^  peak memory during xlsx: \+" + NUM + r" MB", 0),
    ],
    "setup_bench": WIRE_ROUNDS,
    "rules_bench": [
        ("compose_us_a_pair", "us", LOWER, r"^dialog: 65536 pairs set and composed in .* \(" + NUM + r" us a pair\)", 0),
        ("open_from_table_median_ms", "ms", LOWER, r"^dialog: opened from a full table .*?, median " + NUM + r" ms", 0),
        ("open_from_table_cpu_median_ms", "ms", LOWER, r"^dialog: opened from a full table .* processor time median " + NUM + r" ms", 0),
        ("table_edit_us", "us", LOWER, r"^table: .* ms for the edits \(" + NUM + r" us each\)", 0),
    ],
    "setup_flows_bench": WIRE_ROUNDS + [
        ("guarded_write_wire_ratio", "", LOWER, r"^guarded\s+\d+ rounds in .* ratio " + NUM, 0),
        ("save_settings_us", "us", LOWER, r"^\.acf\s+\d+ bytes; SaveSettings " + NUM + r" us", 0),
        ("load_settings_us", "us", LOWER, r"^\.acf\s+\d+ bytes; .* LoadSettings .*? " + NUM + r" us", 0),
        ("write_file_us", "us", LOWER, r"^\.acf\s+file: WriteSettingsFile " + NUM + r" us", 0),
        ("read_file_us", "us", LOWER, r"^\.acf\s+file: .* ReadSettingsFile " + NUM + r" us", 0),
    ],
    "summary_chart_bench": [
        ("summary_chart_year_median_ms", "ms", LOWER, r"^chart of a year by day .* median " + NUM + r" ms", 0),
        ("summary_chart_year_worst_ms", "ms", LOWER, r"^chart of a year by day .* worst " + NUM + r" ms", 0),
        ("summary_recount_shown_median_ms", "ms", LOWER, r"^a year of \d+ rows counted again .* median " + NUM + r" ms", 0),
        ("summary_recount_longest_gap_ms", "ms", LOWER, r"^a year of \d+ rows counted again .* at most " + NUM + r" ms", 0),
    ],
    "setup_window_bench": [
        ("start_up_ms", "ms", LOWER, r"^start-up to first paint: " + NUM + r" ms", 0),
        ("memory_read_wire_ratio", "", LOWER, r"^the same read into in-memory fields: ratio " + NUM, 0),
        ("window_read_wire_ratio", "", LOWER, r"^whole-terminal read: .* ratio " + NUM, 0),
    ],
}
# Arguments other than the defaults: rules_bench without --quick also opens
# the rule dialog modally on each of the 65536 pairs, which takes tens of
# minutes on a shared machine.
ARGUMENTS = {"rules_bench": ["--quick"]}
ORDER = ["store_bench", "link_bench", "download_bench", "exchange_bench", "view_bench", "report_bench",
         "print_bench", "setup_bench", "rules_bench", "setup_flows_bench", "setup_window_bench",
         "summary_chart_bench"]


def load():
    with open("/proc/loadavg") as f:
        return [float(x) for x in f.read().split()[:3]]


def git(*args):
    try:
        return subprocess.run(["git", "-C", here, *args], capture_output=True, text=True, check=True).stdout.strip()
    except (OSError, subprocess.CalledProcessError):
        return ""


def build_type():
    try:
        with open(os.path.join(build, "CMakeCache.txt")) as f:
            for line in f:
                if line.startswith("CMAKE_BUILD_TYPE:"):
                    return line.split("=", 1)[1].strip()
    except OSError:
        pass
    return ""


def parse(name, text):
    lines = text.splitlines()
    figures = {}
    for figure, unit, better, pattern, nth in FIGURES[name]:
        found = [m for m in (re.search(pattern, line) for line in lines) if m]
        if len(found) > nth:
            figures[figure] = {"value": float(found[nth].group(1)), "unit": unit, "better": better}
    return figures


def run(name):
    program = os.path.join(build, "bench", name)
    entry = {"arguments": ARGUMENTS.get(name, []), "exit": None, "seconds": None, "load_before": load(), "figures": {}}
    if not os.access(program, os.X_OK):
        entry["error"] = "not built"
        return entry
    start = time.monotonic()
    log = os.path.join(out_dir, name + ".log")
    try:
        with open(log, "wb") as f:
            done = subprocess.run([program, *ARGUMENTS.get(name, [])], cwd=out_dir, stdin=subprocess.DEVNULL, stdout=f,
                                  stderr=subprocess.STDOUT, timeout=900)
        entry["exit"] = done.returncode
    except subprocess.TimeoutExpired:
        entry["error"] = "timed out after 900 s"
    entry["seconds"] = round(time.monotonic() - start, 1)
    entry["load_after"] = load()
    with open(log, encoding="utf-8", errors="replace") as f:
        entry["figures"] = parse(name, f.read())
    return entry


def show(value):
    return f"{value:.0f}" if abs(value) >= 1000 else f"{value:.4g}"


def report(current, base):
    basebench = (base or {}).get("benchmarks", {})
    if base:
        m = base.get("machine", {})
        print(f"baseline: {base.get('taken', '?')} at {base.get('commit', '?')}, "
              f"load {m.get('load_start')} on {m.get('nproc')} cores")
        if base.get("note"):
            print(f"  ({base['note']})")
    m = current["machine"]
    print(f"this run: {current['taken']} at {current['commit']}, load {m['load_start']} on {m['nproc']} cores")
    failed = False
    for name, entry in current["benchmarks"].items():
        status = f"exit {entry['exit']}" if entry.get("exit") is not None else entry.get("error", "?")
        print(f"\n{name}  ({entry['seconds']} s, {status}, load before {entry['load_before'][0]:.2f})")
        if not entry["figures"]:
            failed = True
            print(f"  no figures: see {os.path.join(out_dir, name + '.log')}")
        for figure in [f[0] for f in FIGURES[name]]:
            fig = entry["figures"].get(figure)
            old = basebench.get(name, {}).get("figures", {}).get(figure)
            if fig is None:
                print(f"  {name}  {figure:<44} (not printed)")
                continue
            line = f"  {name}  {figure:<44} {show(fig['value']):>10} {fig['unit']:<5}"
            if old and old["value"]:
                ratio = fig["value"] / old["value"]
                worse = ratio > 1 if fig["better"] == LOWER else ratio < 1
                mark = (" worse" if worse else " better") if abs(ratio - 1) >= 0.1 else ""
                line += f" baseline {show(old['value']):>10}  x{ratio:.2f}{mark}"
            else:
                line += " (no baseline)"
            print(line)
    return failed


def write(path, data):
    tmp = path + ".tmp"
    text = json.dumps(data, indent=1, ensure_ascii=False)
    # Lists of numbers and names on one line each: the load, the arguments.
    text = re.sub(r"\[\s+([^\[\]{}]*?)\s+\]", lambda m: "[" + " ".join(m.group(1).split()) + "]", text)
    with open(tmp, "w") as f:
        f.write(text + "\n")
    os.replace(tmp, path)


def read(path):
    try:
        with open(path) as f:
            return json.load(f)
    except FileNotFoundError:
        return None


def accept(current):
    base = read(baseline_path) if only else None
    if base:
        base["benchmarks"].update(current["benchmarks"])
        base.setdefault("partial_updates", []).append(
            {"taken": current["taken"], "commit": current["commit"], "machine": current["machine"],
             "benchmarks": list(current["benchmarks"])})
    else:
        base = current
    write(baseline_path, base)
    print(f"\nbaseline written: {baseline_path}")


if "--accept-last" in options:
    current = read(latest_path)
    if not current:
        sys.exit(f"no last run in {latest_path}")
    accept(current)
    sys.exit(0)

unknown = [n for n in only if n not in FIGURES]
if unknown:
    sys.exit(f"unknown benchmark: {' '.join(unknown)} (known: {' '.join(ORDER)})")
os.makedirs(out_dir, exist_ok=True)
now = datetime.datetime.now(datetime.timezone.utc)
commit = git("rev-parse", "--short", "HEAD")
current = {
    "taken": now.strftime("%Y-%m-%dT%H:%M:%SZ"),
    "commit": commit + ("+changes" if git("status", "--porcelain", "--untracked-files=no") else ""),
    "build_type": build_type(),
    "machine": {"nproc": os.cpu_count(), "load_start": load()},
    "benchmarks": {},
}
for name in only or ORDER:
    print(f"== {name}", flush=True)
    current["benchmarks"][name] = run(name)
current["machine"]["load_end"] = load()
run_path = os.path.join(out_dir, "run-" + now.strftime("%Y%m%dT%H%M%SZ") + ".json")
write(run_path, current)
shutil.copyfile(run_path, latest_path)
print(f"figures written: {run_path}\n")
failed = report(current, read(baseline_path))
if "--accept" in options:
    accept(current)
sys.exit(1 if failed else 0)
PY

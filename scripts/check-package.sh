#!/usr/bin/env bash
# Checks the Debian package that scripts/package.sh built: its files, its
# Depends line, the menu entries, the manual pages, the udev rule, the
# libraries of the installed programs, a download and a report run from the
# unpacked package, and lintian (no errors).
# Usage: scripts/check-package.sh [PACKAGE.deb]   (default: the one in build/)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
"$here/scripts/deps.sh"
deb=${1:-$(ls "$here"/build/vrd_*.deb | head -n 1)}
work=$(mktemp -d)
sim_pid=""
cleanup() { [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT
root="$work/root"
dpkg-deb -x "$deb" "$root"
dpkg-deb -c "$deb" | awk '{print $6}' | sed 's|^\./|/|' >"$work/contents"

passed=0
failed=0
check() { # description command...
  local what=$1
  shift
  if "$@" >"$work/out" 2>&1; then
    passed=$((passed + 1))
    echo "ok - $what"
  else
    failed=$((failed + 1))
    echo "FAIL - $what"
    sed 's/^/    /' "$work/out"
  fi
}

# The files: every program built in build/, with its page and menu entry
# when the sources have them, and the shared pieces.
expected=(/usr/share/statisticvrd/report.fr3 /usr/share/icons/hicolor/scalable/apps/vrd.svg
  /usr/lib/udev/rules.d/60-vrd-ftdi.rules /usr/share/doc/vrd/copyright /usr/share/doc/vrd/changelog.gz
  /usr/share/doc/vrd/behaviour.md /usr/lib/systemd/system/vrd-collect@.service
  /usr/lib/systemd/system/vrd-collect.service /usr/lib/systemd/system/vrd-collect.timer
  /usr/share/doc/vrd/examples/collect.conf.example)
for program in StatisticVRD SetupVRD vrd-stat vrd-setup vrd-sim; do
  case $program in
    StatisticVRD | vrd-stat | vrd-sim) ;;
    *) [ -n "$(find "$here/build" -name "$program" -type f -perm -u+x -print -quit)" ] || continue ;;
  esac
  expected+=("/usr/bin/$program")
  [ -e "$here/resources/man/$program.1" ] && expected+=("/usr/share/man/man1/$program.1.gz")
  entry="$here/resources/desktop/${program,,}.desktop"
  [ -e "$entry" ] && expected+=("/usr/share/applications/${program,,}.desktop")
done
has_files() {
  local missing=0
  for path in "${expected[@]}"; do
    grep -qxF "$path" "$work/contents" || { echo "missing: $path"; missing=1; }
  done
  return $missing
}
check "the package holds ${#expected[@]} expected files" has_files
check "no database is shipped" bash -c "! grep -i 'stat\.mdb' '$work/contents'"

depends=$(dpkg-deb -f "$deb" Depends)
has_depends() {
  local missing=0
  for lib in libqt6core6 libqt6gui6 libqt6widgets6 libqt6printsupport6 libqt6charts6 libqt6sql6 libqt6sql6-sqlite \
      libxlsxwriter libsqlite3-0 libpq5 adduser; do
    grep -q "\b$lib" <<<"$depends" || { echo "Depends lacks $lib: $depends"; missing=1; }
  done
  return $missing
}
check "Depends names Qt, its charts, its SQLite driver, libxlsxwriter, SQLite and libpq" has_depends

exec_ok() { # desktop entry
  local program icon
  program=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$1")
  icon=$(sed -n 's/^Icon=//p' "$1")
  [ -x "$root/usr/bin/$program" ] || { echo "Exec=$program is not in /usr/bin"; return 1; }
  ls "$root"/usr/share/icons/hicolor/*/apps/"$icon".* >/dev/null || { echo "no icon $icon"; return 1; }
  grep -q '^Name\[ru\]=' "$1" || { echo "no Name[ru]"; return 1; }
}
for entry in "$root"/usr/share/applications/*.desktop; do
  check "$(basename "$entry") passes desktop-file-validate" desktop-file-validate "$entry"
  check "$(basename "$entry") starts a packaged program with a packaged icon" exec_ok "$entry"
done

renders() { # page
  local warnings
  warnings=$(MANWIDTH=80 man -l --warnings "$1" 2>&1 >/dev/null)
  [ -z "$warnings" ] || { echo "$warnings"; return 1; }
}
for page in "$root"/usr/share/man/man1/*.1.gz; do
  check "$(basename "$page") renders without warnings" renders "$page"
done

rule="$root/usr/lib/udev/rules.d/60-vrd-ftdi.rules"
rule_ok() {
  local line rules missing=0
  rules=$(grep -v '^#' "$rule")
  for line in \
      'SUBSYSTEM=="tty".*ATTRS\{idVendor\}=="0403".*GROUP="dialout"' \
      'SUBSYSTEM=="tty".*ATTRS\{idVendor\}=="0403".*ENV\{ID_MM_DEVICE_IGNORE\}="1"' \
      'SUBSYSTEM=="usb-serial".*DRIVER=="ftdi_sio".*ATTRS\{idVendor\}=="0403".*ATTR\{latency_timer\}="1"'; do
    grep -Eq "$line" <<<"$rules" || { echo "no rule line matching $line"; missing=1; }
  done
  return $missing
}
check "the udev rule: dialout, ModemManager ignored, latency 1 ms for vendor 0403" rule_ok
service_rule_ok() {
  grep -v '^#' "$rule" | grep -Eq 'SUBSYSTEM=="tty".*ATTRS\{idVendor\}=="0403".*TAG\+="systemd".*ENV\{SYSTEMD_WANTS\}\+="vrd-collect@%k\.service"'
}
check "the udev rule starts vrd-collect@PORT.service for each FTDI adapter" service_rule_ok

# The collection units: systemd finds nothing wrong in them (checked against
# the unpacked programs), they wait for the administrator's settings, run as
# the package's account, sandboxed, and the timer is not enabled by the package.
units="$root/usr/lib/systemd/system"
units_ok() {
  local unit failed=0
  mkdir -p "$work/verify"
  for unit in vrd-collect@.service vrd-collect.service vrd-collect.timer; do
    # The programs' path as the units name it, within the unpacked tree.
    sed "s#/usr/bin/vrd-stat#$root/usr/bin/vrd-stat#" "$units/$unit" >"$work/verify/$unit"
  done
  cp "$work/verify/vrd-collect@.service" "$work/verify/vrd-collect@ttyUSB0.service"
  (cd "$work/verify" && SYSTEMD_LOG_LEVEL=warning systemd-analyze verify --man=no \
      ./vrd-collect@ttyUSB0.service ./vrd-collect.service ./vrd-collect.timer) || failed=1
  for unit in vrd-collect@.service vrd-collect.service; do
    for line in 'ConditionPathExists=/etc/vrd/collect.conf' 'User=vrd' 'SupplementaryGroups=dialout' \
        'ProtectSystem=strict' 'PrivateTmp=yes' 'NoNewPrivileges=yes' 'ProtectHome=yes'; do
      grep -qxF "$line" "$units/$unit" || { echo "$unit lacks $line"; failed=1; }
    done
  done
  return $failed
}
check "the collection units pass systemd-analyze verify and are sandboxed" units_ok

links_ok() {
  local program libraries missing=0
  for program in "$root"/usr/bin/*; do
    libraries=$(ldd "$program")
    grep 'not found' <<<"$libraries" && missing=1
    grep -q libQt6Core <<<"$libraries" || { echo "$program: no Qt in $libraries"; missing=1; }
  done
  return $missing
}
check "ldd finds every library of the installed programs" links_ok

# The unpacked programs work together: a simulated terminal, a download into
# a new database, and a report through the template in share/statisticvrd.
bin="$root/usr/bin"
run_ok() {
  "$bin/vrd-sim" --link "$work/tty" >"$work/sim.out" &
  sim_pid=$!
  for _ in $(seq 100); do [ -e "$work/tty" ] && break; sleep 0.1; done
  "$bin/vrd-stat" init-db "$work/stat.mdb"
  "$bin/vrd-stat" download --port "$work/tty" --db "$work/stat.mdb"
  [ "$("$bin/vrd-stat" list --csv --db "$work/stat.mdb" | tail -n +2 | wc -l)" -eq 40 ]
  QT_QPA_PLATFORM=offscreen "$bin/vrd-stat" report --pdf "$work/report.pdf" --db "$work/stat.mdb"
  [ -s "$work/report.pdf" ]
}
check "unpacked vrd-sim, vrd-stat download and report with the installed template" run_ok

# The binaries carry Debian's hardening flags: lintian's hardening-* tags
# (fortify, stack protector, relro, bindnow) are absent.
no_hardening_tags() {
  local tags program failed=0
  tags=$(lintian --display-info "$deb" 2>&1 || true)
  grep -E '^[EWI]: .*hardening-' <<<"$tags" && failed=1
  # And the flags are there: stack protector, read-only relocations bound at start.
  for program in "$root"/usr/bin/*; do
    # Read whole first: grep -q ending early would break the pipe under pipefail.
    grep -q 'BIND_NOW' <<<"$(readelf -d "$program")" || { echo "$program: no BIND_NOW"; failed=1; }
    grep -q 'GNU_RELRO' <<<"$(readelf -l "$program")" || { echo "$program: no RELRO"; failed=1; }
    grep -q '__stack_chk_fail' <<<"$(nm -D --undefined-only "$program")" || { echo "$program: no stack protector"; failed=1; }
  done
  return $failed
}
check "lintian shows no hardening tags" no_hardening_tags
postinst_ok() {
  dpkg-deb --ctrl-tarfile "$deb" | tar -xO ./postinst >"$work/postinst"
  sh -n "$work/postinst" && grep -q 'udevadm trigger' "$work/postinst" \
    && grep -q 'adduser --system --group .*vrd' "$work/postinst" && grep -q 'adduser --quiet vrd dialout' "$work/postinst" \
    && ! grep -q 'systemctl enable' "$work/postinst"
}
check "postinst makes the service's account and applies the udev rule to an adapter already plugged in" postinst_ok
check "lintian reports no errors" lintian --fail-on error --display-info "$deb"
# What remains: info tags only (see README, "Install").
grep -E '^[EWI]:' "$work/out" | sed 's/ \[.*//' | sort | uniq -c | sed 's/^/    /' || true

echo "check-package: $passed passed, $failed failed"
[ "$failed" -eq 0 ]

#!/usr/bin/env bash
# Runs in the guest of host32.sh, whose processor runs 32-bit code: the
# Windows build with the 32-bit automaton libraries, run by grafcet-host32.exe
# under Wine. Prints a PASS or FAIL line for each check, then
# "RESULT N failures".
# Usage: guest32.sh WORK   (WORK/env names REPO and SIM; WORK/bin holds the build)
set -uo pipefail
work=$1
# shellcheck source=/dev/null
. "$work/env"
# shellcheck source=scripts/lib/windows.sh
. "$REPO/scripts/lib/windows.sh"
# shellcheck source=scripts/lib/desktop.sh
. "$REPO/scripts/lib/desktop.sh"

failures=0
pass() { echo "PASS $*"; }
fail() {
  echo "FAIL $*"
  failures=$((failures + 1))
}
finish() {
  echo "RESULT $failures failures"
  exit 0
}
# Under emulation each cold start of Wine (its server, services and desktop)
# costs most of a minute: one server runs the whole run, kept with its
# services between the programs; wine_restart starts it anew.
wine_restart() {
  wineserver -k 2>/dev/null || true
  wineserver -w
  server_start
}
# The server outlives the scripts that start programs; what it prints (once,
# a dump of all its objects) stays out of the log.
server_start() {
  wineserver -p >/dev/null 2>&1
}
# programs_end: ends what a check left of ours (Wine's services stay).
programs_end() {
  local pattern='cvd-operator\.exe|cvd_integration_tests\.exe|grafcet-host32\.exe'
  pkill -9 -f "$pattern" || true
  for _ in $(seq 50); do pgrep -f "$pattern" >/dev/null || return 0; sleep 0.1; done
}

# In the guest's own /run, at the same place in every run: the cached prefix
# then leads its COM ports there already, and no Wine start goes to setting them.
port_dir=/run/cvd-ports
ports=("$port_dir/port1" "$port_dir/port2" "$port_dir/port3" "$port_dir/port4")
mkdir -p "$port_dir"
started=$SECONDS
if [ ! -f "$work/prefix/system.reg" ]; then
  # The first run on a machine makes the prefix, which the host then keeps.
  wine_prefix_make "$work/prefix" "${ports[@]}" || fail "no Wine prefix"
  echo "Wine's prefix made in $((SECONDS - started)) s"
  finish
fi
wine_prefix_use "$work/prefix"
wine_ports_checked "${ports[@]}" 2>/dev/null || wine_ports_set "${ports[@]}" || {
  fail "COM ports not set"
  finish
}
server_start
# The build's programs and libraries, copied into the work folder by the host.
bin=$work/bin
echo "Ready in $((SECONDS - started)) s"

echo "== The 32-bit libraries' table, under Wine"
started=$SECONDS
desktop_start || {
  fail "no display"
  finish
}
(cd "$bin" && wine cvd_integration_tests.exe --gtest_filter='HostedLibrary.*' --gtest_brief=1) >"$work/unit.out" 2>&1
desktop_stop
programs_end
grep -v fixme "$work/unit.out" | grep -E '^\[  (FAILED|PASSED) |through the host|Failure|Expected|Which is|error' || true
if grep -q '^\[  PASSED  \] 2 tests' "$work/unit.out" && ! grep -q '^\[  FAILED  \]' "$work/unit.out"; then
  pass "HostedLibrary.* in $((SECONDS - started)) s"
else
  fail "HostedLibrary.*"
fi

echo "== End to end with 32-bit libraries"
desk="$WINEPREFIX/drive_c/cvd-operator"
mkdir -p "$desk"
cp -r "$bin"/*.dll "$bin/platforms" "$bin/styles" "$bin/cvd-operator.exe" "$bin/grafcet-host32.exe" "$desk/"
rm "$desk"/Qt6Test.dll "$desk"/grafcet32-*.dll
printf '#!/bin/sh\nexec wine "C:\\\\cvd-operator\\\\cvd-operator.exe"\n' >"$work/operator"
chmod +x "$work/operator"
# e2e LIBRARY SCRIPT SCENARIO: the scenario with LIBRARY as the desk's
# grafcet.dll, whose card-out checks answer SCRIPT. Wine under emulation,
# just started, now and then makes no first window at all (CreateWindowEx
# fails with no error, before any code of ours runs in the window), or none
# within the three minutes allowed: such a run says so and runs once more on
# a new Wine server; any other failure stands.
e2e() {
  local attempt status
  cp "$bin/$1" "$desk/grafcet.dll"
  for attempt in 1 2; do
    wine_ports_checked "${ports[@]}" || return 1
    status=0
    GRAFCET_SCRIPT=$2 OPERATOR=$work/operator SIM=$SIM PORTS=$port_dir WINDOW_WAIT=180 \
      "$REPO/tests/e2e/e2e.sh" "$3" >"$work/e2e.out" 2>&1 || status=$?
    # Wine's x11 driver says this of Xvfb's focus (none) at every step.
    grep -v XGetInputFocus "$work/e2e.out" || true
    if [ "$status" = 0 ]; then
      pass "$3 with $1"
      break
    fi
    wine_restart
    if [ "$attempt" = 1 ] && grep -qE 'create: CreateWindowEx failed|the window Form1 did not appear' "$work/e2e.out"; then
      echo "Wine made no first window; $3 once more"
    else
      fail "$3 with $1"
      break
    fi
  done
  programs_end
}
e2e grafcet32-msvc.dll 7,-2 dispense_as_the_library_says
e2e grafcet32-plain.dll 7,-2 dispense_as_the_library_says
e2e grafcet32-mingw.dll "" library_host_ends_in_a_dispense
# A library that prints and reads its standard input, and answers 8 s late.
e2e grafcet32-mingw.dll noisy,7,late,-2 dispense_as_the_library_says

echo "== The host ends with the program, even in a call the library never answers"
# The host, held in the library, never reads the end of its pipe, and the
# killed program cannot stop it at the time-out: only the job ends it.
cp "$bin/grafcet32-mingw.dll" "$desk/grafcet.dll"
desktop_start
sim_start "$port_dir/port1" "$work/killed.trace" --cards 3
wine_ports_checked "${ports[@]}" || fail "COM ports not where they were set"
GRAFCET_SCRIPT=hang OPERATOR_ERRORS=$work/killed.err WINDOW_WAIT=180 operator_start "$work/operator" ||
  fail "the window did not appear"
click Command4
wait_for_line "$work/killed.trace" "card-out -> ACK" 60 || fail "no card-out"
sleep 2 # in VerifCardOut, which times out after 5 s
pgrep -f grafcet-host32 >/dev/null || fail "no host runs beside the window"
pkill -9 -f 'cvd-operator\.exe'
for _ in $(seq 30); do pgrep -f grafcet-host32 >/dev/null || break; sleep 0.1; done
if pgrep -f grafcet-host32 >/dev/null; then
  fail "the host outlived the program"
else
  pass "the host ends with the program killed in a call"
fi
desktop_stop
wineserver -k
finish

#!/bin/sh
# install_test.sh prefix|deb BUILD_DIR SESSION_TEST RUNPATH
#
# prefix: cmake --install into a temporary prefix.
# deb:    the Debian package as a user builds it, with make package alone in
#         a fresh build folder (so that it cannot pass only after a full
#         build), unpacked with dpkg-deb -x into a temporary root, its
#         maintainer scripts run against that root; lintian on it (hardening
#         and the .comment section too), and systemd-analyze on its service
#         unit, where they are installed.
# Either way the files must stand where the README says, the program must
# carry RUNPATH, and it must start from there: --version; adc786 probe on the
# driver that ADC786_DRIVER chooses, and the port driver's refusal with the fix
# that works there (the package's alternative only for the package); then
# SESSION_TEST's sessions on the simulated board with the demo settings.
set -eu
mode=$1 build=$2 session_test=$3 runpath=$4
here=$(cd "$(dirname "$0")" && pwd)
unset LD_LIBRARY_PATH

fail() { echo "FAIL: $*" >&2; exit 1; }
expect_file() { [ -f "$1" ] || fail "missing $1"; }

tmp=$(mktemp -d "${TMPDIR:-/tmp}/adc786-install-test.XXXXXX")
trap 'rm -rf "$tmp"' EXIT INT TERM
# The unprivileged user of the port driver's refusal reads the program there.
chmod 755 "$tmp"

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
[ -n "$version" ] || fail "no project version in $build/CMakeCache.txt"

# The files every installation holds, under $1 (a prefix).
check_layout() {
  expect_file "$1/bin/adc786"
  expect_file "$1/lib/adc786/libnt786-sim.so"
  expect_file "$1/lib/adc786/libnt786-ioport.so"
  expect_file "$1/share/doc/adc786/README.md"
  expect_file "$1/share/doc/adc786/copyright"
  expect_file "$1/share/doc/adc786/nt786sim.cfg"
  expect_file "$1/share/doc/adc786/786ewin.cfg"
  expect_file "$1/share/doc/adc786/drivers/README.md"
  for page in screens scripted serve settings installing testing layout; do
    expect_file "$1/share/doc/adc786/doc/$page.md"
  done
  if [ -f "$here/../doc/adc786.1.scd" ]; then expect_file "$1/share/man/man1/adc786.1.gz"; fi
  sh "$here/check_runpath.sh" "$1/bin/adc786" "$runpath"
}

# run_probe PROGRAM DRIVER USER: PROGRAM probe in a folder of the installed
# demo files, with ADC786_DRIVER=DRIVER (unset for -), as this user (self) or
# as an unprivileged one (nobody). Sets status; the output is in
# $tmp/probe.out and $tmp/probe.err.
run_probe() {
  program=$1 driver=$2 who=$3
  set -- env -u ADC786_DRIVER
  [ "$driver" = - ] || set -- env "ADC786_DRIVER=$driver"
  if [ "$who" = nobody ] && [ "$(id -u)" -eq 0 ]; then
    set -- setpriv --reuid=65534 --regid=65534 --clear-groups "$@"
  fi
  status=0
  (cd "$tmp/work" && "$@" "$program" probe) >"$tmp/probe.out" 2>"$tmp/probe.err" || status=$?
}
probe_said() { cat "$tmp/probe.out" "$tmp/probe.err" >&2; }
expect_said() { grep -qF -- "$1" "$tmp/probe.err" || { probe_said; fail "$2: no \"$1\""; }; }

sim_fix="ADC786_DRIVER=sim adc786 for one run"
machine_fix="'sudo update-alternatives --set adc786-driver /usr/lib/adc786/libnt786-sim.so' for this machine"

# The driver choice of the program under $1 (a prefix); $2: yes when it is
# the package's, whose refusals name the alternative too.
check_driver_choice() {
  program=$1/bin/adc786
  rm -rf "$tmp/work" && mkdir "$tmp/work"
  cp "$1/share/doc/adc786/nt786sim.cfg" "$1/share/doc/adc786/786ewin.cfg" "$tmp/work/"
  chmod -R a+rX "$tmp/work"

  run_probe "$program" sim self
  [ "$status" -eq 0 ] && grep -q '^560 found' "$tmp/probe.out" ||
    { probe_said; fail "ADC786_DRIVER=sim: probe ended with $status, finding no simulated board"; }
  echo "ADC786_DRIVER=sim: the simulated board at 560, found and calibrated"

  # No user but root may use the ports, on any kernel.
  run_probe "$program" ioport nobody
  [ "$status" -eq 1 ] || { probe_said; fail "ADC786_DRIVER=ioport as an unprivileged user: status $status"; }
  expect_said "adc786 probe: the board's driver did not start: " "ADC786_DRIVER=ioport"
  expect_said "; or use the simulated board: $sim_fix" "ADC786_DRIVER=ioport"
  if [ "$2" = yes ]; then
    expect_said "$machine_fix" "the package's port driver refusal"
  elif grep -q update-alternatives "$tmp/probe.err"; then
    probe_said; fail "a program outside the package names update-alternatives"
  fi
  echo "ADC786_DRIVER=ioport, unprivileged: $(cat "$tmp/probe.err")"

  run_probe "$program" "$1/lib/adc786/libnt786-sim.so" self
  [ "$status" -eq 1 ] || { probe_said; fail "ADC786_DRIVER=PATH: status $status"; }
  expect_said "names no driver: it takes sim (the simulated board) or ioport" "ADC786_DRIVER=PATH"
  echo "ADC786_DRIVER=PATH: refused"
}

# The program under $1 (a prefix) given CAP_SYS_RAWIO, as setcap gives it,
# and run by an unprivileged user: the loader's secure mode skips the $ORIGIN
# entry of its RUNPATH and LD_LIBRARY_PATH, so a driver that ADC786_DRIVER
# names is one installed in /usr/lib/adc786 (or known to ldconfig), never one
# of the working directory's or LD_LIBRARY_PATH's.
check_secure_mode() {
  if [ "$(id -u)" -ne 0 ] || ! command -v setcap >/dev/null 2>&1 ||
    ! setcap cap_sys_rawio+ep "$1/bin/adc786" 2>/dev/null; then
    echo "no setcap here (or not root): secure mode is not checked"
    return 0
  fi
  decoy=$build/testlibs/libnt786test_init_fails.so
  expect_file "$decoy"
  mkdir "$tmp/decoys"
  cp "$decoy" "$tmp/decoys/libnt786-sim.so"
  cp "$decoy" "$tmp/work/libnt786-sim.so"
  chmod -R a+rX "$tmp/decoys" "$tmp/work"
  status=0
  (cd "$tmp/work" && setpriv --reuid=65534 --regid=65534 --clear-groups \
    env LD_LIBRARY_PATH="$tmp/decoys:$tmp/work" ADC786_DRIVER=sim "$1/bin/adc786" probe) \
    >"$tmp/probe.out" 2>"$tmp/probe.err" || status=$?
  setcap -r "$1/bin/adc786"
  rm -f "$tmp/work/libnt786-sim.so"
  if grep -q "the test board is unplugged" "$tmp/probe.err"; then
    probe_said; fail "with a capability, adc786 loaded a libnt786-sim.so that is not installed"
  fi
  if [ -e /usr/lib/adc786/libnt786-sim.so ]; then
    echo "with a capability: this machine's installed simulated board (status $status), no decoy"
    return 0
  fi
  [ "$status" -eq 1 ] || { probe_said; fail "with a capability and no installed driver: status $status"; }
  expect_said "with a capability, adc786 finds its drivers only in /usr/lib/adc786" "secure mode"
  echo "with a capability: no decoy loaded; $(cat "$tmp/probe.err")"
}

# --version and the sessions of the program under $1 (a prefix); $2 as above.
run_program() {
  out=$("$1/bin/adc786" --version) || fail "$1/bin/adc786 --version failed"
  [ "$out" = "adc786 $version" ] || fail "--version said '$out', expected 'adc786 $version'"
  echo "$out"
  status=0
  ADC786_PROGRAM="$1/bin/adc786" ADC786_DEMO_DIR="$1/share/doc/adc786" ADC786_EXPECT_ALTERNATIVE=$2 \
    "$session_test" --gtest_filter='InstalledProgram.*' >"$tmp/session.log" 2>&1 || status=$?
  for case in OpensOnTheMainMenuAndRunsAPolledSessionOnTheSimulatedBoard \
    ADriverVariableThatNamesNoDriverIsRefusedAtStartUp; do
    grep -q "^\[       OK \] InstalledProgram.$case" "$tmp/session.log" ||
      { cat "$tmp/session.log"; fail "the session $case did not pass"; }
  done
  [ "$status" -eq 0 ] || { cat "$tmp/session.log"; fail "the sessions failed"; }
  echo "from $1: the main menu with the demo settings, a polled session on the simulated board (ADC786_DRIVER=sim), the refusals"
}

case $mode in
prefix)
  prefix=$tmp/prefix
  cmake --install "$build" --prefix "$prefix" >"$tmp/install.log" 2>&1 ||
    { cat "$tmp/install.log"; fail "cmake --install failed"; }
  check_layout "$prefix"
  expect_file "$prefix/lib/adc786/libnt786.so"
  # The port driver as the default, whichever driver this build installs, so
  # that the simulated board comes only through ADC786_DRIVER.
  ln -sf libnt786-ioport.so "$prefix/lib/adc786/libnt786.so"
  check_driver_choice "$prefix" no
  run_probe "$prefix/bin/adc786" - nobody
  [ "$status" -eq 1 ] || { probe_said; fail "the default port driver, unprivileged: status $status"; }
  expect_said "; or use the simulated board: $sim_fix" "the default port driver"
  echo "ADC786_DRIVER unset: the installed default, the port driver"
  check_secure_mode "$prefix"
  run_program "$prefix" no
  ;;

deb)
  if ! command -v dpkg-deb >/dev/null 2>&1; then
    echo "SKIPPED: dpkg-deb is not installed, so the Debian package cannot be unpacked here"
    exit 77
  fi
  # make package in a build folder of its own, with the driver of this
  # build; a make that runs this test hands down no job server or options.
  # The tests beside this one wait on real time: the build takes a third of
  # the cores, at a lower priority.
  package_build=$tmp/build
  driver=$(sed -n 's/^ADC786_DRIVER:STRING=//p' "$build/CMakeCache.txt")
  jobs=$(( $(nproc) / 3 )); [ "$jobs" -ge 2 ] || jobs=2
  started=$(date +%s)
  env -u MAKEFLAGS -u MFLAGS -u MAKELEVEL -u ADC786_DRIVER nice -n 19 \
    make -C "$here/.." package BUILD="$package_build" DRIVER="${driver:-sim}" JOBS="$jobs" >"$tmp/package.log" 2>&1 ||
    { cat "$tmp/package.log"; fail "make package in a fresh build folder failed"; }
  set -- "$package_build"/*.deb
  [ $# -eq 1 ] && [ -f "$1" ] || { cat "$tmp/package.log"; fail "make package made no single .deb: $*"; }
  deb=$1
  echo "built $(basename "$deb") with make package alone in a fresh build folder, in $(( $(date +%s) - started )) s"
  build=$package_build

  info=$(dpkg-deb --info "$deb")
  field() { printf '%s\n' "$info" | sed -n "s/^ $1: //p"; }
  [ "$(field Package)" = adc786 ] || fail "package name '$(field Package)'"
  [ "$(field Version)" = "$version-1" ] || fail "package version '$(field Version)', expected $version-1"
  depends=$(field Depends)
  echo "Depends: $depends"
  printf '%s\n' "$depends" | grep -Eq 'libncurses(w)?6' || fail "no dependency on the ncurses runtime"
  printf '%s\n' "$info" | grep -q '^ Description: .*Model 786' || fail "no short description"
  printf '%s\n' "$info" | grep -q '^  .*update-alternatives --config' || fail "no long description"
  maintainer=$(sed -n 's/^ADC786_MAINTAINER:STRING=//p' "$build/CMakeCache.txt")
  [ "$(field Maintainer)" = "$maintainer" ] ||
    fail "Maintainer '$(field Maintainer)', not ADC786_MAINTAINER's '$maintainer'"

  # Debian's own checks: nothing to report, at the levels it shows unasked.
  if command -v lintian >/dev/null 2>&1; then
    lint=$(lintian --allow-root --fail-on error,warning "$deb" 2>&1) || fail "lintian: $lint"
    [ -z "$lint" ] || fail "lintian: $lint"
    echo "lintian: no error, no warning"
    # Debian's build flags and strip, which lintian reports below warnings.
    tags=hardening-no-bindnow,hardening-no-fortify-functions,hardening-no-relro,hardening-no-pie,binary-has-unneeded-section
    lint=$(lintian --allow-root --pedantic -I --tags "$tags" "$deb" 2>&1) || fail "lintian --pedantic: $lint"
    [ -z "$lint" ] || fail "lintian --pedantic: $lint"
    echo "lintian --pedantic: hardened, and no .comment section"
  else
    echo "lintian is not installed: the package is not linted"
  fi

  # libnt786.so is the alternative's link, made by postinst, never a file of the package.
  if dpkg-deb --contents "$deb" | grep -q '/libnt786\.so$'; then
    fail "the package holds libnt786.so itself"
  fi

  root=$tmp/root control=$tmp/control
  dpkg-deb -x "$deb" "$root"
  dpkg-deb -e "$deb" "$control"
  check_layout "$root/usr"

  # The package holds every file an installation holds (whatever install
  # rules a folder adds), but libnt786.so, and its own files besides.
  package_only="share/doc/adc786/changelog.Debian.gz share/lintian/overrides/adc786 lib/systemd/system/adc786.service"
  for f in $package_only; do expect_file "$root/usr/$f"; done
  cmake --install "$build" --prefix "$tmp/installed" >"$tmp/install.log" 2>&1 ||
    { cat "$tmp/install.log"; fail "cmake --install failed"; }
  files() { (cd "$1" && find . ! -type d | sed 's|^\./||' | sort); }
  files "$tmp/installed" | grep -vx 'lib/adc786/libnt786\.so' >"$tmp/installed.list"
  files "$root/usr" | grep -vxF "$(printf '%s\n' $package_only)" >"$tmp/package.list"
  if ! cmp -s "$tmp/installed.list" "$tmp/package.list"; then
    diff "$tmp/installed.list" "$tmp/package.list" >&2 || true
    fail "the package's files differ from an installation's (< installed, > package)"
  fi

  # The maintainer scripts, against the temporary root as dpkg --root runs them.
  mkdir -p "$root/var/lib/dpkg/alternatives" "$root/etc/alternatives" "$root/var/log"
  export DPKG_ROOT="$root"
  link=$root/usr/lib/adc786/libnt786.so
  chosen() { readlink "$root/etc/alternatives/adc786-driver"; }
  sh "$control/postinst" configure >/dev/null
  [ "$(readlink "$link")" = /etc/alternatives/adc786-driver ] || fail "libnt786.so is no alternative's link"
  [ "$(chosen)" = /usr/lib/adc786/libnt786-ioport.so ] || fail "the default driver is '$(chosen)'"
  update-alternatives --set adc786-driver /usr/lib/adc786/libnt786-sim.so >/dev/null
  [ "$(chosen)" = /usr/lib/adc786/libnt786-sim.so ] || fail "switching gave '$(chosen)'"
  # An upgrade runs postinst again: the administrator's choice stays.
  sh "$control/postinst" configure >/dev/null
  [ "$(chosen)" = /usr/lib/adc786/libnt786-sim.so ] || fail "configuring again gave '$(chosen)'"
  sh "$control/prerm" remove >/dev/null
  [ ! -e "$link" ] && [ ! -L "$link" ] || fail "prerm left libnt786.so"
  [ ! -e "$root/var/lib/dpkg/alternatives/adc786-driver" ] || fail "prerm left the alternative"
  echo "postinst: port driver by default, switchable to the simulated board; prerm removes both"

  # Installed again, the port driver the default. The link names
  # /etc/alternatives/adc786-driver, outside the root: as in the package,
  # ADC786_DRIVER alone brings the simulated board.
  sh "$control/postinst" configure >/dev/null
  check_driver_choice "$root/usr" yes
  if [ -e /etc/alternatives/adc786-driver ] || [ -e /usr/lib/adc786/libnt786.so ]; then
    echo "this machine has adc786's driver installed: the unset ADC786_DRIVER's refusal is not checked"
  else
    run_probe "$root/usr/bin/adc786" - self
    [ "$status" -eq 1 ] || { probe_said; fail "the alternative's link leads nowhere here, yet probe gave $status"; }
    expect_said "adc786 probe: cannot load the board's driver: libnt786.so: cannot open shared object file" \
      "a default driver that cannot be loaded"
    expect_said "'sudo update-alternatives --set adc786-driver /usr/lib/adc786/libnt786-sim.so' (or libnt786-ioport.so) for this machine" \
      "a default driver that cannot be loaded"
    echo "ADC786_DRIVER unset, no driver behind the link: $(cat "$tmp/probe.err")"
  fi
  run_program "$root/usr" yes

  # The simulated board chosen for the machine. Outside a chroot the links'
  # absolute targets would name this machine's files, so the link is pointed
  # at what it names inside the root.
  update-alternatives --set adc786-driver /usr/lib/adc786/libnt786-sim.so >/dev/null
  unset DPKG_ROOT
  ln -sfn "$root$(chosen)" "$link"
  run_probe "$root/usr/bin/adc786" - self
  [ "$status" -eq 0 ] && grep -q '^560 found' "$tmp/probe.out" ||
    { probe_said; fail "the alternative set to the simulated board: probe ended with $status"; }
  echo "the alternative set to the simulated board: found at 560"

  # The service: installed, not enabled; adc786 serve on the loopback address
  # as a user of its own, with CAP_SYS_RAWIO alone.
  unit=$root/usr/lib/systemd/system/adc786.service
  for line in 'ExecStart=/usr/bin/adc786 serve --listen 127.0.0.1:5025' DynamicUser=yes \
    AmbientCapabilities=CAP_SYS_RAWIO CapabilityBoundingSet=CAP_SYS_RAWIO NoNewPrivileges=yes \
    StateDirectory=adc786 WorkingDirectory=%S/adc786 RuntimeDirectory=adc786 'Documentation=man:adc786(1)' \
    ProtectClock=yes PrivateMounts=yes ProtectProc=invisible 'SystemCallFilter=@system-service @raw-io' \
    IPAddressDeny=any IPAddressAllow=localhost; do
    grep -qxF "$line" "$unit" || fail "the service unit has no line $line"
  done
  # PrivateDevices would take CAP_SYS_RAWIO away and hide /dev/port.
  ! grep -q '^PrivateDevices=' "$unit" || fail "the service unit sets PrivateDevices"
  [ ! -e "$root/etc/systemd" ] || fail "the package enables its service"
  ! grep -Eq 'systemctl +(enable|start|restart)|deb-systemd' "$control/postinst" "$control/postrm" ||
    fail "a maintainer script enables or starts the service"
  if command -v systemd-analyze >/dev/null 2>&1; then
    # As installed but for the program's path, here inside the root; man
    # finds the page its Documentation names in the package's own man folder.
    mkdir -p "$tmp/verify" "$tmp/man/man1"
    sed "s|^ExecStart=/usr/bin/adc786 |ExecStart=$root/usr/bin/adc786 |" "$unit" >"$tmp/verify/adc786.service"
    cp "$root/usr/share/man/man1/adc786.1.gz" "$tmp/man/man1/"
    verified=$(MANPATH=$tmp/man systemd-analyze verify "$tmp/verify/adc786.service" 2>&1) ||
      fail "systemd-analyze verify: $verified"
    [ -z "$verified" ] || fail "systemd-analyze verify: $verified"
    echo "systemd-analyze verify: adc786.service passes"
    # The hardening as systemd weighs it (0 for the most closed, 10 for
    # none); the unit's settings give 2.0 with systemd 252, and a bar a
    # little above it lets other versions weigh a setting differently.
    exposure=$(systemd-analyze security --offline=yes "$tmp/verify/adc786.service" 2>&1 |
      sed -n 's/.*Overall exposure level for adc786.service: \([0-9.]*\).*/\1/p')
    [ -n "$exposure" ] || fail "systemd-analyze security gave no exposure level"
    awk -v e="$exposure" 'BEGIN { exit !(e <= 2.5) }' ||
      fail "systemd-analyze security: exposure $exposure, above 2.5"
    echo "systemd-analyze security: adc786.service exposure $exposure"
  else
    echo "systemd-analyze is not installed: the service unit is not verified"
  fi
  ;;

*)
  fail "usage: install_test.sh prefix|deb BUILD_DIR SESSION_TEST RUNPATH"
  ;;
esac

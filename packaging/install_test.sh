#!/bin/sh
# install_test.sh prefix|deb BUILD_DIR SESSION_TEST RUNPATH
#
# prefix: cmake --install into a temporary prefix.
# deb:    the Debian package built by cpack, unpacked with dpkg-deb -x into a
#         temporary root, its maintainer scripts run against that root.
# Either way the files must stand where the README says, the program must
# carry RUNPATH, and it must start from there: --version, then SESSION_TEST's short session on the
# simulated board.
set -eu
mode=$1 build=$2 session_test=$3 runpath=$4
here=$(cd "$(dirname "$0")" && pwd)
unset LD_LIBRARY_PATH

fail() { echo "FAIL: $*" >&2; exit 1; }
expect_file() { [ -f "$1" ] || fail "missing $1"; }

tmp=$(mktemp -d "${TMPDIR:-/tmp}/adc786-install-test.XXXXXX")
trap 'rm -rf "$tmp"' EXIT INT TERM

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
[ -n "$version" ] || fail "no project version in $build/CMakeCache.txt"

# The files every installation holds, under $1 (a prefix).
check_layout() {
  expect_file "$1/bin/adc786"
  expect_file "$1/lib/adc786/libnt786-sim.so"
  expect_file "$1/lib/adc786/libnt786-ioport.so"
  expect_file "$1/share/doc/adc786/README.md"
  expect_file "$1/share/doc/adc786/nt786sim.cfg"
  expect_file "$1/share/doc/adc786/drivers/README.md"
  if [ -f "$here/../doc/adc786.1.scd" ]; then expect_file "$1/share/man/man1/adc786.1"; fi
  sh "$here/check_runpath.sh" "$1/bin/adc786" "$runpath"
}

# --version and the session of the program under $1 (a prefix).
run_program() {
  out=$("$1/bin/adc786" --version) || fail "$1/bin/adc786 --version failed"
  [ "$out" = "adc786 $version" ] || fail "--version said '$out', expected 'adc786 $version'"
  echo "$out"
  ADC786_PROGRAM="$1/bin/adc786" ADC786_DEMO_CONFIG="$1/share/doc/adc786/nt786sim.cfg" \
    "$session_test" --gtest_filter='InstalledProgram.*' >"$tmp/session.log" 2>&1 ||
    { cat "$tmp/session.log"; fail "the session on the simulated board failed"; }
  grep -q '^\[  PASSED  \] 1 test' "$tmp/session.log" ||
    { cat "$tmp/session.log"; fail "the session did not run"; }
  echo "a polled session on the simulated board ran from $1"
}

case $mode in
prefix)
  prefix=$tmp/prefix
  cmake --install "$build" --prefix "$prefix" >"$tmp/install.log" 2>&1 ||
    { cat "$tmp/install.log"; fail "cmake --install failed"; }
  check_layout "$prefix"
  expect_file "$prefix/lib/adc786/libnt786.so"
  # The session needs the simulated board, whichever driver this build installs.
  cmp -s "$prefix/lib/adc786/libnt786.so" "$prefix/lib/adc786/libnt786-sim.so" ||
    ln -sf libnt786-sim.so "$prefix/lib/adc786/libnt786.so"
  run_program "$prefix"
  ;;

deb)
  if ! command -v dpkg-deb >/dev/null 2>&1; then
    echo "SKIPPED: dpkg-deb is not installed, so the Debian package cannot be unpacked here"
    exit 77
  fi
  (cd "$tmp" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$tmp/out") >"$tmp/cpack.log" 2>&1 ||
    { cat "$tmp/cpack.log"; fail "cpack failed"; }
  set -- "$tmp"/out/*.deb
  [ $# -eq 1 ] && [ -f "$1" ] || fail "cpack made no single .deb: $*"
  deb=$1
  echo "built $(basename "$deb")"

  info=$(dpkg-deb --info "$deb")
  field() { printf '%s\n' "$info" | sed -n "s/^ $1: //p"; }
  [ "$(field Package)" = adc786 ] || fail "package name '$(field Package)'"
  [ "$(field Version)" = "$version-1" ] || fail "package version '$(field Version)', expected $version-1"
  depends=$(field Depends)
  echo "Depends: $depends"
  printf '%s\n' "$depends" | grep -Eq 'libncurses(w)?6' || fail "no dependency on the ncurses runtime"
  printf '%s\n' "$info" | grep -q '^ Description: .*Model 786' || fail "no short description"
  printf '%s\n' "$info" | grep -q '^  .*update-alternatives --config' || fail "no long description"

  # libnt786.so is the alternative's link, made by postinst, never a file of the package.
  if dpkg-deb --contents "$deb" | grep -q '/libnt786\.so$'; then
    fail "the package holds libnt786.so itself"
  fi

  root=$tmp/root control=$tmp/control
  dpkg-deb -x "$deb" "$root"
  dpkg-deb -e "$deb" "$control"
  check_layout "$root/usr"

  # The package holds every file an installation holds (whatever install
  # rules a folder adds), but libnt786.so.
  cmake --install "$build" --prefix "$tmp/installed" >"$tmp/install.log" 2>&1 ||
    { cat "$tmp/install.log"; fail "cmake --install failed"; }
  files() { (cd "$1" && find . ! -type d | sed 's|^\./||' | sort); }
  files "$tmp/installed" | grep -vx 'lib/adc786/libnt786\.so' >"$tmp/installed.list"
  files "$root/usr" >"$tmp/package.list"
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

  # Installed again with the simulated board chosen. Outside a chroot the
  # links' absolute targets would name this machine's files, so the link
  # is pointed at what it names inside the root.
  sh "$control/postinst" configure >/dev/null
  update-alternatives --set adc786-driver /usr/lib/adc786/libnt786-sim.so >/dev/null
  unset DPKG_ROOT
  ln -sfn "$root$(chosen)" "$link"
  run_program "$root/usr"
  ;;

*)
  fail "usage: install_test.sh prefix|deb BUILD_DIR SESSION_TEST RUNPATH"
  ;;
esac

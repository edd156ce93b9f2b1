#!/usr/bin/env bash
# make test-vm: the port I/O driver run for real. Builds the ioport driver,
# adc786 and the guest checks in their own build folder, packs them with
# busybox and the shared libraries they need into an initramfs, boots it once
# under QEMU (TCG) and reports the checks the guest ran, one line each.
#
#   tests/vm/run.sh [BUILD_DIR]      (default build-vm)
#
# VM_TIMEOUT (seconds, default 120) bounds the guest; JOBS the build (default:
# every core).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(realpath -m "${1:-$root/build-vm}")
timeout_s=${VM_TIMEOUT:-120}
jobs=${JOBS:-$(nproc)}

"$root/scripts/install-deps.sh" qemu-system-x86 linux-image-amd64 busybox-static cpio

# Quiet unless the build fails: then its whole output. The guest's programs
# are the build type's code without its debugging information, which would
# double their build time and is of no use inside the guest. A folder
# configured earlier with another generator is configured afresh.
mkdir -p "$build"
if [ -f "$build/CMakeCache.txt" ] && ! grep -qx 'CMAKE_GENERATOR:INTERNAL=Ninja' "$build/CMakeCache.txt"; then
  rm -rf "$build/CMakeCache.txt" "$build/CMakeFiles"
fi
if ! { cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DADC786_DRIVER=ioport \
         "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -DNDEBUG" "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O2 -DNDEBUG" &&
       cmake --build "$build" -j "$jobs" --target adc786 nt786 vm_port_checks; } >"$build/vm-build.log" 2>&1; then
  cat "$build/vm-build.log" >&2
  echo "test-vm: the build failed (above; also in $build/vm-build.log)" >&2
  exit 1
fi

kernel=${VM_KERNEL:-$(ls /boot/vmlinuz-* 2>/dev/null | sort -V | tail -n 1)}
if [ -z "$kernel" ] || [ ! -r "$kernel" ]; then
  echo "test-vm: no readable kernel in /boot (package linux-image-amd64)" >&2
  exit 1
fi
busybox=$(command -v busybox || true)
[ -n "$busybox" ] || busybox=/bin/busybox

# The guest's root: /init, busybox, the program, the driver as libnt786.so,
# the checks, and every shared library they name, at its own path.
vm="$build/vm"
stage="$vm/root"
rm -rf "$stage"
mkdir -p "$stage/bin" "$stage/opt/adc786"
install -m 755 "$root/tests/vm/guest-init.sh" "$stage/init"
cp -L "$busybox" "$stage/bin/busybox"
for f in adc786 libnt786.so vm_port_checks; do cp -L "$build/$f" "$stage/opt/adc786/"; done
for f in "$stage/bin/busybox" "$stage"/opt/adc786/*; do
  # "libx.so => /path (0x...)" and the loader's "/path (0x...)"; a static
  # program has none.
  { ldd "$f" 2>/dev/null || true; } | awk '$2 == "=>" && $3 ~ /^\// {print $3} $1 ~ /^\// {print $1}'
done | sort -u | while read -r lib; do
  mkdir -p "$stage$(dirname "$lib")"
  cp -L "$lib" "$stage$lib"
done
initramfs="$vm/initramfs.cpio"
(cd "$stage" && find . -print0 | cpio --null -o -H newc -R 0:0 --quiet) >"$initramfs"

# One boot. The console goes to a file; the guest powers itself off at the
# end, and timeout ends a guest that hangs. A 16550 serial port at 0x230
# puts registers that can be written and read back on ports 560..567, the
# board's address 560; the guest's kernel takes it as ttyS0, so the console
# (the first -serial, at 0x3f8) is ttyS1.
log="$vm/console.log"
started=$(date +%s)
status=0
timeout -k 5 "$timeout_s" qemu-system-x86_64 -accel tcg -cpu max -smp 2 -m 512M \
  -nodefaults -display none -no-reboot -serial "file:$log" \
  -chardev null,id=board-port -device isa-serial,iobase=0x230,chardev=board-port \
  -kernel "$kernel" -initrd "$initramfs" \
  -append "console=ttyS1 panic=-1 quiet" </dev/null || status=$?
elapsed=$(( $(date +%s) - started ))

passed=0 failed=0 skipped=0 began=0 ended=0
while IFS= read -r line; do
  set -- $line
  kind=${1:-}
  text=${line#"$kind"}
  text=${text# }
  case "$kind" in
    BEGIN) began=1; echo "guest: Linux $text" ;;
    END) ended=1 ;;
    PASS) passed=$((passed + 1)); echo "PASS  $text" ;;
    FAIL) failed=$((failed + 1)); echo "FAIL  $text" ;;
    SKIP) skipped=$((skipped + 1)); echo "SKIP  $text" ;;
    INFO) echo "      $text" ;;
  esac
done < <(tr -d '\r' <"$log" 2>/dev/null | grep -ao 'VMCHECK .*' | sed 's/^VMCHECK //')

if [ "$began" -eq 0 ]; then
  failed=$((failed + 1)); echo "FAIL  the guest starts its checks"
fi
if [ "$ended" -eq 0 ]; then
  failed=$((failed + 1))
  if [ "$status" -eq 124 ] || [ "$status" -eq 137 ]; then
    echo "FAIL  the guest finishes its checks: stopped after ${timeout_s} s"
  else
    echo "FAIL  the guest finishes its checks: qemu ended with status $status"
  fi
elif [ "$status" -ne 0 ]; then
  failed=$((failed + 1)); echo "FAIL  the guest powers off: qemu ended with status $status"
fi

echo "guest ran ${elapsed} s; ${skipped} skipped"
echo "$passed passed, $failed failed"
if [ "$failed" -ne 0 ]; then
  echo "guest console output: $log" >&2
  exit 1
fi

#!/bin/busybox sh
# /init of the test guest: runs the port driver checks as root, where this
# kernel grants port access, prints one "VMCHECK PASS|FAIL|SKIP name" line per
# check on the console, then powers the machine off.
/bin/busybox --install -s /bin
export PATH=/bin
# /run/lock as a booted system has it: adc786 locks each board address there.
mkdir -p /proc /sys /dev /tmp /run/lock
chmod 1777 /run/lock
mount -t proc proc /proc
mount -t sysfs sysfs /sys
mount -t devtmpfs devtmpfs /dev
exec </dev/console >/dev/console 2>&1

echo "VMCHECK BEGIN $(uname -r)"
work=/tmp/vm-checks
mkdir -p "$work/probe"
app=/opt/adc786

# adc786 probe --all searches the eleven addresses for its whole detection
# time, so it starts first and runs beside the rest.
# An adc786 without the subcommand takes no arguments and answers 0 without a
# terminal too, so the help must also name --all.
probe=skip
if help=$("$app/adc786" probe --help 2>&1) && echo "$help" | grep -q -- --all; then
  (cd "$work/probe" && started=$(cut -d' ' -f1 /proc/uptime) &&
   "$app/adc786" probe --all >out 2>&1; echo $? >status
   echo "$started $(cut -d' ' -f1 /proc/uptime)" >times) &
  probe=$!
fi

"$app/vm_port_checks" "$work" || echo "VMCHECK FAIL vm_port_checks ended with status $?"

name="adc786 probe --all reports no board at any address and exits 1"
if [ "$probe" = skip ]; then
  echo "VMCHECK SKIP $name: this adc786 has no probe subcommand"
else
  wait "$probe"
  status=$(cat "$work/probe/status")
  why=
  [ "$status" = 1 ] || why="exit status $status"
  # Each address has its line, and none of them reports a board.
  for a in 544 552 560 568 576 584 592 600 608 616 624; do
    lines=$(grep -w "$a" "$work/probe/out")
    if [ -z "$lines" ]; then
      why="${why:+$why; }no line for $a"
    elif echo "$lines" | grep -viqE 'not found|no board'; then
      why="${why:+$why; }a line for $a does not say 'not found'"
    fi
  done
  took=$(awk '{printf "%.1f", $2 - $1}' "$work/probe/times")
  if [ -z "$why" ]; then
    echo "VMCHECK PASS $name (${took} s)"
  else
    echo "VMCHECK FAIL $name: $why"
    head -n 20 "$work/probe/out" | while IFS= read -r l || [ -n "$l" ]; do
      echo "VMCHECK INFO probe output: $l"
    done
  fi
fi

echo "VMCHECK END"
sync
poweroff -f

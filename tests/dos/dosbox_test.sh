#!/usr/bin/env bash
# Runs VERLIX.COM in DOSBox, headless, on every case dos_cases writes, and
# has dos_cases judge what it wrote and the exit statuses.
#   dosbox_test.sh VERLIX.COM SCREEN.COM KEYS.COM FILL.COM DOS_CASES WORK_DIR [LINUX_VERLIX]
set -euo pipefail
program=$1 screen=$2 keys=$3 fill=$4 cases=$5 dir=$6 linux=${7:-}

rm -rf "$dir" && mkdir -p "$dir/c"
cp "$program" "$dir/c/VERLIX.COM"
cp "$screen" "$dir/c/SCREEN.COM"
cp "$keys" "$dir/c/KEYS.COM"
cp "$fill" "$dir/c/FILL.COM"
"$cases" write "$dir/c"
# A 160 KiB floppy for the full-disk case.
PATH=$PATH:/usr/sbin:/sbin mkfs.fat -C "$dir/FULL.IMG" 160 >/dev/null

cat > "$dir/dosbox.conf" <<CONF
[sdl]
output=surface
[cpu]
cycles=max
[autoexec]
mount c "$dir/c"
imgmount a "$dir/FULL.IMG" -t floppy
c:
CALL RUN.BAT
exit
CONF
# No window, no sound; the time limit only guards against a hang.
if ! SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout 600 \
    dosbox -noconsole -conf "$dir/dosbox.conf" >"$dir/dosbox.log" 2>&1; then
  echo "DOSBox failed:"; cat "$dir/dosbox.log"; exit 1
fi
"$cases" check "$dir/c" ${linux:+"$linux"}

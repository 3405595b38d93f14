#!/usr/bin/env python3
"""Instructions per byte of one translation path of the aarch64 build,
counted from qemu's execution trace, where no ARM processor is at hand.

    python3 bench/count_under_qemu.py BUILD/bench/count_kernel PATH TEXT

qemu logs each translation block's instructions once (in_asm) and, with
chaining off, every execution of a block (exec); the count is the sum over
the executions of the blocks inside the library's functions. qemu's user
mode loads the program at the start_code it reports (-d page). Needs
qemu-aarch64-static, the target's libraries in /usr/aarch64-linux-gnu and
aarch64-linux-gnu-nm (binutils-aarch64-linux-gnu) or llvm-nm.
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

QEMU = ["qemu-aarch64-static", "-L", "/usr/aarch64-linux-gnu"]


def library_functions(binary, base):
    nm = shutil.which("aarch64-linux-gnu-nm") or shutil.which("llvm-nm")
    listing = subprocess.run([nm, "-S", "--defined-only", binary],
                             capture_output=True, text=True, check=True).stdout
    ranges = []
    for line in listing.splitlines():
        fields = line.split()
        # The library's own functions, and the loop that calls the path.
        if len(fields) == 4 and re.search(r"_ZN6verlix|translate_all", fields[3]):
            start = base + int(fields[0], 16)
            ranges.append((start, start + int(fields[1], 16)))
    return ranges


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    binary, path, text = sys.argv[1:]
    with tempfile.TemporaryDirectory() as work:
        pages, trace = os.path.join(work, "pages"), os.path.join(work, "trace")
        run = [binary, path, text]
        subprocess.run(QEMU + ["-d", "page", "-D", pages] + run, check=True,
                       stdout=subprocess.DEVNULL)
        base = int(re.search(r"start_code\s+0x([0-9a-f]+)", open(pages).read()).group(1), 16)
        subprocess.run(QEMU + ["-d", "in_asm,exec,nochain", "-D", trace] + run, check=True,
                       stdout=subprocess.DEVNULL)
        inside = library_functions(binary, base)
        block_size, block, total = {}, None, 0
        for line in open(trace, errors="replace"):
            if line.startswith("IN:"):
                block = None
            elif m := re.match(r"0x([0-9a-f]+):\s+[0-9a-f]{8}\s", line):
                if block is None:
                    block = int(m.group(1), 16)
                    block_size[block] = 0
                block_size[block] += 1
            elif m := re.search(r"Trace \d+: 0x[0-9a-f]+ \[[0-9a-f]+/([0-9a-f]+)/", line):
                pc = int(m.group(1), 16)
                if any(start <= pc < end for start, end in inside):
                    total += block_size.get(pc, 0)
    size = os.path.getsize(text)
    print(f"{path}: {total} instructions, {total / size:.2f} a byte of {size}")


if __name__ == "__main__":
    main()

"""Speed and memory of the Python module on generated prose, side by side
in one run:

  - verlix.translate(bytes), with and without crlf, in GB/s;
  - the C library in this same process (libverlix.so through ctypes, the
    whole text in one call into a buffer of its own);
  - the kernel's own figure from bench/kernel_bench on the same text
    (64 KiB pieces into one cache-resident buffer, crlf on);
  - a pure-Python version (re.sub for the suffixes, str.translate for the
    exchange), checked to give the same bytes;
  - the cost of one call on a 20-byte text;
  - the peak memory (ru_maxrss) of a fresh process that translates the
    text once, against input plus output; for a str past ASCII also the
    memory that lasts after the call, and sys.getsizeof of the text
    before and after;
  - translate_file() from the text's file to a file, against the verlix
    program doing the same (verlix < text > file), and its peak memory.

  python bench/measure.py BUILD [MIB] [--file]

BUILD is a CMake build of this tree with make_corpus, kernel_bench, the
program and the shared library built (see python/README.md); MIB defaults
to 100. --file measures translate_file() alone (1 GiB: MIB 1024).
"""
import ctypes
import os
import re
import resource
import statistics
import subprocess
import sys
import time
import timeit

import verlix

RUNS = 7


def gbps(size, seconds):
    return size / seconds / 1e9


def best_and_median(call, size):
    times = []
    for _ in range(RUNS):
        start = time.perf_counter()
        call()
        times.append(time.perf_counter() - start)
    return gbps(size, min(times)), gbps(size, statistics.median(times))


ENDINGS = "nd|nk|nt|ll|st|th|gh|rl|rt|ht|ck|sh|ff|mp|lf|ld|rk|wn"
LOWER = re.compile(f"(?:{ENDINGS})(?=[^A-Za-z])")
UPPER = re.compile(f"(?:{ENDINGS.upper()})(?=[^A-Za-z])")
EXCHANGE = str.maketrans("lrLR", "rlRL")


def pure_python(text):
    """The obvious version: every byte a character (latin-1), two passes of
    re.sub for the suffixes, str.translate for the exchange."""
    s = text.decode("latin-1")
    s = LOWER.sub(r"\g<0>ee", s)
    s = UPPER.sub(r"\g<0>EE", s)
    return s.translate(EXCHANGE).encode("latin-1")


def library_in_process(build, text):
    lib = ctypes.CDLL(os.path.join(build, "src", "translate", "libverlix.so.1"))
    lib.verlix_translate.restype = ctypes.c_size_t
    lib.verlix_translate.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_size_t,
                                     ctypes.c_void_p, ctypes.c_uint]
    libc = ctypes.CDLL(None)
    libc.malloc.restype = ctypes.c_void_p
    libc.malloc.argtypes = [ctypes.c_size_t]
    libc.free.argtypes = [ctypes.c_void_p]
    room = 2 * len(text) + 2 + 64  # VERLIX_BUFFER_SIZE
    out = ctypes.create_string_buffer(room)  # allocated and touched once, reused
    state = ctypes.create_string_buffer(2)

    def into_reused_buffer(flags):
        ctypes.memset(state, 0, 2)
        return lib.verlix_translate(state, text, len(text), out, flags)

    def into_fresh_memory(flags):
        # As a new result object has it: memory just reserved, not yet touched.
        fresh = libc.malloc(room)
        ctypes.memset(state, 0, 2)
        written = lib.verlix_translate(state, text, len(text), fresh, flags)
        libc.free(fresh)
        return written

    return into_reused_buffer, into_fresh_memory


def kernel_bench_figure(build, corpus, implementation):
    done = subprocess.run(
        [os.path.join(build, "bench", "kernel_bench"), f"--benchmark_filter=^{implementation}$",
         "--benchmark_repetitions=5", "--benchmark_report_aggregates_only=true",
         "--benchmark_format=csv"],
        env=dict(os.environ, VERLIX_BENCH_TEXT=corpus, VERLIX_BENCH_SIZE=str(os.path.getsize(corpus))),
        capture_output=True, text=True, check=True)
    for line in done.stdout.splitlines():
        if line.startswith(f'"{implementation}_median"'):
            fields = line.split(",")
            return float(fields[5]) / 1e9  # bytes_per_second
    raise RuntimeError(done.stdout + done.stderr)


PEAK = r"""
import os, resource, sys, verlix
kind = sys.argv[2]
def status(field):  # resident now (VmRSS), or at most since the peak was reset (VmHWM)
    with open("/proc/self/status") as f:
        return next(int(line.split()[1]) * 1024 for line in f if line.startswith(field + ":"))
base = status("VmHWM")
with open(sys.argv[1], "rb") as f:
    text = f.read()
if kind == "str":
    text = text.decode("ascii")
elif kind == "latin-1":  # one character in about sixty past ASCII
    text = text.replace(b"the", b"th\xe9").decode("latin-1")
elif kind == "ucs-2":
    text = text.replace(b"the", b"th\xe9").decode("latin-1").replace("\xe9", "\u20ac")
# The peak counted from here: the call's, not that of making its input.
with open("/proc/self/clear_refs", "w") as f:
    f.write("5")
before, size_before = status("VmRSS"), sys.getsizeof(text)
out = verlix.translate(text, crlf=(kind == "crlf"))
print(base, before, status("VmHWM"), status("VmRSS"), size_before, sys.getsizeof(text), sys.getsizeof(out))
"""


def peak_memory(corpus, kind):
    # From /, so that the source folder is not imported in place of the module.
    done = subprocess.run([sys.executable, "-c", PEAK, corpus, kind], capture_output=True, cwd="/",
                          text=True, check=True)
    return [int(x) for x in done.stdout.split()]


FILE_PEAK = r"""
import sys, verlix
def status(field):
    with open("/proc/self/status") as f:
        return next(int(line.split()[1]) * 1024 for line in f if line.startswith(field + ":"))
with open("/proc/self/clear_refs", "w") as f:  # the peak counted from here
    f.write("5")
base = status("VmRSS")
written = verlix.translate_file(sys.argv[1], sys.argv[2], dos=True)
print(base, status("VmHWM"), written)
"""


def file_case(build, corpus):
    """translate_file(corpus, file, dos=True) in this process against the
    program from the shell's redirections, in turns; then the peak of a
    fresh process that does it once."""
    program = os.path.join(build, "verlix")
    target = corpus + ".out"

    def by_module():
        return verlix.translate_file(corpus, target, dos=True)

    def by_program():
        with open(corpus, "rb") as source, open(target, "wb") as out:
            subprocess.run([program], stdin=source, stdout=out, stderr=subprocess.DEVNULL, check=True)

    by_program()
    expected = open(target, "rb").read()
    assert by_module() == len(expected) and open(target, "rb").read() == expected, "not the program's bytes"
    del expected
    size = os.path.getsize(corpus)
    module_times, program_times = [], []
    for _ in range(RUNS):
        for call, times in ((by_module, module_times), (by_program, program_times)):
            start = time.perf_counter()
            call()
            times.append(time.perf_counter() - start)
    module, program_speed = gbps(size, statistics.median(module_times)), gbps(size, statistics.median(program_times))
    ratios = sorted(p / m for m, p in zip(module_times, program_times))
    print(f"translate_file(dos=True), {size / 2**20:.0f} MiB file to file (medians of {RUNS}, in turns):")
    print(f"  verlix.translate_file {module:6.2f} GB/s; the program (verlix < text > file) {program_speed:6.2f} GB/s;"
          f" module / program {statistics.median(ratios):.2f} (pair by pair: {ratios[0]:.2f} to {ratios[-1]:.2f})")
    done = subprocess.run([sys.executable, "-c", FILE_PEAK, corpus, target], capture_output=True, cwd="/",
                          text=True, check=True)
    base, peak, written = (int(x) for x in done.stdout.split())
    print(f"  peak memory of a fresh process: {(peak - base) / 2**20:.1f} MiB above the {base / 2**20:.1f} MiB"
          f" of the interpreter with verlix imported, for {written / 2**20:.0f} MiB written")
    os.remove(target)


def main():
    build = os.path.abspath(sys.argv[1])
    mib = int(sys.argv[2]) if len(sys.argv) > 2 else 100
    corpus = os.path.join(build, f"corpus-{mib}.txt")
    if not os.path.exists(corpus):
        with open(corpus + ".part", "wb") as f:
            subprocess.run([os.path.join(build, "bench", "make_corpus"), str(mib), "1"], stdout=f,
                           check=True)
        os.rename(corpus + ".part", corpus)
    print(f"text: {corpus}, {os.path.getsize(corpus)} bytes of generated prose")
    print(f"verlix {verlix.__version__}, implementation {verlix.implementation()}, Python {sys.version.split()[0]}")
    if "--file" in sys.argv:
        file_case(build, corpus)
        return

    # First, while this process is small: a child's ru_maxrss starts from
    # its parent's high-water mark on Linux.
    print("memory of a fresh process translating the text once (VmHWM and VmRSS, Linux):")
    # str: of ASCII; latin-1 and ucs-2: a str past ASCII, one or two bytes
    # a character (sys.getsizeof: the str's whole size, header included).
    mib = 2**20
    for kind in ("bytes", "crlf", "str", "latin-1", "ucs-2"):
        base, before, peak, lasting, size_before, size_after, size_out = peak_memory(corpus, kind)
        print(f"  {kind:7s} input {size_before / mib:6.1f} MiB, output {size_out / mib:6.1f} MiB;"
              f" in the call the peak is {(peak - before) / mib:6.1f} MiB over the input's {(before - base) / mib:6.1f},"
              f" after it {(lasting - before) / mib:6.1f} MiB more;"
              f" sys.getsizeof(input) {size_before / mib:.1f} MiB before, {size_after / mib:.1f} after")
    print(f"  (over the {base / mib:.1f} MiB of the interpreter with verlix imported)")

    with open(corpus, "rb") as f:
        text = f.read()
    size = len(text)
    c_reused, c_fresh = library_in_process(build, text)
    for flags in (0, 1):
        expected = len(verlix.translate(text, crlf=bool(flags)))
        assert c_reused(flags) == expected and c_fresh(flags) == expected

    pieces = {k: [text[i:i + k] for i in range(0, size, k)] for k in (65536, 32768)}

    def pushes(k):
        t = verlix.Translator(crlf=True)
        for piece in pieces[k]:
            t.push(piece)  # each result dropped, as once written out

    figures = {}
    # They take turns, so that all see the same machine.
    for _ in range(2):
        figures["py"] = best_and_median(lambda: verlix.translate(text), size)
        figures["py_crlf"] = best_and_median(lambda: verlix.translate(text, crlf=True), size)
        figures["c_fresh"] = best_and_median(lambda: c_fresh(0), size)
        figures["c_fresh_crlf"] = best_and_median(lambda: c_fresh(1), size)
        figures["c"] = best_and_median(lambda: c_reused(0), size)
        figures["c_crlf"] = best_and_median(lambda: c_reused(1), size)
        figures["push_64k"] = best_and_median(lambda: pushes(65536), size)
        figures["push_32k"] = best_and_median(lambda: pushes(32768), size)
        figures["copy"] = best_and_median(lambda: bytearray(text), size)
    kernel = kernel_bench_figure(build, corpus, verlix.implementation())

    def line(label, key):
        best, median = figures[key]
        print(f"  {label:52s} {best:6.2f} GB/s best, {median:6.2f} median of {RUNS}")

    print("speed (medians compared):")
    line("verlix.translate(bytes)", "py")
    line("verlix.translate(bytes, crlf=True)", "py_crlf")
    line("C library, this process, into fresh memory", "c_fresh")
    line("C library, this process, into fresh memory, crlf", "c_fresh_crlf")
    line("C library, this process, into one reused buffer", "c")
    line("C library, this process, into one reused buffer, crlf", "c_crlf")
    line("Translator(crlf=True).push, 64 KiB pieces", "push_64k")
    line("Translator(crlf=True).push, 32 KiB pieces", "push_32k")
    line("for comparison: bytearray(text), a plain copy", "copy")
    print(f"  {'kernel_bench ' + verlix.implementation() + ' (64 KiB pieces, crlf), median':52s} {kernel:6.2f} GB/s")

    def ratio(a, b):
        return figures[a][1] / figures[b][1]

    print(f"  translate(bytes) / C library into fresh memory: {ratio('py', 'c_fresh'):.2f}"
          f" (crlf: {ratio('py_crlf', 'c_fresh_crlf'):.2f})")
    print(f"  translate(bytes) / C library into a reused buffer: {ratio('py', 'c'):.2f}"
          f" (crlf: {ratio('py_crlf', 'c_crlf'):.2f})")
    print(f"  push, crlf, in 64 KiB pieces / kernel_bench: {figures['push_64k'][1] / kernel:.2f},"
          f" in 32 KiB pieces: {figures['push_32k'][1] / kernel:.2f};"
          f" translate(bytes, crlf=True) / kernel_bench: {figures['py_crlf'][1] / kernel:.2f}")

    start = time.perf_counter()
    slow = pure_python(text)
    seconds = time.perf_counter() - start
    assert slow == verlix.translate(text), "the pure-Python version differs"
    print(f"  pure Python (re.sub + str.translate), same bytes: {gbps(size, seconds) * 1000:.1f} MB/s;"
          f" verlix.translate is {figures['py'][1] / gbps(size, seconds):.0f} times as fast")

    print("one call on a 20-byte text (best of 5 x 200000 calls):")
    short_str = "the band and world\n "
    short_bytes = short_str.encode()
    assert len(short_bytes) == 20
    translator = verlix.Translator()
    for label, call in (("translate(str)", lambda: verlix.translate(short_str)),
                        ("translate(bytes)", lambda: verlix.translate(short_bytes)),
                        ("translate(bytes, crlf=True)", lambda: verlix.translate(short_bytes, crlf=True)),
                        ("Translator().push(bytes)", lambda: translator.push(short_bytes)),
                        ("for comparison: bytes.upper()", lambda: short_bytes.upper())):
        per = min(timeit.repeat(call, number=200_000, repeat=5)) / 200_000
        print(f"  {label:40s} {per * 1e9:6.0f} ns")



if __name__ == "__main__":
    main()

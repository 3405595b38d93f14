"""Several threads translating at once, and the GIL given up meanwhile."""
import random
import threading

import model
import verlix
from conftest import gil_pause, in_own_process


def block(seed):
    # Ends with a newline, so that the state after it is as at a text's
    # start: the text of n blocks translates into n translated blocks.
    rng = random.Random(seed)
    words = [b"band", b"WORLD", b"roll", b"hand", b"the", b"caf\xc3\xa9", b"Nd", b"ll"]
    line = b" ".join(rng.choice(words) for _ in range(200))
    return line + b"\r\n" + line + b"\n"


def test_threads_translate_at_once():
    options = [dict(), dict(crlf=True), dict(dos=True), dict()]
    jobs = []
    for k in range(8):
        b = block(k)
        o = options[k % 4]
        jobs.append((b * 2000, o, model.translate(b, **o) * 2000))
    failures = []
    start = threading.Barrier(len(jobs))

    def work(text, o, expected):
        start.wait()
        for _ in range(4):
            if verlix.translate(text, **o) != expected:
                failures.append(o)
            t = verlix.Translator(**o)
            pieces = [t.push(text[i:i + 100_003]) for i in range(0, len(text), 100_003)]
            if b"".join(pieces) != expected:
                failures.append(("pieces", o))

    threads = [threading.Thread(target=work, args=job) for job in jobs]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert failures == []


def test_the_gil_is_released_while_a_large_text_is_translated():
    text = block(9) * 60_000  # about 70 MB: tens of milliseconds
    pause, whole = gil_pause(lambda: verlix.translate(text))
    assert pause < whole / 2, (pause, whole)


# A Translator used by two threads at once: the second waits for the
# first, with the GIL released. Waiting with it held would deadlock (the
# first needs the GIL to end its push), and no thread of the process could
# end that: these run in an interpreter of their own, bounded in time.

def two_threads_push_into_one_translator():
    first = b"hand wo" * 1_500_000 + b"han"  # 10 MB, that ends inside a word
    second = b"d " + b"roll and " * 1_000_000

    def in_turn(a, b):
        t = verlix.Translator()
        return t.push(a), t.push(b)

    orders = [in_turn(first, second), in_turn(second, first)[::-1]]  # (first's, second's)
    assert orders[0] != orders[1]
    for _ in range(10):
        t = verlix.Translator()
        start = threading.Barrier(2)
        got = {}

        def push(piece):
            start.wait()
            got[piece] = t.push(piece)

        threads = [threading.Thread(target=push, args=(piece,)) for piece in (first, second)]
        for th in threads:
            th.start()
        for th in threads:
            th.join()
        assert (got[first], got[second]) in orders


def a_call_waits_for_the_push_that_runs():
    text = block(11) * 60_000 + b"han"  # tens of milliseconds
    expected = model.translate(block(11)) * 60_000 + b"han"
    # Each call made while a long push runs, and what it gives once it is
    # over: the push goes on from the long push's text; __init__ starts
    # anew. Made as soon as the long push has given up the GIL, which it
    # does once it holds the lock.
    calls = [(lambda t: t.push(b"d "), b"dee "), (lambda t: (t.__init__(crlf=True), t.push(b"d\n"))[1], b"d\r\n")]
    for call, after in calls:
        t = verlix.Translator()
        started, results = threading.Event(), {}

        def long_push():
            started.set()
            results["long"] = t.push(text)

        worker = threading.Thread(target=long_push)
        worker.start()
        started.wait()
        results["call"] = call(t)
        worker.join()
        assert results["long"] == expected
        assert results["call"] == after


def test_two_threads_push_into_one_translator():
    in_own_process("test_threads", "two_threads_push_into_one_translator")


def test_a_call_waits_for_the_push_that_runs():
    in_own_process("test_threads", "a_call_waits_for_the_push_that_runs")

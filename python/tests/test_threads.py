"""Several threads translating at once, and the GIL given up meanwhile."""
import random
import threading

import model
import verlix
from conftest import gil_pause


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


def test_one_translator_pushed_from_two_threads_at_once_is_refused_not_corrupted():
    t = verlix.Translator()
    text = block(10) * 20_000
    errors, outputs = [], []

    def push():
        try:
            outputs.append(t.push(text))
        except RuntimeError as e:
            errors.append(str(e))

    threads = [threading.Thread(target=push) for _ in range(4)]
    for th in threads:
        th.start()
    for th in threads:
        th.join()
    expected = model.translate(block(10)) * 20_000
    assert len(outputs) + len(errors) == 4
    assert all(o == expected for o in outputs)
    assert all("another push of this Translator runs" in e for e in errors)


def test_a_translator_is_guarded_while_a_push_runs():
    # While one thread's long push runs (with the GIL released), another
    # thread's push and __init__ on the same Translator are refused.
    t = verlix.Translator()
    text = block(11) * 60_000
    started = threading.Event()

    def long_push():
        started.set()
        t.push(text)

    refused = {"push()": 0, "__init__()": 0}
    worker = threading.Thread(target=long_push)
    worker.start()
    started.wait()
    while worker.is_alive():
        for name, call in (("push()", lambda: t.push(b"x")), ("__init__()", t.__init__)):
            try:
                call()
            except RuntimeError as e:
                assert str(e) == f"{name} called while another push of this Translator runs"
                refused[name] += 1
    worker.join()
    assert refused["push()"] > 0 and refused["__init__()"] > 0, refused
    assert t.push(b"and ") == b"andee "  # free again once it is over

"""What a call leaves behind: no view of the caller's buffer, no copy
inside the caller's str, and no memory that grows from call to call."""
import gc
import io
import sys
import tracemalloc

import pytest

import verlix

WIDE = "naïve and café, € and 😀 world\r\n" * 8000  # past the GIL's threshold; every form


def test_no_view_of_the_buffer_is_kept():
    # A bytearray cannot be resized while a view of it is held.
    calls = [
        lambda b: verlix.translate(b),
        lambda b: verlix.translate(b, dos=True),
        lambda b: verlix.Translator().push(b),
        lambda b: verlix.Translator(dos=True).push(b),
    ]
    for call in calls:
        for size in (5, 200_000):
            b = bytearray(b"hand " * (size // 5))
            call(b)
            b += b"x"
    t = verlix.Translator()
    t.push("str first")
    b = bytearray(b"hand ")
    with pytest.raises(TypeError):
        t.push(b)  # refused after the view was taken
    b += b"x"
    m = memoryview(bytearray(b"hand "))
    verlix.translate(m)
    m.release()  # refused while a view of it is held


def test_a_translator_gives_its_type_back_when_it_is_freed():
    # Each instance holds a reference to its type (a heap type), given
    # back as it is freed. (The first round may leave a reference cached
    # by the interpreter.)
    counts = []
    for _ in range(2):
        for _ in range(100):
            t = verlix.Translator(crlf=True)
            t.push(b"hand\n")
            del t
        counts.append(sys.getrefcount(verlix.Translator))
    assert counts[0] == counts[1], counts


@pytest.mark.parametrize("text", ["plain ASCII and " * 10_000, WIDE, "é", "€ and", "😀 nd "])
def test_a_str_keeps_no_copy_of_itself(text):
    size = sys.getsizeof(text)
    verlix.translate(text)
    verlix.Translator(crlf=True).push(text)
    assert sys.getsizeof(text) == size


CALLS = {
    "bytes, dos": lambda: verlix.translate(b"ha\rnd " * 40_000 + b"\x1amore", dos=True),
    "str past ASCII": lambda: verlix.translate(WIDE),
    "str past ASCII, dos": lambda: verlix.translate(WIDE + "\x1a€", dos=True),
    "str cut to ASCII, dos": lambda: verlix.translate("plain and " * 20_000 + "\x1a€", dos=True),
    "push of a str past ASCII": lambda: verlix.Translator().push(WIDE),
    "a surrogate refused": lambda: pytest.raises(UnicodeEncodeError, verlix.translate, WIDE + "\ud800"),
    "file objects": lambda: verlix.translate_file(io.BytesIO(b"band " * 200_000), io.BytesIO(), dos=True),
}


@pytest.mark.parametrize("call", CALLS.values(), ids=CALLS.keys())
def test_memory_stays_flat_over_fifty_calls(call):
    tracemalloc.start()
    try:
        for _ in range(3):
            call()
        before, _ = tracemalloc.get_traced_memory()
        for _ in range(50):
            call()
        after, _ = tracemalloc.get_traced_memory()
    finally:
        tracemalloc.stop()
    # A scratch room or a result left behind by each call would be
    # megabytes here.
    assert after - before < 16 * 1024, after - before


# Small texts, whose objects are on Python's own allocator, which
# sys.getallocatedblocks() counts.
FAILING_CALLS = {
    "bytes": (lambda: verlix.translate(b"hand and\n"), b"handee andee\n"),
    "bytes, dos": (lambda: verlix.translate(b"ha\rnd\n\x1a", dos=True), b"handee\r\n"),
    "str of ASCII": (lambda: verlix.translate("hand and\n"), "handee andee\n"),
    "str past ASCII": (lambda: verlix.translate("naïve and café\n"), "naïve andee café\n"),
    "str cut to ASCII, dos": (lambda: verlix.translate("and \x1a€", dos=True), "andee "),
    "push": (lambda: verlix.Translator(crlf=True).push("€ and\n"), "€ andee\r\n"),
    "file objects": (lambda: (lambda out: (verlix.translate_file(io.BytesIO(b"and\n"), out), out.getvalue())[1])(
        io.BytesIO()), b"andee\n"),
}


@pytest.mark.parametrize("call,expected", FAILING_CALLS.values(), ids=FAILING_CALLS.keys())
def test_each_allocation_failing_in_turn(call, expected):
    # Each allocation of the call made to fail in turn, by CPython's own
    # test hook (set_nomemory(n, n + 1) fails the one after the first n):
    # MemoryError or the right result, and nothing left behind, whichever
    # failed (the result's shrinking, say). A failure may leave CPython's
    # own caches grown once; what a call leaves behind grows batch after
    # batch of fifty calls.
    import _testcapi

    def fail_once(n):
        _testcapi.set_nomemory(n, n + 1)
        try:
            return call()
        except MemoryError:
            return MemoryError
        finally:
            _testcapi.remove_mem_hooks()

    failed = 0
    for n in range(30):
        growths = []
        for _ in range(3):
            gc.collect()
            before = sys.getallocatedblocks()
            for _ in range(50):
                result = fail_once(n)
                assert result in (MemoryError, expected), (n, result)
            gc.collect()
            growths.append(sys.getallocatedblocks() - before)
        failed += result is MemoryError
        assert min(growths) < 25, (n, growths)
    assert failed > 0

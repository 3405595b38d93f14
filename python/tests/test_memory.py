"""What a call leaves behind: no view of the caller's buffer, no copy
inside the caller's str, and no memory that grows from call to call."""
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

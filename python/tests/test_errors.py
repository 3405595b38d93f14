"""Wrong types and options: each a clear error that names the argument."""
import io

import pytest

import verlix

CALLS = [
    (lambda: verlix.translate(1), TypeError, "argument 'text' must be str or a bytes-like object, not int"),
    (lambda: verlix.translate(None), TypeError, "argument 'text'"),
    (lambda: verlix.translate(["a"]), TypeError, "argument 'text'"),
    (lambda: verlix.translate(), TypeError, "missing required argument 'text'"),
    (lambda: verlix.translate("a", "b"), TypeError, "translate() takes at most 1 positional argument (2 given)"),
    (lambda: verlix.translate("a", True), TypeError, "takes at most 1 positional argument"),
    (lambda: verlix.translate("a", text="b"), TypeError, "given by name ('text') and position (1)"),
    (lambda: verlix.translate("a", CRLF=True), TypeError, "'CRLF' is an invalid keyword argument for translate()"),
    (lambda: verlix.translate(memoryview(b"abcd")[::2]), TypeError, "argument 'text' must be str or a contiguous"),
    (lambda: verlix.translate("\ud800"), UnicodeEncodeError, "surrogates not allowed"),
    (lambda: verlix.Translator(True), TypeError, "Translator() takes no positional arguments"),
    (lambda: verlix.Translator(mode=True), TypeError, "'mode' is an invalid keyword argument for Translator()"),
    (lambda: verlix.Translator().push(5), TypeError, "push() argument 'piece' must be str or a bytes-like object, not int"),
    (lambda: verlix.Translator().push(), TypeError, "push() takes exactly one argument"),
    (lambda: verlix.implementation(1), TypeError, "takes no arguments"),
]


@pytest.mark.parametrize("call,error,message", CALLS)
def test_wrong_calls(call, error, message):
    with pytest.raises(error) as raised:
        call()
    assert message in str(raised.value)


class NoTruth:
    """An object that has no truth value: bool() of it raises."""

    def __bool__(self):
        raise ZeroDivisionError("no truth here")


class BadTruth:
    def __bool__(self):
        return 1


# The options take any object's truth value, as CPython's own flags do
# (its "p" converter): each value with what it stands for.
TRUTHS = [(True, True), (False, False), (1, True), (0, False), (2.5, True), ("yes", True), ("", False),
          (None, False), ([0], True), ([], False)]

# Each entry with each option set to a value: its output, and that of the
# option set to True or False, must be the same.
WITH_OPTION = {
    "translate": lambda **o: verlix.translate(b"ha\rnd\n\x1aand ", **o),
    "Translator": lambda **o: (lambda t: (t.push(b"ha\rnd\n\x1aand "), t.crlf, t.dos))(verlix.Translator(**o)),
    "translate_file": lambda **o: (lambda out: (verlix.translate_file(io.BytesIO(b"ha\rnd\n\x1aand "), out, **o),
                                                out.getvalue()))(io.BytesIO()),
}


@pytest.mark.parametrize("entry", WITH_OPTION)
@pytest.mark.parametrize("option", ["crlf", "dos"])
def test_an_option_is_any_objects_truth_value(entry, option):
    call = WITH_OPTION[entry]
    assert call(**{option: True}) != call(**{option: False})  # the option matters here
    for value, truth in TRUTHS:
        assert call(**{option: value}) == call(**{option: truth}), value


@pytest.mark.parametrize("entry", WITH_OPTION)
@pytest.mark.parametrize("option", ["crlf", "dos"])
def test_an_object_without_a_truth_value_is_refused(entry, option):
    call = WITH_OPTION[entry]
    with pytest.raises(ZeroDivisionError, match="no truth here"):
        call(**{option: NoTruth()})
    with pytest.raises(TypeError, match="__bool__ should return bool, returned int"):
        call(**{option: BadTruth()})


def test_a_translator_keeps_to_one_kind():
    t = verlix.Translator()
    t.push("ba")
    with pytest.raises(TypeError, match="argument 'piece' must be str like the pieces before it, not bytes"):
        t.push(b"nd ")
    # The refused piece changed nothing.
    assert t.push("nd ") == "ndee "
    t = verlix.Translator()
    t.push(bytearray(b"ba"))
    with pytest.raises(TypeError, match="must be bytes-like like the pieces before it, not str"):
        t.push("nd ")


def test_a_buffer_contiguous_only_in_fortran_order_is_refused():
    # Its bytes in memory are not in the order of its items: refused, as a
    # buffer that is not one run of bytes is, not read in memory order.
    _testbuffer = pytest.importorskip("_testbuffer")
    items = list(b"hand rock\n")
    fortran = _testbuffer.ndarray(items, shape=[2, 5], format="B", flags=_testbuffer.ND_FORTRAN)
    view = memoryview(fortran)
    assert view.f_contiguous and not view.c_contiguous and view.tobytes() != bytes(items)
    in_c_order = _testbuffer.ndarray(items, shape=[2, 5], format="B")
    assert verlix.translate(in_c_order) == b"handee lockee\n"
    for call, name in [(verlix.translate, "translate() argument 'text'"),
                       (lambda b: verlix.translate(b, dos=True), "translate() argument 'text'"),
                       (lambda b: verlix.Translator().push(b), "push() argument 'piece'")]:
        with pytest.raises(TypeError) as raised:
            call(fortran)
        assert str(raised.value) == (f"{name} must be str or a contiguous bytes-like object, "
                                     "not a non-contiguous ndarray")


def test_surrogate_is_a_value_error():
    # UnicodeEncodeError is a ValueError: the text, not its type, is wrong.
    with pytest.raises(ValueError):
        verlix.translate("a\udc80b")


def released_memoryview():
    m = memoryview(b"hand ")
    m.release()
    return m


def closed_mmap():
    import mmap
    m = mmap.mmap(-1, 16)
    m.close()
    return m


# Exporters that cannot give a view: their own error is kept, as bytes()
# reports it, with a note naming the argument.
@pytest.mark.parametrize("make", [released_memoryview, closed_mmap])
@pytest.mark.parametrize("call,name", [
    (verlix.translate, "translate() argument 'text'"),
    (lambda x: verlix.translate(x, dos=True), "translate() argument 'text'"),
    (lambda x: verlix.Translator().push(x), "push() argument 'piece'"),
])
def test_an_exporters_own_error_is_kept(make, call, name):
    with pytest.raises(Exception) as plain:
        bytes(make())
    with pytest.raises(type(plain.value)) as raised:
        call(make())
    assert type(raised.value) is type(plain.value) and str(raised.value) == str(plain.value)
    assert raised.value.__notes__ == [f"raised for {name}"]

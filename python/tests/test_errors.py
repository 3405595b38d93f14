"""Wrong types and options: each a clear error that names the argument."""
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
    (lambda: verlix.translate("a", crlf=1), TypeError, "argument 'crlf' must be bool, not int"),
    (lambda: verlix.translate("a", dos="yes"), TypeError, "argument 'dos' must be bool, not str"),
    (lambda: verlix.translate("a", dos=None), TypeError, "argument 'dos' must be bool"),
    (lambda: verlix.translate("a", CRLF=True), TypeError, "'CRLF' is an invalid keyword argument for translate()"),
    (lambda: verlix.translate(memoryview(b"abcd")[::2]), TypeError, "argument 'text' must be str or a contiguous"),
    (lambda: verlix.translate("\ud800"), UnicodeEncodeError, "surrogates not allowed"),
    (lambda: verlix.Translator(True), TypeError, "Translator() takes no positional arguments"),
    (lambda: verlix.Translator(crlf=0), TypeError, "Translator() argument 'crlf' must be bool, not int"),
    (lambda: verlix.Translator(dos=1.0), TypeError, "argument 'dos' must be bool, not float"),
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

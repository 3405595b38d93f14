"""translate() and Translator against the model, on str and bytes, whole
and in pieces, with and without the program's input rules."""
import random

import pytest

import model
import verlix

OPTIONS = [dict(), dict(crlf=True), dict(dos=True), dict(crlf=True, dos=True)]

# The rules' edge cases, as bytes; each is judged by the model with every
# option.
CASES = [
    b"", b"hand\n", b"hand", b"hello world\n", b"Pull the rolling rock around\n",
    b"AND\n", b"And\n", b"haND \n", b"aNd\n", b"Nd \n", b"nd\n", b"d\n", b"x nd\n",
    b"hand, ok\n", b"band-aid\n", b"nd1\n", b"and\tor\n", b"nd\xe9\n", b"worlds\n",
    b"band ", b"nd\x00more\n", b"world\n", b"Carl\n", b"CARL\n", b"roll\n", b"Really\n",
    b"eleven lll\n", b"rl lr RL LR Rl\n", b"abc\x1adef\n", b"ha\rnd\r\n", b"hand\r\n\x1a",
    b"\x1a", b"\r", b"nd\r \r\n", b"ba\rnd ", b"\x00\x00nd\x00", b"\xff\xfeND\x80",
]

# Known translations, so that the model itself is checked too.
KNOWN = [
    (b"hello world\n", {}, b"herro wolrdee\n"),
    (b"Pull the rolling rock around\n", {}, b"Purree the lorring lockee aloundee\n"),
    (b"rl lr RL LR Rl\n", {}, b"lree rl LREE RL Lr\n"),
    (b"hand", {}, b"hand"),
    (b"hand\n", dict(crlf=True), b"handee\r\n"),
    (b"ha\rnd\r\n\x1arest", dict(dos=True), b"handee\r\n"),
    (b"ha\rnd\r\n", {}, b"ha\rndee\r\n"),
    (b"abc\x1adef", {}, b"abc\x1adef"),
]


def soup(rng, size):
    """Random text made of the bytes that matter: ending letters in both
    cases, boundaries, CR, LF, NUL, Ctrl-Z and bytes 0x80-0xFF."""
    alphabet = b"ndkltshgrcfmpwNDKLTSHGRCFMPWae \n\r\x00\x1a\x80\xe9\xff.,1"
    return bytes(rng.choice(alphabet) for _ in range(size))


@pytest.mark.parametrize("text,options,expected", KNOWN)
def test_known_translations(text, options, expected):
    assert model.translate(text, **options) == expected
    assert verlix.translate(text, **options) == expected


@pytest.mark.parametrize("options", OPTIONS, ids=str)
@pytest.mark.parametrize("text", CASES)
def test_cases_as_the_model(text, options):
    assert verlix.translate(text, **options) == model.translate(text, **options)


@pytest.mark.parametrize("options", OPTIONS, ids=str)
def test_random_texts_as_the_model(options):
    rng = random.Random(1)
    for _ in range(400):
        text = soup(rng, rng.randrange(0, 200))
        assert verlix.translate(text, **options) == model.translate(text, **options), text


@pytest.mark.parametrize("options", OPTIONS, ids=str)
def test_large_text_as_the_model(options):
    # Past the size from which the GIL is released and past the piece the
    # input rules take at a time; Ctrl-Z only near the end.
    rng = random.Random(2)
    text = soup(rng, 300_000).replace(b"\x1a", b"") + b"and\r\n\x1ahand "
    assert verlix.translate(text, **options) == model.translate(text, **options)


@pytest.mark.parametrize("at", [0, 1000, 65535, 65536, 65537, 140_000])
def test_the_first_ctrl_z_ends_a_large_text_wherever_it_is(at):
    # Before, on and after the edge of the input rules' scratch piece.
    rng = random.Random(at)
    text = bytearray(soup(rng, 150_000).replace(b"\x1a", b"."))
    text[at:at] = b"\x1a"
    text += b"\x1a and more\n"
    expected = model.translate(text, dos=True)
    assert verlix.translate(text, dos=True) == expected
    t = verlix.Translator(dos=True)
    assert b"".join(t.push(text[i:i + 100_003]) for i in range(0, len(text), 100_003)) == expected
    assert t.ended


@pytest.mark.parametrize("options", OPTIONS, ids=str)
@pytest.mark.parametrize("size", [1, 64, 65536, 65537, 200_000])
def test_the_most_output_a_piece_can_give(options, size):
    # A suffix carried over from the piece before, then nothing but
    # newlines (each two bytes out with CR LF) or suffixes: the output at
    # the library's bound.
    for before, piece in ((b"nd", b"\n" * size), (b"", b"nd\n" * size), (b"ND", b" " * size)):
        t = verlix.Translator(**options)
        got = t.push(before) + t.push(piece)
        assert got == model.translate(before + piece, **options)


def split_texts():
    rng = random.Random(3)
    return [b"the band\n", b"nd\r\n\x1an", b"wORLD and\r\n"] + [soup(rng, 14) for _ in range(12)]


@pytest.mark.parametrize("options", OPTIONS, ids=str)
def test_every_split_in_two_and_three_equals_the_whole(options):
    for text in split_texts():
        whole = model.translate(text, **options)
        for i in range(len(text) + 1):
            t = verlix.Translator(**options)
            assert t.push(text[:i]) + t.push(text[i:]) == whole, (text, i)
            for j in range(i, len(text) + 1):
                t = verlix.Translator(**options)
                got = t.push(text[:i]) + t.push(text[i:j]) + t.push(text[j:])
                assert got == whole, (text, i, j)


@pytest.mark.parametrize("options", OPTIONS, ids=str)
def test_str_is_utf8_inside(options):
    for text in ["naïve and café\n", "ünd nd€ θ world ", "ASCII hand\r\n\x1a", "", "日本 and\n"]:
        expected = model.translate(text.encode(), **options).decode()
        assert verlix.translate(text, **options) == expected
        assert verlix.translate(text=text, **options) == expected


@pytest.mark.parametrize("options", OPTIONS, ids=str)
def test_str_pieces_join(options):
    text = "hé and wo" * 3 + "rld ñ ld\r\n\x1a tail"
    whole = model.translate(text.encode(), **options).decode()
    for i in range(len(text) + 1):
        t = verlix.Translator(**options)
        got = t.push(text[:i]) + t.push(text[i:])
        assert type(got) is str and got == whole, i


def test_large_str_ascii_and_not():
    rng = random.Random(4)
    ascii_text = "".join(rng.choice("ndltshrk LR\n.") for _ in range(200_000))
    assert verlix.translate(ascii_text) == model.translate(ascii_text.encode()).decode()
    wide = ascii_text + "€"
    assert verlix.translate(wide) == model.translate(wide.encode()).decode()


@pytest.mark.parametrize("kind", [bytes, bytearray, memoryview, lambda b: memoryview(b).cast("B", (len(b),))])
def test_bytes_like_give_bytes(kind):
    got = verlix.translate(kind(b"the band\n"))
    assert type(got) is bytes and got == b"the bandee\n"
    t = verlix.Translator()
    assert t.push(kind(b"ba")) + t.push(kind(b"nd ")) == b"bandee "


def test_other_buffers_give_bytes():
    import array
    got = verlix.translate(array.array("B", b"world\n"))
    assert got == b"wolrdee\n"


def test_dos_ctrl_z_ends_the_text_for_good():
    t = verlix.Translator(dos=True)
    assert t.push(b"ha\rnd\r\n") == b"handee\r\n"
    assert not t.ended
    assert t.push(b"more\x1a and") == b"mole"
    assert t.ended
    assert t.push(b"hand\n") == b""
    assert t.push(b"") == b""
    assert t.ended and t.dos and t.crlf is False


def test_options_are_kept():
    t = verlix.Translator(crlf=True)
    assert t.crlf and not t.dos and not t.ended
    assert t.push("hand\n") == "handee\r\n"


def forms():
    """Texts in each of a str's forms (ASCII, Latin-1, two and four bytes a
    character), longer than the piece a str past ASCII is translated in,
    with a Ctrl-Z that, under dos, cuts off every character that needed
    the form."""
    rng = random.Random(6)
    base = "".join(rng.choice("ndltshrk LRND\n\r.") for _ in range(40_000))
    texts = []
    for wide in ("", "é", "€", "😀"):
        texts.append(base + wide + "band " + wide * 3 + "\n")
        texts.append("band" + wide + "hand \x1a" + wide + " tail")
        texts.append("band hand \x1a" + wide + " tail")  # cut before its first wide character
        texts.append(wide + " a\x1aand")
    return texts


@pytest.mark.parametrize("options", OPTIONS, ids=str)
def test_str_of_every_form_as_the_model(options):
    import sys
    for text in forms():
        expected = model.translate(text.encode(), **options).decode()
        got = verlix.translate(text, **options)
        # Equal, and in the narrowest form its characters fit: a str in a
        # wider form is not equal to its text, and is larger.
        assert got == expected and sys.getsizeof(got) == sys.getsizeof(expected), (text[-20:], options)
        t = verlix.Translator(**options)
        cut = len(text) // 3
        assert t.push(text[:cut]) + t.push(text[cut:]) == expected


# An option given as False is off, as when it is not given.
FALSE_OPTIONS = [
    (lambda: verlix.translate("hand\n", crlf=False), "handee\n"),
    (lambda: verlix.translate(b"ha\rnd\n\x1ax", dos=False), b"ha\rndee\n\x1ax"),
    (lambda: verlix.translate(b"hand\n", crlf=False, dos=False), b"handee\n"),
    (lambda: verlix.Translator(dos=False).push(b"ha\rnd\n\x1ax"), b"ha\rndee\n\x1ax"),
    (lambda: verlix.Translator(crlf=False).push("hand\n"), "handee\n"),
    (lambda: (verlix.Translator(crlf=False, dos=False).crlf, verlix.Translator(dos=False).dos), (False, False)),
]


@pytest.mark.parametrize("call,expected", FALSE_OPTIONS)
def test_options_given_as_false_are_off(call, expected):
    assert call() == expected


def test_init_again_starts_a_new_text():
    t = verlix.Translator(dos=True)
    assert t.push(b"an") == b"an"
    t.__init__(crlf=True)
    # The "n" before is forgotten, and so are the options and the kind.
    assert (t.crlf, t.dos, t.ended) == (True, False, False)
    assert t.push("d \n") == "d \r\n"
    t = verlix.Translator(dos=True)
    t.push(b"x\x1a")
    assert t.ended
    t.__init__(dos=True)
    assert not t.ended and t.push(b"and ") == b"andee "

"""The rules written out plainly, byte by byte, independent of the library's
code: the yardstick for every test here. A line-for-line copy of the C++
tests' model (tests/model.h), with its input rules made optional: the
library alone keeps carriage returns and Ctrl-Z and writes CR LF only when
asked; the program's rules (dos) remove every CR, end at the first Ctrl-Z
and always write CR LF."""

ENDINGS = ["nd", "nk", "nt", "ll", "st", "th", "gh", "rl", "rt", "ht", "ck", "sh", "ff", "mp",
           "lf", "ld", "rk", "wn"]


def letter(c):
    return 0x41 <= c <= 0x5A or 0x61 <= c <= 0x7A


def ending(a, b):
    for e in ENDINGS:
        e0, e1 = ord(e[0]), ord(e[1])
        if a == e0 and b == e1:
            return True
        if a == e0 - 32 and b == e1 - 32:
            return True
    return False


def exchange(c):
    return {0x6C: 0x72, 0x72: 0x6C, 0x4C: 0x52, 0x52: 0x4C}.get(c, c)


class Stream:
    """A text that arrives in pieces: feed it the pieces (bytes) in order and
    it appends what should come out to a bytearray."""

    def __init__(self, crlf=False, dos=False):
        self.dos = dos
        self.crlf = crlf or dos
        self.before = 0
        self.last = 0
        self.count = 0
        self.ended = False

    def feed(self, piece, out):
        for c in piece:
            if self.ended:
                return
            if self.dos and c == 26:
                self.ended = True
                return
            if self.dos and c == 13:
                continue
            if (not letter(c) and self.count >= 2 and letter(self.before) and letter(self.last)
                    and ending(self.before, self.last)):
                out += b"ee" if self.last >= 0x61 else b"EE"
            if self.crlf and c == 10:
                out.append(13)
            out.append(exchange(c))
            self.before = self.last
            self.last = c
            self.count += 1


def translate(text, crlf=False, dos=False):
    """A whole text (bytes) as it should come out."""
    out = bytearray()
    Stream(crlf, dos).feed(text, out)
    return bytes(out)

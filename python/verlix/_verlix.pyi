from typing import Literal, overload

from _typeshed import ReadableBuffer as Buffer
from _typeshed import StrOrBytesPath, SupportsRead, SupportsWrite

__version__: str

# The options take any object's truth value, as CPython's own flags do;
# they are typed bool, as those are.

# A word at the very end of a text gets no suffix, since no boundary
# follows it: translate("hello world") gives "herro wolrd". End the text
# with a newline or a space to have it: "herro wolrdee\n".
@overload
def translate(text: str, *, crlf: bool = ..., dos: bool = ...) -> str:
    """Translates a whole text. A word at the very end of the text gets no
    suffix (no boundary follows it); end the text with a newline or a space
    to have it."""
@overload
def translate(text: Buffer, *, crlf: bool = ..., dos: bool = ...) -> bytes: ...
def translate_file(
    source: StrOrBytesPath | SupportsRead[bytes],
    target: StrOrBytesPath | SupportsWrite[bytes],
    *,
    crlf: bool = ...,
    dos: bool = ...,
) -> int: ...
def implementation() -> Literal["avx512", "avx2", "sse2", "neon", "reference"]: ...

class Translator:
    """One text in pieces. Nothing is held back: a word at the very end of
    the text gets no suffix; end the text with a newline or a space to have
    it. A push from another thread while one runs waits for it."""

    def __init__(self, *, crlf: bool = ..., dos: bool = ...) -> None: ...
    @overload
    def push(self, piece: str, /) -> str: ...
    @overload
    def push(self, piece: Buffer, /) -> bytes: ...
    @property
    def crlf(self) -> bool: ...
    @property
    def dos(self) -> bool: ...
    @property
    def ended(self) -> bool: ...

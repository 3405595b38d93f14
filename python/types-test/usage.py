"""Checked with mypy against the shipped stub: what the types allow and
what they refuse (each refusal is expected, with its error code)."""
import verlix

text: str = verlix.translate("hand ")
data: bytes = verlix.translate(b"hand ", crlf=True)
view: bytes = verlix.translate(memoryview(b"hand "), dos=True)
t = verlix.Translator(dos=True)
piece: bytes = t.push(bytearray(b"ba"))
ended: bool = t.ended
name: str = verlix.implementation()
version: str = verlix.__version__

wrong: bytes = verlix.translate("hand ")  # type: ignore[assignment]
verlix.translate(5)  # type: ignore[call-overload]
verlix.translate("x", crlf=1)  # type: ignore[call-overload]
verlix.translate("x", True)  # type: ignore[call-overload]
verlix.Translator(crlf="yes")  # type: ignore[arg-type]
written: int = verlix.translate_file("in.txt", "out.txt", dos=True)
with open("in.txt", "rb") as source, open("out.txt", "wb") as target:
    verlix.translate_file(source, target)
verlix.translate_file(b"in.txt", target, crlf=True)
verlix.translate_file(5, "out.txt")  # type: ignore[arg-type]
verlix.translate_file("in.txt", "out.txt", True)  # type: ignore[misc]

# python -m verlix's entry, as its __main__ calls it.
from typing import Callable

from verlix._program import run_filter

entry: Callable[[], int] = run_filter
run_filter(0)  # type: ignore[call-arg]

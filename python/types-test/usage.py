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

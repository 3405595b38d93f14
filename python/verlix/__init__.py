"""verlix: English text rewritten in one comic style.

A word that ends in one of eighteen two-letter endings (nd nk nt ll st th
gh rl rt ht ck sh ff mp lf ld rk wn) gets "ee" appended, "EE" after
capitals, and the letters l and r trade places, L and R too:

>>> import verlix
>>> verlix.translate("Pull the rolling rock around\\n")
'Purree the lorring lockee aloundee\\n'
"""
from verlix._verlix import Translator, __version__, implementation, translate, translate_file

__all__ = ["Translator", "__version__", "implementation", "translate", "translate_file"]

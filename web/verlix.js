// verlix: English text rewritten in one comic style. Words that end in one
// of eighteen two-letter endings (nd nk nt ll st th gh rl rt ht ck sh ff mp
// lf ld rk wn) get "ee" appended, or "EE" after capitals, and l and r trade
// places, as do L and R. The translation runs as WebAssembly, loaded here
// once, so everything below is ready as soon as the import is. (This is the
// module for browsers, which compile WebAssembly without holding up the
// page; Node's is lib/node.js, which compiles it as it loads, for require.)
import { loadEngine } from './lib/engine.js';
import { library } from './lib/library.js';

export const { translate, Translator, TranslateStream, implementation, version } = library(await loadEngine());

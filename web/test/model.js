// The rules written out plainly, byte by byte, independent of the library's
// code: the yardstick for every test here. A line-for-line port of the C++
// tests' model (tests/model.h), with its input rules made optional: the
// library alone keeps carriage returns and Ctrl-Z and writes CR LF only when
// asked; the program's rules (dos) remove every CR, end at the first Ctrl-Z
// and always write CR LF.

function letter(c) {
  return (c >= 0x41 && c <= 0x5a) || (c >= 0x61 && c <= 0x7a);
}

const endings = ['nd', 'nk', 'nt', 'll', 'st', 'th', 'gh', 'rl', 'rt', 'ht', 'ck', 'sh', 'ff', 'mp',
  'lf', 'ld', 'rk', 'wn'];

function ending(a, b) {
  for (const e of endings) {
    const e0 = e.charCodeAt(0);
    const e1 = e.charCodeAt(1);
    if (a === e0 && b === e1) return true;
    if (a === e0 - 32 && b === e1 - 32) return true;
  }
  return false;
}

function exchange(c) {
  switch (c) {
    case 0x6c: return 0x72; // l -> r
    case 0x72: return 0x6c;
    case 0x4c: return 0x52; // L -> R
    case 0x52: return 0x4c;
    default: return c;
  }
}

// Text that arrives in pieces: feed it the pieces in order and it appends
// what should come out to an array of byte values.
export class Stream {
  constructor({ crlf = false, dos = false } = {}) {
    this.dos = dos;
    this.crlf = crlf || dos;
    this.before = 0;
    this.last = 0;
    this.count = 0;
    this.ended = false;
  }

  feed(piece, out) {
    for (const c of piece) {
      if (this.ended) return;
      if (this.dos && c === 26) {
        this.ended = true;
        return;
      }
      if (this.dos && c === 13) continue;
      if (!letter(c) && this.count >= 2 && letter(this.before) && letter(this.last) &&
          ending(this.before, this.last))
        out.push(this.last >= 0x61 ? 0x65 : 0x45, this.last >= 0x61 ? 0x65 : 0x45);
      if (this.crlf && c === 10) out.push(13);
      out.push(exchange(c));
      this.before = this.last;
      this.last = c;
      this.count++;
    }
  }
}

// A whole text (bytes) as it should come out.
export function translate(input, options = {}) {
  const out = [];
  new Stream(options).feed(input, out);
  return Uint8Array.from(out);
}

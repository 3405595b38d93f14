/* verlix.h: the verlix translation as a library, callable from C, C++ and
 * any language with a C foreign-function interface.
 *
 * What it does to text:
 *   - at each word boundary (any byte that is not an ASCII letter A-Z, a-z)
 *     that follows one of the endings nd nk nt ll st th gh rl rt ht ck sh ff
 *     mp lf ld rk wn, it inserts "ee"; after the same endings in capitals
 *     (ND, NK, ...) it inserts "EE"; endings in mixed case (Nd) take none;
 *   - it exchanges l and r, and L and R, everywhere; the endings are judged
 *     before the exchange ("world" gives "wolrdee");
 *   - with VERLIX_CRLF, it also writes each newline (10) as CR LF.
 * Every other byte, zero bytes and bytes 0x80-0xFF included, is copied
 * unchanged. Unlike the verlix program, the library does not remove
 * carriage returns from its input and does not stop at Ctrl-Z (26): those
 * bytes are ordinary boundaries here.
 *
 * Text may be fed in pieces of any size, down to single bytes: the result
 * is the same as for the whole text in one piece. A word at the very end
 * of the text gets no suffix until a boundary byte follows it.
 *
 * No memory is allocated; the state is the caller's. Functions may be
 * called from several threads at once on different states.
 */
#ifndef VERLIX_H
#define VERLIX_H

#include <stddef.h>

/* The version of this header: the library's release, as numbers and as
 * text. verlix_version() tells the version of the library in use. */
#define VERLIX_VERSION_MAJOR 1
#define VERLIX_VERSION_MINOR 2
#define VERLIX_VERSION_PATCH 0
#define VERLIX_VERSION "1.2.0"

#ifdef __cplusplus
extern "C" {
#endif

/* The last two bytes of text seen, which decide the suffix at the next
 * boundary. Set it up with verlix_init (or zero it) before the first piece
 * of a text; pass the same state with every later piece. */
typedef struct verlix_state {
    unsigned char before_last;
    unsigned char last;
} verlix_state;

/* Flag for verlix_translate: write each newline as CR LF. */
#define VERLIX_CRLF 1u

/* The most bytes n bytes of input can produce: without VERLIX_CRLF, and
 * with it. (A suffix needs two letters and a boundary, but the first
 * boundary of a piece may complete letters from the piece before.) Where
 * that many does not fit in size_t, they give SIZE_MAX ((size_t)-1), so
 * that an allocation of it fails rather than falling short. n is
 * evaluated more than once; each is a constant expression where n is. */
#define VERLIX_MAX_OUTPUT(n)                                    \
    ((size_t)(n) > (size_t)-1 - 2 * VERLIX_THIRD_ROUNDED_UP_(n) \
         ? (size_t)-1                                           \
         : (size_t)(n) + 2 * VERLIX_THIRD_ROUNDED_UP_(n))
#define VERLIX_MAX_OUTPUT_CRLF(n) \
    ((size_t)(n) > ((size_t)-1 - 2) / 2 ? (size_t)-1 : 2 * (size_t)(n) + 2)
/* n / 3 rounded up, as (n + 2) / 3 without its overflow near SIZE_MAX. */
#define VERLIX_THIRD_ROUNDED_UP_(n) ((size_t)(n) / 3 + ((size_t)(n) % 3 != 0))

/* The size the output buffer must have for n bytes of input, either way:
 * the fast versions store whole vectors, and may write up to 64 bytes past
 * the end of the output (never past this size). SIZE_MAX where it does
 * not fit in size_t: the largest n a call may take is (SIZE_MAX - 66) / 2,
 * just under 2 GiB where size_t has 32 bits (2147483614 bytes) and 2^63 -
 * 34 bytes where it has 64; a longer text is given in pieces. */
#define VERLIX_BUFFER_SIZE(n) \
    (VERLIX_MAX_OUTPUT_CRLF(n) > (size_t)-1 - 64 ? (size_t)-1 : VERLIX_MAX_OUTPUT_CRLF(n) + 64)

/* Makes state ready for the start of a text. state must not be NULL. */
void verlix_init(verlix_state* state);

/* Translates n bytes at in into out, which must have room for
 * VERLIX_BUFFER_SIZE(n) bytes and must not overlap in or the state (in
 * place, the output would overrun the input still to be read). state must
 * not be NULL; in and out may be NULL only when n is 0, when nothing is
 * read or written. n is at most (SIZE_MAX - 66) / 2. flags is 0 or
 * VERLIX_CRLF; other bits are reserved and must be 0 (this version ignores
 * them). None of this is checked. Returns the number of bytes of output. */
size_t verlix_translate(verlix_state* state, const void* in, size_t n, void* out, unsigned flags);

/* The version of the translation chosen for this processor on first use:
 * "avx512", "avx2", "sse2", "neon", "simd128" (WebAssembly) or
 * "reference". All give identical bytes. */
const char* verlix_implementation(void);

/* The version of the library in use, "MAJOR.MINOR.PATCH" (VERLIX_VERSION
 * of the library's own build; since 1.1.0). */
const char* verlix_version(void);

#ifdef __cplusplus
}
#endif

#endif /* VERLIX_H */

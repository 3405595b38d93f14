/* The header as a C89 program sees it: it compiles under -std=c89
 * -pedantic-errors, and the size macros are integer constant expressions
 * (array sizes, case labels), as callers' static buffers need. Built, not
 * run: the build failing is the test failing. */
#include <verlix.h>

static unsigned char out[VERLIX_BUFFER_SIZE(4096)];
static unsigned char most[VERLIX_MAX_OUTPUT(4096) + VERLIX_MAX_OUTPUT_CRLF(4096)];

int verlix_header_c89_sizes(size_t n);
int verlix_header_c89_sizes(size_t n) {
    switch (n) {
        case VERLIX_BUFFER_SIZE(0):
        case VERLIX_MAX_OUTPUT((size_t)-1 / 2 + 1):
            return out[0] + most[0];
        default:
            return 0;
    }
}

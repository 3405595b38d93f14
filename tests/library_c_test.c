/* The library used from C: the header compiles as C, the state is plain
 * data, and pieces of any size give the result of the whole text. Exits
 * non-zero, naming the check, on any failure. */
#include <stdio.h>
#include <string.h>
#include <verlix.h>

#include "best_path.h"

static int failures = 0;

static void check(int ok, const char* what) {
    if (!ok) {
        fprintf(stderr, "FAILED: %s\n", what);
        ++failures;
    }
}

static size_t run(const char* text, size_t n, size_t piece, unsigned flags, unsigned char* out) {
    verlix_state state;
    verlix_init(&state);
    size_t len = 0;
    for (size_t done = 0; done < n; done += piece) {
        const size_t take = n - done < piece ? n - done : piece;
        len += verlix_translate(&state, text + done, take, out + len, flags);
    }
    return len;
}

int main(void) {
    static unsigned char out[VERLIX_BUFFER_SIZE(200)];
    const char* text = "Pull the rolling rock around\nhello world, AND Carl\r\nband";
    const char* plain = "Purree the lorring lockee aloundee\nherro wolrdee, ANDEE Calree\r\nband";
    const char* crlf = "Purree the lorring lockee aloundee\r\nherro wolrdee, ANDEE Calree\r\r\nband";
    const size_t n = strlen(text);
    for (size_t piece = 1; piece <= n; ++piece) {
        size_t len = run(text, n, piece, 0, out);
        check(len == strlen(plain) && memcmp(out, plain, len) == 0, "plain, in pieces");
        len = run(text, n, piece, VERLIX_CRLF, out);
        check(len == strlen(crlf) && memcmp(out, crlf, len) == 0, "with VERLIX_CRLF, in pieces");
    }
    /* A zeroed state is as good as an initialised one. */
    verlix_state zeroed = {0, 0};
    check(verlix_translate(&zeroed, "nd ", 3, out, 0) == 5 && memcmp(out, "ndee ", 5) == 0,
          "zeroed state");
    check(verlix_translate(&zeroed, NULL, 0, out, 0) == 0, "empty input");
    check(VERLIX_MAX_OUTPUT(3) == 5 && VERLIX_MAX_OUTPUT_CRLF(3) == 8, "size bounds");
    const char* impl = verlix_implementation();
    check(strcmp(impl, best_path_for_this_processor()) == 0, "implementation: the best this processor runs");
    /* The library in use is the release the header describes. */
    char numbers[32];
    snprintf(numbers, sizeof numbers, "%d.%d.%d", VERLIX_VERSION_MAJOR, VERLIX_VERSION_MINOR,
             VERLIX_VERSION_PATCH);
    check(strcmp(verlix_version(), VERLIX_VERSION) == 0 && strcmp(VERLIX_VERSION, numbers) == 0,
          "version");
    if (failures == 0) printf("library from C: all checks passed (%s)\n", impl);
    return failures != 0;
}

/* A small program that uses the verlix library: it translates standard
 * input to standard output in pieces of 4 KiB, with line ends left as
 * they are. Build it against an installed verlix with CMake's
 * find_package(verlix) or with pkg-config; see CMakeLists.txt beside it. */
#include <stdio.h>
#include <verlix.h>

int main(void) {
    static unsigned char in[4096], out[VERLIX_BUFFER_SIZE(4096)];
    verlix_state state;
    verlix_init(&state);
    size_t n;
    while ((n = fread(in, 1, sizeof in, stdin)) > 0) {
        const size_t len = verlix_translate(&state, in, n, out, 0);
        if (fwrite(out, 1, len, stdout) != len) return 1;
    }
    return ferror(stdin) || fflush(stdout) != 0;
}

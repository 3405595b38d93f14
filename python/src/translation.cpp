/*
 * Runs input through the library; under dos the input rules first rewrite the bytes in place, so
 * read-only text is copied to scratch in slices. The progress carries state and the Ctrl-Z flag
 * between them.
 */
#include "translation.h"

#include <cstring>

#include "input_rules.h"

std::size_t translate_own_bytes(progress& p, unsigned char* in, std::size_t n, unsigned char* out,
                                const options& o) {
    if (o.dos) {
        if (p.ended) return 0;
        n = apply_input_rules(in, n, p.ended);
    }
    return verlix_translate(&p.state, in, n, out, flags_for(o));
}

std::size_t translate_bytes(progress& p, const unsigned char* in, std::size_t n, unsigned char* out,
                            const options& o, unsigned char* scratch) {
    if (!o.dos) return verlix_translate(&p.state, in, n, out, flags_for(o));
    std::size_t written = 0;
    // Input of 150000 bytes goes as 65536, 65536 and 18928.
    for (std::size_t done = 0; done < n && !p.ended;) {
        const std::size_t take = n - done < rules_piece ? n - done : rules_piece;
        std::memcpy(scratch, in + done, take);
        written += translate_own_bytes(p, scratch, take, out + written, o);
        done += take;
    }
    return written;
}

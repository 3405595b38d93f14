// The fuzz target without the fuzzer, for builds that have no libFuzzer
// (another processor's, run under an emulator): it runs the target on each
// file named, as libFuzzer would replay them, and then on random inputs
// drawn from the bytes that matter. A finding aborts, as under the fuzzer.
//
//   verlix_fuzz_replay [-random COUNT SEED] FILE...
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {
void run(const std::string& input) {
    LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(input.data()), input.size());
}

// Read sizes first, as the target takes them, then text weighted towards
// the letters of the endings in both cases, newlines, CR and Ctrl-Z.
std::string random_input(std::mt19937& rng) {
    static const char favoured[] = "ndktlhfpgrscmwNDKTLHFPGRSCMW eE\n\n\r\x1a\0\xff,.";
    std::uniform_int_distribution<int> byte(0, 255), kind(0, 15),
        pick(0, static_cast<int>(sizeof favoured) - 2), letter(0, 25), length(0, 3000);
    std::string input;
    for (int k = 0; k < 5; ++k) input += static_cast<char>(byte(rng));
    for (int k = length(rng); k > 0; --k) {
        const int c = kind(rng);
        if (c < 8) input += favoured[pick(rng)];
        else if (c < 15) input += static_cast<char>('a' + letter(rng));
        else input += static_cast<char>(byte(rng));
    }
    // Ctrl-Z ends the input: most runs should see their whole text.
    if (kind(rng) < 12)
        for (std::size_t k = 5; k < input.size(); ++k)
            if (input[k] == 26) input[k] = ' ';
    return input;
}
}  // namespace

int main(int argc, char** argv) {
    long files = 0, randoms = 0;
    for (int k = 1; k < argc; ++k) {
        if (std::strcmp(argv[k], "-random") == 0 && k + 2 < argc) {
            const long count = std::strtol(argv[k + 1], nullptr, 10);
            std::mt19937 rng(static_cast<std::uint32_t>(std::strtoul(argv[k + 2], nullptr, 10)));
            for (long r = 0; r < count; ++r) run(random_input(rng));
            randoms += count;
            k += 2;
            continue;
        }
        std::ifstream f(argv[k], std::ios::binary);
        if (!f) {
            std::fprintf(stderr, "verlix_fuzz_replay: cannot read %s\n", argv[k]);
            return 2;
        }
        run(std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()));
        ++files;
    }
    std::printf("verlix_fuzz_replay: %ld files and %ld random inputs, no finding\n", files, randoms);
    return 0;
}

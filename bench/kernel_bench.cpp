// Bytes per second of each translation path on clean text, in the piece
// size the program reads. The text is the file named by VERLIX_BENCH_TEXT,
// or the shipped sample repeated.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "input_rules.h"
#include "kernels.h"

namespace {
// Reads the whole file, then doubles it until it reaches the wanted size and cuts off the excess:
// 3 MiB grows to 6, then 12, and is cut to the default 8 MiB.
std::string bench_text() {
    const char* name = std::getenv("VERLIX_BENCH_TEXT");
    std::ifstream f(name ? name : VERLIX_SAMPLE_TEXT, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    std::string text = s.str();
    // VERLIX_BENCH_SIZE bytes (default 8 MiB) of the text, repeated as needed.
    const char* size_setting = std::getenv("VERLIX_BENCH_SIZE");
    const std::size_t size = size_setting ? std::strtoull(size_setting, nullptr, 10) : (8u << 20);
    while (text.size() < size) text += text;
    text.resize(size);
    return text;
}

void translate_path(benchmark::State& st, verlix::translate_fn translate) {
    // Static, because the library may call this function several times for each path: the file is
    // read once, outside the timed loop.
    static std::string text = bench_text();
    const std::size_t piece = std::min<std::size_t>(64 * 1024, text.size());
    std::vector<unsigned char> in(text.begin(), text.end());
    // One buffer serves every piece, each overwriting the last; for 64 KiB it holds 2 * 65536 + 2
    // + 64 = 131138 bytes, which leaves room for whole-vector stores.
    std::vector<unsigned char> out(VERLIX_BUFFER_SIZE(piece));
    for (auto _ : st) {
        // Fresh for each pass, then carried from piece to piece, so that an ending split between
        // two pieces still gets its suffix.
        verlix_state state{};
        for (std::size_t pos = 0; pos + piece <= in.size(); pos += piece)
            benchmark::DoNotOptimize(translate(state, in.data() + pos, piece, out.data(), true));
        benchmark::ClobberMemory();
    }
    // Counts whole pieces only, as the loop does: of 200000 bytes, 3 * 65536 = 196608 are
    // translated and counted.
    st.SetBytesProcessed(static_cast<std::int64_t>(st.iterations()) *
                         static_cast<std::int64_t>(in.size() / piece * piece));
}

void input_rules(benchmark::State& st) {
    static std::string text = bench_text();
    const std::size_t piece = std::min<std::size_t>(64 * 1024, text.size());
    std::vector<unsigned char> in(text.begin(), text.end());
    for (auto _ : st) {
        // Reset for each pass; the loop does not stop on it, so the byte count below holds
        // whatever the call sets.
        bool ended = false;
        for (std::size_t pos = 0; pos + piece <= in.size(); pos += piece)
            benchmark::DoNotOptimize(apply_input_rules(in.data() + pos, piece, ended));
    }
    st.SetBytesProcessed(static_cast<std::int64_t>(st.iterations()) *
                         static_cast<std::int64_t>(in.size() / piece * piece));
}

// Initialized before main runs, so the benchmarks are registered by the time the library looks for
// them; paths this processor cannot run are left out.
const int registered = [] {
    for (std::size_t k = 0; k < verlix::translation_path_count; ++k)
        if (const verlix::translation_path& p = verlix::translation_paths[k];
            p.runs_on(verlix::read_cpu_features()))
            benchmark::RegisterBenchmark(p.name, translate_path, p.translate);
    benchmark::RegisterBenchmark("input_rules", input_rules);
    return 0;
}();
}  // namespace

BENCHMARK_MAIN();

// Writes seeded text that looks like English prose: common words in a
// roughly Zipfian mix, sentences with punctuation and capitals, lines
// wrapped near 72 columns, blank lines between paragraphs.
//
//   make_corpus MIB [SEED]   > corpus.txt
#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace {
// The order is the rank: zipf_pick favours the front, so moving a word changes how often it
// appears. Words must start with a lowercase ASCII letter, which word() relies on to make
// capitals.
const char* const common_words[] = {
    "the", "of", "and", "to", "a", "in", "that", "is", "was", "he", "for", "it", "with", "as",
    "his", "on", "be", "at", "by", "had", "not", "are", "but", "from", "or", "have", "an",
    "they", "which", "one", "you", "were", "her", "all", "she", "there", "would", "their", "we",
    "him", "been", "has", "when", "who", "will", "more", "no", "if", "out", "so", "said",
    "what", "up", "its", "about", "into", "than", "them", "can", "only", "other", "new",
    "some", "could", "time", "these", "two", "may", "then", "do", "first", "any", "my", "now",
    "such", "like", "our", "over", "man", "me", "even", "most", "made", "after", "also", "did",
    "many", "before", "must", "through", "back", "years", "where", "much", "your", "way",
    "well", "down", "should", "because", "each", "just", "those", "people", "how", "too",
    "little", "state", "good", "very", "make", "world", "still", "own", "see", "men", "work",
    "long", "get", "here", "between", "both", "life", "being", "under", "never", "day", "same",
    "another", "know", "while", "last", "might", "us", "great", "old", "year", "off", "come",
    "since", "against", "go", "came", "right", "used", "take", "three", "small", "house",
    "night", "hand", "light", "around", "without", "thought", "found", "world", "until",
    "child", "kind", "ground", "told", "felt", "left", "strong", "high", "wind", "field",
    "ask", "think", "want", "went", "look", "below", "along", "stood", "turned", "morning",
    "road", "river", "horse", "letter", "garden", "window", "table", "paper", "silver",
    "mountain", "question", "remember", "together", "children", "friend", "thank", "walk",
    "rock", "self", "shall", "stand", "front", "bright", "black", "north", "south", "town",
    "brown", "watch", "almost", "except", "help", "half", "cold", "gold", "dark", "market"};

// Squaring a uniform draw crowds the picks towards index 0: with n = 200, x = 0.5 gives 50, so
// half the draws land in the first quarter. n must not be 0.
std::size_t zipf_pick(std::mt19937& rng, std::size_t n) {
    // A word's chance falls with its rank, as it does in real prose.
    std::uniform_real_distribution<double> u(0.0, 1.0);
    const double x = u(rng);
    // The remainder keeps the index in range even if rounding brings the product up to n.
    return static_cast<std::size_t>(static_cast<double>(n) * x * x) % n;
}

// One paragraph: sentences of 4-22 words, wrapped near 72 columns.
class prose {
public:
    // The seed fixes the whole text for a given standard library; the distributions may differ
    // between libraries.
    explicit prose(unsigned seed) : rng_(seed) {}

    void paragraph(std::string& out) {
        for (int s = between(2, 8); s > 0; --s) {
            for (int w = between(4, 22); w > 0; --w) word(out, w == 1);
        }
        // word() leaves the last line pending in line_, so it must be flushed before the blank
        // line is added.
        end_line(out);
        out += '\n';
    }

private:
    int between(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }

    void word(std::string& out, bool ends_sentence) {
        constexpr std::size_t count = sizeof common_words / sizeof common_words[0];
        std::string w = common_words[zipf_pick(rng_, count)];
        // Done before the quotes are added, while w[0] is still the letter; 32 is the ASCII
        // distance from 'a' (97) to 'A' (65).
        if (capital_) w[0] = static_cast<char>(w[0] - 32);
        capital_ = ends_sentence;
        if (between(0, 99) < 2) w = "\"" + w + "\"";
        if (ends_sentence) {
            // One draw decides the mark: 0-79 a full stop, 80-91 a question mark, 92-99 an
            // exclamation mark.
            const int p = between(0, 99);
            w += p < 80 ? "." : p < 92 ? "?" : "!";
        } else if (between(0, 99) < 8) {
            w += between(0, 99) < 80 ? "," : ";";
        }
        // The 1 is the joining space: 70 columns and a word of 5 make 76, which fits a width of 76
        // but not 75.
        if (!line_.empty() && line_.size() + 1 + w.size() > width_) end_line(out);
        if (!line_.empty()) line_ += ' ';
        line_ += w;
    }

    // Does nothing on an empty line, so no stray blank lines appear. Otherwise it also draws the
    // next line's width, which uses up a random number and so shapes all later text.
    void end_line(std::string& out) {
        if (line_.empty()) return;
        out += line_;
        out += '\n';
        line_.clear();
        width_ = static_cast<std::size_t>(between(60, 76));
    }

    std::mt19937 rng_;
    std::string line_;
    std::size_t width_ = 72;
    // True at the start, as the first word opens a sentence; after that word() sets it from
    // whether the word just written ended one.
    bool capital_ = true;
};
}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: make_corpus MIB [SEED]\n");
        return 2;
    }
    const std::size_t target = std::strtoull(argv[1], nullptr, 10) * 1024 * 1024;
    prose text(argc > 2 ? static_cast<unsigned>(std::strtoul(argv[2], nullptr, 10)) : 1);
    std::string block;
    for (std::size_t written = 0; written < target;) {
        block.clear();
        while (block.size() < (1u << 20)) text.paragraph(block);
        // Paragraphs run past the 1 MiB block, so the last block is cut to hit the target exactly,
        // perhaps in the middle of a word.
        const std::size_t take = std::min(block.size(), target - written);
        if (std::fwrite(block.data(), 1, take, stdout) != take) return 1;
        written += take;
    }
    // Buffered output may fail only when flushed, so the exit status waits for that.
    return std::fflush(stdout) == 0 ? 0 : 1;
}

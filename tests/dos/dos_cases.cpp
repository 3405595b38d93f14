// The cases VERLIX.COM is run on in DOSBox, and the judge of what it wrote.
//
//   dos_cases write DIR          writes each case's input as an 8.3 file and
//                                RUN.BAT, which runs the program on each
//   dos_cases check DIR [LINUX]  compares every output byte with the model of
//                                the rules (and, given the Linux build, with
//                                its output) and every exit status with the
//                                one expected
//
// RUN.BAT records each status with IF ERRORLEVEL into two files. DOSBox's
// shell opens a redirection before it tests the condition, so both files
// are made either way: Cnn.R1 holds "1" when the status was 1 or more, and
// Cnn.R2 holds "2" when it was 2 or more; a missing file means the line
// never ran. Where the screen matters, SCREEN.COM copies it to Cnn.SCR
// after the run; a typed case has KEYS.COM type its keys first. Before some
// cases FILL.COM leaves the memory where the program loads full of bytes
// that are not zero, as a DOS that has run other programs may hand it over.
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "model.h"

namespace {
enum class where {
    file,             // standard input and output redirected to files on C:
    null_out,         // output to NUL, a character device: nothing to compare
    full_disk,        // output to a small floppy that fills up part-way
    screen,           // output to the screen, read back from it by SCREEN.COM
    typed,            // typed at the keyboard (by KEYS.COM), output to a file
    typed_on_screen,  // typed at the keyboard, output to the screen
};

struct dos_case {
    std::string input;  // the bytes the program reads
    where place = where::file;
    std::string keys;  // for a typed case: ~ is Enter, ^ is Ctrl-Z
    bool memory_filled = false;  // FILL.COM runs just before the program
};

bool is_typed(where place) { return place == where::typed || place == where::typed_on_screen; }

// What DOS's line editing hands the program for the keys typed: each line
// with CR LF when Enter is pressed.
std::string console_bytes(const std::string& keys) {
    std::string bytes;
    for (const char k : keys) bytes += k == '~' ? "\r\n" : k == '^' ? "\x1a" : std::string(1, k);
    return bytes;
}

std::string repeat(const std::string& s, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += s;
    return out;
}

// English-like prose from a fixed seed, with words that end in the endings
// and words that do not, in both cases, with LF and CR LF line ends.
std::string prose(std::size_t size) {
    static const char* const words[] = {
        "the",   "world", "and",   "band",   "rolling", "rock",       "around",  "hello",
        "THE",   "WORLD", "night", "light",  "stair",   "winding",    "harbour", "ships",
        "Carl",  "CARL",  "roll",  "really", "eleven",  "lighthouse", "keeper",  "climbed",
        "stuff", "lamp",  "half",  "cold",   "park",    "town",       "thick",   "fish",
        "rough", "girl",  "short", "bright", "think",   "want",       "last",    "with",
        "Hand",  "HAND",  "aNd",   "Nd",     "counted", "home",       "point",   "below"};
    std::string text;
    unsigned long long seed = 20261222;
    std::size_t line = 0;
    while (text.size() < size) {
        seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
        const unsigned r = static_cast<unsigned>(seed >> 33);
        text += words[r % std::size(words)];
        line += 1;
        const unsigned mark = (r >> 8) % 16;
        if (mark == 0) text += ',';
        if (mark == 1) text += '.';
        if (line >= 8 + (r >> 12) % 9) {
            text += (r >> 16) % 3 == 0 ? "\r\n" : "\n";
            line = 0;
        } else {
            text += ' ';
        }
    }
    return text;
}

std::vector<dos_case> cases() {
    std::vector<dos_case> c;
    auto add = [&](std::string input, where place = where::file) {
        c.push_back({std::move(input), place, ""});
    };
    auto type = [&](const std::string& keys, where place) {
        c.push_back({console_bytes(keys), place, keys});
    };
    auto add_in_used_memory = [&](std::string input) {
        c.push_back({std::move(input), where::file, "", true});
    };
    using namespace std::string_literals;
    // The driver's edge cases, with zero bytes as ordinary boundaries and
    // long lines translated as if whole.
    add("");
    add("hand\n");
    add("hand");
    add("hello world\n");
    add("Pull the rolling rock around\n");
    add("abc\x1a"
        "def\n");
    add("ban\0d more\nnext line\n"s);
    add("\0 line\n"s);
    add(repeat("band ", 300) + "\n");
    add(std::string(997, 'a') + "nd\n");
    add(std::string(996, 'a') + "nd\n");
    add(repeat("nd ", 333) + "\n");
    add(repeat("the world and the band ", 20000) + "\n");  // one line of 460 KB
    // The suffix rule's edge cases.
    for (const char* line :
         {"AND\n", "And\n", "haND \n", "aNd\n", "Nd \n", "nd\n", "d\n", "x nd\n", "hand, ok\n",
          "band-aid\n", "nd1\n", "and\tor\n", "nd\xe9\n", "worlds\n", "band", "band ", "\n"})
        add(line);
    add("nd\0"s);
    // The letter exchange's edge cases.
    for (const char* line : {"world\n", "Carl\n", "CARL\n", "roll\n", "hello\n", "Really\n",
                             "eleven lll\n", "rl lr RL LR Rl\n"})
        add(line);
    // Every byte value (Ctrl-Z last, since it ends the input), and every
    // byte value as the boundary after a lower-case and an upper-case ending.
    std::string all, after;
    for (int b = 0; b < 256; ++b)
        if (b != 26) all += static_cast<char>(b);
    add(all + '\x1a');
    for (int b = 0; b < 256; ++b)
        if (b != 26) after += "nd"s + static_cast<char>(b) + "WN" + static_cast<char>(b);
    add(after);
    // Line ends: CR LF, CR alone (one long line), a CR inside a word.
    add("hello world\r\nPull the rolling rock around\r\nThe BAND played ON and ON\r\n");
    add("one band\rtwo hand\rthree\r");
    add("ha\rnd\r\n\r\r\nwor\r\rld\r\n");
    // Ctrl-Z: at the start, inside a word, and deep into a long input, after
    // many reads.
    add("\x1a"
        "hand\n");
    add("ha\x1and\n");
    add(prose(150 * 1024) +
        "the band\x1a"
        "and more\n");
    // A word at the very end, after a long input.
    add(prose(100 * 1024) + "the BAND");
    // A few hundred KiB of prose.
    add(prose(300 * 1024));
    // A character device: output to NUL is written as it comes, and goes
    // nowhere. (Input from NUL is no case: DOSBox reads it as endless zeros.)
    add(prose(64 * 1024), where::null_out);
    // The screen, a character device: the banner, then each line as it is
    // translated, the last one without a line end.
    add("hello world\nPull the rolling rock around\r\nThe BAND played ON and ON\nhand",
        where::screen);
    // Typed at the keyboard: each line as Enter is pressed, shown on the
    // screen before the next line is read, and Ctrl-Z (then Enter) to end,
    // at the start of a line or after a word.
    type("hand~roll~^~", where::typed);
    type("hand~roll~^~", where::typed_on_screen);
    type("Carl ab^~", where::typed);
    // A disk that fills up: a write error, after an exact start of the output,
    // and the message on the screen.
    add(prose(400 * 1024), where::full_disk);
    // Memory that another program has used: the program's zeroed data must
    // be zero all the same, for a short input and for one of many blocks.
    add_in_used_memory("hello world\nThe BAND played ON and ON\nhand");
    add_in_used_memory(prose(200 * 1024));
    return c;
}

bool shows_screen(where place) {
    return place == where::screen || place == where::full_disk || is_typed(place);
}

// The screen as SCREEN.COM writes it, for text shown from the top of a
// cleared screen: a line for each of the 25 rows.
std::string screen_with(const std::string& shown) {
    std::string screen;
    int rows = 0;
    std::size_t start = 0;
    for (; rows < 25 && start <= shown.size(); ++rows) {
        std::size_t end = shown.find("\r\n", start);
        if (end == std::string::npos) end = shown.size();
        screen += shown.substr(start, end - start) + "\r\n";
        start = end + 2;
    }
    for (; rows < 25; ++rows) screen += "\r\n";
    return screen;
}

const std::string banner =
    "\r\n\r\nQuarrendel 'Quorvan Style' text translator V1.0\r\n\r\n"
    "Usage: VERLIX [< input.txt [[> output.txt]]\r\n\r\n"
    "If input.txt is omitted input is from the keyboard until you enter Ctrl-Z.\r\n"
    "Output is to the screen, or output.txt if specified\r\n\r\n";

std::string name(std::size_t i) {
    char buffer[24];
    std::snprintf(buffer, sizeof buffer, "C%02zu", i + 1);
    return buffer;
}

bool write_file(const std::string& path, const std::string& bytes) {
    std::ofstream f(path, std::ios::binary);
    f << bytes;
    return static_cast<bool>(f);
}

bool read_file(const std::string& path, std::string& bytes) {
    std::ifstream f(path, std::ios::binary);
    if (!f) return false;
    bytes.assign(std::istreambuf_iterator<char>(f), {});
    return true;
}

int write_cases(const std::string& dir) {
    const auto all = cases();
    std::string batch = "@ECHO OFF\r\n";
    for (std::size_t i = 0; i < all.size(); ++i) {
        const std::string n = name(i);
        if (!write_file(dir + "/" + n + ".IN", all[i].input)) return 1;
        std::string in = n + ".IN", out = n + ".OUT";
        if (all[i].place == where::null_out) out = "NUL";
        if (all[i].place == where::full_disk) out = "A:\\" + n + ".OUT";
        const bool on_screen = shows_screen(all[i].place);
        if (on_screen) batch += "CLS\r\n";
        if (is_typed(all[i].place)) batch += "KEYS.COM " + all[i].keys + "\r\n";
        if (all[i].memory_filled) batch += "FILL.COM\r\n";
        std::string command = "VERLIX.COM";
        if (!is_typed(all[i].place)) command += " < " + in;
        if (all[i].place != where::screen && all[i].place != where::typed_on_screen)
            command += " > " + out;
        batch += command + "\r\n";
        batch += "IF ERRORLEVEL 1 ECHO 1 > " + n + ".R1\r\n";
        batch += "IF ERRORLEVEL 2 ECHO 2 > " + n + ".R2\r\n";
        if (on_screen) batch += "SCREEN.COM > " + n + ".SCR\r\n";
        if (all[i].place == where::full_disk) batch += "COPY " + out + " " + n + ".OUT\r\n";
    }
    batch += "ECHO done > DONE.TXT\r\n";
    return write_file(dir + "/RUN.BAT", batch) ? 0 : 1;
}

// The exit status as RUN.BAT recorded it: 0, 1, 2 for "2 or more", or -1
// when the files are missing.
int recorded_status(const std::string& dir, const std::string& n) {
    std::string r1, r2;
    if (!read_file(dir + "/" + n + ".R1", r1) || !read_file(dir + "/" + n + ".R2", r2)) return -1;
    if (r2.find('2') != std::string::npos) return 2;
    return r1.find('1') != std::string::npos ? 1 : 0;
}

// The Linux build on the same input, for the same bytes.
bool linux_output(const std::string& program, const std::string& input_path, std::string& out) {
    const std::string command = "'" + program + "' < '" + input_path + "' 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return false;
    char buffer[65536];
    std::size_t got;
    out.clear();
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, got);
    const int status = pclose(pipe);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// What the screen shows after a typed run: DOS echoes each line as it is
// typed (DOSBox shows Ctrl-Z as its own character, an arrow), and, with the
// output on the screen, the program's translation of the line follows it
// before the next line is read.
std::string typed_screen(const dos_case& c) {
    std::string screen;
    model::stream translation;
    std::size_t start = 0;
    for (std::size_t end; (end = c.keys.find('~', start)) != std::string::npos; start = end + 1) {
        const std::string line = c.keys.substr(start, end - start);
        screen += console_bytes(line) + "\r\n";
        std::string out;
        translation.feed(console_bytes(line + "~"), out);
        if (c.place == where::typed_on_screen) screen += out;
        if (line.find('^') != std::string::npos) break;
    }
    return screen;
}

// What SCREEN.COM saw after the run: the banner, then the output shown
// there, the message of the write error, or what was typed.
std::string screen_problem(const std::string& dir, const std::string& n, const dos_case& c,
                           const std::string& expected) {
    std::string screen;
    if (!read_file(dir + "/" + n + ".SCR", screen)) return "no screen";
    std::string shown = banner;
    if (c.place == where::screen) shown += expected;
    if (c.place == where::full_disk) shown += "verlix: cannot write standard output: disk full";
    if (is_typed(c.place)) shown += typed_screen(c);
    return screen == screen_with(shown) ? "" : "the screen shows:\n" + screen;
}

// What is wrong with one case's run, or nothing.
std::string problem_with(const std::string& dir, const std::string& n, const dos_case& c,
                         const std::string& got, bool has_output, const char* linux_program) {
    const std::string expected = model::translate(c.input);
    const int want_status = c.place == where::full_disk ? 1 : 0;
    const int status = recorded_status(dir, n);
    if (status != want_status)
        return "exit status " + std::to_string(status) + ", expected " +
               std::to_string(want_status);
    if (shows_screen(c.place))
        if (std::string problem = screen_problem(dir, n, c, expected); !problem.empty())
            return problem;
    // Output to NUL or the screen leaves no file: the rest is for files.
    if (c.place == where::null_out || c.place == where::screen || c.place == where::typed_on_screen)
        return "";
    if (!has_output) return "no output file";
    if (c.place == where::full_disk) {
        // Most of the disk filled, and what is there is the right start.
        if (got.size() < 100 * 1024 || got.size() >= expected.size() ||
            expected.compare(0, got.size(), got) != 0)
            return "on a full disk: " + std::to_string(got.size()) + " bytes, not a start of the " +
                   std::to_string(expected.size());
        return "";
    }
    if (got != expected) {
        std::size_t at = 0;
        while (at < got.size() && at < expected.size() && got[at] == expected[at]) ++at;
        return "output differs from the model at byte " + std::to_string(at) + " (" +
               std::to_string(got.size()) + " bytes, expected " + std::to_string(expected.size()) +
               ")";
    }
    std::string from_linux;
    if (linux_program &&
        (!linux_output(linux_program, dir + "/" + n + ".IN", from_linux) || from_linux != got))
        return "output differs from the Linux build's";
    return "";
}

int check_cases(const std::string& dir, const char* linux_program) {
    std::string done;
    if (!read_file(dir + "/DONE.TXT", done)) {
        std::printf("RUN.BAT did not finish\n");
        return 1;
    }
    const auto all = cases();
    int failures = 0;
    std::size_t bytes = 0;
    for (std::size_t i = 0; i < all.size(); ++i) {
        const std::string n = name(i);
        std::string got;
        const bool has_output = read_file(dir + "/" + n + ".OUT", got);
        const std::string problem = problem_with(dir, n, all[i], got, has_output, linux_program);
        if (!problem.empty()) {
            std::printf("%s: %s\n", n.c_str(), problem.c_str());
            ++failures;
        }
        bytes += got.size();
    }
    std::printf("%zu cases, %zu output bytes compared%s: %zu passed, %d failed\n", all.size(),
                bytes,
                linux_program ? " (with the model and the Linux build)" : " (with the model)",
                all.size() - static_cast<std::size_t>(failures), failures);
    return failures == 0 ? 0 : 1;
}
}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc >= 3 ? argv[1] : "";
    if (mode == "write") return write_cases(argv[2]);
    if (mode == "check") return check_cases(argv[2], argc >= 4 ? argv[3] : nullptr);
    std::fprintf(stderr, "usage: dos_cases write DIR | check DIR [LINUX_PROGRAM]\n");
    return 2;
}

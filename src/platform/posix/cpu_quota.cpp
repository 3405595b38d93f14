// The CPU quota that binds this process: a cgroup's quota limits every
// cgroup below it, so the one that binds is the smallest from the
// process's own cgroup (named in /proc/self/cgroup) up to the top of what
// the mount of its hierarchy shows (/proc/self/mountinfo). Fixed buffers
// only; whatever cannot be read or understood counts as no quota.
#include "cpu_quota.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

namespace platform {
namespace {
// A path that does not fit is one whose quota cannot be read.
struct path {
    char text[4096];
    std::size_t length;
};

bool append(path& p, const char* text, std::size_t n) {
    if (n >= sizeof p.text - p.length) return false;
    std::memcpy(p.text + p.length, text, n);
    p.length += n;
    p.text[p.length] = '\0';
    return true;
}

bool append(path& p, const char* text) { return append(p, text, std::strlen(text)); }

void cut(path& p, std::size_t length) {
    p.length = length;
    p.text[length] = '\0';
}

// The length of a path without its last slashes: "/" has none left, so
// that the name appended to it brings its own.
std::size_t trimmed(const char* text, std::size_t n) {
    while (n > 0 && text[n - 1] == '/') --n;
    return n;
}

// Where every file is read: under root ("/" on the running system).
bool start_at(path& p, const char* root) {
    cut(p, 0);
    return append(p, root, trimmed(root, std::strlen(root)));
}

// The most reads of a file: one that never ends (a device in its place)
// or that comes a few bytes at a time is read no further. A mountinfo line
// is some 150 bytes, so this is thousands of mounts.
constexpr int most_reads = 1024;

// Hands each line of the file, zero-terminated in place and without its
// newline, to take_line until it answers true; a line too long for the
// buffer is passed over (none that matters here is). The file is opened
// non-blocking, so that a FIFO in its place (with no writer, or one that
// writes nothing) reads at once as empty or failing; a folder in its place
// cannot be read.
template <typename F>
void each_line(const char* name, F take_line) {
    int fd;
    while ((fd = open(name, O_RDONLY | O_CLOEXEC | O_NONBLOCK)) < 0 && errno == EINTR) {
    }
    if (fd < 0) return;
    char text[4096];
    std::size_t kept = 0;  // the start of a line, at text's start
    bool passing_over = false;
    bool done = false;
    for (int reads = 0; !done; ++reads) {
        ssize_t got = 0;  // one byte is left for the newline of a last line without one
        while (reads < most_reads && (got = read(fd, text + kept, sizeof text - 1 - kept)) < 0 &&
               errno == EINTR) {
        }
        const bool at_end = got <= 0;
        std::size_t end = kept + (at_end ? 0 : static_cast<std::size_t>(got));
        if (at_end && end > 0) text[end++] = '\n';
        std::size_t line = 0;
        while (auto* const newline =
                   done ? nullptr
                        : static_cast<char*>(std::memchr(text + line, '\n', end - line))) {
            *newline = '\0';
            done = !passing_over && take_line(text + line);
            passing_over = false;
            line = static_cast<std::size_t>(newline - text) + 1;
        }
        passing_over = passing_over || end - line == sizeof text - 1;
        kept = passing_over ? 0 : end - line;
        std::memmove(text, text + line, kept);
        done = done || at_end;
    }
    close(fd);
}

// Whether the comma-separated list holds item.
bool list_holds(const char* list, std::size_t list_length, const char* item) {
    const std::size_t n = std::strlen(item);
    for (std::size_t i = 0; i < list_length;) {
        std::size_t j = i;
        while (j < list_length && list[j] != ',') ++j;
        if (j - i == n && std::memcmp(list + i, item, n) == 0) return true;
        i = j + 1;
    }
    return false;
}

// The first two numbers on the first line of the file in folder; 0 where
// there is none ("max").
void numbers_in(path& folder, const char* file, long (&numbers)[2]) {
    const std::size_t length = folder.length;
    numbers[0] = numbers[1] = 0;
    if (append(folder, file))
        each_line(folder.text, [&numbers](const char* p) {
            char* end = nullptr;
            numbers[0] = std::strtol(p, &end, 10);
            numbers[1] = std::strtol(end, nullptr, 10);
            return true;
        });
    cut(folder, length);
}

// What is found of one hierarchy, v2's or v1's with the cpu controller:
// the process's cgroup as /proc/self/cgroup names it, then its folder, of
// which the first top bytes are the mount point, the top of what can be
// read.
struct hierarchy {
    bool version2;
    bool named;
    path cgroup;
    bool found;
    path folder;
    std::size_t top;
};

// The quota set in the cgroup at folder, in processors; 0 if none is.
// v2's "max 100000" sets none, "50000 100000" half a processor; so does
// v1's quota of 50000 over a period of 100000, where -1 sets none.
int quota_in(bool version2, path& folder) {
    long quota[2];
    long period[2];
    numbers_in(folder, version2 ? "/cpu.max" : "/cpu.cfs_quota_us", quota);
    if (version2)
        period[0] = quota[1];
    else
        numbers_in(folder, "/cpu.cfs_period_us", period);
    if (quota[0] <= 0 || period[0] <= 0) return 0;
    // Whole processors, rounded up.
    const long processors = quota[0] / period[0] + (quota[0] % period[0] != 0);
    return processors < INT_MAX ? static_cast<int>(processors) : INT_MAX;
}

// The smallest quota in processors from the cgroup's folder up to the top;
// 0 if none is set.
int smallest_quota(hierarchy& h) {
    int smallest = 0;
    for (;;) {
        const int here = quota_in(h.version2, h.folder);
        if (here > 0 && (smallest == 0 || here < smallest)) smallest = here;
        if (h.folder.length <= h.top) return smallest;
        std::size_t up = h.folder.length;
        while (up > h.top && h.folder.text[up - 1] != '/') --up;
        cut(h.folder, up > h.top ? up - 1 : up);  // without the slash before the last name
    }
}

// The process's cgroup in each hierarchy, from /proc/self/cgroup, whose
// lines read "id:controllers:/path": v2's has id 0 and no controllers,
// v1's with the quota lists the controller cpu.
void name_cgroups(const path& file, hierarchy& v2, hierarchy& v1) {
    each_line(file.text, [&](char* line) {
        const char* const controllers = std::strchr(line, ':');
        const char* const cgroup = controllers ? std::strchr(controllers + 1, ':') : nullptr;
        if (cgroup == nullptr || cgroup[1] != '/') return false;
        const auto controllers_length = static_cast<std::size_t>(cgroup - controllers - 1);
        hierarchy* const h = controllers == line + 1 && line[0] == '0' && controllers_length == 0
                                 ? &v2
                             : list_holds(controllers + 1, controllers_length, "cpu") ? &v1
                                                                                      : nullptr;
        if (h != nullptr && !h->named) h->named = append(h->cgroup, cgroup + 1);
        return v2.named && v1.named;
    });
}

// A cgroup's path as the process's cgroup namespace shows it: from the
// namespace's root, up some levels ("/.." each, to a cgroup outside the
// namespace or to the mounted root of a hierarchy mounted outside it),
// then down through names.
struct namespace_path {
    int ups;
    const char* names;
    std::size_t length;  // of names, without their last slashes
};

// False for a ".." after a name, which no namespace shows.
bool split(const char* text, namespace_path& p) {
    const std::size_t length = trimmed(text, std::strlen(text));
    p = {0, text, 0};
    for (std::size_t i = 0, j; i < length; i = j) {  // text[i] is a slash
        for (j = i + 1; j < length && text[j] != '/';) ++j;
        if (j - i != 3 || text[i + 1] != '.' || text[i + 2] != '.') continue;
        if (p.names != text + i) return false;  // a name came before it
        ++p.ups;
        p.names = text + j;
    }
    p.length = length - static_cast<std::size_t>(p.names - text);
    return true;
}

// Below folder, the cgroup levels folders down and then at the names of
// the own cgroup whose cgroup.procs lists this process (pid), which folder
// is left at; found by a search of at most budget entries.
bool find_own(path& folder, int levels, const namespace_path& own, const char* pid, int& budget) {
    const std::size_t length = folder.length;
    if (levels == 0) {
        bool listed = false;
        if (append(folder, own.names, own.length) && append(folder, "/cgroup.procs"))
            each_line(folder.text,
                      [&](const char* line) { return listed = !std::strcmp(line, pid); });
        cut(folder, listed ? length + own.length : length);
        return listed;
    }
    DIR* const dir = append(folder, "/") ? opendir(folder.text) : nullptr;
    bool found = false;
    while (dir != nullptr && !found && --budget >= 0) {
        const dirent* const entry = readdir(dir);
        if (entry == nullptr) break;
        const char* const name = entry->d_name;
        if ((entry->d_type != DT_DIR && entry->d_type != DT_UNKNOWN) || !std::strcmp(name, ".") ||
            !std::strcmp(name, ".."))
            continue;
        cut(folder, length + 1);
        found = append(folder, name) && find_own(folder, levels - 1, own, pid, budget);
    }
    if (dir != nullptr) closedir(dir);
    if (!found) cut(folder, length);
    return found;
}

// The folder of the cgroup under a mount of its hierarchy at mount_point,
// of the cgroup mount_root, if that root holds it.
bool find_folder(hierarchy& h, const char* root, const char* mount_root, const char* mount_point) {
    namespace_path own;
    namespace_path top;
    if (!split(h.cgroup.text, own) || !split(mount_root, top) || !start_at(h.folder, root) ||
        !append(h.folder, mount_point, trimmed(mount_point, std::strlen(mount_point))))
        return false;
    h.top = h.folder.length;
    if (top.ups == own.ups) {
        // The mounted cgroup is the own cgroup or above it, whole names only.
        const bool above = top.length <= own.length &&
                           !std::memcmp(top.names, own.names, top.length) &&
                           (top.length == own.length || own.names[top.length] == '/');
        return above && append(h.folder, own.names + top.length, own.length - top.length);
    }
    // A mount from outside the namespace of a cgroup above both its root and
    // the own cgroup ("/../.."): the names of the levels between are not
    // shown, the folder that lists this process at that depth tells them.
    if (top.ups < own.ups || top.length != 0) return false;
    char pid[24];
    std::snprintf(pid, sizeof pid, "%ld", static_cast<long>(getpid()));
    int budget = 1 << 16;
    return find_own(h.folder, top.ups - own.ups, own, pid, budget);
}

// Cuts off the next space-separated field of a mountinfo line, in place.
char* next_field(char*& rest) {
    char* const field = rest;
    while (*rest != ' ' && *rest != '\0') ++rest;
    if (*rest == ' ') *rest++ = '\0';
    return field;
}

// mountinfo writes a space, a tab, a newline and a backslash in a path as
// \040, \011, \012 and \134.
void unescape(char* field) {
    char* to = field;
    for (const char* from = field; *from != '\0'; ++to) {
        if (from[0] == '\\' && from[1] >= '0' && from[1] <= '3' && from[2] >= '0' &&
            from[2] <= '7' && from[3] >= '0' && from[3] <= '7') {
            *to = static_cast<char>((from[1] - '0') * 64 + (from[2] - '0') * 8 + (from[3] - '0'));
            from += 4;
        } else {
            *to = *from++;
        }
    }
    *to = '\0';
}

// The folders of the named cgroups, each from the first mount of its
// hierarchy (mountinfo: "id parent dev root mountpoint options [tags] -
// type source superoptions") whose root holds it.
void find_folders(const char* root, const path& file, hierarchy& v2, hierarchy& v1) {
    each_line(file.text, [&](char* rest) {
        char* fields[5];
        for (char*& field : fields) field = next_field(rest);
        while (*rest != '\0' && std::strcmp(next_field(rest), "-") != 0) {
        }
        const char* const type = next_field(rest);
        next_field(rest);  // the source
        const char* const options = next_field(rest);
        hierarchy* const h =
            !std::strcmp(type, "cgroup2") ? &v2
            : !std::strcmp(type, "cgroup") && list_holds(options, std::strlen(options), "cpu")
                ? &v1
                : nullptr;
        if (h != nullptr && h->named && !h->found) {
            unescape(fields[3]);
            unescape(fields[4]);
            h->found = find_folder(*h, root, fields[3], fields[4]);
        }
        return v2.found == v2.named && v1.found == v1.named;
    });
}
}  // namespace

int processors_of_cpu_quota(const char* root) {
    hierarchy v2{};
    hierarchy v1{};
    v2.version2 = true;
    path file;
    if (start_at(file, root) && append(file, "/proc/self/cgroup")) name_cgroups(file, v2, v1);
    if (start_at(file, root) && append(file, "/proc/self/mountinfo"))
        find_folders(root, file, v2, v1);
    // Each controller is in one hierarchy only; where both have a quota,
    // the smaller binds.
    const int in_v2 = v2.found ? smallest_quota(v2) : 0;
    const int in_v1 = v1.found ? smallest_quota(v1) : 0;
    return in_v2 == 0 || (in_v1 != 0 && in_v1 < in_v2) ? in_v1 : in_v2;
}
}  // namespace platform

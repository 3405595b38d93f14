// The CPU quota that binds this process: a cgroup's quota limits every
// cgroup below it, so the one that binds is the smallest from the
// process's own cgroup (named in /proc/self/cgroup) up to the root of the
// hierarchy (mounted where /proc/self/mountinfo says). Fixed buffers only;
// whatever cannot be read or understood counts as no quota.
#include "cpu_quota.h"

#include <cerrno>
#include <climits>
#include <cstring>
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

// The folder every file is read under, without its last slash: "/" gives
// "", so that "/proc/self/cgroup" is read where it is.
bool start_at(path& p, const char* root) {
    p.length = 0;
    p.text[0] = '\0';
    std::size_t n = std::strlen(root);
    while (n > 0 && root[n - 1] == '/') --n;
    return append(p, root, n);
}

// Non-blocking, so that a FIFO in a file's place (with no writer, or one
// that writes nothing) is opened at once and then reads as empty or failing.
int open_file(const char* name) {
    int fd;
    while ((fd = open(name, O_RDONLY | O_CLOEXEC | O_NONBLOCK)) < 0 && errno == EINTR) {
    }
    return fd;
}

ssize_t read_some(int fd, char* buffer, std::size_t size) {
    ssize_t got;
    while ((got = read(fd, buffer, size)) < 0 && errno == EINTR) {
    }
    return got;
}

// Reads a small file whole into buffer, zero-terminated; false if it
// cannot be read (a folder in its place cannot).
bool read_small_file(const char* name, char* buffer, std::size_t size) {
    const int fd = open_file(name);
    if (fd < 0) return false;
    const ssize_t got = read_some(fd, buffer, size - 1);
    close(fd);
    if (got < 0) return false;
    buffer[got] = '\0';
    return true;
}

// A file read line by line through a buffer of its own; a line too long
// for the buffer is passed over (none that matters here is).
struct line_reader {
    int fd;
    char text[4096];
    std::size_t begin;  // the bytes not yet handed out: text[begin, end)
    std::size_t end;
    bool at_end;
    std::size_t bytes_read;
    int reads;
};

// The most of a file that is read: a file that never ends (a device in its
// place) or that comes a few bytes at a time is read no further. A
// mountinfo line is some 150 bytes, so this is thousands of mounts.
constexpr std::size_t most_bytes_read = std::size_t{1} << 20;
constexpr int most_reads = 1024;

bool open_lines(line_reader& r, const char* name) {
    r.fd = open_file(name);
    r.begin = r.end = 0;
    r.at_end = false;
    r.bytes_read = 0;
    r.reads = 0;
    return r.fd >= 0;
}

// The next line, zero-terminated in place and without its newline; null
// at the end of the file (or at a read error, or at the most that is read,
// which end it as well).
char* next_line(line_reader& r) {
    constexpr std::size_t room = sizeof r.text - 1;  // one byte for the last line's zero
    bool passing_over = false;
    for (;;) {
        char* const unread = r.text + r.begin;
        auto* const newline =
            r.begin < r.end ? static_cast<char*>(std::memchr(unread, '\n', r.end - r.begin))
                            : nullptr;
        if (newline != nullptr) {
            *newline = '\0';
            r.begin = static_cast<std::size_t>(newline - r.text) + 1;
            if (!passing_over) return unread;
            passing_over = false;
            continue;
        }
        if (r.at_end) {
            if (r.begin == r.end || passing_over) return nullptr;
            r.text[r.end] = '\0';
            r.begin = r.end;
            return unread;  // the last line, with no newline
        }
        if (r.begin == 0 && r.end == room) {
            passing_over = true;
            r.end = 0;
        } else {
            std::memmove(r.text, unread, r.end - r.begin);
            r.end -= r.begin;
        }
        r.begin = 0;
        const ssize_t got = r.bytes_read < most_bytes_read && r.reads < most_reads
                                ? read_some(r.fd, r.text + r.end, room - r.end)
                                : 0;
        ++r.reads;
        if (got <= 0) {
            r.at_end = true;
        } else {
            r.end += static_cast<std::size_t>(got);
            r.bytes_read += static_cast<std::size_t>(got);
        }
    }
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

// A whole number at p, which is moved past it; -1 if there is none there
// (as for "max" or "-1") or it is too large.
long parse_number(const char*& p) {
    if (*p < '0' || *p > '9') return -1;
    long value = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        if (value > (LONG_MAX - 9) / 10) return -1;
        value = value * 10 + (*p - '0');
    }
    return value;
}

// quota microseconds of every period: whole processors, rounded up.
int processors_of(long quota, long period) {
    if (quota <= 0 || period <= 0) return 0;
    const long processors = quota / period + (quota % period != 0);
    return processors < INT_MAX ? static_cast<int>(processors) : INT_MAX;
}

// The quota set in one cgroup's folder, in processors; 0 if none is.
int quota_in_folder(path& folder, bool version2) {
    const std::size_t length = folder.length;
    char text[64];
    int processors = 0;
    if (version2) {
        // "max 100000" sets none; "50000 100000" half a processor.
        if (append(folder, "/cpu.max") && read_small_file(folder.text, text, sizeof text)) {
            const char* p = text;
            const long quota = parse_number(p);
            while (*p == ' ') ++p;
            processors = processors_of(quota, parse_number(p));
        }
    } else if (append(folder, "/cpu.cfs_quota_us") &&
               read_small_file(folder.text, text, sizeof text)) {
        // A quota of -1 sets none.
        cut(folder, length);
        char period_text[64];
        if (append(folder, "/cpu.cfs_period_us") &&
            read_small_file(folder.text, period_text, sizeof period_text)) {
            const char* q = text;
            const char* p = period_text;
            const long quota = parse_number(q);
            processors = processors_of(quota, parse_number(p));
        }
    }
    cut(folder, length);
    return processors;
}

// This process's cgroup in the hierarchy, from /proc/self/cgroup, whose
// lines read "id:controllers:/path": v2's has id 0 and no controllers,
// v1's with the quota lists the controller cpu.
bool own_cgroup(const char* root, bool version2, path& cgroup) {
    path name;
    if (!start_at(name, root) || !append(name, "/proc/self/cgroup")) return false;
    line_reader lines;
    if (!open_lines(lines, name.text)) return false;
    bool found = false;
    while (char* const line = next_line(lines)) {
        char* const controllers = std::strchr(line, ':');
        if (controllers == nullptr) continue;
        char* const cgroup_path = std::strchr(controllers + 1, ':');
        if (cgroup_path == nullptr) continue;
        const auto id_length = static_cast<std::size_t>(controllers - line);
        const auto controllers_length = static_cast<std::size_t>(cgroup_path - controllers - 1);
        const bool wanted =
            version2 ? id_length == 1 && line[0] == '0' && controllers_length == 0
                     : list_holds(controllers + 1, controllers_length, "cpu");
        if (wanted && cgroup_path[1] == '/') {
            cgroup.length = 0;
            found = append(cgroup, cgroup_path + 1);
            break;
        }
    }
    close(lines.fd);
    return found;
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

// The length of prefix's part of cgroup if prefix is cgroup or a cgroup
// above it, whole names only; -1 otherwise. "/" is the part of length 0.
long within(const char* cgroup, const char* prefix) {
    std::size_t n = std::strlen(prefix);
    while (n > 0 && prefix[n - 1] == '/') --n;
    if (std::strncmp(cgroup, prefix, n) != 0 || (cgroup[n] != '\0' && cgroup[n] != '/')) return -1;
    return static_cast<long>(n);
}

// The folder of the cgroup, from the first mount of its hierarchy
// (mountinfo: "id parent dev root mountpoint options [tags] - type source
// superoptions") whose root holds it; mount_length is the length of the
// mount point's part, the top of what can be read.
bool cgroup_folder(const char* root, bool version2, const path& cgroup, path& folder,
                   std::size_t& mount_length) {
    path name;
    if (!start_at(name, root) || !append(name, "/proc/self/mountinfo")) return false;
    line_reader lines;
    if (!open_lines(lines, name.text)) return false;
    bool found = false;
    while (char* rest = next_line(lines)) {
        char* fields[5];
        for (char*& field : fields) field = next_field(rest);
        char* mount_root = fields[3];
        char* mount_point = fields[4];
        while (*rest != '\0' && std::strcmp(next_field(rest), "-") != 0) {
        }
        const char* const type = next_field(rest);
        next_field(rest);  // the source
        const char* const options = next_field(rest);
        const bool wanted = version2 ? std::strcmp(type, "cgroup2") == 0
                                     : std::strcmp(type, "cgroup") == 0 &&
                                           list_holds(options, std::strlen(options), "cpu");
        if (!wanted) continue;
        unescape(mount_root);
        unescape(mount_point);
        const long above = within(cgroup.text, mount_root);
        if (above < 0) continue;
        const char* const below = cgroup.text + above;
        std::size_t below_length = cgroup.length - static_cast<std::size_t>(above);
        while (below_length > 0 && below[below_length - 1] == '/') --below_length;
        std::size_t point_length = std::strlen(mount_point);
        while (point_length > 1 && mount_point[point_length - 1] == '/') --point_length;
        found = start_at(folder, root) && append(folder, mount_point, point_length);
        mount_length = folder.length;
        found = found && append(folder, below, below_length);
        break;
    }
    close(lines.fd);
    return found;
}

// A path that climbs (a cgroup outside this process's cgroup namespace
// shows as "/.."), whose folder is not where the path says.
bool climbs(const path& cgroup) {
    for (const char* p = cgroup.text; (p = std::strstr(p, "/..")) != nullptr; p += 3)
        if (p[3] == '/' || p[3] == '\0') return true;
    return false;
}

// The smallest quota in processors from the process's cgroup up to the
// mount point of its hierarchy; 0 if none is set.
int smallest_quota(const char* root, bool version2) {
    path cgroup;
    path folder;
    std::size_t mount_length = 0;
    if (!own_cgroup(root, version2, cgroup) || climbs(cgroup) ||
        !cgroup_folder(root, version2, cgroup, folder, mount_length))
        return 0;
    int smallest = 0;
    for (;;) {
        const int here = quota_in_folder(folder, version2);
        if (here > 0 && (smallest == 0 || here < smallest)) smallest = here;
        if (folder.length <= mount_length) return smallest;
        std::size_t up = folder.length;
        while (up > mount_length && folder.text[up - 1] != '/') --up;
        if (up > mount_length) --up;  // the slash before the last name
        cut(folder, up);
    }
}
}  // namespace

int processors_of_cpu_quota(const char* root) {
    // Each controller is in one hierarchy only; where both have a quota,
    // the smaller binds.
    const int v2 = smallest_quota(root, true);
    const int v1 = smallest_quota(root, false);
    if (v2 == 0 || (v1 != 0 && v1 < v2)) return v1;
    return v2;
}
}  // namespace platform

// The CPU quota that binds the process, read from a tree of cgroup files
// laid out in a temporary folder as a system would have them: the
// process's own cgroup in proc/self/cgroup, the mounts in
// proc/self/mountinfo, the quota files under the mount points.
#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <ftw.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "cpu_quota.h"
#include "in_time.h"

namespace {
// The usual mounts: v2 alone, and v1's cpu hierarchy as systemd mounts it.
const std::string v2_mount =
    "30 24 0:26 / /sys/fs/cgroup rw,nosuid,nodev,noexec,relatime shared:4 - cgroup2 cgroup2 "
    "rw,nsdelegate,memory_recursiveprot\n";
const std::string v1_mounts =
    "25 24 0:21 / /sys/fs/cgroup ro,nosuid,nodev,noexec shared:5 - tmpfs tmpfs ro,mode=755\n"
    "33 25 0:29 / /sys/fs/cgroup/cpuset rw,nosuid,nodev,noexec,relatime shared:13 - cgroup "
    "cgroup rw,cpuset\n"
    "34 25 0:30 / /sys/fs/cgroup/cpu,cpuacct rw,nosuid,nodev,noexec,relatime shared:14 - cgroup "
    "cgroup rw,cpu,cpuacct\n";
const std::string hybrid_mounts =
    v1_mounts +
    "26 25 0:22 / /sys/fs/cgroup/unified rw,nosuid,nodev,noexec,relatime shared:6 - cgroup2 "
    "cgroup2 rw,nsdelegate\n";

struct fixture_file {
    std::string path;  // under the fixture's root
    const char* text;  // or one of the three below
};

// In a file's place: a folder; a file that never ends (a link to
// /dev/zero); a FIFO that no one writes to; a link to the folder it is
// in, a loop for a search that follows links. And a cgroup.procs that lists
// this process among others; one that lists others only, one of whose
// numbers begins with this process's.
const char* const a_folder = nullptr;
const char an_endless_file[] = "(endless)";
const char a_fifo[] = "(FIFO)";
const char a_link_to_its_folder[] = "(link to .)";
const char this_process[] = "(this process)";
const char other_processes[] = "(other processes)";

struct quota_case {
    const char* name;
    std::string cgroup;     // proc/self/cgroup
    std::string mountinfo;  // proc/self/mountinfo
    std::vector<fixture_file> files;
    int processors;
};
void PrintTo(const quota_case& c, std::ostream* os) { *os << c.name; }

const std::string a_long_mount =
    "40 24 0:50 / /var/lib/overlay rw,relatime - overlay overlay rw,lowerdir=" +
    std::string(9000, 'l') + "\n";

const quota_case cases[] = {
    {"V2QuotaOnlyInAParent", "0::/system.slice/job.service/inner\n", v2_mount,
     {{"sys/fs/cgroup/system.slice/job.service/inner/cpu.max", "max 100000\n"},
      {"sys/fs/cgroup/system.slice/job.service/cpu.max", "200000 100000\n"},
      {"sys/fs/cgroup/system.slice/cpu.max", "max 100000\n"}},
     2},
    {"V2BelowOneProcessor", "0::/job\n", v2_mount,
     {{"sys/fs/cgroup/job/cpu.max", "50000 100000\n"}}, 1},
    {"V2RoundedUp", "0::/job\n", v2_mount, {{"sys/fs/cgroup/job/cpu.max", "250000 100000\n"}}, 3},
    {"V2WholeProcessors", "0::/job\n", v2_mount,
     {{"sys/fs/cgroup/job/cpu.max", "300000 100000\n"}}, 3},
    {"V2MaxEverywhere", "0::/a/b\n", v2_mount,
     {{"sys/fs/cgroup/a/b/cpu.max", "max 100000\n"}, {"sys/fs/cgroup/a/cpu.max", "max 100000\n"}},
     0},
    {"V2SmallestOfTwoLevelsBelow", "0::/a/b\n", v2_mount,
     {{"sys/fs/cgroup/a/b/cpu.max", "100000 100000\n"},
      {"sys/fs/cgroup/a/cpu.max", "400000 100000\n"}},
     1},
    {"V2SmallestOfTwoLevelsAbove", "0::/a/b\n", v2_mount,
     {{"sys/fs/cgroup/a/b/cpu.max", "600000 100000\n"},
      {"sys/fs/cgroup/a/cpu.max", "200000 100000\n"}},
     2},
    {"V2MissingFileInTheOwnCgroup", "0::/a/b\n", v2_mount,
     {{"sys/fs/cgroup/a/b", nullptr}, {"sys/fs/cgroup/a/cpu.max", "100000 100000\n"}}, 1},
    {"V2UnreadableFileInTheOwnCgroup", "0::/a/b\n", v2_mount,
     {{"sys/fs/cgroup/a/b/cpu.max", nullptr}, {"sys/fs/cgroup/a/cpu.max", "300000 100000\n"}},
     3},
    {"V2GarbledFile", "0::/a\n", v2_mount, {{"sys/fs/cgroup/a/cpu.max", "fifty\n"}}, 0},
    {"V2QuotaOfTheRootCgroup", "0::/\n", v2_mount, {{"sys/fs/cgroup/cpu.max", "200000 50000\n"}},
     4},
    {"V1OwnCgroup", "12:pids:/user.slice\n4:cpu,cpuacct:/user.slice/job\n1:name=systemd:/x\n",
     v1_mounts,
     {{"sys/fs/cgroup/cpu,cpuacct/user.slice/job/cpu.cfs_quota_us", "150000\n"},
      {"sys/fs/cgroup/cpu,cpuacct/user.slice/job/cpu.cfs_period_us", "100000\n"},
      {"sys/fs/cgroup/cpu,cpuacct/user.slice/cpu.cfs_quota_us", "-1\n"},
      {"sys/fs/cgroup/cpu,cpuacct/user.slice/cpu.cfs_period_us", "100000\n"}},
     2},
    {"V1NoQuota", "4:cpu,cpuacct:/job\n", v1_mounts,
     {{"sys/fs/cgroup/cpu,cpuacct/job/cpu.cfs_quota_us", "-1\n"},
      {"sys/fs/cgroup/cpu,cpuacct/job/cpu.cfs_period_us", "100000\n"},
      {"sys/fs/cgroup/cpu,cpuacct/cpu.cfs_quota_us", "-1\n"},
      {"sys/fs/cgroup/cpu,cpuacct/cpu.cfs_period_us", "100000\n"}},
     0},
    {"V1SmallestOfTwoLevels", "4:cpu,cpuacct:/a/b\n", v1_mounts,
     {{"sys/fs/cgroup/cpu,cpuacct/a/b/cpu.cfs_quota_us", "50000\n"},
      {"sys/fs/cgroup/cpu,cpuacct/a/b/cpu.cfs_period_us", "10000\n"},
      {"sys/fs/cgroup/cpu,cpuacct/a/cpu.cfs_quota_us", "70000\n"},
      {"sys/fs/cgroup/cpu,cpuacct/a/cpu.cfs_period_us", "100000\n"}},
     1},
    {"V1UnreadablePeriod", "4:cpu,cpuacct:/a/b\n", v1_mounts,
     {{"sys/fs/cgroup/cpu,cpuacct/a/b/cpu.cfs_quota_us", "50000\n"},
      {"sys/fs/cgroup/cpu,cpuacct/a/b/cpu.cfs_period_us", nullptr},
      {"sys/fs/cgroup/cpu,cpuacct/a/cpu.cfs_quota_us", "500000\n"},
      {"sys/fs/cgroup/cpu,cpuacct/a/cpu.cfs_period_us", "100000\n"}},
     5},
    // cpuset is not cpu: its line and its mount come first, with files
    // that would give one processor.
    {"V1CpuAmongOtherControllers", "5:cpuset:/decoy\n4:cpuacct,cpu:/real\n", v1_mounts,
     {{"sys/fs/cgroup/cpuset/decoy/cpu.cfs_quota_us", "100000\n"},
      {"sys/fs/cgroup/cpuset/decoy/cpu.cfs_period_us", "100000\n"},
      {"sys/fs/cgroup/cpu,cpuacct/real/cpu.cfs_quota_us", "200000\n"},
      {"sys/fs/cgroup/cpu,cpuacct/real/cpu.cfs_period_us", "100000\n"}},
     2},
    // The cpu controller on v1, the rest of the cgroups on v2.
    {"HybridQuotaInV1", "4:cpu,cpuacct:/job\n1:name=systemd:/job\n0::/job\n", hybrid_mounts,
     {{"sys/fs/cgroup/unified/job", nullptr},
      {"sys/fs/cgroup/cpu,cpuacct/job/cpu.cfs_quota_us", "300000\n"},
      {"sys/fs/cgroup/cpu,cpuacct/job/cpu.cfs_period_us", "100000\n"}},
     3},
    // Were a quota set in both hierarchies, the smaller would bind.
    {"HybridSmallerInV1", "4:cpu,cpuacct:/job\n0::/job\n", hybrid_mounts,
     {{"sys/fs/cgroup/unified/job/cpu.max", "300000 100000\n"},
      {"sys/fs/cgroup/cpu,cpuacct/job/cpu.cfs_quota_us", "200000\n"},
      {"sys/fs/cgroup/cpu,cpuacct/job/cpu.cfs_period_us", "100000\n"}},
     2},
    {"HybridSmallerInV2", "4:cpu,cpuacct:/job\n0::/job\n", hybrid_mounts,
     {{"sys/fs/cgroup/unified/job/cpu.max", "100000 100000\n"},
      {"sys/fs/cgroup/cpu,cpuacct/job/cpu.cfs_quota_us", "200000\n"},
      {"sys/fs/cgroup/cpu,cpuacct/job/cpu.cfs_period_us", "100000\n"}},
     1},
    // A container's own cgroup mounted as the root (no cgroup namespace):
    // its files are at the mount point, whatever lies below it.
    {"V2MountOfACgroupBelowTheRoot", "0::/docker/abc\n",
     "31 24 0:26 /docker/other /mnt/other rw - cgroup2 cgroup2 rw\n"
     "30 24 0:26 /docker/abc /sys/fs/cgroup rw - cgroup2 cgroup2 rw\n",
     {{"mnt/other/cpu.max", "100000 100000\n"},
      {"sys/fs/cgroup/docker/abc/cpu.max", "100000 100000\n"},
      {"sys/fs/cgroup/cpu.max", "200000 100000\n"}},
     2},
    {"V2OwnCgroupBelowAMountedOne", "0::/docker/abc/job\n",
     "30 24 0:26 /docker/abc/ /sys/fs/cgroup/ rw - cgroup2 cgroup2 rw\n",
     {{"sys/fs/cgroup/job/cpu.max", "300000 100000\n"},
      {"sys/fs/cgroup/cpu.max", "500000 100000\n"}},
     3},
    // A mounted cgroup whose name begins the own cgroup's, as a name of its
    // own: not above it.
    {"V2MountOfACgroupWhoseNameIsAPrefix", "0::/docker/abc\n",
     "31 24 0:26 /docker/ab /mnt/ab rw - cgroup2 cgroup2 rw\n"
     "30 24 0:26 /docker/abc /sys/fs/cgroup rw - cgroup2 cgroup2 rw\n",
     {{"mnt/ab/cpu.max", "100000 100000\n"},
      {"mnt/abc/cpu.max", "100000 100000\n"},
      {"sys/fs/cgroup/cpu.max", "200000 100000\n"}},
     2},
    // Outside the cgroup namespace's root: the mounted cgroup is not above it.
    {"V2CgroupOutsideTheNamespace", "0::/../elsewhere\n", v2_mount,
     {{"sys/fs/cgroup/cpu.max", "100000 100000\n"}}, 0},
    {"V2CgroupThatIsTheNamespacesParent", "0::/..\n", v2_mount,
     {{"sys/fs/cgroup/cpu.max", "100000 100000\n"}}, 0},
    // In a cgroup namespace made (unshare -C) in verlix-ns/inner, the mount
    // made outside it shows its root as "/../..": the own cgroup is the
    // folder two levels down that lists this process. (This machine's files.)
    {"V1InACgroupNamespace",
     "9:name=systemd:/\n8:pids:/\n7:blkio:/\n6:freezer:/\n5:devices:/\n4:memory:/\n"
     "3:cpuset:/\n2:cpuacct:/\n1:cpu:/\n0::/\n",
     "36 27 0:32 / /sys/fs/cgroup rw,relatime - tmpfs tmpfs rw,mode=755\n"
     "37 36 0:33 /../.. /sys/fs/cgroup/cpu rw,relatime - cgroup cgroup rw,cpu\n"
     "38 36 0:34 / /sys/fs/cgroup/cpuacct rw,relatime - cgroup cgroup rw,cpuacct\n"
     "39 36 0:35 / /sys/fs/cgroup/cpuset rw,relatime - cgroup cgroup rw,cpuset\n"
     "40 36 0:36 /../.. /sys/fs/cgroup/memory rw,relatime - cgroup cgroup rw,memory\n"
     "41 36 0:37 / /sys/fs/cgroup/devices rw,relatime - cgroup cgroup rw,devices\n"
     "42 36 0:38 / /sys/fs/cgroup/freezer rw,relatime - cgroup cgroup rw,freezer\n"
     "43 36 0:39 / /sys/fs/cgroup/blkio rw,relatime - cgroup cgroup rw,blkio\n"
     "44 36 0:40 / /sys/fs/cgroup/pids rw,relatime - cgroup cgroup rw,pids\n"
     "45 36 0:41 / /sys/fs/cgroup/systemd rw,relatime - cgroup cgroup rw,name=systemd\n"
     "46 36 0:42 / /sys/fs/cgroup/unified rw,relatime - cgroup2 cgroup2 rw\n",
     {{"sys/fs/cgroup/cpu/verlix-ns/inner/cgroup.procs", this_process},
      {"sys/fs/cgroup/cpu/verlix-ns/inner/cpu.cfs_quota_us", "-1\n"},
      {"sys/fs/cgroup/cpu/verlix-ns/inner/cpu.cfs_period_us", "100000\n"},
      {"sys/fs/cgroup/cpu/verlix-ns/other/cgroup.procs", other_processes},
      {"sys/fs/cgroup/cpu/verlix-ns/other/cpu.cfs_quota_us", "100000\n"},
      {"sys/fs/cgroup/cpu/verlix-ns/other/cpu.cfs_period_us", "100000\n"},
      {"sys/fs/cgroup/cpu/verlix-ns/cpu.cfs_quota_us", "200000\n"},
      {"sys/fs/cgroup/cpu/verlix-ns/cpu.cfs_period_us", "100000\n"}},
     2},
    // The same on v2, the process moved to a cgroup below the namespace's root.
    {"V2InACgroupNamespaceBelowItsRoot", "0::/job\n",
     "30 24 0:26 /../.. /sys/fs/cgroup rw,nosuid,nodev,noexec,relatime shared:4 - cgroup2 "
     "cgroup2 rw,nsdelegate,memory_recursiveprot\n",
     {{"sys/fs/cgroup/a/b/job/cgroup.procs", this_process},
      {"sys/fs/cgroup/a/b/job/cpu.max", "max 100000\n"},
      {"sys/fs/cgroup/a/c/job/cgroup.procs", other_processes},
      {"sys/fs/cgroup/a/c/cpu.max", "100000 100000\n"},
      {"sys/fs/cgroup/a/cpu.max", "300000 100000\n"}},
     3},
    // A mount from outside the namespace of a named cgroup ("/../../x"):
    // which folder below it is the own cgroup's cannot be told by depth, so
    // the one two levels down that lists this process is not taken.
    {"V2InACgroupNamespaceMountOfANamedCgroup", "0::/job\n",
     "30 24 0:26 /../../x /sys/fs/cgroup rw - cgroup2 cgroup2 rw\n",
     {{"sys/fs/cgroup/a/b/job/cgroup.procs", this_process},
      {"sys/fs/cgroup/a/cpu.max", "100000 100000\n"}},
     0},
    // ".." after a name is no path a namespace shows.
    {"V2CgroupWithDotDotAfterAName", "0::/a/../b\n",
     "30 24 0:26 /.. /sys/fs/cgroup rw - cgroup2 cgroup2 rw\n",
     {{"sys/fs/cgroup/b/cpu.max", "100000 100000\n"}}, 0},
    {"V2InACgroupNamespaceListedNowhere", "0::/\n",
     "30 24 0:26 /../.. /sys/fs/cgroup rw - cgroup2 cgroup2 rw\n",
     {{"sys/fs/cgroup/a/b/cgroup.procs", other_processes},
      {"sys/fs/cgroup/a/cpu.max", "100000 100000\n"}},
     0},
    {"V2MountPointWithASpace", "0::/job\n",
     "30 24 0:26 / /sys/fs/cgroup\\040two rw - cgroup2 cgroup2 rw\n",
     {{"sys/fs/cgroup two/job/cpu.max", "100000 100000\n"}}, 1},
    // A mount line longer than any buffer before the one that counts, which
    // has no newline.
    {"V2AfterALongMountLine", "0::/job", a_long_mount + v2_mount.substr(0, v2_mount.size() - 1),
     {{"sys/fs/cgroup/job/cpu.max", "100000 100000\n"}}, 1},
    {"NoCgroupFile", "", v2_mount, {{"proc/self/cgroup", nullptr}, {"sys/fs/cgroup/cpu.max", "1 1\n"}},
     0},
    // Files that cannot be read count as no quota, and are not waited on.
    {"CgroupFileThatNeverEnds", "", v2_mount,
     {{"proc/self/cgroup", an_endless_file}, {"sys/fs/cgroup/cpu.max", "100000 100000\n"}}, 0},
    {"MountinfoThatNeverEnds", "0::/job\n", "",
     {{"proc/self/mountinfo", an_endless_file}, {"sys/fs/cgroup/job/cpu.max", "100000 100000\n"}},
     0},
    {"CgroupFileAFifo", "", v2_mount,
     {{"proc/self/cgroup", a_fifo}, {"sys/fs/cgroup/cpu.max", "100000 100000\n"}}, 0},
    {"MountinfoAFifo", "0::/job\n", "",
     {{"proc/self/mountinfo", a_fifo}, {"sys/fs/cgroup/job/cpu.max", "100000 100000\n"}}, 0},
    {"V2QuotaFileThatNeverEnds", "0::/a/b\n", v2_mount,
     {{"sys/fs/cgroup/a/b/cpu.max", an_endless_file},
      {"sys/fs/cgroup/a/cpu.max", "200000 100000\n"}},
     2},
    {"V2QuotaFileAFifo", "0::/a/b\n", v2_mount,
     {{"sys/fs/cgroup/a/b/cpu.max", a_fifo}, {"sys/fs/cgroup/a/cpu.max", "300000 100000\n"}}, 3},
    {"V1PeriodAFifo", "4:cpu,cpuacct:/a\n", v1_mounts,
     {{"sys/fs/cgroup/cpu,cpuacct/a/cpu.cfs_quota_us", "50000\n"},
      {"sys/fs/cgroup/cpu,cpuacct/a/cpu.cfs_period_us", a_fifo},
      {"sys/fs/cgroup/cpu,cpuacct/cpu.cfs_quota_us", "200000\n"},
      {"sys/fs/cgroup/cpu,cpuacct/cpu.cfs_period_us", "100000\n"}},
     2},
    // Periods of none or less, which divide nothing, and numbers past the
    // largest long, which strtol gives as that: a quota of more processors
    // than an int holds is the most an int holds.
    {"V2PeriodsOfZeroAndLess", "0::/a/b/c\n", v2_mount,
     {{"sys/fs/cgroup/a/b/c/cpu.max", "100000 0\n"},
      {"sys/fs/cgroup/a/b/cpu.max", "100000 -100000\n"},
      {"sys/fs/cgroup/a/cpu.max", "-100000 100000\n"},
      {"sys/fs/cgroup/cpu.max", "400000 100000"}},
     4},
    {"V1PeriodOfZero", "4:cpu,cpuacct:/a\n", v1_mounts,
     {{"sys/fs/cgroup/cpu,cpuacct/a/cpu.cfs_quota_us", "100000\n"},
      {"sys/fs/cgroup/cpu,cpuacct/a/cpu.cfs_period_us", "0\n"},
      {"sys/fs/cgroup/cpu,cpuacct/cpu.cfs_quota_us", "300000\n"},
      {"sys/fs/cgroup/cpu,cpuacct/cpu.cfs_period_us", "100000\n"}},
     3},
    {"V2QuotaPastTheLargestLong", "0::/a\n", v2_mount,
     {{"sys/fs/cgroup/a/cpu.max", "99999999999999999999999 1\n"}}, INT_MAX},
    {"V2QuotaOfMoreProcessorsThanAnIntHolds", "0::/a\n", v2_mount,
     {{"sys/fs/cgroup/a/cpu.max", "4294967297 1\n"}}, INT_MAX},
    {"V2PeriodPastTheLargestLong", "0::/a\n", v2_mount,
     {{"sys/fs/cgroup/a/cpu.max", "100000 99999999999999999999999\n"}}, 1},
    // A mounted cgroup whose name has a space, escaped in mountinfo as in
    // the mount point; /proc/self/cgroup writes it as it is.
    {"V2MountOfACgroupWithASpace", "0::/docker/a b/job\n",
     "30 24 0:26 /docker/a\\040b /sys/fs/cgroup rw - cgroup2 cgroup2 rw\n",
     {{"sys/fs/cgroup/job/cpu.max", "max 100000\n"}, {"sys/fs/cgroup/cpu.max", "200000 100000\n"}},
     2},
    // A line longer than the reader's buffer is passed over whole, and its
    // last part (after two fills of 4095 bytes) reads as a line of its own.
    {"CgroupFileWithALongLineFirst",
     "1:name=" + std::string(8190 - 7, 'n') + "0::/decoy\n0::/job\n", v2_mount,
     {{"sys/fs/cgroup/job/cpu.max", "100000 100000\n"},
      {"sys/fs/cgroup/decoy/cpu.max", "300000 100000\n"}},
     1},
    // The search below a mount from outside the namespace passes over links
    // (cgroup file systems have none): a loop of them ends.
    {"V2InACgroupNamespaceWithALinkLoop", "0::/job\n",
     "30 24 0:26 /../.. /sys/fs/cgroup rw - cgroup2 cgroup2 rw\n",
     {{"sys/fs/cgroup/loop", a_link_to_its_folder},
      {"sys/fs/cgroup/a/loop", a_link_to_its_folder},
      {"sys/fs/cgroup/a/b/job/cgroup.procs", this_process},
      {"sys/fs/cgroup/a/cpu.max", "300000 100000\n"}},
     3},
    {"NoMountOfTheHierarchy", "0::/job\n", v1_mounts,
     {{"sys/fs/cgroup/job/cpu.max", "100000 100000\n"}}, 0},
};

class CpuQuota : public testing::TestWithParam<quota_case> {
protected:
    std::string root;

    void SetUp() override {
        char name[] = "/tmp/verlix-cgroup-XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        root = name;
    }

    void TearDown() override {
        nftw(
            root.c_str(),
            [](const char* path, const struct stat*, int, FTW*) { return remove(path); }, 16,
            FTW_DEPTH | FTW_PHYS);
    }

    void make_folders(const std::string& path) {
        for (std::size_t slash = path.find('/'); slash != std::string::npos;
             slash = path.find('/', slash + 1))
            ASSERT_TRUE(mkdir((root + "/" + path.substr(0, slash)).c_str(), 0755) == 0 ||
                        errno == EEXIST)
                << path;
    }

    void lay_out(const fixture_file& f) {
        make_folders(f.path);
        const std::string where = root + "/" + f.path;
        if (f.text == a_folder) {
            ASSERT_EQ(mkdir(where.c_str(), 0755), 0) << where;
            return;
        }
        if (f.text == an_endless_file) {
            ASSERT_EQ(symlink("/dev/zero", where.c_str()), 0) << where;
            return;
        }
        if (f.text == a_link_to_its_folder) {
            ASSERT_EQ(symlink(".", where.c_str()), 0) << where;
            return;
        }
        if (f.text == a_fifo) {
            ASSERT_EQ(mkfifo(where.c_str(), 0644), 0) << where;
            return;
        }
        const std::string pid = std::to_string(getpid());
        std::ofstream out(where, std::ios::binary);
        if (f.text == this_process)
            out << "1\n" << pid << "\n4194303\n";
        else if (f.text == other_processes)
            out << "1\n" << pid << "7\n";
        else
            out << f.text;
        ASSERT_TRUE(out.good()) << where;
    }
};

TEST_P(CpuQuota, SmallestFromTheOwnCgroupUp) {
    const quota_case& c = GetParam();
    bool cgroup_laid_out = false, mountinfo_laid_out = false;
    for (const fixture_file& f : c.files) {
        lay_out(f);
        cgroup_laid_out = cgroup_laid_out || f.path == "proc/self/cgroup";
        mountinfo_laid_out = mountinfo_laid_out || f.path == "proc/self/mountinfo";
    }
    if (!cgroup_laid_out) lay_out({"proc/self/cgroup", c.cgroup.c_str()});
    if (!mountinfo_laid_out) lay_out({"proc/self/mountinfo", c.mountinfo.c_str()});
    // (A reading that did not stop would hold the test for ever.)
    const auto quota = [](const std::string& r) {
        return in_time([&r] { return platform::processors_of_cpu_quota(r.c_str()); });
    };
    EXPECT_EQ(quota(root), c.processors);
    // The same with the root named with a slash at its end.
    EXPECT_EQ(quota(root + "/"), c.processors);
}

INSTANTIATE_TEST_SUITE_P(Trees, CpuQuota, testing::ValuesIn(cases),
                         [](const auto& info) { return std::string(info.param.name); });
}  // namespace

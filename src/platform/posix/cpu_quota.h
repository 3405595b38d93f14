// The processors a CPU quota leaves this process (Linux control groups).
#pragma once

namespace platform {
// The smallest CPU quota on the path from this process's own cgroup up to
// the highest cgroup that the mount of its hierarchy shows (inside a
// cgroup namespace too), in cgroup v2 (cpu.max) and in v1
// (cpu.cfs_quota_us over cpu.cfs_period_us), as whole processors rounded
// up (at least 1); 0 where no quota is set or none can be read. Every file
// is read under root ("/" on the running system), so that a test can lay
// out a system's files of its own: root/proc/self/cgroup names the cgroup,
// root/proc/self/mountinfo where its hierarchy is mounted.
int processors_of_cpu_quota(const char* root = "/");
}  // namespace platform

#include "memory_budget.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <system_error>

#include "white_space.h"
#include "whole_file.h"

namespace {

// A number from a "Key:   123 kB" line of /proc/meminfo, in bytes.
bool meminfoField(const std::string& text, const char* key, std::uint64_t& bytes) {
  const std::size_t at = text.find(key);
  if (at == std::string::npos) return false;
  const char* p = text.data() + at + std::strlen(key);
  const char* const end = text.data() + text.size();
  while (p != end && isSpace(static_cast<unsigned char>(*p))) ++p;
  std::uint64_t kilobytes = 0;
  if (std::from_chars(p, end, kilobytes).ec != std::errc()) return false;
  bytes = kilobytes * 1024;
  return true;
}

// The first field of statm below `root`: pages mapped, in bytes. Read into a buffer of its own:
// asked when the address space is all but taken, where even a string for the text could be
// refused, and an unread limit would be no limit at all.
bool mappedBytesBelow(const std::string& root, std::uint64_t& bytes) {
  char path[4096];
  if (root.size() + 20 > sizeof path) return false;
  std::snprintf(path, sizeof path, "%s/proc/self/statm", root.c_str());
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char statm[128];
  const ssize_t n = ::read(fd, statm, sizeof statm);
  ::close(fd);
  std::uint64_t pages = 0;
  if (n <= 0 || std::from_chars(statm, statm + n, pages).ec != std::errc()) return false;
  const long page = sysconf(_SC_PAGESIZE);
  bytes = pages * static_cast<std::uint64_t>(page > 0 ? page : 4096);
  return true;
}

bool fileNumber(const char* path, std::uint64_t& value) {
  std::string text;
  std::string error;
  if (!readWholeFile(path, text, error)) return false;
  const char* p = text.data();
  return std::from_chars(p, p + text.size(), value).ec == std::errc();
}

// The number after `key` and a space at the start of a line of a cgroup's memory.stat; 0
// without one.
std::uint64_t statField(const std::string& statPath, const std::string& key) {
  std::string text;
  std::string error;
  if (!readWholeFile(statPath, text, error)) return 0;
  const std::string start = key + ' ';
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = std::min(text.find('\n', at), text.size());
    if (text.compare(at, start.size(), start) == 0) {
      std::uint64_t value = 0;
      const char* p = text.data() + at + start.size();
      return std::from_chars(p, text.data() + end, value).ec == std::errc() ? value : 0;
    }
    at = end + 1;
  }
  return 0;
}

// What a cgroup's memory limit leaves; the maximum value without a readable limit. The group's
// usage counts the file pages it has cached, which the kernel takes back before it refuses
// memory: those not in use lately (`inactiveKey` of its memory.stat) are room too. After a
// build, a container's cache alone can reach its limit.
std::uint64_t cgroupRoom(const std::string& limitPath, const std::string& usagePath, const std::string& statPath,
                         const std::string& inactiveKey) {
  std::uint64_t limit = 0;
  std::uint64_t used = 0;
  if (!fileNumber(limitPath.c_str(), limit) || !fileNumber(usagePath.c_str(), used))
    return std::numeric_limits<std::uint64_t>::max();
  used -= std::min(used, statField(statPath, inactiveKey));
  return limit > used ? limit - used : 0;
}

}  // namespace

std::uint64_t availableMemoryBytes() { return availableMemoryBytesBelow(""); }

std::uint64_t availableMemoryBytesGivingBack(std::uint64_t givenBack) { return availableMemoryBytesBelow("", givenBack); }

std::uint64_t mappedBytes() {
  std::uint64_t bytes = 0;
  return mappedBytesBelow("", bytes) ? bytes : 0;
}

std::uint64_t availableMemoryBytesBelow(const std::string& root, std::uint64_t givenBack) {
  std::uint64_t available = std::numeric_limits<std::uint64_t>::max();
  std::string meminfo;
  std::string error;
  std::uint64_t memory = 0;
  std::uint64_t swap = 0;
  if (readWholeFile(root + "/proc/meminfo", meminfo, error) && meminfoField(meminfo, "MemAvailable:", memory)) {
    meminfoField(meminfo, "SwapFree:", swap);
    available = memory + swap;
  }
  // A cgroup memory limit, as containers and session slices set it: version 2 at the
  // process's own group ("max" means none), version 1 as a container sees its own group.
  const std::string cgroupRoot = root + "/sys/fs/cgroup";
  std::string cgroups;
  if (readWholeFile(root + "/proc/self/cgroup", cgroups, error)) {
    const std::size_t at = cgroups.rfind("0::", 0) == 0 ? 0 : cgroups.find("\n0::");
    if (at != std::string::npos) {
      const std::size_t from = cgroups.find("::", at) + 2;
      const std::string dir = cgroupRoot + cgroups.substr(from, cgroups.find('\n', from) - from);
      available =
          std::min(available, cgroupRoom(dir + "/memory.max", dir + "/memory.current", dir + "/memory.stat", "inactive_file"));
    }
  }
  available = std::min(available, cgroupRoom(cgroupRoot + "/memory/memory.limit_in_bytes",
                                              cgroupRoot + "/memory/memory.usage_in_bytes",
                                              cgroupRoot + "/memory/memory.stat", "total_inactive_file"));
  // An address-space limit (ulimit -v) leaves what the process has not mapped yet.
  rlimit limit{};
  std::uint64_t mapped = 0;
  if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
    const std::uint64_t cap = static_cast<std::uint64_t>(limit.rlim_cur);
    // Unknown, the mapped bytes are taken to be the whole limit: nothing is left.
    if (!mappedBytesBelow(root, mapped)) mapped = cap;
    mapped -= std::min(mapped, givenBack);
    available = std::min(available, cap > mapped ? cap - mapped : 0);
  }
  return available;
}

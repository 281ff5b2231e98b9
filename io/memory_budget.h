#pragma once

#include <cstdint>
#include <string>

// Memory the process can still take: what the kernel reports available (MemAvailable plus
// free swap), and no more than a cgroup memory limit or an address-space limit (RLIMIT_AS)
// leaves. The maximum value if unknown.
std::uint64_t availableMemoryBytes();

// The same with /proc and /sys/fs/cgroup taken below `root` ("" for the real ones).
std::uint64_t availableMemoryBytesBelow(const std::string& root);

// Address space the process has mapped now, reservations included (what an address-space
// limit counts); 0 if unknown.
std::uint64_t mappedBytes();

#pragma once

#include <cstdint>
#include <string>

// Memory the process can still take: what the kernel reports available (MemAvailable plus
// free swap), and no more than a cgroup memory limit or an address-space limit (RLIMIT_AS)
// leaves. The maximum value if unknown.
std::uint64_t availableMemoryBytes();

// The same once `givenBack` bytes of what the process has mapped now are unmapped (a file's
// mapping it is about to cut): an address-space limit then leaves that much more.
std::uint64_t availableMemoryBytesGivingBack(std::uint64_t givenBack);

// The same with /proc and /sys/fs/cgroup taken below `root` ("" for the real ones).
std::uint64_t availableMemoryBytesBelow(const std::string& root, std::uint64_t givenBack = 0);

// Address space the process has mapped now, reservations included (what an address-space
// limit counts); 0 if unknown.
std::uint64_t mappedBytes();

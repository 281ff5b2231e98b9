#pragma once

#include <cstdint>

// Memory the process can still take: what the kernel reports available (MemAvailable plus
// free swap), and no more than a cgroup memory limit leaves. The maximum value if unknown.
std::uint64_t availableMemoryBytes();

#pragma once

#include <cstdint>

// What threads take of an address-space limit (RLIMIT_AS, `ulimit -v`, `prlimit --as`).
//
// glibc gives every thread that allocates a malloc arena of its own, and reserves 64 MiB of
// address space for each, however little it uses; a thread's stack takes its reserve too. On
// every core, or with the GL driver's threads, that is most of a limit of a few hundred MiB
// before anything is built.

// Under an address-space limit, lets the malloc arenas reserve at most an eighth of it (one
// arena, the main heap, at the least); threads beyond that share the arenas there are. Does
// nothing without such a limit. Takes effect for threads that start allocating afterwards:
// the programs call it first thing in main, and the load path calls it too. Calls after the
// first change nothing.
void fitMallocArenasToAddressSpace();

// Address space one more thread may take: its stack and guard page, and an arena of its own
// unless the arenas are held to one.
std::uint64_t bytesPerExtraThread();

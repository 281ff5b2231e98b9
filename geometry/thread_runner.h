#pragma once

#include <chrono>
#include <cstddef>
#include <functional>

// Cores the program's workers may use: WIREVIEWER_THREADS when it names a positive number,
// otherwise the cores this process may run on (fewer than the machine's under taskset or in
// a container); at least 1.
unsigned usableCores();

struct RunOptions {
  // Threads that run parts at most, the calling thread included when it runs parts; 0 means
  // usableCores().
  unsigned threads = 0;
  // With `poll` set, the calling thread only watches: about every `interval` it calls poll(),
  // and false stops the handing out of parts. The calling thread runs parts itself only with
  // `threads` 1, or when the system starts no worker for it (polling between parts then).
  std::function<bool()> poll;
  std::chrono::milliseconds interval{40};
};

// Runs work(part) once for every part in [0, parts), handing parts out in ascending order
// to whichever thread is free. Geometry code stays single-threaded and is run by this.
//
// - A thread the system refuses to start (std::system_error, or std::bad_alloc for its
//   state) leaves its share to the threads that did start, down to the calling thread
//   alone: every part still runs.
// - The first exception a part throws stops the handing out of parts; once every part that
//   had started has finished, it is rethrown on the calling thread.
// - Returns false when poll() stopped it (some parts then never ran), true otherwise.
// Zero parts run nothing and return true.
bool runParts(std::size_t parts, const std::function<void(std::size_t part)>& work, const RunOptions& options = {});

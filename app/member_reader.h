#pragma once

#include <QObject>

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "wire_loading.h"

// Reads the curve files of a grid's members on a thread of its own, one at a time, so the
// window stays drawn and answers while they are read: the members of the page shown first,
// then the others in their order. Each read is handed to the GUI thread, with the lines its
// load would have written to standard output, in the order the reads end.
class MemberReader : public QObject {
 public:
  struct Read {
    std::size_t member = 0;
    LoadedWire loaded;
    std::string echo;  // the load's count lines, not yet written
  };

  // Reads `paths[i]` for every i that `wanted[i]` holds, with `options` (its echo and progress
  // are the reader's own). `arrived` runs on the GUI thread with the members read since it
  // last ran, in the order their reads ended.
  MemberReader(std::vector<std::string> paths, const std::vector<bool>& wanted, LoadOptions options,
               std::function<void(std::vector<Read>&)> arrived, QObject* parent = nullptr);
  // Stops after the member being read (its build cancelled) and drops what was not handed over.
  ~MemberReader() override;
  MemberReader(const MemberReader&) = delete;
  MemberReader& operator=(const MemberReader&) = delete;

  // Members [first, end) are read before any other still unread.
  void prefer(std::size_t first, std::size_t end);

  // For tests: every reader starts at most `reads` more members from now on, until the next
  // call; a negative count lifts the bound (the default).
  static void allowReads(long reads);

 private:
  void run();
  bool nextMember(std::size_t& member);
  void deliver();

  std::vector<std::string> paths_;
  LoadOptions options_;
  std::function<void(std::vector<Read>&)> arrived_;
  std::mutex mutex_;
  std::vector<bool> unread_;  // members not started yet
  std::size_t preferFirst_ = 0, preferEnd_ = 0;
  bool stop_ = false;
  std::vector<Read> done_;  // read, not handed over yet
  std::thread thread_;
};

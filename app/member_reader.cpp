/*
 * Loads members on a worker thread and hands the results to the thread this object lives in. run()
 * takes a member from nextMember(), loads it without holding a lock and appends it to done_; a
 * queued deliver() then passes the batch to the callback. mutex_ guards the unread flags, the
 * preferred range, stop_ and done_, which both threads use.
 */
#include "member_reader.h"

#include <QMetaObject>

#include <sstream>
#include <utility>

namespace {

// The tests' bound on reads started, shared by every reader: negative while there is none.
std::mutex gateMutex;
std::condition_variable gateChanged;
long readsAllowed = -1;

}  // namespace

void MemberReader::allowReads(long reads) {
  {
    const std::lock_guard<std::mutex> lock(gateMutex);
    readsAllowed = reads;
  }
  gateChanged.notify_all();
}

MemberReader::MemberReader(std::vector<std::string> paths, const std::vector<bool>& wanted, LoadOptions options,
                           std::function<void(std::vector<Read>&)> arrived, QObject* parent)
    : QObject(parent), paths_(std::move(paths)), options_(std::move(options)), arrived_(std::move(arrived)),
      unread_(wanted) {
  // One flag for each path: a shorter `wanted` leaves the remaining members unread, a longer one
  // is cut.
  unread_.resize(paths_.size(), false);
  // Messages are written with the member's lines, in the grid's order.
  options_.reportErrors = false;
  options_.echoTo = nullptr;
  options_.progress = [this](std::size_t, std::size_t) {
    const std::lock_guard<std::mutex> lock(mutex_);
    return !stop_;
  };
  // Started last, because run() uses the options and flags set up above at once.
  thread_ = std::thread([this] { run(); });
}

MemberReader::~MemberReader() {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  {
    // Wakes a reader held by the tests' bound.
    const std::lock_guard<std::mutex> lock(gateMutex);
  }
  // With gateMutex taken once after stop_ was set, a waiting reader either sees stop_ in its check
  // or is already asleep and gets this call; the notification cannot fall in between and be lost.
  gateChanged.notify_all();
  thread_.join();
}

void MemberReader::prefer(std::size_t first, std::size_t end) {
  const std::lock_guard<std::mutex> lock(mutex_);
  preferFirst_ = first;
  preferEnd_ = end;
}

bool MemberReader::nextMember(std::size_t& member) {
  {
    std::unique_lock<std::mutex> gate(gateMutex);
    // The locks nest here as gateMutex, then mutex_; taking them in the opposite order elsewhere
    // could deadlock.
    gateChanged.wait(gate, [this] {
      const std::lock_guard<std::mutex> lock(mutex_);
      return stop_ || readsAllowed != 0;
    });
    if (readsAllowed > 0) --readsAllowed;
  }
  const std::lock_guard<std::mutex> lock(mutex_);
  if (stop_) return false;
  const auto take = [this, &member](std::size_t first, std::size_t end) {
    for (std::size_t i = first; i < end && i < unread_.size(); ++i) {
      if (!unread_[i]) continue;
      unread_[i] = false;
      member = i;
      return true;
    }
    return false;
  };
  // With 8 unread members and prefer(4, 6), the order is 4, 5, 0, 1, 2, 3, 6, 7. The initial range
  // is empty, so it changes nothing.
  return take(preferFirst_, preferEnd_) || take(0, unread_.size());
}

void MemberReader::run() {
  std::size_t member = 0;
  while (nextMember(member)) {
    std::ostringstream echo;
    LoadOptions options = options_;
    options.echoTo = &echo;
    Read read;
    read.member = member;
    read.loaded = loadWire(paths_[member], options);
    read.echo = echo.str();
    const std::lock_guard<std::mutex> lock(mutex_);
    if (stop_) return;
    done_.push_back(std::move(read));
    // One call hands over every read that ended before it runs.
    if (done_.size() == 1) QMetaObject::invokeMethod(this, [this] { deliver(); }, Qt::QueuedConnection);
  }
}

void MemberReader::deliver() {
  std::vector<Read> reads;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    // Swapped out under the lock, so the callback runs without it: it may call prefer(), and the
    // reader can go on adding. The emptied list makes the next read post a new call.
    reads.swap(done_);
  }
  if (!reads.empty()) arrived_(reads);
}

// readCurveFile and readWholeFile: the echo on standard output, the one-line message on
// standard error, the model built, and the files that cannot be read.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "format_test_support.h"
#include "memory_budget.h"
#include "whole_file.h"
#include "wire_loading.h"
#include "wire_model.h"

namespace {

// The count includes the entries "." and ".." and the descriptor opendir itself holds, so only the
// difference between two calls means anything. It is 0 if the folder cannot be opened.
int openDescriptors() {
  int n = 0;
  if (DIR* d = ::opendir("/proc/self/fd")) {
    while (::readdir(d)) ++n;
    ::closedir(d);
  }
  return n;
}

// Counts line feeds, not lines: text without a final line feed counts one less.
std::size_t lineCount(const std::string& s) { return static_cast<std::size_t>(std::count(s.begin(), s.end(), '\n')); }

// Each test writes a file into the scratch folder, reads it through read(), then checks the model
// along with out_ and err_, which every read overwrites.
class CurveFile : public format_test::ScratchDir {
 protected:
  // Reads `path` into `model`, keeping what went to standard output and standard error.
  void read(const std::string& path, WireModel& model) {
    // Google Test allows one capture per stream at a time, so both must be fetched again before
    // the next read.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    readCurveFile(path, model);
    err_ = testing::internal::GetCapturedStderr();
    out_ = testing::internal::GetCapturedStdout();
  }

  // read() in a forked child that gives up root for nobody (uid and gid 65534) first; its
  // standard output and error come back through a pipe.
  bool readAsNobody(const std::string& path) {
    int fds[2];
    if (::pipe(fds) != 0) return false;
    // Text still buffered here would be copied into the child and could come out twice or end up
    // in the child's capture.
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid < 0) return false;
    if (pid == 0) {
      ::close(fds[0]);
      constexpr id_t kNobody = 65534;
      // The order matters: once setuid has given up root, the process may no longer change its
      // groups or gid. Exit code 2 makes the parent return false.
      if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) ::_exit(2);
      WireModel model;
      read(path, model);
      // The length of out_ goes first because out_ holds line feeds itself: an echo of "2\n3\n"
      // and a message "x" travel as "4\n2\n3\nx".
      const std::string reply = std::to_string(out_.size()) + "\n" + out_ + err_;
      // The reply must go out in one whole write; a short or failed one ends the child with code
      // 3.
      const bool sent = ::write(fds[1], reply.data(), reply.size()) == static_cast<ssize_t>(reply.size());
      ::_exit(sent ? 0 : 3);
    }
    ::close(fds[1]);
    // The loop sees the end only once every write end is closed, which is why the parent closes
    // its own first. Reading before waitpid keeps the child from blocking on a full pipe.
    std::string reply;
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(fds[0], buffer, sizeof buffer)) > 0) reply.append(buffer, static_cast<std::size_t>(n));
    ::close(fds[0]);
    int status = 0;
    // On this and the other failure returns, out_ and err_ keep what they held before.
    if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return false;
    const std::size_t newline = reply.find('\n');
    if (newline == std::string::npos) return false;
    const std::size_t outSize = std::stoul(reply.substr(0, newline));
    out_ = reply.substr(newline + 1, outSize);
    err_ = reply.substr(newline + 1 + outSize);
    return true;
  }

  // A model that must be replaced whole by the next read.
  static WireModel previousModel() {
    // Two curves of three points that none of the test files contain, so anything left over from
    // them shows up in the comparisons.
    return WireModel({{{0, 0, 0}, {1, 0, 0}, {2, 1, 0}}, {{0, 0, 1}, {0, 1, 1}, {1, 1, 1}}}, {}, 20, 2.0);
  }

  void expectOneMessage(const std::string& path, const std::string& fragment) const {
    EXPECT_EQ(lineCount(err_), 1u) << err_;
    // rfind from position 0 can match only at the start, so this is a prefix test. The path is
    // compared as given, so it does not suit paths the message prints in escaped form.
    EXPECT_EQ(err_.rfind(path + ": ", 0), 0u) << err_;
    EXPECT_NE(err_.find(fragment), std::string::npos) << err_;
  }

  std::string out_;
  std::string err_;
};

TEST_F(CurveFile, ExampleFileEchoesItsCountsAndBuildsTheModel) {
  const std::string path = write("example.cve", "2\n3\n0 0 0\n1 0 0.5\n2 1 -1e-1\n2\n0 1 0\n0 2 0\n");
  WireModel model = previousModel();
  read(path, model);
  // The echo holds the curve count, then the point count of each curve as it is reached.
  EXPECT_EQ(out_, "2\n3\n2\n");
  EXPECT_EQ(err_, "");
  ASSERT_EQ(model.polylines.size(), 2u);
  EXPECT_EQ(model.polylines[0], (Polyline{{0, 0, 0}, {1, 0, 0.5}, {2, 1, -1e-1}}));
  EXPECT_EQ(model.polylines[1], (Polyline{{0, 1, 0}, {0, 2, 0}}));
  EXPECT_EQ(model.samplesPerSegment, 20);
  EXPECT_EQ(model.parameter, 2.0);
  EXPECT_TRUE(model.constraints.empty());
  ASSERT_EQ(model.samples.size(), 2u);
  EXPECT_EQ(model.samples[0].size(), 39u);  // (3 - 1) * 19 + 1
  EXPECT_EQ(model.samples[1].size(), 20u);
  EXPECT_EQ(model.tubes.size(), 2u);
}

TEST_F(CurveFile, CountsAreEchoedInPlainDecimal) {
  WireModel model;
  // The sign and the leading zeros are gone from the echo: the parsed numbers 1 and 7 are printed,
  // not the text of the file.
  read(write("zeros.cve", "+0001\n007\n0 0 0\n1 0 0\n2 0 0\n3 0 0\n4 0 0\n5 0 0\n6 1 0\n"), model);
  EXPECT_EQ(out_, "1\n7\n");
  EXPECT_EQ(err_, "");
  ASSERT_EQ(model.polylines.size(), 1u);
  EXPECT_EQ(model.polylines[0].size(), 7u);
}

TEST_F(CurveFile, MalformedFileEchoesOnlyTheCountsReadAndKeepsTheCompletePoints) {
  const std::string path = write("bad.cve", "3\n2\n0 0 0\n1 1 1\n4\n0 0 0\n1 2 3\n1 1,5 0\n2 2 2\n");
  WireModel model = previousModel();
  read(path, model);
  EXPECT_EQ(out_, "3\n2\n4\n");
  expectOneMessage(path, "line 8: y of point 3 of curve 2 is \"1,5\", not a number");
  ASSERT_EQ(model.polylines.size(), 2u);
  EXPECT_EQ(model.polylines[0], (Polyline{{0, 0, 0}, {1, 1, 1}}));
  EXPECT_EQ(model.polylines[1], (Polyline{{0, 0, 0}, {1, 2, 3}}));
  EXPECT_EQ(model.samples.size(), 2u);
  EXPECT_EQ(model.tubes.size(), 2u);
}

TEST_F(CurveFile, HugeDeclaredCountEndsAtOnceWithAMessage) {
  // No machine could reserve room for 10^18 points, so the declared count must not decide an
  // allocation. It is still echoed, since it was read before the points ran out.
  const std::string path = write("huge.cve", "1\n1000000000000000000\n1 2 3\n");
  WireModel model;
  read(path, model);
  EXPECT_EQ(out_, "1\n1000000000000000000\n");
  expectOneMessage(path, "line 3: file ends before the x of point 2 of curve 1 (1000000000000000000 points declared)");
  ASSERT_EQ(model.polylines.size(), 1u);
  EXPECT_EQ(model.polylines[0], (Polyline{{1, 2, 3}}));
}

TEST_F(CurveFile, GroupFileGivenAsCurveFileIsMalformed) {
  // The very first token fails as a curve count, so nothing is echoed and the previous model gives
  // way to an empty one.
  const std::string path = write("four.grp", "helix.cve\nknot.cve\n");
  WireModel model = previousModel();
  read(path, model);
  EXPECT_EQ(out_, "");
  expectOneMessage(path, "line 1: curve count is \"helix.cve\", not an unsigned decimal integer");
  EXPECT_TRUE(model.polylines.empty());
  EXPECT_TRUE(model.samples.empty());
}

// Files that cannot be read at all: one message, nothing echoed, the previous model gone.
TEST_F(CurveFile, MissingFileDirectoryFifoAndNulPathGiveAnEmptyModel) {
  // A plain blocking open of a fifo waits for a writer, so a reader that tried it would hang here
  // instead of failing.
  const std::string fifo = dir_ + "/pipe.cve";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // The NUL path begins with the name of a readable curve file; cut at the NUL, it would open that
  // file and succeed. The entry after it needs the same a.cve to exist, which holds because the
  // entries are initialized in order.
  const struct {
    std::string path;
    const char* fragment;
  } cases[] = {
      {dir_ + "/missing.cve", "cannot open: No such file or directory"},
      {dir_, "cannot read: it is a directory"},
      {fifo, "cannot read: it is not a regular file"},
      {write("a.cve", "1 1 0 0 0") + std::string(1, '\0') + "junk", "cannot open: the path holds a NUL byte"},
      {dir_ + "/a.cve/inside", "cannot open: Not a directory"},
      {"", "cannot open: No such file or directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fragment);
    WireModel model = previousModel();
    read(c.path, model);
    EXPECT_EQ(out_, "");
    EXPECT_EQ(lineCount(err_), 1u) << err_;
    EXPECT_NE(err_.find(c.fragment), std::string::npos) << err_;
    EXPECT_TRUE(model.polylines.empty());
    EXPECT_TRUE(model.samples.empty());
    EXPECT_TRUE(model.tubes.empty());
  }
}

// Root reads every file, so as root the read runs in a child process that has become nobody.
TEST_F(CurveFile, FileWithoutReadPermissionGivesAMessage) {
  const std::string path = write("locked.cve", "1 1 0 0 0");
  ASSERT_EQ(::chmod(path.c_str(), 0), 0);
  if (::geteuid() == 0) {
    ASSERT_EQ(::chmod(dir_.c_str(), 0755), 0);  // nobody may look into the folder, not into the file
    ASSERT_TRUE(readAsNobody(path)) << "the child could not give up root for nobody or did not report back";
  } else {
    WireModel model;
    read(path, model);
  }
  // Both branches leave their result in out_ and err_, so the checks are shared.
  EXPECT_EQ(out_, "");
  expectOneMessage(path, "cannot open: Permission denied");
}

// A sparse file larger than the machine's memory is refused before anything is allocated.
TEST_F(CurveFile, FileLargerThanMemoryIsRefused) {
  const std::string path = write("sparse.cve", "");
  const long long memory = static_cast<long long>(::sysconf(_SC_PHYS_PAGES)) * ::sysconf(_SC_PAGESIZE);
  // truncate sets the length without writing data, 1 GiB above physical memory. A file system that
  // refuses such a length skips the test.
  if (::truncate(path.c_str(), memory + (1ll << 30)) != 0) GTEST_SKIP() << "no sparse files here";
  WireModel model = previousModel();
  read(path, model);
  EXPECT_EQ(out_, "");
  expectOneMessage(path, "more than the memory of this machine");
  EXPECT_TRUE(model.polylines.empty());
}

TEST_F(CurveFile, MessagePathStaysOnOneLine) {
  const std::string path = write("two\nlines.cve", "x");
  WireModel model;
  read(path, model);
  EXPECT_EQ(lineCount(err_), 1u) << err_;
  // The line feed in the name is printed as the four characters \x0a, which keeps the message on
  // one line. The raw path is therefore not its prefix, and expectOneMessage cannot be used.
  EXPECT_NE(err_.find("two\\x0alines.cve: line 1: curve count is \"x\""), std::string::npos) << err_;
}

TEST_F(CurveFile, LeavesNoFileOpen) {
  const std::string good = write("good.cve", "1 3 0 0 0 1 0 0 2 1 0");
  const std::string bad = write("bad.cve", "1 3 0 0 0 1 0");
  // Taken after both files are written, so only the reads lie between the two counts.
  const int before = openDescriptors();
  // One path for each way out: a full read, a file that ends inside its second point, a directory
  // and a missing file.
  for (const std::string& path : {good, bad, dir_, dir_ + "/missing.cve"}) {
    WireModel model;
    read(path, model);
  }
  EXPECT_EQ(openDescriptors(), before);
}

// A second curve whose model needs more memory than the machine has left: both curves are
// kept, without tubes, and the process does not run out of memory building them.
TEST_F(CurveFile, ModelLargerThanMemoryKeepsEveryCurveWithoutTubes) {
  const std::uint64_t available = availableMemoryBytes();
  // One and a half times the available bytes over 19 * 1300, plus 1. With 8,000,000,000 bytes
  // available that is 323886 + 161943 + 1 = 485830 points, about 2.9 MB of text at 6 bytes a line.
  const std::uint64_t points = available / (19 * 1300) + available / (19 * 1300) / 2 + 1;
  if (points > 20000000) GTEST_SKIP() << "too much memory here to exceed it with a small file";
  std::string text = "2\n4\n0 0 0\n1 0 0\n2 1 0\n3 1 1\n" + std::to_string(points) + "\n";
  // Reserving the whole size at once avoids regrowing, which would hold two copies of the text for
  // a while.
  text.reserve(text.size() + points * 6);
  for (std::uint64_t i = 0; i < points; ++i) text += "0 0 0\n";
  const std::string path = write("big.cve", text);
  // Swapping with an empty temporary gives the buffer back, where clear() would keep its capacity;
  // the text should not take up memory while the model is built.
  std::string().swap(text);
  WireModel model = previousModel();
  read(path, model);
  EXPECT_EQ(out_, "2\n4\n" + std::to_string(points) + "\n");
  expectOneMessage(path, "; every curve is shown, without tubes");
  EXPECT_NE(err_.find("the model of all 2 curves with tubes needs about"), std::string::npos) << err_;
  ASSERT_EQ(model.polylines.size(), 2u);
  EXPECT_EQ(model.polylines[0], (Polyline{{0, 0, 0}, {1, 0, 0}, {2, 1, 0}, {3, 1, 1}}));
  EXPECT_EQ(model.polylines[1].size(), points);
  ASSERT_EQ(model.samples.size(), 2u);
  EXPECT_EQ(model.samples[0].size(), 58u);
  // The long curve is still sampled in full; only the tubes are left out.
  EXPECT_EQ(model.samples[1].size(), (points - 1) * 19 + 1);
  ASSERT_EQ(model.tubes.size(), 2u);
  // The tube list keeps one entry per curve, each an empty mesh, so indices still match the
  // polylines.
  EXPECT_TRUE(model.tubes[0].contours.empty() && model.tubes[1].contours.empty());
}

TEST(WholeFile, ReadsRegularFilesThatClaimSizeZero) {
  std::string text;
  std::string error;
  // Files under /proc report size 0 yet yield text, so a reader that stopped at the reported size
  // would return nothing.
  ASSERT_TRUE(readWholeFile("/proc/self/status", text, error)) << error;
  EXPECT_NE(text.find("Name:"), std::string::npos);
  EXPECT_EQ(error, "");
}

// sysfs files claim a size of a page and hold less, like a file that shrank after its size
// was taken: what is there is read, and the end comes early without an error.
TEST(WholeFile, FileShorterThanItsSizeGivesWhatIsThere) {
  const char* const path = "/sys/kernel/mm/transparent_hugepage/enabled";
  struct stat info {};
  if (::stat(path, &info) != 0 || info.st_size == 0) GTEST_SKIP() << "no sysfs file of nonzero size";
  std::string text;
  std::string error;
  ASSERT_TRUE(readWholeFile(path, text, error)) << error;
  // The kernel gives a short line such as "always [madvise] never", 23 bytes with its line feed,
  // against a claimed size of a page.
  EXPECT_LT(text.size(), static_cast<std::size_t>(info.st_size));
  EXPECT_NE(text.find("madvise"), std::string::npos) << text;
  // A text left at the claimed size would end in padding; the line feed at the end shows it was
  // cut to the bytes read.
  EXPECT_EQ(text.back(), '\n');
}

}  // namespace

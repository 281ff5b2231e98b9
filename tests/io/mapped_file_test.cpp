// MappedFile: the bytes of what the whole-file reader reads, mapped where it can be; a file
// cut while it is mapped reads zeros beyond its new end instead of ending the program, and
// says how much is left. The cuts run in child processes: the SIGBUS handler stays installed
// in a process for good, and a fault it does not answer ends the process.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "child_process.h"
#include "format_test_support.h"
#include "mapped_file.h"
#include "whole_file.h"

namespace {

using format_test::ScratchDir;
using testing_support::ChildEnd;
using testing_support::runInChild;

const std::size_t kPage = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));

// Byte i of the test files: never zero, so a zero shows a lost byte.
char patternByte(std::size_t i) { return static_cast<char>(1 + (i * 7) % 251); }

std::string pattern(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = patternByte(i);
  return bytes;
}

class MappedFileTest : public ScratchDir {};

TEST_F(MappedFileTest, OpensWhatTheWholeFileReaderOpensWithItsMessages) {
  const std::string fifo = dir_ + "/fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const struct {
    const char* name;
    std::string path;
    bool mapped;
  } cases[] = {
      {"a regular file", write("file.bin", pattern(3 * kPage + 5)), true},
      {"an empty file", write("empty.bin", ""), false},
      {"a file of size 0 with content", "/proc/self/stat", false},
      {"a directory", dir_, false},
      {"a FIFO", fifo, false},
      {"a missing file", dir_ + "/missing", false},
      {"a NUL byte in the path", std::string("a\0b", 3), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string expected, expectedError, error;
    const bool readable = readWholeFile(c.path, expected, expectedError);
    const std::shared_ptr<MappedFile> file = MappedFile::open(c.path, error);
    ASSERT_EQ(file != nullptr, readable);
    if (!readable) {
      EXPECT_EQ(error, expectedError);
      continue;
    }
    EXPECT_EQ(file->mapped(), c.mapped);
    EXPECT_EQ(file->backedBytes(), file->bytes().size());
    EXPECT_FALSE(file->recheck());
    // procfs gives its own numbers at every read; only its start stays.
    if (c.path.rfind("/proc/", 0) == 0) {
      EXPECT_EQ(file->bytes().substr(0, 8), std::string_view(expected).substr(0, 8));
    } else {
      EXPECT_EQ(file->bytes(), expected);
    }
  }
}

TEST_F(MappedFileTest, BeyondEveryGuardSlotAFileIsReadIntoMemory) {
  const std::string path = write("file.bin", pattern(kPage + 1));
  std::vector<std::shared_ptr<MappedFile>> open;
  std::string error;
  for (int i = 0; i < GuardedRegion::kMaxRegions; ++i) {
    open.push_back(MappedFile::open(path, error));
    ASSERT_NE(open.back(), nullptr);
    ASSERT_TRUE(open.back()->mapped()) << i;
  }
  const std::shared_ptr<MappedFile> extra = MappedFile::open(path, error);
  ASSERT_NE(extra, nullptr);
  EXPECT_FALSE(extra->mapped());
  EXPECT_EQ(extra->bytes(), pattern(kPage + 1));
  open.pop_back();
  EXPECT_TRUE(MappedFile::open(path, error)->mapped());
}

// Cut to two pages and 50 bytes: the rest of the third page reads zeros from the kernel, the
// pages after it fault and read the handler's zeros. The bytes lost stay lost when the file
// grows again.
TEST_F(MappedFileTest, ACutFileReadsZerosBeyondItsNewEndAndSaysWhatIsLeft) {
  const std::size_t size = 5 * kPage + 100, cut = 2 * kPage + 50, dataOffset = 100;
  const std::string path = write("file.bin", pattern(size));
  const ChildEnd end = runInChild([&](std::string& said) {
    std::string error;
    const std::shared_ptr<MappedFile> file = MappedFile::open(path, error);
    if (file == nullptr || !file->mapped()) return said = "not mapped: " + error, 1;
    file->setTriplets(dataOffset, 12);
    if (*file->availableTriplets() != (size - dataOffset) / 12) return said = "triplets before the cut", 2;
    if (::truncate(path.c_str(), static_cast<off_t>(cut)) != 0) return said = "truncate", 3;
    const std::string_view bytes = file->bytes();
    for (std::size_t i = 0; i < size; ++i) {
      if (bytes[i] != (i < cut ? patternByte(i) : '\0')) return said = "byte " + std::to_string(i), 4;
    }
    // The first fault was on the fourth page: the loss is known to the page.
    if (file->backedBytes() != 3 * kPage) return said = "backed " + std::to_string(file->backedBytes()), 5;
    if (!file->recheck() || file->backedBytes() != cut) return said = "recheck " + std::to_string(file->backedBytes()), 6;
    if (*file->availableTriplets() != (cut - dataOffset) / 12) return said = "triplets after the cut", 7;
    format_test::writeFile(path, pattern(size));
    for (std::size_t i = 3 * kPage; i < size; ++i) {
      if (bytes[i] != '\0') return said = "regrown byte " + std::to_string(i), 8;
    }
    // Written anew from its start (through a truncation to nothing): what the leading pages
    // hold now is not what was read, so none of it stays.
    if (!file->recheck() || file->backedBytes() != 0 || file->state().change != MappedFile::Change::rewritten) {
      return said = "regrown backed " + std::to_string(file->backedBytes()), 9;
    }
    if (*file->availableTriplets() != 0) return said = "triplets after the rewrite", 10;
    return 0;
  });
  EXPECT_TRUE(end.exited) << "ended by signal " << end.signal;
  EXPECT_EQ(end.code, 0) << end.said;
}

// A fault in memory no guard holds is not swallowed: it ends the process as it would without
// the handler (or is reported by a sanitizer, which then ends it).
TEST_F(MappedFileTest, AFaultOutsideEveryGuardedFileStillEndsTheProgram) {
  const std::string guarded = write("guarded.bin", pattern(2 * kPage));
  const std::string other = write("other.bin", pattern(4 * kPage));
  const ChildEnd end = runInChild([&](std::string& said) {
    std::string error;
    const std::shared_ptr<MappedFile> file = MappedFile::open(guarded, error);
    const int fd = ::open(other.c_str(), O_RDONLY);
    void* map = ::mmap(nullptr, 4 * kPage, PROT_READ, MAP_PRIVATE, fd, 0);
    if (file == nullptr || !file->mapped() || map == MAP_FAILED) return said = "setup", 1;
    if (::truncate(other.c_str(), static_cast<off_t>(kPage)) != 0) return said = "truncate", 1;
    volatile char c = static_cast<const char*>(map)[3 * kPage];
    (void)c;
    said = "survived";
    return 0;
  });
  EXPECT_NE(end.said, "survived");
  EXPECT_FALSE(end.exited && end.code == 0);
  if (!end.exited) {
    EXPECT_EQ(end.signal, SIGBUS);
  }
}

}  // namespace

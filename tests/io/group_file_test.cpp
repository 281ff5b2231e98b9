// Names derived during a group load, the reading of names from a group file, and the
// reading of a whole group file.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <locale>
#include <sstream>
#include <string>
#include <vector>

#include "group_file.h"
#include "shown_bytes.h"

namespace {

// Collects names until readNextName reports false, which happens at the end of the input and on a
// fault alike. Names read before a fault are therefore kept, and a caller that needs to tell the
// two apart must look elsewhere. The stream is left failed.
std::vector<std::string> allNames(std::istream& in) {
  std::vector<std::string> names;
  std::string name;
  while (readNextName(in, name)) names.push_back(name);
  return names;
}

// A string literal reaches this overload through std::string and so ends at its first NUL. Text
// with NUL bytes has to go in as a stream built with an explicit length.
std::vector<std::string> allNames(const std::string& text) {
  std::istringstream in(text);
  return allNames(in);
}

TEST(GroupFile, WorkedExample) {
  const std::string path = "/data/wires/set1.grp";
  const std::string dir = groupDirectory(path);
  EXPECT_EQ(dir, "/data/wires");
  EXPECT_EQ(groupSnapshotNameFor(path), "/data/wires/set1.png");

  const std::vector<std::string> names = allNames("a.cve b.cve\nc.cve\n");
  ASSERT_EQ(names, (std::vector<std::string>{"a.cve", "b.cve", "c.cve"}));
  const char* const paths[] = {"/data/wires/a.cve", "/data/wires/b.cve", "/data/wires/c.cve"};
  const char* const snapshots[] = {"a.png", "b.png", "c.png"};
  // The ASSERT_EQ above fixes names at three entries, which keeps the index within both arrays.
  for (std::size_t i = 0; i < names.size(); ++i) {
    EXPECT_EQ(curvePathFor(dir, names[i]), paths[i]);
    EXPECT_EQ(snapshotNameFor(names[i]), snapshots[i]);
  }
}

struct GroupText {
  const char* text;
  std::vector<std::string> names;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// GroupText. Without it a failing case would be printed as the raw bytes of the struct.
void PrintTo(const GroupText& c, std::ostream* os) { *os << shown(std::string(c.text)); }

class GroupFileNames : public testing::TestWithParam<GroupText> {};

TEST_P(GroupFileNames, AreTheRunsBetweenWhiteSpace) { EXPECT_EQ(allNames(GetParam().text), GetParam().names); }

const std::vector<std::string> kThree{"a.cve", "b.cve", "c.cve"};
// The first four layouts differ only in their separators and must give the same three names. Empty
// text and text of white space alone give none. Numbers get no special treatment: "1 2 0 0 0" adds
// five names.
INSTANTIATE_TEST_SUITE_P(
    Layouts, GroupFileNames,
    testing::Values(GroupText{"a.cve\nb.cve\nc.cve\n", kThree}, GroupText{"a.cve\nb.cve\nc.cve", kThree},
                    GroupText{"a.cve\tb.cve  c.cve", kThree}, GroupText{"\r\n a.cve\r\n\tb.cve\v\fc.cve \r\n\n", kThree},
                    GroupText{"", {}}, GroupText{" \t\r\n\v\f \n", {}}, GroupText{"one", {"one"}},
                    GroupText{"/abs/x.cve ../up.cve sub/dir.d/y", {"/abs/x.cve", "../up.cve", "sub/dir.d/y"}},
                    GroupText{"\xc3\xa9t\xc3\xa9.cve 1 2 0 0 0", {"\xc3\xa9t\xc3\xa9.cve", "1", "2", "0", "0", "0"}}));

// The initial "left over" shows that a call replaces the old content instead of appending to it.
// The name "b" ends at the end of the text with no separator and still counts; only the call after
// it fails.
TEST(GroupFile, ReadingStopsOnAFailedStreamAndAtTheEnd) {
  std::istringstream in("a b");
  std::string name = "left over";
  EXPECT_TRUE(readNextName(in, name));
  EXPECT_EQ(name, "a");
  EXPECT_TRUE(readNextName(in, name));
  EXPECT_EQ(name, "b");
  EXPECT_FALSE(readNextName(in, name));
  EXPECT_TRUE(in.fail());
  EXPECT_FALSE(readNextName(in, name));

  std::istringstream failed("a b");
  // The text still holds two names here, so a false result shows that the state of the stream is
  // respected before any byte is taken.
  failed.setstate(std::ios_base::failbit);
  EXPECT_FALSE(readNextName(failed, name));
}

// A ctype that also counts "y" as white space, as a stream's locale might.
class YIsSpace : public std::ctype<char> {
 public:
  // The base class keeps the pointer and, by default, does not free it, so the table must outlive
  // each locale that holds this facet.
  YIsSpace() : std::ctype<char>(table()) {}

 private:
  // The static vector is copied from the classic table once and lives until the program ends.
  // Or-ing in the space bit keeps the other classes of 'y', and the cast keeps the index
  // non-negative for a char type that is signed.
  static const mask* table() {
    static std::vector<mask> t(classic_table(), classic_table() + table_size);
    t[static_cast<unsigned char>('y')] |= space;
    return t.data();
  }
};

// White space is the classic set whatever locale the stream carries; NUL is a name byte.
TEST(GroupFile, NamesIgnoreTheStreamsLocaleAndKeepNulBytes) {
  // The length 7 is needed because a plain literal would stop at the NUL, after one byte. A reader
  // that followed the stream's locale would split the first name at 'y'; here its five bytes stay
  // together.
  std::istringstream in(std::string("x\0y\xa0z w", 7));
  // The locale takes ownership of the facet, which is why the bare new needs no delete.
  in.imbue(std::locale(std::locale::classic(), new YIsSpace));
  EXPECT_EQ(allNames(in), (std::vector<std::string>{std::string("x\0y\xa0z", 5), "w"}));
}

TEST(GroupFile, OverlongNameFailsTheStreamInsteadOfGrowingWithoutBound) {
  // A name of exactly kMaxGroupNameBytes passes and one byte more fails. After that "b.cve" is
  // never reached, as the stream stays failed.
  std::istringstream in("a.cve " + std::string(kMaxGroupNameBytes, 'n') + " " +
                        std::string(kMaxGroupNameBytes + 1, 'm') + " b.cve");
  std::string name;
  ASSERT_TRUE(readNextName(in, name));
  ASSERT_TRUE(readNextName(in, name));
  EXPECT_EQ(name.size(), kMaxGroupNameBytes);
  testing::internal::CaptureStderr();
  EXPECT_FALSE(readNextName(in, name));
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(in.fail());
  EXPECT_FALSE(readNextName(in, name));
  // One newline means one line of message: the fault is reported once, not per byte.
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  EXPECT_NE(err.find("longer than 65536 bytes"), std::string::npos) << err;
}

struct SnapshotCase {
  const char* name;
  const char* snapshot;
};

void PrintTo(const SnapshotCase& c, std::ostream* os) { *os << shown(std::string(c.name)); }

class GroupFileSnapshotName : public testing::TestWithParam<SnapshotCase> {};

// The result is the name through its last dot plus "png": "x.y.cve" keeps "x.y." and gives
// "x.y.png". With no dot nothing is kept, so "noext" gives "png". Slashes are not looked at, so
// "sub.d/wire" is cut in its folder and gives "sub.png".
TEST_P(GroupFileSnapshotName, KeepsTheNameUpToItsLastDot) {
  EXPECT_EQ(snapshotNameFor(GetParam().name), GetParam().snapshot);
}

INSTANTIATE_TEST_SUITE_P(Names, GroupFileSnapshotName,
                         testing::Values(SnapshotCase{"a.cve", "a.png"}, SnapshotCase{"x.y.cve", "x.y.png"},
                                         SnapshotCase{"noext", "png"}, SnapshotCase{"trailing.", "trailing.png"},
                                         SnapshotCase{".hidden", ".png"}, SnapshotCase{"sub.d/wire", "sub.png"},
                                         SnapshotCase{"\xc3\xa9.cve", "\xc3\xa9.png"}, SnapshotCase{"", "png"}));

struct GroupPathCase {
  const char* path;
  const char* directory;
  const char* snapshot;
};

void PrintTo(const GroupPathCase& c, std::ostream* os) { *os << shown(std::string(c.path)); }

class GroupFilePath : public testing::TestWithParam<GroupPathCase> {};

TEST_P(GroupFilePath, GivesDirectoryAndSnapshotName) {
  const std::string path = GetParam().path;
  EXPECT_EQ(groupDirectory(path), GetParam().directory);
  EXPECT_EQ(groupSnapshotNameFor(path), GetParam().snapshot);
}

// Unlike snapshotNameFor, a path with no dot at all keeps its whole text and gains ".png". The
// last dot is again sought in the whole path, so "/data/my.wires/set1" becomes "/data/my.png". A
// bare file name has the directory ".", and a file in the root has an empty one.
INSTANTIATE_TEST_SUITE_P(
    Paths, GroupFilePath,
    testing::Values(GroupPathCase{"/data/wires/set1.grp", "/data/wires", "/data/wires/set1.png"},
                    GroupPathCase{"/data/wires/set1", "/data/wires", "/data/wires/set1.png"},
                    GroupPathCase{"/data/my.wires/set1", "/data/my.wires", "/data/my.png"},
                    GroupPathCase{"/data/a.b.grp", "/data", "/data/a.b.png"},
                    GroupPathCase{"/set1.grp", "", "/set1.png"},
                    GroupPathCase{"set1.grp", ".", "set1.png"},
                    GroupPathCase{"/d\xc3\xa9/\xc3\xa9.grp", "/d\xc3\xa9", "/d\xc3\xa9/\xc3\xa9.png"},
                    // Bytes that are no UTF-8 stay as they are.
                    GroupPathCase{"/d\xe9.x/s\xff.grp", "/d\xe9.x", "/d\xe9.x/s\xff.png"}));

// The join is plain text: directory, slash, name. An absolute name is not taken as absolute and
// ".." is not resolved. The empty directory of a group in the root gives "/a.cve", which is the
// right path there.
TEST(GroupFile, CurvePathJoinsEveryNameToTheDirectory) {
  EXPECT_EQ(curvePathFor("/data/wires", "/etc/abs.cve"), "/data/wires//etc/abs.cve");
  EXPECT_EQ(curvePathFor("/data/wires", "../up.cve"), "/data/wires/../up.cve");
  EXPECT_EQ(curvePathFor("", "a.cve"), "/a.cve");
  EXPECT_EQ(curvePathFor(".", "a.cve"), "./a.cve");
  EXPECT_EQ(curvePathFor("/d", "\xc3\xa9t\xc3\xa9.cve"), "/d/\xc3\xa9t\xc3\xa9.cve");
  EXPECT_EQ(curvePathFor("/d\xe9", "\xff\xfe.cve"), "/d\xe9/\xff\xfe.cve");
}

// Only the end of the path counts: ".grp" alone qualifies, while a folder named "d.grp" or a space
// after the extension does not.
TEST(GroupFile, GroupFilesAreKnownByTheirExtensionInAnyCase) {
  for (const char* path : {"set.grp", "/a/b/SET.GRP", "x.Grp", ".grp", "/d.grp/set.grp"}) EXPECT_TRUE(isGroupFile(path)) << path;
  for (const char* path : {"set.cve", "set.grp.cve", "grp", "set.gr", "/d.grp/set", "", "set.grp "})
    EXPECT_FALSE(isGroupFile(path)) << path;
}

// A whole group file read from disk: every name, the names before a fault, or none.
class GroupFileRead : public testing::Test {
 protected:
  // The stream closes on return, so the bytes are in the file before the caller opens the path.
  // Writing the same name again replaces the old content.
  std::string write(const std::string& name, const std::string& text) {
    const std::string path = dir_ + "/" + name;
    std::ofstream out(path, std::ios::binary);
    out << text;
    return path;
  }
  void SetUp() override {
    // mkdtemp overwrites the X's in place, so this must be a writable array and not a pointer to a
    // literal.
    char pattern[] = "/tmp/group_file_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    // rmdir removes only an empty directory, so a test that writes a file under another name must
    // add it to this list. Removing a name the test did not create fails harmlessly.
    for (const char* name : {"set.grp", "long.grp", "pipe.grp"}) std::remove((dir_ + "/" + name).c_str());
    rmdir(dir_.c_str());
  }
  std::string dir_;
};

TEST_F(GroupFileRead, EveryNameOfAReadableFile) {
  const GroupFile group = readGroupFile(write("set.grp", "a.cve b.cve\n\xff\xfe.cve\n"));
  EXPECT_TRUE(group.opened);
  EXPECT_TRUE(group.complete());
  EXPECT_EQ(group.problem, "");
  EXPECT_EQ(group.names, (std::vector<std::string>{"a.cve", "b.cve", "\xff\xfe.cve"}));
}

struct VolumeCase {
  const char* text;
  std::vector<std::string> names;
  std::vector<std::string> volumes;  // of each name, relative to the group's folder; "" for none
};

// A NIfTI name is the volume of the curve files after it, until the next one; it is no
// member of its own.
TEST_F(GroupFileRead, VolumesNamedGoUnderTheCurveFilesAfterThem) {
  // In the second case t1.nii covers a.tck and b.tck, across the line break, until fa.nii.gz takes
  // over for c.tck. Of two volumes in a row the later one holds, and a volume with nothing after
  // it is dropped. "nii", ".nii" and "b.nii.gzx" count as curve files.
  const std::vector<VolumeCase> cases{
      {"a.cve b.tck\n", {"a.cve", "b.tck"}, {"", ""}},
      {"t1.nii a.tck b.tck\nfa.nii.gz c.tck\n", {"a.tck", "b.tck", "c.tck"}, {"t1.nii", "t1.nii", "fa.nii.gz"}},
      {"a.tck T1.NII.GZ b.tck\n", {"a.tck", "b.tck"}, {"", "T1.NII.GZ"}},
      {"a.tck t1.nii\n", {"a.tck"}, {""}},
      {"t1.nii fa.nii a.tck\n", {"a.tck"}, {"fa.nii"}},
      {"sub/t1.nii a.tck nii .nii b.nii.gzx\n", {"a.tck", "nii", ".nii", "b.nii.gzx"},
       {"sub/t1.nii", "sub/t1.nii", "sub/t1.nii", "sub/t1.nii"}},
  };
  for (const VolumeCase& c : cases) {
    SCOPED_TRACE(c.text);
    const GroupFile group = readGroupFile(write("set.grp", c.text));
    EXPECT_TRUE(group.complete());
    EXPECT_EQ(group.names, c.names);
    // volumePaths runs parallel to names, with an empty entry where there is no volume. The size
    // is asserted because the loop indexes by it.
    ASSERT_EQ(group.volumePaths.size(), c.volumes.size());
    for (std::size_t i = 0; i < c.volumes.size(); ++i) {
      EXPECT_EQ(group.curvePaths[i], dir_ + "/" + c.names[i]);
      EXPECT_EQ(group.volumePaths[i], c.volumes[i].empty() ? std::string() : dir_ + "/" + c.volumes[i]);
    }
  }
  // A fault is numbered among all the names, the volumes' too.
  const GroupFile group = readGroupFile(write("set.grp", "t1.nii a.cve " + std::string(kMaxGroupNameBytes + 1, 'n')));
  // The names count t1.nii as 1 and a.cve as 2, so the overlong one is 3, although only a.cve is a
  // member before it.
  EXPECT_EQ(group.problem, "name 3 is longer than 65536 bytes; no further names are read");
}

TEST_F(GroupFileRead, AnOverlongNameKeepsTheNamesBeforeItAndSaysWhich) {
  testing::internal::CaptureStderr();
  const GroupFile group =
      readGroupFile(write("long.grp", "a.cve b.cve " + std::string(kMaxGroupNameBytes + 1, 'n') + " c.cve\n"));
  // The reason is the caller's to show: nothing goes to standard error here.
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_TRUE(group.opened);
  // A group can be opened and yet not complete; the names before the fault remain usable.
  EXPECT_FALSE(group.complete());
  EXPECT_EQ(group.names, (std::vector<std::string>{"a.cve", "b.cve"}));
  EXPECT_EQ(group.problem, "name 3 is longer than 65536 bytes; no further names are read");
}

TEST_F(GroupFileRead, WhatCannotBeReadGivesNoNameAndTheReason) {
  const std::string fifo = dir_ + "/pipe.grp";
  // Nothing ever writes to this FIFO. An ordinary blocking open for reading would wait for a
  // writer, so the test ends only if readGroupFile does not wait.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  for (const std::string& path : {dir_ + "/absent.grp", dir_, fifo}) {
    SCOPED_TRACE(path);
    const GroupFile group = readGroupFile(path);
    // This holds for the directory too, although the system can open one for reading.
    EXPECT_FALSE(group.opened);
    EXPECT_FALSE(group.complete());
    EXPECT_TRUE(group.names.empty());
    EXPECT_NE(group.problem, "");
    EXPECT_EQ(group.problem.find(path), std::string::npos) << "the caller names the file: " << group.problem;
  }
}

}  // namespace

// The names of wire-snapshot's images: derived from the file names as bytes, numbered so that
// no image of a run replaces another.
#include <gtest/gtest.h>

#include <string>

#include "image_paths.h"

namespace {

TEST(ImagePaths, DerivedFromTheFileName) {
  const struct {
    std::string path, image, folder;
  } cases[] = {
      {"a/b.cve", "a/b.png", "a"},
      {"b.trk", "b.png", "."},
      {"a.d/b", "a.d/b.png", "a.d"},
      {"a/.cve", "a/.cve.png", "a"},
      {"/x.tar.cve", "/x.tar.png", ""},
      {"caf\xe9.cve", "caf\xe9.png", "."},
      {"line\nbreak.cve", "line\nbreak.png", "."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(imagePathForCurveFile(c.path), c.image);
    EXPECT_EQ(folderOf(c.path), c.folder);
  }
}

TEST(ImagePaths, NumberedBeforeTheExtension) {
  EXPECT_EQ(numberedPath("set.png", 2), "set-2.png");
  EXPECT_EQ(numberedPath("dir.d/png", 3), "dir.d/png-3");
  EXPECT_EQ(numberedPath("./.png", 2), "./.png-2");
  EXPECT_EQ(numberedPath("a/b.c.png", 10), "a/b.c-10.png");
}

TEST(ImagePaths, AbsoluteAndCleanWithoutTheFileSystem) {
  EXPECT_EQ(absoluteCleanPath("png", "/w"), "/w/png");
  EXPECT_EQ(absoluteCleanPath("./png", "/w"), "/w/png");
  EXPECT_EQ(absoluteCleanPath("sub/../png", "/w/"), "/w/png");
  EXPECT_EQ(absoluteCleanPath("//x//y/./z", "/w"), "/x/y/z");
  EXPECT_EQ(absoluteCleanPath("../../..", "/w"), "/");
}

// Members without an extension all have the snapshot name "png": the run keeps every image.
TEST(ImageNames, ARunNeverClaimsOneNameTwice) {
  ImageNames names("/w");
  EXPECT_EQ(names.claim("png"), "png");
  EXPECT_EQ(names.claim("./png"), "./png-2");
  EXPECT_EQ(names.claim("/w/png"), "/w/png-3");
  EXPECT_EQ(names.claim("png-2"), "png-2-2");
  EXPECT_EQ(names.claim("set.png"), "set.png");
  EXPECT_EQ(names.claim("other/set.png"), "other/set.png");
  EXPECT_TRUE(names.claimed("/w/./set.png"));
  EXPECT_FALSE(names.claimed("set-2.png"));
}

}  // namespace

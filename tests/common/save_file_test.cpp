// Files saved whole: the file a save replaces, its links followed; a device or FIFO written in
// place and never replaced; a save that fails leaves what stood there.
#include "common/save_file.h"
#include "tests/forge/forge_testing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

int save_text(const std::string& path, const std::string& text) {
  SaveFile s;
  if (save_open(&s, path.c_str(), ".XXXXXX", 1) != 0) return -1;
  if (std::fwrite(text.data(), 1, text.size(), s.file) != text.size()) {
    save_discard(&s);
    return -1;
  }
  return save_finish(&s);
}

// Nothing but `names` stands in the folder (no temporary file stayed behind).
void expect_only(const std::string& dir, std::vector<std::string> names) {
  std::vector<std::string> found;
  for (const auto& e : fs::directory_iterator(dir)) found.push_back(e.path().filename().string());
  std::sort(found.begin(), found.end());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(found, names) << dir;
}

TEST(SaveFile, ALinkedFileIsReplacedAndTheLinkStays) {
  ForgeTempDir dir("savefile");
  fs::create_directories(dir / "a/b");
  fs::create_directories(dir / "other");
  struct Case {
    const char* name;
    std::string link, to;  // the link and its text
    std::string target;    // the file the save must write
    bool target_exists;
  } cases[] = {
      {"plain file", "", "", dir / "plain.txt", true},
      {"new file", "", "", dir / "new.txt", false},
      {"absolute link", dir / "abs.txt", dir / "other/abs-target.txt", dir / "other/abs-target.txt", true},
      // A relative link names a file from its own folder, not from the working folder.
      {"relative link", dir / "a/rel.txt", "../other/rel-target.txt", dir / "other/rel-target.txt", true},
      {"link to a link", dir / "a/b/chain.txt", "../rel.txt", dir / "other/rel-target.txt", true},
      {"link to nothing yet", dir / "dangling.txt", "other/made.txt", dir / "other/made.txt", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.target_exists) forge_put(c.target, "old");
    if (!c.link.empty() && !fs::is_symlink(c.link)) fs::create_symlink(c.to, c.link);
    const std::string path = c.link.empty() ? c.target : c.link;
    char target[SAVE_PATH_SIZE];
    int in_place = -1;
    ASSERT_EQ(save_target(path.c_str(), target, sizeof target, &in_place), 0);
    EXPECT_EQ(fs::weakly_canonical(target), fs::weakly_canonical(c.target));
    EXPECT_EQ(in_place, 0);
    ASSERT_EQ(save_text(path, "new " + std::string(c.name)), 0) << std::strerror(errno);
    EXPECT_EQ(forge_read_text(c.target), "new " + std::string(c.name));
    if (!c.link.empty()) {
      EXPECT_TRUE(fs::is_symlink(c.link));
      EXPECT_EQ(fs::read_symlink(c.link).string(), c.to);
    }
  }
  expect_only(dir.path, {"a", "abs.txt", "dangling.txt", "new.txt", "other", "plain.txt"});
  expect_only(dir / "other", {"abs-target.txt", "made.txt", "rel-target.txt"});

  // Links that go round in a circle are refused.
  fs::create_symlink("loop2", dir / "loop1");
  fs::create_symlink("loop1", dir / "loop2");
  EXPECT_EQ(save_text(dir / "loop1", "x"), -1);
  EXPECT_EQ(errno, ELOOP);
}

// A FIFO and a device are written where they stand; a FIFO that no one reads and a folder are
// refused with their reason; none of them is replaced.
TEST(SaveFile, DevicesAndFifosAreWrittenInPlaceNeverReplaced) {
  ForgeTempDir dir("savefile");
  {
    ForgeFifoReader reader(dir / "read.fifo");
    ASSERT_EQ(save_text(dir / "read.fifo", "through the fifo"), 0) << std::strerror(errno);
    EXPECT_EQ(reader.finish(), "through the fifo");
  }
  ASSERT_EQ(mkfifo((dir / "unread.fifo").c_str(), 0644), 0);
  fs::create_symlink("/dev/null", dir / "null.txt");
  fs::create_directories(dir / "folder");
  struct Case {
    std::string path;
    int result, error;
  } cases[] = {{dir / "unread.fifo", -1, ENXIO}, {dir / "null.txt", 0, 0}, {dir / "folder", -1, EISDIR}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    errno = 0;
    EXPECT_EQ(save_text(c.path, "text"), c.result);
    if (c.result) {
      EXPECT_EQ(errno, c.error);
    }
  }
  EXPECT_TRUE(fs::is_fifo(dir / "read.fifo"));
  EXPECT_TRUE(fs::is_fifo(dir / "unread.fifo"));
  EXPECT_TRUE(fs::is_symlink(dir / "null.txt"));
  EXPECT_TRUE(fs::is_character_file("/dev/null"));
  EXPECT_TRUE(fs::is_directory(dir / "folder"));
  expect_only(dir.path, {"folder", "null.txt", "read.fifo", "unread.fifo"});
}

// A save cut short (the disk full) leaves the old file whole, and no temporary file.
TEST(SaveFile, AFailedSaveLeavesTheOldFile) {
  ForgeTempDir dir("savefile");
  forge_put(dir / "kept.txt", "old");
  {
    ForgeFileSizeLimit full(4);
    errno = 0;
    EXPECT_EQ(save_text(dir / "kept.txt", "longer than the disk holds"), -1);
    EXPECT_EQ(errno, EFBIG);
  }
  EXPECT_EQ(forge_read_text(dir / "kept.txt"), "old");
  expect_only(dir.path, {"kept.txt"});
}

}  // namespace

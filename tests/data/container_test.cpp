// ISO 9660 images and ZIP files made by genisoimage/xorriso and zip, read by the container code.
#include "data/container.h"
#include "data/byte_reader.h"
#include "data/disc_files.h"
#include "tests/forge/forge_archive.h"
#include "tests/forge/forge_containers.h"
#include "tests/forge/forge_io.h"
#include "tests/forge/forge_testing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

namespace {

std::string read_member(FILE* f, const char* path) {
  uint32_t size = 0;
  uint8_t* data = container_read_file(f, path, &size);
  if (!data) return "<none>";
  std::string s((const char*)data, size);
  std::free(data);
  return s;
}

// A macro, because GTEST_SKIP returns from the function it stands in; inside a helper it would
// leave the test body running.
#define REQUIRE_ISO_TOOL() \
  if (!forge_have_iso_tool()) GTEST_SKIP() << "no genisoimage or xorriso"
#define REQUIRE_ZIP_TOOL() \
  if (!forge_have_tool("zip")) GTEST_SKIP() << "no zip"

TEST(ContainerIso, FindsFilesByAnySpellingOfTheirPath) {
  REQUIRE_ISO_TOOL();
  ForgeTempDir t("iso");
  forge_put(t / "src/DATA/FILE.BIN", "file-bin");
  // Shares its stem with FILE.BIN, so a lookup that matched by prefix or dropped the extension
  // would return the wrong content for DATA/FILE or DATA/FILE.BI.
  forge_put(t / "src/DATA/FILE", "no-extension");
  forge_put(t / "src/SYSTEM.CNF", "cnf");
  ASSERT_EQ(forge_make_iso(t / "src", t / "d.iso"), 0);
  FILE* f = container_open_file((t / "d.iso").c_str());
  ASSERT_NE(f, nullptr);
  EXPECT_TRUE(container_probe(f));
  // Letter case, backslashes, and leading, doubled or trailing separators must not matter, while
  // each component still has to match in full.
  struct Case {
    const char* path;
    const char* expect;
  } cases[] = {
      {"data\\file.bin", "file-bin"},  {"/data/file.bin", "file-bin"}, {"DATA/FILE.BIN", "file-bin"},
      {"DATA//FILE.BIN/", "file-bin"}, {"data/file", "no-extension"}, {"system.cnf", "cnf"},
      {"DATA", "<none>"},              // a last component naming a directory
      {"SYSTEM.CNF/X", "<none>"},      // an inner component naming a file
      {"DATA/FILE.BI", "<none>"},      {"DATA/MISSING", "<none>"},
  };
  for (const Case& c : cases) EXPECT_EQ(read_member(f, c.path), c.expect) << c.path;
  uint64_t offset;
  uint32_t size;
  EXPECT_TRUE(container_find_file(f, "", &offset, &size));  // the root directory itself
  // The offset counts bytes from the start of the image, and ISO 9660 extents begin on a sector
  // boundary.
  EXPECT_EQ(offset % CONTAINER_SECTOR_SIZE, 0u);
  std::fclose(f);
}

TEST(ContainerIso, DescriptorScan) {
  REQUIRE_ISO_TOOL();
  ForgeTempDir t("isodesc");
  forge_put(t / "src/GORVATH.VOL", "QVOL");
  ASSERT_EQ(forge_make_iso(t / "src", t / "j.iso", 1), 0);
  ForgeBytes image;
  ASSERT_EQ(forge_read_file(t / "j.iso", &image), 0);
  // Volume descriptors start at sector 16, and 16 * 2048 is 0x8000; the next one is at 0x8800. The
  // first byte is the type: 1 for primary, 2 for supplementary.
  ASSERT_EQ(image[0x8000], 1);
  ASSERT_EQ(image[0x8800], 2);  // the Joliet descriptor follows the primary one

  // Supplementary descriptor first, primary second: still an image.
  ForgeBytes swapped = image;
  std::memcpy(&swapped[0x8000], &image[0x8800], 2048);
  std::memcpy(&swapped[0x8800], &image[0x8000], 2048);
  ASSERT_EQ(forge_write_file(t / "s.iso", swapped.data(), swapped.size()), 0);
  FILE* f = container_open_file((t / "s.iso").c_str());
  EXPECT_EQ(read_member(f, "GORVATH.VOL"), "QVOL");
  std::fclose(f);

  // A first descriptor without "CD001" is not an image.
  ForgeBytes broken = image;
  // The identifier follows the type byte, so this turns "CD001" into "XD001". The primary
  // descriptor's remaining fields stay valid, which shows that the identifier alone decides.
  broken[0x8001] = 'X';
  ASSERT_EQ(forge_write_file(t / "b.iso", broken.data(), broken.size()), 0);
  f = container_open_file((t / "b.iso").c_str());
  EXPECT_FALSE(container_probe(f));
  EXPECT_EQ(read_member(f, "GORVATH.VOL"), "<none>");
  std::fclose(f);
}

TEST(ContainerIso, SizeClaimsBeyondTheImageAreRefused) {
  REQUIRE_ISO_TOOL();
  ForgeTempDir t("isosize");
  forge_put(t / "src/BIG.BIN", "0123456789");
  ASSERT_EQ(forge_make_iso(t / "src", t / "d.iso"), 0);
  ForgeBytes image;
  ASSERT_EQ(forge_read_file(t / "d.iso", &image), 0);
  // Find the directory record of BIG.BIN;1 and claim a size far past the image's end.
  const char* id = "BIG.BIN;1";
  auto it = std::search(image.begin(), image.end(), id, id + std::strlen(id));
  ASSERT_NE(it, image.end());
  // The file identifier sits 33 bytes into an ISO 9660 directory record, so stepping back 33 gives
  // the record's start.
  size_t record = (size_t)(it - image.begin()) - 33;
  for (uint32_t claim : {0x3FFFFFF0u, 0x40000000u, 0xFFFFFFFFu}) {
    // The data length is stored twice, little-endian at byte 10 and big-endian at byte 14. Only
    // the little-endian copy is changed, and the lookup below must report that value.
    forge_set_u32(&image, record + 10, claim, 0);
    ASSERT_EQ(forge_write_file(t / "x.iso", image.data(), image.size()), 0);
    FILE* f = container_open_file((t / "x.iso").c_str());
    uint64_t offset;
    uint32_t size;
    // The lookup passes the claimed size on unchecked against the image; it is the read that
    // refuses it. Code that uses container_find_file directly therefore can't take the size as
    // proof that the bytes exist.
    EXPECT_TRUE(container_find_file(f, "BIG.BIN", &offset, &size));
    EXPECT_EQ(size, claim);
    EXPECT_EQ(read_member(f, "BIG.BIN"), "<none>");
    std::fclose(f);
  }
}

// Builds a fresh archive for each test with stored members, one deflated member and one member
// outside assets/. The tests open it from disk or patch a copy of its bytes, so one test's changes
// don't reach another.
class ContainerZip : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip in SetUp also keeps the test body from running, so the bodies need no check of their
    // own.
    if (!forge_have_tool("zip")) GTEST_SKIP() << "no zip";
    forge_put(t / "assets/GORVATH.VOL", "QVOL-archive");
    forge_put(t / "assets/SYSTEM.CNF", forge_system_cnf("GVUS_101.00", "1.01"));
    forge_put(t / "assets/wii/Game/a.bdg", "game-a");
    forge_put(t / "assets/wii/Game/sub/deep.bdg", "deep");
    forge_put(t / "assets/deflated.txt", std::string(4000, 'z'));
    forge_put(t / "other/outside.bin", "outside");
    // The last argument selects storing (1) or deflating (0). The second call adds to the same
    // archive, which therefore holds both kinds of member.
    ASSERT_EQ(forge_zip_add(t.path, t / "s.zip",
                            {"assets/GORVATH.VOL", "assets/SYSTEM.CNF", "assets/wii/Game/a.bdg",
                             "assets/wii/Game/sub/deep.bdg", "other/outside.bin"},
                            1),
              0);
    ASSERT_EQ(forge_zip_add(t.path, t / "s.zip", {"assets/deflated.txt"}, 0), 0);
    ASSERT_EQ(forge_read_file(t / "s.zip", &zip), 0);
  }
  // Returns a value, so it has to use EXPECT: gtest's ASSERT macros work only in functions
  // returning void. The caller closes the returned file.
  FILE* open_bytes(const ForgeBytes& bytes, const char* name) {
    EXPECT_EQ(forge_write_file(t / name, bytes.data(), bytes.size()), 0);
    return container_open_file((t / name).c_str());
  }
  ForgeTempDir t{"zip"};
  ForgeBytes zip;
};

TEST_F(ContainerZip, StoredMembersUnderAssetsAreFound) {
  FILE* f = container_open_file((t / "s.zip").c_str());
  ASSERT_NE(f, nullptr);
  EXPECT_TRUE(container_probe(f));
  EXPECT_EQ(read_member(f, "GORVATH.VOL"), "QVOL-archive");
  EXPECT_EQ(read_member(f, "gorvath.vol"), "QVOL-archive");
  EXPECT_EQ(read_member(f, "wii\\Game\\a.bdg"), "game-a");
  EXPECT_EQ(read_member(f, "deflated.txt"), "<none>");  // deflated: invisible
  // Lookups stay under assets/: the ".." is not resolved, although other/outside.bin is stored in
  // the archive.
  EXPECT_EQ(read_member(f, "../other/outside.bin"), "<none>");
  std::vector<std::string> listed;
  // Captures nothing, so it can convert to a plain function pointer; the vector travels through
  // the user argument instead.
  auto collect = [](void* user, const char* name, uint64_t, uint32_t) {
    ((std::vector<std::string>*)user)->push_back(name);
  };
  EXPECT_EQ(container_zip_list(f, "wii/Game/", collect, &listed), 1u);  // sub/deep.bdg is not listed
  EXPECT_EQ(listed, std::vector<std::string>{"a.bdg"});
  // An overlong prefix of 121 characters yields an empty listing.
  EXPECT_EQ(container_zip_list(f, std::string(121, 'x').c_str(), collect, &listed), 0u);
  std::fclose(f);
}

TEST_F(ContainerZip, MemberNamesIgnoreCase) {
  // Rename the archive's member to Assets/gorvath.vol in both headers.
  ForgeBytes z = zip;
  // The old and new names are both 18 bytes long, so no offset or length field in the archive
  // needs to change. The ZIP checksum covers a member's data, not its name. The scan runs over the
  // whole file because the name appears in the local header and again in the central directory.
  for (size_t i = 0; i + 18 <= z.size(); i++)
    if (std::memcmp(&z[i], "assets/GORVATH.VOL", 18) == 0) std::memcpy(&z[i], "Assets/gorvath.vol", 18);
  FILE* f = open_bytes(z, "case.zip");
  EXPECT_TRUE(container_probe(f));
  EXPECT_EQ(read_member(f, "GORVATH.VOL"), "QVOL-archive");
  std::fclose(f);
}

TEST_F(ContainerZip, CommentLengths) {
  // Rewrites the end record's 16-bit little-endian comment length at byte 20 and appends that many
  // bytes. For 1100 (0x044C) the two bytes are 0x4C and 0x04.
  auto with_comment = [&](size_t length) {
    ForgeBytes z = zip;
    // An end record without a comment is 22 bytes long; the signature check below confirms that
    // the base archive has none.
    size_t end = z.size() - 22;
    EXPECT_EQ(load_u32le(&z[end]), 0x06054B50u);
    z[end + 20] = (uint8_t)length;
    z[end + 21] = (uint8_t)(length >> 8);
    z.insert(z.end(), length, 'c');
    return z;
  };
  FILE* f = open_bytes(with_comment(10), "c10.zip");
  EXPECT_EQ(read_member(f, "GORVATH.VOL"), "QVOL-archive");
  std::fclose(f);
  f = open_bytes(with_comment(1024), "c1024.zip");
  EXPECT_EQ(read_member(f, "GORVATH.VOL"), "QVOL-archive");  // the end record at the window's first byte
  std::fclose(f);
  // The record now starts 1100 + 22 = 1122 bytes before the end of the file, beyond the 1046 bytes
  // that the 1024-byte comment needed. It isn't found, and the file no longer counts as a
  // container.
  f = open_bytes(with_comment(1100), "c1100.zip");
  EXPECT_FALSE(container_probe(f));
  std::fclose(f);
}

TEST(ContainerFiles, ReadAllAndBootNames) {
  ForgeTempDir t("files");
  forge_put(t / "empty", "");
  forge_put(t / "one", "x");
  // A marker value: the failing reads below must leave it untouched.
  uint32_t size = 99;
  EXPECT_EQ(file_read_all((t / "empty").c_str(), &size), nullptr);
  EXPECT_EQ(size, 99u);
  EXPECT_EQ(file_read_all(t.path.c_str(), &size), nullptr);  // a folder
  uint8_t* one = file_read_all((t / "one").c_str(), &size);
  ASSERT_NE(one, nullptr);
  EXPECT_EQ(size, 1u);
  // A zero byte follows the contents without being counted in the size, so text files can be used
  // as C strings.
  EXPECT_EQ(one[1], 0);
  std::free(one);

  // The name is taken from the first "cdrom0:" after an upper-case BOOT2. Leading separators are
  // dropped, inner backslashes become slashes, and the name stops at ";" or the line's end; an
  // empty name counts as none.
  struct Case {
    const char* text;
    const char* name;  // null: none
  } cases[] = {
      {"BOOT2 = cdrom0:\\GVUS_101.00;1\r\nVER = 1.01\r\n", "GVUS_101.00"},
      {"BOOT2 = cdrom0:\\\\/DIR\\GVEU_100.00\n", "DIR/GVEU_100.00"},
      {"BOOT2 = cdrom0:", nullptr},
      {"BOOT2 = cdrom0:;1", nullptr},
      {"boot2 = cdrom0:\\GVUS_101.00;1", nullptr},
      {"cdrom0:\\X;1 BOOT2", nullptr},
      {"VER = 1.00\nBOOT2 = cdrom1:\\A;1 cdrom0:B", "B"},
  };
  char name[64];
  for (const Case& c : cases) {
    bool found = disc_boot_name(c.text, name, sizeof name);
    EXPECT_EQ(found, c.name != nullptr) << c.text;
    if (c.name && found) {
      EXPECT_STREQ(name, c.name) << c.text;
    }
  }
  std::string long_line = "BOOT2 = cdrom0:\\" + std::string(100, 'L') + ";1";
  ASSERT_TRUE(disc_boot_name(long_line.c_str(), name, sizeof name));
  // The 100-character name is cut to 63 plus the NUL, and the call still reports success.
  EXPECT_EQ(std::strlen(name), 63u);
}

}  // namespace

// The game-data archive: open (loose and in containers), lookup with its fallback, reads, and
// the Wii data added from a folder or a ZIP.
#include "data/archive.h"
#include "tests/forge/forge_archive.h"
#include "tests/forge/forge_containers.h"
#include "tests/forge/forge_io.h"
#include "tests/forge/forge_testing.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

ForgeBytes bytes_of(const std::string& text) { return ForgeBytes(text.begin(), text.end()); }

// Takes over the buffer and frees it. A null buffer gets a text of its own, so a failed read can
// be told from an empty file.
std::string text_of(uint8_t* data, uint32_t size) {
  if (!data) return "<none>";
  std::string s((const char*)data, size);
  std::free(data);
  return s;
}

std::string read(Archive* a, const char* name) {
  uint32_t size = 0;
  uint8_t* data = archive_read(a, name, &size);
  return text_of(data, size);
}

std::string read_loose(Archive* a, const char* name) {
  uint32_t size = 0;
  uint8_t* data = archive_read_loose(a, name, &size);
  return text_of(data, size);
}

// The order matters: a later test reaches entry 1 (Shared.bdp) and entry 3 (Last.cmp) by number.
// Town is here only as .bdg, which the fallback test needs.
const std::vector<ForgeArchiveFile> k_files = {
    {"Town.bdg", bytes_of("archive-town")},
    {"Shared.bdp", bytes_of("archive-shared")},
    {"empty.bin", ForgeBytes()},
    {"Last.cmp", bytes_of("archive-last")},
};

// Each test gets a freshly written volume and its own record, so loose files and members added in
// one test never reach another.
class ArchiveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    forge_put_bytes(t / "GORVATH.VOL", forge_archive(k_files));
    ASSERT_EQ(archive_open(&a, (t / "GORVATH.VOL").c_str()), 0);
  }
  void TearDown() override { archive_close(&a); }
  ForgeTempDir t{"archive"};
  Archive a = {};
};

TEST_F(ArchiveTest, OpensAndReadsByNameIgnoringCase) {
  EXPECT_EQ(a.entry_count, 4u);
  EXPECT_EQ(a.base_offset, 0u);
  EXPECT_EQ(a.loose_count, 0u);
  const ArchiveEntry* e = archive_find(&a, "TOWN.BDG");
  ASSERT_NE(e, nullptr);
  // A null path marks an entry inside the archive; a loose file carries its path on disk. The name
  // keeps the stored spelling, not the one asked for.
  EXPECT_EQ(e->path, nullptr);
  EXPECT_STREQ(e->name, "Town.bdg");
  EXPECT_EQ(read(&a, "town.bdg"), "archive-town");
  EXPECT_EQ(read(&a, "last.CMP"), "archive-last");
  EXPECT_EQ(read(&a, "Missing"), "<none>");
  EXPECT_EQ(archive_find(&a, "Town.bd"), nullptr);
  EXPECT_EQ(archive_find(&a, ""), nullptr);

  // Size 0: a 1-byte buffer with size 0 reported.
  uint32_t size = 7;
  uint8_t* empty = archive_read(&a, "EMPTY.BIN", &size);
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(size, 0u);
  std::free(empty);
}

TEST_F(ArchiveTest, LooseFilesAndTheBdgFallback) {
  forge_put(t / "wii/Game/Shared.bdp", "loose-shared");
  forge_put(t / "wii/Game/City.BDG", "loose-city");
  forge_put(t / "wii/Game/Model.cmg", "loose-model");
  forge_put(t / "wii/Game/sub/deep.bdg", "deep");
  forge_put(t / "wii/Shell/City.bdg", "shell-city");
  forge_put(t / "wii/Audio/Bank.uber", "bank");
  // Six files are put down but five are counted: sub/deep.bdg lies one folder too deep.
  ASSERT_EQ(archive_add_wii_data(&a, (t / "wii").c_str()), 5u);

  // The archive's own entry wins over a loose file of the same name; only the loose read reaches
  // past it.
  EXPECT_EQ(read(&a, "Shared.bdp"), "archive-shared");
  EXPECT_EQ(read_loose(&a, "Shared.bdp"), "loose-shared");
  EXPECT_EQ(read(&a, "Town.bdp"), "<none>");        // Town.bdg only in the archive: no fallback...
  EXPECT_EQ(read(&a, "city.bdp"), "loose-city");    // ...but a loose City.BDG answers; Game before Shell
  // The fallback swaps a last letter p for g, so Model.cmg answers for .CMP as City.BDG does for
  // .bdp.
  EXPECT_EQ(read(&a, "MODEL.CMP"), "loose-model");
  EXPECT_EQ(read(&a, "deep.bdg"), "<none>");
  EXPECT_EQ(read_loose(&a, "city.bdp"), "<none>");   // the loose read has no fallback
  EXPECT_EQ(read_loose(&a, "bank.UBER"), "bank");

  const ArchiveEntry* city = archive_find(&a, "City.bdg");
  ASSERT_NE(city, nullptr);
  EXPECT_EQ(std::string(city->path), t / "wii/Game/City.BDG");
  EXPECT_STREQ(city->name, "City.BDG");
}

TEST_F(ArchiveTest, FallbackNameLengths) {
  forge_put(t / "holder", "0123456789");
  uint32_t capacity = 0;
  // With .bdg added the names are 255 and 256 characters long, either side of the longest name the
  // fallback takes. The longer one is still found by its exact name.
  std::string n255(251, 'a'), n256(252, 'b');
  archive_add_container_member(&a, &capacity, (t / "holder").c_str(), (n255 + ".bdg").c_str(), 3, 0, 0);
  // Size 3 at offset 2 of the holder's 0123456789 is 234; the member g below, size 2 at offset 4,
  // is 45.
  archive_add_container_member(&a, &capacity, (t / "holder").c_str(), (n256 + ".bdg").c_str(), 3, 2, 0);
  archive_add_container_member(&a, &capacity, (t / "holder").c_str(), "g", 2, 4, 0);
  EXPECT_EQ(capacity, 256u);
  EXPECT_EQ(read(&a, (n255 + ".bdp").c_str()), "012");
  EXPECT_EQ(read(&a, (n256 + ".bdp").c_str()), "<none>");
  EXPECT_EQ(read(&a, (n256 + ".bdg").c_str()), "234");
  EXPECT_EQ(archive_find(&a, "dp"), nullptr);
  // A container member: its path reads as the holder's path alone.
  EXPECT_EQ(std::string(archive_find(&a, "g")->path), t / "holder");
  EXPECT_EQ(read(&a, "G"), "45");
}

TEST_F(ArchiveTest, LooseListGrowsByDoubling) {
  forge_put(t / "holder", "x");
  uint32_t capacity = 0;
  for (int i = 0; i < 600; i++)
    archive_add_container_member(&a, &capacity, (t / "holder").c_str(), forge_numbered("f", (unsigned)i).c_str(), 1, 0, 0);
  EXPECT_EQ(a.loose_count, 600u);
  // Room starts at 256 and doubles: 600 members pass 256 and then 512, so it ends at 1024.
  EXPECT_EQ(capacity, 1024u);
  EXPECT_EQ(read(&a, "F599"), "x");
  // A capacity record that lags the list (a second caller starting from 0) must not overflow it.
  uint32_t stale = 0;
  archive_add_container_member(&a, &stale, (t / "holder").c_str(), "late", 1, 0, 0);
  EXPECT_EQ(a.loose_count, 601u);
  EXPECT_GE(stale, 601u);
  EXPECT_EQ(read(&a, "late"), "x");
}

TEST(ArchiveWiiFolder, RootChoice) {
  ForgeTempDir t("wiiroot");
  Archive a = {};
  // Only DATA/files/Game: that is the root.
  forge_put(t / "one/DATA/files/Game/a.bdg", "a");
  EXPECT_EQ(archive_add_wii_data(&a, (t / "one").c_str()), 1u);
  archive_close(&a);
  // Game beside DATA/files/Game: the folder itself wins.
  forge_put(t / "two/Game/top.bdg", "top");
  forge_put(t / "two/DATA/files/Game/a.bdg", "a");
  forge_put(t / "two/DATA/files/Game/b.bdg", "b");
  // One file, not two, shows that two/Game was read: DATA/files/Game holds two.
  EXPECT_EQ(archive_add_wii_data(&a, (t / "two").c_str()), 1u);
  EXPECT_NE(archive_find(&a, "top.bdg"), nullptr);
  archive_close(&a);
  forge_put(t / "three/files/Game/c.bdg", "c");
  EXPECT_EQ(archive_add_wii_data(&a, (t / "three").c_str()), 1u);
  archive_close(&a);
  forge_put(t / "none/Shell/s.bdg", "s");
  EXPECT_EQ(archive_add_wii_data(&a, (t / "none").c_str()), 0u);
  EXPECT_EQ(archive_add_wii_data(&a, (t / "missing").c_str()), 0u);
  archive_close(&a);
}

TEST(ArchiveWiiZip, StoredMembersOfTheThreeFolders) {
  if (!forge_have_tool("zip")) GTEST_SKIP() << "no zip";
  ForgeTempDir t("wiizip");
  forge_put(t / "assets/wii/Game/x.bdg", "game-x");
  forge_put(t / "assets/wii/Game/sub/y.bdg", "deep");
  forge_put(t / "assets/wii/Shell/x.bdg", "shell-x");
  forge_put(t / "assets/wii/Audio/Gorvath.uber", "bank");
  // 3000 equal letters shrink well, so the zip tool really packs them; it stores a file plainly
  // when packing saves nothing.
  forge_put(t / "assets/wii/Audio/packed.samp", std::string(3000, 'p'));
  ASSERT_EQ(forge_zip_add(t.path, t / "w.zip",
                          {"assets/wii/Game/x.bdg", "assets/wii/Game/sub/y.bdg", "assets/wii/Shell/x.bdg",
                           "assets/wii/Audio/Gorvath.uber"},
                          1),
            0);
  // The last argument 0 lets the tool compress, while 1 above stores the bytes as they are. Only
  // stored members are taken into the list.
  ASSERT_EQ(forge_zip_add(t.path, t / "w.zip", {"assets/wii/Audio/packed.samp"}, 0), 0);
  ASSERT_EQ(forge_zip_add(t.path, t / "shell-only.zip", {"assets/wii/Shell/x.bdg"}, 1), 0);

  Archive a = {};
  // Three of five: sub/y.bdg lies too deep and packed.samp is compressed.
  EXPECT_EQ(archive_add_wii_data(&a, (t / "w.zip").c_str()), 3u);
  EXPECT_EQ(read(&a, "X.BDG"), "game-x");
  EXPECT_EQ(read_loose(&a, "gorvath.uber"), "bank");
  EXPECT_EQ(archive_find(&a, "y.bdg"), nullptr);
  EXPECT_EQ(archive_find(&a, "packed.samp"), nullptr);
  EXPECT_EQ(std::string(archive_find(&a, "x.bdg")->path), t / "w.zip");
  archive_close(&a);
  EXPECT_EQ(archive_add_wii_data(&a, (t / "shell-only.zip").c_str()), 0u);
  archive_close(&a);
}

// Damaged directories: each fails the open with -1 and leaves the record closed.
TEST(ArchiveOpen, RefusesInconsistentDirectories) {
  ForgeTempDir t("archbad");
  ForgeBytes good = forge_archive(k_files);
  ForgeArchiveLayout layout = forge_archive_layout(k_files);
  // Each case overwrites one 32-bit word: the magic at 0, the entry count at 8 or the name block's
  // size at 12. With four files that block needs 4 bytes and four 4-byte offsets, 20 in all, so 19
  // is one short. The cases that cut the file write the right magic back, which leaves the length
  // as the only damage.
  struct Case {
    const char* what;
    size_t offset;
    uint32_t value;
    size_t truncate;  // 0: keep the length
  } cases[] = {
      {"no magic", 0, 0x4C4F5651u ^ 0x20u, 0},
      {"entry count past the file", 8, 0x7FFFFFFFu, 0},
      {"entry count overflowing 32 bits", 8, 0xFFFFFFFFu, 0},
      {"name block past the file", 12, 0xFFFFFFF0u, 0},
      {"name block without room for its offsets", 12, (uint32_t)(4 + 4 * k_files.size() - 1), 0},
      {"header only", 0, 0x4C4F5651u, 16},
      {"short header", 0, 0x4C4F5651u, 15},
      {"cut inside the name block", 0, 0x4C4F5651u, layout.name_block + 6},
  };
  for (const Case& c : cases) {
    ForgeBytes bytes = good;
    forge_set_u32(&bytes, c.offset, c.value, 0);
    if (c.truncate) bytes.resize(c.truncate);
    forge_put_bytes(t / "bad.vol", bytes);
    // The record is not initialised here, so a failed open must itself set the pointers to null
    // for the checks below to hold.
    Archive a;
    EXPECT_EQ(archive_open(&a, (t / "bad.vol").c_str()), -1) << c.what;
    EXPECT_EQ(a.data_file, nullptr) << c.what;
    EXPECT_EQ(a.entries, nullptr) << c.what;
  }
  Archive a;
  EXPECT_EQ(archive_open(&a, (t / "missing.vol").c_str()), -1);
  EXPECT_EQ(archive_open(&a, t.path.c_str()), -1);  // a folder
}

TEST(ArchiveOpen, NameOffsetsAndEntriesPastTheEnd) {
  ForgeTempDir t("archnames");
  ForgeBytes bytes = forge_archive(k_files);
  ForgeArchiveLayout layout = forge_archive_layout(k_files);
  // After a 4-byte word come the name offsets, 4 bytes each; entry 1's now equals the block's
  // size, the first byte past it. Such an entry gets an empty name and the archive still opens.
  forge_set_u32(&bytes, layout.name_block + 4 + 4 * 1, (uint32_t)layout.name_block_size, 0);  // S: empty name
  // In the 12-byte rows the second word is the size, here far past the end of the file.
  forge_set_u32(&bytes, layout.rows + 12 * 3 + 4, 0x7FFFFFF0u, 0);  // Last.cmp claims 2 GiB
  forge_put_bytes(t / "GORVATH.VOL", bytes);
  Archive a;
  ASSERT_EQ(archive_open(&a, (t / "GORVATH.VOL").c_str()), 0);
  EXPECT_STREQ(a.entries[1].name, "");
  EXPECT_EQ(archive_find(&a, "Shared.bdp"), nullptr);
  // An empty name is matched like any other; in the first test it found nothing because no entry
  // had one.
  EXPECT_EQ(archive_find(&a, ""), &a.entries[1]);
  EXPECT_NE(archive_find(&a, "Last.cmp"), nullptr);
  EXPECT_EQ(read(&a, "Last.cmp"), "<none>");  // refused before anything is allocated
  EXPECT_EQ(read(&a, "Town.bdg"), "archive-town");
  archive_close(&a);
}

class ArchiveInContainer : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!forge_have_iso_tool() || !forge_have_tool("zip")) GTEST_SKIP() << "no disc-image tool or zip";
  }
  ForgeTempDir t{"archcont"};
};

TEST_F(ArchiveInContainer, OpenResults) {
  ForgeBytes vol = forge_archive(k_files);
  forge_put_bytes(t / "good/GORVATH.VOL", vol);
  forge_put(t / "good/SYSTEM.CNF", forge_system_cnf("GVEU_100.00", "1.00"));
  forge_put(t / "none/README.TXT", "nothing");
  // These are 14 bytes, less than the 16-byte header; the volume after it is long enough but lacks
  // the magic.
  forge_put(t / "short/GORVATH.VOL", "QVOL-too-short");
  forge_put(t / "nomagic/GORVATH.VOL", std::string(64, 'x'));
  for (const char* dir : {"good", "none", "short", "nomagic"})
    ASSERT_EQ(forge_make_iso(t / dir, t / (std::string(dir) + ".iso")), 0);
  forge_put_bytes(t / "z/assets/GORVATH.VOL", vol);
  forge_put(t / "z/GORVATH.VOL", "not under assets");
  ASSERT_EQ(forge_zip_add(t / "z", t / "good.zip", {"assets/GORVATH.VOL"}, 1), 0);
  ASSERT_EQ(forge_zip_add(t / "z", t / "outside.zip", {"GORVATH.VOL"}, 1), 0);
  ASSERT_EQ(forge_zip_add(t / "z", t / "deflated.zip", {"assets/GORVATH.VOL"}, 0), 0);

  // A disc image without a usable volume gives -2, a ZIP without a stored assets/GORVATH.VOL gives
  // -1.
  struct Case {
    const char* file;
    int result;
  } cases[] = {{"good.iso", 0},  {"none.iso", -2},    {"short.iso", -2},    {"nomagic.iso", -2},
               {"good.zip", 0},  {"outside.zip", -1}, {"deflated.zip", -1}};
  for (const Case& c : cases) {
    Archive a;
    EXPECT_EQ(archive_open(&a, (t / c.file).c_str()), c.result) << c.file;
    if (c.result == 0) {
      // base_offset is where the volume begins in the container. Entry offsets count from the
      // volume's own start, so a read that left it out would fetch other bytes.
      EXPECT_NE(a.base_offset, 0u) << c.file;
      EXPECT_EQ(a.entry_count, 4u);
      EXPECT_EQ(read(&a, "SHARED.BDP"), "archive-shared") << c.file;
      EXPECT_EQ(read(&a, "Last.cmp"), "archive-last") << c.file;
    }
    // This runs after failed opens too, so a failed open must leave a record that can be closed.
    archive_close(&a);
  }
}

}  // namespace

// The disc's boot files beside the archive or inside a disc image, and the validity test.
#include "data/disc_files.h"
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

std::string boot_of(const std::string& path) {
  uint32_t size = 0;
  uint8_t* data = disc_read_boot_elf(path.c_str(), &size);
  if (!data) return "<none>";
  std::string s((const char*)data, size);
  std::free(data);
  return s;
}

ForgeBytes bytes_of(const std::string& s) { return ForgeBytes(s.begin(), s.end()); }

// Adds the candidates from lowest to highest priority, so each new file must displace the one
// before: GVUS_101.00, then GVEU_100.00, then GORVATH.ELF.
TEST(DiscFiles, LooseBootFilesBesideTheArchive) {
  ForgeTempDir t("bootloose");
  forge_put_bytes(t / "GORVATH.VOL", forge_archive({}));
  EXPECT_EQ(boot_of(t / "GORVATH.VOL"), "<none>");
  forge_put(t / "GVUS_101.00", "us-elf");
  EXPECT_EQ(boot_of(t / "GORVATH.VOL"), "us-elf");
  forge_put(t / "GVEU_100.00", "eu-elf");
  EXPECT_EQ(boot_of(t / "GORVATH.VOL"), "eu-elf");
  forge_put(t / "GORVATH.ELF", "own-elf");
  EXPECT_EQ(boot_of(t / "GORVATH.VOL"), "own-elf");

  DiscSource src;
  // Written after the boot_of checks, so those results come from the loose names alone.
  forge_put(t / "SYSTEM.CNF", forge_system_cnf("GVUS_101.00", "1.01"));
  ASSERT_TRUE(disc_describe_source((t / "GORVATH.VOL").c_str(), &src));
  EXPECT_EQ(std::string(src.archive.path), t / "GORVATH.VOL");
  EXPECT_EQ(src.archive.size, forge_archive({}).size());
  EXPECT_EQ(std::string(src.system_cnf.path), t / "SYSTEM.CNF");
  EXPECT_EQ(src.system_cnf.size, forge_system_cnf("GVUS_101.00", "1.01").size());
  EXPECT_EQ(std::string(src.boot.path), t / "GORVATH.ELF");
  // The length of "own-elf"; "us-elf" and "eu-elf" have 6 bytes.
  EXPECT_EQ(src.boot.size, 7u);
  // The reported name is the one SYSTEM.CNF gives, even though the path and size belong to
  // GORVATH.ELF.
  EXPECT_STREQ(src.boot.name, "GVUS_101.00");
  EXPECT_STREQ(src.archive.name, "GORVATH.VOL");

  EXPECT_TRUE(gamedata_is_valid((t / "GORVATH.VOL").c_str()));
  EXPECT_FALSE(gamedata_is_valid((t / "SYSTEM.CNF").c_str()));
  EXPECT_FALSE(gamedata_is_valid((t / "missing").c_str()));
  // A folder is refused, just like a file of another kind or a missing one.
  EXPECT_FALSE(gamedata_is_valid(t.path.c_str()));
  EXPECT_FALSE(disc_describe_source((t / "SYSTEM.CNF").c_str(), &src));
}

TEST(DiscFiles, BootFileInsideADiscImage) {
  if (!forge_have_iso_tool()) GTEST_SKIP() << "no genisoimage or xorriso";
  ForgeTempDir t("bootiso");
  // Holds one file, so its size differs from that of an empty archive.
  ForgeBytes vol = forge_archive({{"x.bdp", bytes_of("x")}});
  forge_put_bytes(t / "us/GORVATH.VOL", vol);
  forge_put(t / "us/SYSTEM.CNF", forge_system_cnf("GVUS_101.00", "1.01"));
  forge_put_bytes(t / "us/GVUS_101.00", forge_boot_elf(bytes_of("us-table")));
  ASSERT_EQ(forge_make_iso(t / "us", t / "us.iso"), 0);
  forge_put_bytes(t / "eu/GORVATH.VOL", vol);
  forge_put(t / "eu/GVEU_100.00", "eu-elf");  // no SYSTEM.CNF: the European name is tried
  ASSERT_EQ(forge_make_iso(t / "eu", t / "eu.iso"), 0);
  forge_put(t / "GORVATH.ELF", "beside");  // not used while the image has a boot file
  forge_put(t / "nothing/README.TXT", "x");
  ASSERT_EQ(forge_make_iso(t / "nothing", t / "nothing.iso"), 0);

  // The expected bytes are built with an explicit length, so zero bytes inside the ELF are
  // compared instead of ending the string.
  EXPECT_EQ(boot_of(t / "us.iso"), std::string((const char*)forge_boot_elf(bytes_of("us-table")).data(),
                                                 forge_boot_elf(bytes_of("us-table")).size()));
  EXPECT_EQ(boot_of(t / "eu.iso"), "eu-elf");
  EXPECT_EQ(boot_of(t / "nothing.iso"), "beside");  // nothing inside: the loose names beside it

  EXPECT_TRUE(gamedata_is_valid((t / "us.iso").c_str()));
  // The loose GORVATH.ELF makes boot_of succeed for this image, but without an archive inside it
  // still isn't valid game data.
  EXPECT_FALSE(gamedata_is_valid((t / "nothing.iso").c_str()));
  DiscSource src;
  ASSERT_TRUE(disc_describe_source((t / "us.iso").c_str(), &src));
  // For a disc image the path is the image itself, and the offset locates the file within it. No
  // file can start at offset 0, since an ISO 9660 image begins with its system area and volume
  // descriptors.
  EXPECT_EQ(std::string(src.boot.path), t / "us.iso");
  EXPECT_STREQ(src.boot.name, "GVUS_101.00");
  EXPECT_EQ(src.archive.size, vol.size());
  EXPECT_NE(src.archive.offset, 0u);
  EXPECT_NE(src.boot.offset, 0u);
  EXPECT_NE(src.system_cnf.offset, 0u);
  EXPECT_FALSE(disc_describe_source((t / "nothing.iso").c_str(), &src));
}

}  // namespace

namespace {

// The sample data set written at build time opens as game data with its boot files beside it.
TEST(SampleData, OpensWithItsBootFiles) {
  // The build directory comes from a macro, so the sample archive has to be built before this test
  // runs.
  std::string vol = std::string(WRECKHOLD_BUILD_DIR) + "/sample/GORVATH.VOL";
  EXPECT_TRUE(gamedata_is_valid(vol.c_str()));
  Archive a;
  // Opening the archive goes a step beyond the validity test: its directory has to be readable
  // too.
  ASSERT_EQ(archive_open(&a, vol.c_str()), 0);
  archive_close(&a);
  DiscSource src;
  ASSERT_TRUE(disc_describe_source(vol.c_str(), &src));
  EXPECT_STREQ(src.boot.name, "GVEU_100.00");
  // Only presence is checked for the boot files, so the sample's contents can change without
  // touching this test.
  EXPECT_GT(src.boot.size, 0u);
  EXPECT_GT(src.system_cnf.size, 0u);
}

}  // namespace

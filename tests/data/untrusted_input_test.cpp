// Truncated and corrupted archives, disc images and ZIP files: every reader must fail with its
// result code (or read what is still sound), never read out of bounds. Run under the sanitizers.
#include "data/archive.h"
#include "data/container.h"
#include "data/disc_files.h"
#include "tests/forge/forge_archive.h"
#include "tests/forge/forge_containers.h"
#include "tests/forge/forge_io.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

namespace {

ForgeBytes bytes_of(const std::string& s) { return ForgeBytes(s.begin(), s.end()); }

// The empty entry covers the zero-size case. In the archive built from this list the names end at
// byte 95 and file data starts at 96. "empty" and "Monster.cmp" both get offset 128, because an
// empty file takes no room, and the whole archive is 432 bytes.
const std::vector<ForgeArchiveFile> k_files = {
    {"Town.bdp", bytes_of("town-data-0123456789")},
    {"empty", ForgeBytes()},
    {"Monster.cmp", bytes_of(std::string(300, 'm'))},
};

// Runs every reader over the file; returns the archive_open result.
int exercise(const std::string& path) {
  // The disc and container readers below run whatever archive_open returned. Their results are
  // dropped, since here they only have to get through the file without a crash or a sanitizer
  // report. A null buffer may go straight to free.
  const char* p = path.c_str();
  Archive a;
  int result = archive_open(&a, p);
  if (result == 0) {
    for (uint32_t i = 0; i < a.entry_count; i++) {
      const char* name = a.entries[i].name;
      // A damaged directory that still opens must agree with itself: each listed name has to be
      // found again, though with duplicate names the match may be another entry.
      EXPECT_NE(archive_find(&a, name), nullptr);
      uint32_t size = 0;
      std::free(archive_read(&a, name, &size));
    }
  }
  archive_close(&a);
  if (archive_add_wii_data(&a, p) > 0) {
    for (uint32_t i = 0; i < a.loose_count; i++) std::free(archive_read_loose(&a, a.loose_entries[i].name, nullptr));
  }
  archive_close(&a);

  gamedata_is_valid(p);
  uint32_t size;
  std::free(disc_read_boot_elf(p, &size));
  DiscSource src;
  disc_describe_source(p, &src);
  FILE* f = container_open_file(p);
  if (f) {
    container_probe(f);
    uint64_t offset;
    container_find_file(f, "DATA/FILE.BIN", &offset, &size);
    std::free(container_read_file(f, "SYSTEM.CNF", &size));
    container_zip_list(f, "wii/Game/", [](void*, const char*, uint64_t, uint32_t) {}, nullptr);
    std::fclose(f);
  }
  return result;
}

struct Fixture {
  const char* name;
  ForgeBytes bytes;
  std::vector<std::pair<size_t, size_t>> flip_ranges;  // where the structure lies
};

class UntrustedInput : public ::testing::Test {
 protected:
  void SetUp() override { dir = forge_temp_dir("untrusted"); }
  void TearDown() override { forge_remove_tree(dir); }
  int run(const ForgeBytes& bytes) {
    std::string path = dir + "/case.bin";
    EXPECT_EQ(forge_write_file(path, bytes.data(), bytes.size()), 0);
    return exercise(path);
  }
  // Lengths to cut at: every length up to 64, an even spread, the last bytes, and around `marks`.
  static std::set<size_t> cut_lengths(size_t size, const std::vector<size_t>& marks) {
    // For a non-empty file each length stays below `size`, so the intact file is not among the
    // cuts, and the set merges overlaps. With size 432 the even spread steps by 2 or 3 bytes, and
    // a mark at 95 adds 56 to 134.
    std::set<size_t> cuts;
    for (size_t n = 0; n <= 64 && n < size; n++) cuts.insert(n);
    for (size_t k = 0; k < 160; k++) cuts.insert(size * k / 160);
    for (size_t n = 1; n <= 48 && n <= size; n++) cuts.insert(size - n);
    for (size_t m : marks)
      for (size_t d = 0; d < 40; d++) {
        if (m + d < size) cuts.insert(m + d);
        if (d <= m && m - d < size) cuts.insert(m - d);
      }
    return cuts;
  }
  // Flips 1 to 4 bytes at pseudo-random places inside the fixture's structure ranges.
  void flip_many(const Fixture& fx, int rounds, std::set<int>* results) {
    // The fixed seed makes a failing round repeat exactly. The shift below drops the low bits,
    // which cycle quickly in a generator modulo 2^32.
    uint32_t state = 12345;
    auto next = [&state]() {
      state = state * 1103515245u + 12345u;
      return state >> 8;
    };
    for (int r = 0; r < rounds; r++) {
      ForgeBytes b = fx.bytes;
      int flips = 1 + (int)(next() % 4);
      for (int i = 0; i < flips; i++) {
        const auto& range = fx.flip_ranges[next() % fx.flip_ranges.size()];
        // Picking the range first gives each the same weight whatever its length, so a short range
        // listed beside the whole file draws extra damage. A range must not be empty, or the
        // modulo would divide by zero.
        size_t pos = range.first + next() % (range.second - range.first);
        // XOR with 1 to 255 changes the byte on each hit, though two hits on one place can cancel
        // out. A range may reach past the end of the file; such a hit is skipped.
        if (pos < b.size()) b[pos] ^= (uint8_t)(1 + next() % 255);
      }
      int result = run(b);
      EXPECT_TRUE(result == 0 || result == -1 || result == -2) << fx.name << " round " << r;
      results->insert(result);
    }
  }
  std::string dir;
};

TEST_F(UntrustedInput, LooseArchive) {
  Fixture fx{"archive", forge_archive(k_files), {}};
  ForgeArchiveLayout layout = forge_archive_layout(k_files);
  size_t directory_end = layout.name_block + layout.name_block_size;
  fx.flip_ranges = {{0, directory_end}, {0, fx.bytes.size()}};
  for (size_t n : cut_lengths(fx.bytes.size(), {16, layout.name_block, directory_end})) {
    ForgeBytes cut(fx.bytes.begin(), fx.bytes.begin() + (long)n);
    // Opening needs the header, rows and names but not the data: a cut at 94 fails, while one at
    // 95 opens and leaves exercise reading entries whose bytes are gone.
    EXPECT_EQ(run(cut), n < directory_end ? -1 : 0) << "cut at " << n;
  }
  std::set<int> results;
  flip_many(fx, 400, &results);
  // Both outcomes must turn up, or the flips would be missing either the checked structure or the
  // bytes that opening does not depend on.
  EXPECT_TRUE(results.count(0) && results.count(-1));
}

TEST_F(UntrustedInput, DiscImage) {
  if (!forge_have_iso_tool()) GTEST_SKIP() << "no genisoimage or xorriso";
  std::string src = dir + "/src";
  std::filesystem::create_directories(src + "/DATA");
  ForgeBytes vol = forge_archive(k_files);
  ASSERT_EQ(forge_write_file(src + "/GORVATH.VOL", vol.data(), vol.size()), 0);
  ASSERT_EQ(forge_write_text(src + "/SYSTEM.CNF", forge_system_cnf("GVUS_101.00", "1.01")), 0);
  ForgeBytes elf = forge_boot_elf(bytes_of("table"));
  ASSERT_EQ(forge_write_file(src + "/GVUS_101.00", elf.data(), elf.size()), 0);
  ASSERT_EQ(forge_write_text(src + "/DATA/FILE.BIN", "file"), 0);
  ASSERT_EQ(forge_make_iso(src, dir + "/d.iso"), 0);
  Fixture fx{"image", {}, {}};
  ASSERT_EQ(forge_read_file(dir + "/d.iso", &fx.bytes), 0);
  ASSERT_EQ(run(fx.bytes), 0);

  FILE* f = container_open_file((dir + "/d.iso").c_str());
  uint64_t vol_offset = 0, root_offset = 0;
  uint32_t size;
  ASSERT_TRUE(container_find_file(f, "GORVATH.VOL", &vol_offset, &size));
  ASSERT_TRUE(container_find_file(f, "", &root_offset, &size));
  std::fclose(f);
  // Three sectors from the primary descriptor on, one sector at root_offset, and 128 bytes of the
  // archive: 96 for its header, rows and padded names, then the first 32 of file data.
  fx.flip_ranges = {{0x8000, 0x8000 + 3 * 2048},
                    {root_offset, root_offset + 2048},
                    {vol_offset, vol_offset + 128}};
  size_t vol_directory_end = vol_offset + forge_archive_layout(k_files).data;
  for (size_t n : cut_lengths(fx.bytes.size(), {0x8000, 0x8800, (size_t)root_offset, (size_t)vol_offset,
                                                vol_directory_end})) {
    ForgeBytes cut(fx.bytes.begin(), fx.bytes.begin() + (long)n);
    int result = run(cut);
    if (n < 0x8800) {
      EXPECT_EQ(result, -1) << "cut at " << n;  // no primary descriptor: not a container
    } else if (n < vol_offset + 16) {
      EXPECT_EQ(result, -2) << "cut at " << n;  // an image whose archive cannot be read
    } else {
      // From here the archive's 16-byte header is present but its rows, names or data may be cut,
      // so either code is accepted.
      EXPECT_TRUE(result == 0 || result == -1) << "cut at " << n;
    }
  }
  std::set<int> results;
  flip_many(fx, 400, &results);
  EXPECT_TRUE(results.count(0));
}

TEST_F(UntrustedInput, ZipFile) {
  if (!forge_have_tool("zip")) GTEST_SKIP() << "no zip";
  std::string work = dir + "/z";
  std::filesystem::create_directories(work + "/assets/wii/Game");
  ForgeBytes vol = forge_archive(k_files);
  ASSERT_EQ(forge_write_file(work + "/assets/GORVATH.VOL", vol.data(), vol.size()), 0);
  ASSERT_EQ(forge_write_text(work + "/assets/SYSTEM.CNF", forge_system_cnf("GVEU_100.00", "1.00")), 0);
  ASSERT_EQ(forge_write_text(work + "/assets/wii/Game/x.bdg", "wii"), 0);
  ASSERT_EQ(forge_write_text(work + "/assets/packed.txt", std::string(2000, 'q')), 0);
  ASSERT_EQ(forge_zip_add(work, dir + "/a.zip", {"assets/GORVATH.VOL", "assets/SYSTEM.CNF", "assets/wii/Game/x.bdg"}, 1),
            0);
  ASSERT_EQ(forge_zip_add(work, dir + "/a.zip", {"assets/packed.txt"}, 0), 0);
  Fixture fx{"zip", {}, {}};
  ASSERT_EQ(forge_read_file(dir + "/a.zip", &fx.bytes), 0);
  ASSERT_EQ(run(fx.bytes), 0);
  size_t n_total = fx.bytes.size();
  // The second range aims half of the picks at the tail, where a ZIP keeps its central directory
  // and end record. The file must have at least 400 bytes, or the subtraction wraps.
  fx.flip_ranges = {{0, n_total}, {n_total - 400, n_total}};
  // A ZIP end record without a comment takes 22 bytes, so the mark is its start, and even the
  // longest cut loses its last byte.
  for (size_t n : cut_lengths(n_total, {n_total - 22})) {
    ForgeBytes cut(fx.bytes.begin(), fx.bytes.begin() + (long)n);
    EXPECT_EQ(run(cut), -1) << "cut at " << n;  // the end record is gone: not a container
  }
  std::set<int> results;
  flip_many(fx, 400, &results);
  EXPECT_TRUE(results.count(0) && results.count(-1));
}

}  // namespace

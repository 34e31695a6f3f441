// Big save files: a profile and a sidecar of several megabytes load in time with what is read.
#include "shell/profile_file.h"

#include "tests/forge/forge_profile.h"
#include "tests/forge/forge_testing.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

// A valid profile followed by 4 MB of trailing bytes, with a 4 MB sidecar of records beside it.
TEST(ShellLargeInput, BigProfileAndSidecar) {
  ForgeTempDir dir("bigprofile");
  ForgeProfileFile f;
  f.name = "Big";
  ForgeBytes file = forge_profile_file(f);
  file.resize(file.size() + (4u << 20), 0x5A);
  forge_put_bytes(dir / "gorvath_profile.bin", file);
  ForgeSidecar side;
  side.crc = forge_profile_file_crc(file);
  for (int i = 0; i < 130000; i++) side.records.push_back({"Extra", SIDECAR_MONSTER_FLAGS, 0x81});
  ForgeBytes sidecar = forge_profile_sidecar(side);
  forge_put_bytes(dir / "gorvath_profile.wii.bin", sidecar);
  std::unique_ptr<PlayerProfile> p(new PlayerProfile);
  std::memset(p.get(), 0, sizeof *p);
  profile_init_defaults(p.get());
  const char* monsters[MONSTER_ROSTER_COUNT + 1];
  for (int i = 0; i < MONSTER_ROSTER_COUNT; i++) monsters[i] = MONSTER_ROSTER[i];
  monsters[MONSTER_ROSTER_COUNT] = "Extra";
  profile_set_lists(p.get(), monsters, MONSTER_ROSTER_COUNT + 1, nullptr, 0);
  int loaded = -2;
  double s = forge_seconds([&] { loaded = profile_load(p.get(), (dir / "gorvath_profile.bin").c_str()); });
  EXPECT_GE(loaded, 0);
  EXPECT_LT(s, forge_time_bound(file.size() + sidecar.size()));
}

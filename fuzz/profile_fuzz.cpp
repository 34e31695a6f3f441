// The player profile (input: the save file, then its sidecar): parsed from memory, then loaded
// from files as at start-up with a monster and a city beyond the fixed lists (so the sidecar
// beside the save file is read), played through a campaign level from the city it names, and
// written back.
#include "fuzz/fuzz_files.h"
#include "fuzz/fuzz_parts.h"
#include "shell/profile.h"
#include "shell/profile_file.h"
#include "shell/profile_progress.h"

#include <cstring>
#include <memory>

namespace {

std::unique_ptr<PlayerProfile> fresh_profile() {
  std::unique_ptr<PlayerProfile> p(new PlayerProfile);
  memset(p.get(), 0, sizeof *p);
  profile_init_defaults(p.get());
  const char* monsters[MONSTER_ROSTER_COUNT + 1];
  for (int i = 0; i < MONSTER_ROSTER_COUNT; i++) monsters[i] = MONSTER_ROSTER[i];
  monsters[MONSTER_ROSTER_COUNT] = "Extra";
  const char* cities[PROFILE_FIXED_CITY_COUNT + 1];
  for (int i = 0; i < PROFILE_FIXED_CITY_COUNT; i++) cities[i] = PROFILE_FIXED_CITIES[i];
  cities[PROFILE_FIXED_CITY_COUNT] = "Elsewhere";
  profile_set_lists(p.get(), monsters, MONSTER_ROSTER_COUNT + 1, cities, PROFILE_FIXED_CITY_COUNT + 1);
  return p;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzParts parts = fuzz_split(data, size, 2);
  auto parsed = fresh_profile();
  profile_parse_file(parsed.get(), parts.data[0], parts.size[0]);

  std::string path = fuzz_write("gorvath_profile.bin", parts.data[0], parts.size[0]);
  fuzz_write("gorvath_profile.wii.bin", parts.data[1], parts.size[1]);
  auto p = fresh_profile();
  if (profile_load(p.get(), path.c_str()) == 1) {
    profile_begin_level(p.get(), p->saved.stored.city_slot, 0, 0);
    profile_end_level(p.get(), 0xF, 1, 0, 1);
    profile_campaign_advance(p.get());
    profile_save(p.get(), path.c_str(), 1, 0);
  }
  return 0;
}

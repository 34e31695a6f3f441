// A unit manager over a forged "Objects1_Props" file: the test adds templates, weapons and block
// sets to `fp`, opens it, and the manager's find_set_in_file slot answers from it (for the
// "Weapons" table too).
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "common/rng.h"
#include "data/props.h"
#include "military/units.h"
#include "military/units_update.h"
#include "tests/forge/forge_props_file.h"
#include "tests/forge/forge_units.h"
#include "world/module_views.h"

// Seeds the shared generator so that its next float draw is r (within 2^-31; r = 1 gives the
// top state, whose float is exactly 1.0).
inline void rng_next_draw_is(float r) {
  const uint64_t m = 2147483647u, inverse = 1407677000u;  // 16807 x inverse = 1 modulo m
  uint64_t state = (uint64_t)((double)r * 2147483648.0);
  if (state >= m) state = m - 1;
  if (state == 0) state = 1;
  rng_set_seed((uint32_t)(state * inverse % m));
}

struct UnitsFixture {
  ForgeProps fp;
  std::unique_ptr<ForgePropsFile> file;
  Units* units = nullptr;
  ModuleMonsterView monsters[MODULE_MAX_MONSTER_VIEWS] = {};
  int monster_count = 0;

  // Every kind's template of the forge; the tests add their own.
  explicit UnitsFixture(bool kinds = true) {
    if (kinds)
      for (const ForgeUnitTemplate& t : forge_unit_kinds()) forge_unit_template(&fp, t);
  }
  ~UnitsFixture() { units_destroy(units); }
  UnitsFixture(const UnitsFixture&) = delete;
  UnitsFixture& operator=(const UnitsFixture&) = delete;

  static PropertySet* find(PropertySet* out, void* ctx, const char* file_name, const char* name) {
    UnitsFixture* f = (UnitsFixture*)ctx;
    *out = PropertySet{};
    // One forged file answers for the unit templates and the "Weapons" table.
    const bool known = std::strcmp(file_name, "Objects1_Props") == 0 || std::strcmp(file_name, "Weapons") == 0;
    if (f->file && known) *out = props_find_set_by_name(&f->file->pd, name);
    return out;
  }

  // Opens the data and makes the manager (with the set lookup unless `bare`).
  void open(bool bare = false) {
    file = forge_props_open(fp);
    ASSERT_TRUE(file);
    UnitHostOps ops{};
    if (!bare) ops.find_set_in_file = find;
    ops.ctx = this;
    units = units_create(&ops);
    ASSERT_TRUE(units);
  }

  PropertySet set(const std::string& name) const { return props_find_set_by_name(&file->pd, name.c_str()); }

  // One monster view standing at the point, its box 2 wide and 8 high.
  void add_monster(float x, float y, float z, float heading = 0.0f) {
    ModuleMonsterView* m = &monsters[monster_count++];
    *m = ModuleMonsterView{};
    m->position = vec3(x, y, z);
    m->heading = heading;
    m->box_min = vec3(x - 1.0f, y - 1.0f, z);
    m->box_max = vec3(x + 1.0f, y + 1.0f, z + 8.0f);
    m->spine_point = vec3(x, y, z + 6.0f);
    units->monsters = monsters;
    units->monster_count = monster_count;
  }

  void step(float dt, const ModuleBuildingView* buildings = nullptr, int building_count = 0) {
    units_update(units, dt, monster_count ? monsters : nullptr, monster_count, buildings, building_count);
  }

  // A unit of that template at the point (its index).
  int make(const char* name, float x = 0.0f, float y = 0.0f, float z = 0.0f) {
    const Vec3 at = vec3(x, y, z);
    return units_spawn_named(units, name, &at, 0.0f);
  }
  // A unit of that template made with its set-up, then put at the point and held there: its
  // path stopped and its thinking off (the test drives its behaviour by hand).
  int place(const char* name, float x, float y, float z) {
    const int i = make(name, x, y, z);
    if (i < 0) return i;
    MilitaryUnit* u = unit(i);
    u->position = vec3(x, y, z);
    u->path.active = 0;
    u->think_interval = -1.0f;
    unit_update_matrix(u);
    return i;
  }
  MilitaryUnit* unit(int i) { return &units->units[i]; }
};

// A rail module over a forged "Objects1_Props" file: `kinds` holds one template of every kind
// (forge_rail_kinds), which a test may change or add to before open() writes them (with any
// sets added to `fp`) and makes the module. The shared generator starts from its start state and
// the step time is 1/30 s. Every step drains the events into `events`.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "common/rng.h"
#include "data/props.h"
#include "street/rail.h"
#include "street/rail_internal.h"
#include "tests/forge/forge_props_file.h"
#include "tests/forge/forge_rail.h"
#include "tests/forge/forge_units.h"
#include "world/module_views.h"

constexpr float RAIL_TEST_STEP = 1.0f / 30.0f;

struct RailFixture {
  std::vector<ForgeRailTemplate> kinds = forge_rail_kinds();
  ForgeProps fp;
  std::unique_ptr<ForgePropsFile> file;
  Rail* rail = nullptr;
  ModuleMonsterView monsters[MODULE_MAX_MONSTER_VIEWS] = {};
  int monster_count = 0;
  BuildingFootprint footprints[RAIL_MAX_FOOTPRINTS] = {};
  int footprint_count = 0;
  std::vector<VehicleEvent> events;

  RailFixture() {
    rng_set_seed(RNG_START_STATE);
    sim_set_step_time(RAIL_TEST_STEP);
  }
  ~RailFixture() { rail_free(rail); }
  RailFixture(const RailFixture&) = delete;
  RailFixture& operator=(const RailFixture&) = delete;

  // The template of that name among `kinds`.
  ForgeRailTemplate& kind(const std::string& name) {
    for (ForgeRailTemplate& t : kinds)
      if (t.name == name) return t;
    ADD_FAILURE() << "no template " << name;
    return kinds[0];
  }
  void set_number(const std::string& tmpl, const std::string& key, float v) {
    for (auto& n : kind(tmpl).numbers)
      if (n.first == key) {
        n.second = v;
        return;
      }
    kind(tmpl).numbers.push_back({key, v});
  }

  static PropertySet* find(PropertySet* out, void* ctx, const char* file_name, const char* name) {
    RailFixture* f = (RailFixture*)ctx;
    *out = PropertySet{};
    if (f->file && std::strcmp(file_name, RAIL_OBJECTS_FILE) == 0) *out = props_find_set_by_name(&f->file->pd, name);
    return out;
  }

  // Writes the templates and makes the module (with the set lookup unless `bare`).
  void open(bool bare = false) {
    for (const ForgeRailTemplate& t : kinds) forge_rail_template(&fp, t);
    file = forge_props_open(fp);
    ASSERT_TRUE(file);
    RailHostOps ops{};
    if (!bare) ops.find_set_in_file = find;
    ops.ctx = this;
    rail = rail_new(&ops);
    ASSERT_TRUE(rail);
  }

  PropertySet set(const std::string& name) const { return props_find_set_by_name(&file->pd, name.c_str()); }

  // A monster standing at the point in a move of that name, its box 2 wide and 8 high.
  int add_monster(float x, float y, float z, const char* move = "Idle") {
    ModuleMonsterView* m = &monsters[monster_count];
    *m = ModuleMonsterView{};
    m->position = vec3(x, y, z);
    m->move_name = move;
    m->box_min = vec3(x - 1.0f, y - 1.0f, z);
    m->box_max = vec3(x + 1.0f, y + 1.0f, z + 8.0f);
    m->spine_point = vec3(x, y, z + 6.0f);
    rail->monsters = monsters;
    rail->monster_count = ++monster_count;
    return monster_count - 1;
  }
  void add_footprint(float x0, float y0, float x1, float y1, int rubble = 0, int sinking = 0) {
    BuildingFootprint* b = &footprints[footprint_count++];
    b->low = vec3(x0, y0, 0.0f);
    b->high = vec3(x1, y1, 10.0f);
    b->rubble = rubble;
    b->sinking = sinking;
  }

  // n updates of one step time each, the events drained.
  void step(int n = 1, float dt = RAIL_TEST_STEP) {
    for (int i = 0; i < n; i++) {
      rail_update(rail, dt, monster_count ? monsters : nullptr, monster_count, footprints, footprint_count);
      drain();
    }
  }
  void drain() {
    VehicleEvent batch[64];
    for (int n; (n = rail_pop_events(rail, batch, 64)) > 0;) events.insert(events.end(), batch, batch + n);
  }

  RailObject* object(int i) { return rail_get(rail, i); }
  RailObject* spawn(const char* name) { return rail_spawn_named(rail, name); }
  int create(const char* name, float x = 0.0f, float y = 0.0f, float z = 0.0f, float heading = 0.0f,
             PropertySet placement = PropertySet{}) {
    return rail_create(rail, name, vec3(x, y, z), heading, placement);
  }

  // The events of a kind (and of that name when given).
  int count(int kind, const std::string& name = "") const {
    int n = 0;
    for (const VehicleEvent& e : events)
      if (e.kind == kind && (name.empty() || (e.name && name == e.name))) n++;
    return n;
  }
  const VehicleEvent* first(int kind, const std::string& name = "") const {
    for (const VehicleEvent& e : events)
      if (e.kind == kind && (name.empty() || (e.name && name == e.name))) return &e;
    return nullptr;
  }
  // The next n float draws of the shared generator, without drawing them.
  static std::vector<float> upcoming_draws(int n) {
    uint32_t state = *rng_seed_ptr();
    std::vector<float> out;
    for (int i = 0; i < n; i++) out.push_back((float)rng_next_state(&state) * 0x1p-31f);
    return out;
  }
  // How many draws took the shared generator from `before` to where it is (-1 beyond 1000).
  static int draws_since(uint32_t before) {
    for (int n = 0; n <= 1000; n++, rng_next_state(&before))
      if (before == *rng_seed_ptr()) return n;
    return -1;
  }
  int live_objects(int kind) const {
    int n = 0;
    for (int i = 0; i < rail->count; i++)
      if (rail->objects[i].kind == kind && rail->objects[i].mode != RAIL_REMOVED) n++;
    return n;
  }
};

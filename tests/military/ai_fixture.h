// An AI manager over a forged "Objects1_Props" file: the test adds templates, block sets and
// paths to `fp`, opens it, and the manager's template slot answers from it. The weapon slots
// are the fixture's own: a weapon set with a "WeaponName" loads (its clip from "Ammo"), and
// every firing is recorded. Monsters and buildings are the fixture's frame lists.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "common/rng.h"
#include "data/props.h"
#include "military/ai_events.h"
#include "military/ai_level.h"
#include "military/ai_objects.h"
#include "military/ai_props.h"
#include "military/ai_update.h"
#include "military/boss_behaviours.h"
#include "military/boss_damage.h"
#include "military/boss_setup.h"
#include "tests/forge/forge_bosses.h"
#include "tests/forge/forge_props_file.h"
#include "tests/forge/forge_units.h"

struct AiFiring {
  const Weapon* weapon;
  int may_fire;
  float muzzle[3];
  float direction[3];
  int target;
  float dt;
  uint32_t owner;
};

struct AiFixture {
  ForgeProps fp;
  std::unique_ptr<ForgePropsFile> file;
  AiManager* ai = nullptr;
  AiMonsterInfo monsters[4] = {};
  int monster_count = 0;
  AiBuildingInfo buildings[AI_MAX_BUILDINGS] = {};
  int building_count = 0;
  int32_t play_values[AI_PLAY_VALUES] = {};
  int32_t generator_counter = 0;
  std::vector<AiFiring> firings;
  int node_answers = 0;        // node_matrix finds every node when set
  Mat4 node = {};

  // Every boss kind's template of the forge (unless bare); the tests add their own.
  explicit AiFixture(bool kinds = true) {
    if (kinds)
      for (const ForgeBossTemplate& t : forge_boss_kinds()) forge_boss_template(&fp, t);
    rng_set_seed(RNG_START_STATE);
    sim_set_step_time(1.0f / 30.0f);
  }
  ~AiFixture() { ai_destroy(ai); }
  AiFixture(const AiFixture&) = delete;
  AiFixture& operator=(const AiFixture&) = delete;

  static PropertySet* find(PropertySet* out, void* ctx, const char* file_name, const char* name) {
    AiFixture* f = (AiFixture*)ctx;
    *out = PropertySet{};
    if (f->file && name && std::strcmp(file_name, AI_TEMPLATE_FILE) == 0) *out = props_find_set_by_name(&f->file->pd, name);
    return out;
  }
  static int32_t load_weapon(void*, Weapon* w, PropertySet set) {
    w->name = props_find_string(set, "WeaponName");
    if (!w->name) return 0;
    w->ammo = (int32_t)props_find_float(set, "Ammo", 4.0f);
    w->ammo_left = w->ammo;
    w->max_firing_range = props_find_float(set, "MaxFiringRange", 100.0f);
    w->charge_time = props_find_float(set, "ChargeTime", 0.0f);
    w->firing_offset = props_find_float(set, "FiringOffset", 0.0f);
    w->node = props_find_string(set, "WeaponNode");
    return 1;
  }
  static void fire(void* ctx, Weapon* w, int32_t may_fire, const float* muzzle, const float* direction, const Mat4*,
                   int32_t target, float dt, uint32_t owner) {
    AiFixture* f = (AiFixture*)ctx;
    f->firings.push_back(AiFiring{w, may_fire, {muzzle[0], muzzle[1], muzzle[2]},
                                  {direction[0], direction[1], direction[2]}, target, dt, owner});
  }
  static int32_t node_matrix(void* ctx, const void*, const char*, Mat4* out) {
    AiFixture* f = (AiFixture*)ctx;
    if (!f->node_answers) return 0;
    *out = f->node;
    return 1;
  }

  // Opens the data and makes the manager (with every slot unless bare).
  void open(bool bare = false) {
    file = forge_props_open(fp);
    ASSERT_TRUE(file);
    AiHostOps ops{};
    if (!bare) {
      ops.find_set_in_file = find;
      ops.load_weapon = load_weapon;
      ops.fire_weapon = fire;
      ops.node_matrix = node_matrix;
      ops.generator_flags = play_values;
      ops.generator_counter = &generator_counter;
    }
    ops.ctx = this;
    ai = ai_create(&ops);
    ASSERT_TRUE(ai);
    lists();
  }

  PropertySet set(const std::string& name) const { return props_find_set_by_name(&file->pd, name.c_str()); }

  // The frame lists handed to the manager as the update would.
  void lists() {
    ai->monsters = monster_count ? monsters : nullptr;
    ai->monster_count = monster_count;
    ai->buildings = building_count ? buildings : nullptr;
    ai->building_count = building_count;
  }

  // A monster standing at the point: its box 2 wide and 8 high, no spheres.
  int add_monster(float x, float y, float z, const char* move = nullptr) {
    AiMonsterInfo* m = &monsters[monster_count];
    *m = AiMonsterInfo{};
    m->position = vec3(x, y, z);
    m->move_name = move;
    m->box_min = vec3(x - 1.0f, y - 1.0f, z);
    m->box_max = vec3(x + 1.0f, y + 1.0f, z + 8.0f);
    m->aim_point = vec3(x, y, z + 6.0f);
    monster_count++;
    if (ai) lists();
    return monster_count - 1;
  }

  // A present building with that footprint, `floors` storeys (roof floors x 3 + 7.5).
  int add_building(float x0, float y0, float x1, float y1, int floors, int columns = 3) {
    AiBuildingInfo* b = &buildings[building_count];
    *b = AiBuildingInfo{};
    b->box_min = vec3(x0, y0, 0.0f);
    b->box_max = vec3(x1, y1, (float)floors * 3.0f + 7.5f);
    b->centre = vec3(0.5f * (x0 + x1), 0.5f * (y0 + y1), 0.5f * b->box_max.z);
    b->front_columns = columns;
    b->floors = floors;
    b->top = b->box_max.z;
    b->present = 1;
    b->health_ratio = 1.0f;
    building_count++;
    if (ai) lists();
    return building_count - 1;
  }

  // An object of that template at the point, made as level load makes it (pending set-up).
  AiObject* make(const char* name, float x = 0.0f, float y = 0.0f, float z = 0.0f) {
    const Vec3 at = vec3(x, y, z);
    AiObject* o = ai_create_object(ai, name, set(name), PropertySet{}, &at);
    if (o) o->setup_pending = 1;
    return o;
  }
  // The same, set up at once.
  AiObject* make_set_up(const char* name, float x = 0.0f, float y = 0.0f, float z = 0.0f) {
    AiObject* o = make(name, x, y, z);
    if (o) boss_setup(ai, o);
    return o;
  }
  int index(const AiObject* o) const { return ai_object_index(ai, o); }

  void step(float dt) {
    ai_update(ai, dt, monster_count ? monsters : nullptr, monster_count, building_count ? buildings : nullptr,
              building_count);
  }

  // Every queued event, drained.
  std::vector<AiEvent> drain() {
    std::vector<AiEvent> out;
    AiEvent batch[64];
    for (int n; (n = ai_drain_events(ai, batch, 64)) > 0;) out.insert(out.end(), batch, batch + n);
    return out;
  }
  // The queued events of a kind (drained), and their names.
  static std::vector<AiEvent> of_kind(const std::vector<AiEvent>& events, int kind) {
    std::vector<AiEvent> out;
    for (const AiEvent& e : events)
      if (e.kind == kind) out.push_back(e);
    return out;
  }
  static std::vector<std::string> names(const std::vector<AiEvent>& events) {
    std::vector<std::string> out;
    for (const AiEvent& e : events) out.push_back(e.name ? e.name : "-");
    return out;
  }
};

// How many draws of the shared generator happened since the state was `before`: the state is
// advanced from `before` until it matches (at most `limit` draws; -1 when it never does).
inline int draws_since(uint32_t before, int limit = 64) {
  const uint32_t now = *rng_seed_ptr();
  uint32_t s = before;
  for (int n = 0; n <= limit; n++) {
    if (s == now) return n;
    s = (uint32_t)(((uint64_t)s * 16807u) % 2147483647u);
  }
  return -1;
}

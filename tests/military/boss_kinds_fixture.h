// An AI manager over a forged "Objects1_Props" file for the behaviour tests of the boss kinds:
// the tuned templates of forge_boss_kinds.h (tests add their own before open), monsters and
// buildings of the frame, and the drained events of every step.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "common/rng.h"
#include "military/ai_events.h"
#include "military/ai_level.h"
#include "military/ai_objects.h"
#include "military/ai_update.h"
#include "military/boss_setup.h"
#include "tests/forge/forge_boss_kinds.h"
#include "tests/forge/forge_props_file.h"

// A seed whose next float draw is exactly 1.0, and one whose second draw is.
constexpr uint32_t SEED_DRAWS_ONE = 739806647u;
constexpr uint32_t SEED_SECOND_DRAWS_ONE = 671875339u;

struct BossKindsFixture {
  ForgeProps fp;
  std::unique_ptr<ForgePropsFile> file;
  AiManager* m = nullptr;
  AiMonsterInfo monsters[8] = {};
  int monster_count = 0;
  AiBuildingInfo buildings[8] = {};
  int building_count = 0;
  std::vector<AiEvent> events;

  explicit BossKindsFixture(bool templates = true) {
    if (templates) forge_boss_kind_templates(&fp);
  }
  ~BossKindsFixture() { ai_destroy(m); }
  BossKindsFixture(const BossKindsFixture&) = delete;
  BossKindsFixture& operator=(const BossKindsFixture&) = delete;

  static PropertySet* find(PropertySet* out, void* ctx, const char* file_name, const char* name) {
    BossKindsFixture* f = (BossKindsFixture*)ctx;
    *out = PropertySet{};
    if (f->file && std::strcmp(file_name, AI_TEMPLATE_FILE) == 0) *out = props_find_set_by_name(&f->file->pd, name);
    return out;
  }

  void open() {
    file = forge_props_open(fp);
    ASSERT_TRUE(file);
    AiHostOps ops{};
    ops.find_set_in_file = find;
    ops.ctx = this;
    m = ai_create(&ops);
    ASSERT_TRUE(m);
    share();
  }

  PropertySet set(const std::string& name) const { return props_find_set_by_name(&file->pd, name.c_str()); }

  // The frame's lists as the manager sees them between updates.
  void share() {
    if (!m) return;
    m->monsters = monster_count ? monsters : nullptr;
    m->monster_count = monster_count;
    m->buildings = building_count ? buildings : nullptr;
    m->building_count = building_count;
  }

  int add_monster(float x, float y, float z) {
    AiMonsterInfo* mi = &monsters[monster_count];
    *mi = AiMonsterInfo{};
    mi->position = vec3(x, y, z);
    mi->box_min = vec3(x - 1.0f, y - 1.0f, z);
    mi->box_max = vec3(x + 1.0f, y + 1.0f, z + 8.0f);
    mi->aim_point = vec3(x, y, z + 6.0f);
    monster_count++;
    share();
    return monster_count - 1;
  }

  // A present building of `floors` storeys over the footprint.
  int add_building(float x0, float y0, float x1, float y1, int floors) {
    AiBuildingInfo* b = &buildings[building_count];
    *b = AiBuildingInfo{};
    const float top = (float)floors * 3.0f;
    b->box_min = vec3(x0, y0, 0.0f);
    b->box_max = vec3(x1, y1, top);
    b->centre = vec3(0.5f * (x0 + x1), 0.5f * (y0 + y1), 0.5f * top);
    b->floors = floors;
    b->top = top;
    b->present = 1;
    b->health_ratio = 1.0f;
    building_count++;
    share();
    return building_count - 1;
  }

  // An object of the template made at the point and set up.
  AiObject* make(const char* name, float x = 0.0f, float y = 0.0f, float z = 0.0f) {
    const Vec3 at = vec3(x, y, z);
    AiObject* o = ai_spawn_by_name(m, name, &at);
    if (o) boss_setup(m, o);
    drain();
    return o;
  }

  void drain() {
    AiEvent buf[AI_MAX_EVENTS];
    const int n = ai_drain_events(m, buf, AI_MAX_EVENTS);
    events.insert(events.end(), buf, buf + n);
  }

  void step(float dt) {
    ai_update(m, dt, monster_count ? monsters : nullptr, monster_count, building_count ? buildings : nullptr,
              building_count);
    drain();
  }

  // The events of that kind (and name, when given) since the last clear.
  std::vector<AiEvent> of(int kind, const char* name = nullptr) const {
    std::vector<AiEvent> out;
    for (const AiEvent& e : events)
      if (e.kind == kind && (!name || (e.name && std::strcmp(e.name, name) == 0))) out.push_back(e);
    return out;
  }
};

// A street-object manager over a property file written by the forge: templates are added to
// `fp` (forge_street_object), then open() writes the file and makes the manager with host
// callbacks that find sets in the file and know the models given to `models`. The shared
// generator starts from its start state and the step time is 1/30 s.
#pragma once
#include "common/rng.h"
#include "data/props.h"
#include "street/street_objects.h"
#include "tests/forge/forge_props_file.h"
#include "tests/forge/forge_street.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

struct StreetWorld {
  ForgeProps fp;
  std::unique_ptr<ForgePropsFile> file;
  StreetObjectManager* m = nullptr;
  std::map<std::string, std::pair<Vec3, Vec3>> models;  // model boxes the host knows
  std::vector<StreetMonsterInfo> monsters;
  std::vector<StreetBuildingInfo> buildings;

  StreetWorld() {
    rng_set_seed(RNG_START_STATE);
    sim_set_step_time(1.0f / 30.0f);
  }
  ~StreetWorld() { streetobj_free(m); }
  StreetWorld(const StreetWorld&) = delete;
  StreetWorld& operator=(const StreetWorld&) = delete;

  // A template of the kind, changed by the caller before it is written.
  int add(const ForgeStreetObject& o) { return forge_street_object(&fp, o); }
  int add(int kind, const std::string& name) { return add(forge_street_object_of_kind(kind, name)); }

  void open(bool with_ops = true) {
    file = forge_props_open(fp);
    ASSERT_TRUE(file);
    StreetHostOps ops{box, nullptr, find, this};
    m = streetobj_new(with_ops ? &ops : nullptr);
    ASSERT_TRUE(m);
  }
  PropertySet set(const char* name) const { return props_find_set_by_name(&file->pd, name); }
  static PropertySet* find(PropertySet* out, void* user, const char* name) {
    *out = static_cast<StreetWorld*>(user)->set(name);
    return out;
  }
  static int32_t box(void* user, const char* model, Vec3* lo, Vec3* hi) {
    const auto& known = static_cast<StreetWorld*>(user)->models;
    auto it = known.find(model);
    if (it == known.end()) return 0;
    *lo = it->second.first;
    *hi = it->second.second;
    return 1;
  }

  static Mat4 at(float x, float y, float z, float heading_degrees = 0.0f) {
    Mat4 p;
    mat4_from_z_rotation(&p, x, y, z, heading_degrees);
    return p;
  }
  int spawn(const char* name, float x, float y, float z = 0.0f, int building = -1, int sway = 0) {
    const Mat4 p = at(x, y, z);
    return streetobj_spawn(m, set(name), PropertySet{}, &p, building, sway);
  }
  int part(int parent, const char* name, float x, float y, float z) {
    const Mat4 p = at(x, y, z);
    return streetobj_spawn_part(m, parent, set(name), &p);
  }
  StreetObject* get(int i) { return streetobj_get(m, i); }
  Vec3 position(int i) {
    const StreetObject* o = get(i);
    return vec3(o->matrix.m[12], o->matrix.m[13], o->matrix.m[14]);
  }

  void monster(float x, float y, float z = 0.0f, float heading = 0.0f, const char* move = nullptr) {
    monsters.push_back(StreetMonsterInfo{{x, y, z}, heading, move});
  }
  void building(float x0, float y0, float z0, float x1, float y1, float z1, int falling = 0) {
    buildings.push_back(StreetBuildingInfo{{x0, y0, z0}, {x1, y1, z1}, falling});
  }
  void update(float dt) {
    streetobj_update(m, dt, monsters.empty() ? nullptr : monsters.data(), (int)monsters.size(),
                     buildings.empty() ? nullptr : buildings.data(), (int)buildings.size());
  }
  // Runs whole steps for about `seconds`, collecting the events of each.
  std::vector<StreetEvent> run(float seconds, std::vector<StreetEvent>* all = nullptr) {
    std::vector<StreetEvent> got;
    const int steps = (int)std::lround(seconds * 30.0f);
    for (int k = 0; k < steps; k++) {
      update(1.0f / 30.0f);
      for (const StreetEvent& e : events()) got.push_back(e);
    }
    if (all) all->insert(all->end(), got.begin(), got.end());
    return got;
  }
  std::vector<StreetEvent> events() {
    std::vector<StreetEvent> out(STREETOBJ_MAX_EVENTS);
    out.resize((size_t)streetobj_pop_events(m, out.data(), STREETOBJ_MAX_EVENTS));
    return out;
  }
  // A blow of monster 0 standing at (x, y, z) with the sphere at the object's position.
  int blow(int i, float damage = 10.0f, int serial = 1, const char* move = "Punch", float mx = 0, float my = -5,
           float mz = 0) {
    const StreetMonsterInfo info{{mx, my, mz}, 0.0f, move};
    const Vec3 c = position(i);
    const Vec3 centre = vec3(c.x, c.y, c.z + 0.5f);
    return streetobj_apply_blow(m, 0, &info, &centre, 1.0f, damage, serial);
  }
};

// One body sphere of the monster brushes the objects.
inline int touch_one(StreetObjectManager* m, int monster, const StreetMonsterInfo* info, const Vec3* c, float r) {
  const float sphere[1][4] = {{c->x, c->y, c->z, r}};
  return streetobj_touch(m, monster, info, sphere, 1);
}

inline int count_kind(const std::vector<StreetEvent>& events, int kind, const char* name = nullptr) {
  int n = 0;
  for (const StreetEvent& e : events) n += e.kind == kind && (!name || (e.name && std::strcmp(e.name, name) == 0));
  return n;
}

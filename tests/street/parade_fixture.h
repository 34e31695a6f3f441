// A parade module over one property file written by the forge: the block definition "Block"
// and the parade templates side by side, found through the set lookup under "Objects1_Props".
// The monsters of a step are ModuleMonsterView records the test fills.
#pragma once
#include "common/rng.h"
#include "data/props.h"
#include "street/parade.h"
#include "tests/forge/forge_parade.h"
#include "tests/forge/forge_people.h"
#include "tests/forge/forge_props_file.h"
#include "world/collision.h"
#include "world/module_views.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

// Carries a parade test from forged properties to a running module. Templates and rows are first
// gathered in `fp`, `open()` turns them into a property file and loads the block from it, and
// after that the test alternates `update()` with blows, grabs and `events()`. Tests with flight or
// contacts call `register_bodies()` before each `update()`, so that the module moves against
// current bodies.
struct ParadeWorld {
  ForgeProps fp;
  std::unique_ptr<ForgePropsFile> file;
  ParadeManager* m = nullptr;
  int def = -1;
  std::vector<ModuleMonsterView> monsters;
  CollisionWorld* world = nullptr;

  ParadeWorld() {
    // A fixed seed and step time make the module's random draws repeat from run to run, whichever
    // tests ran before.
    rng_set_seed(RNG_START_STATE);
    sim_set_step_time(1.0f / 30.0f);
    def = forge_props_add_set(&fp, "Block");
  }
  ~ParadeWorld() {
    // The module goes first because it may still hold the collision world; `file` is a member, so
    // it outlives both.
    parade_free(m);
    collworld_destroy(world);
  }
  // A copy would free `m` and `world` twice, and the module's lookup context points at this very
  // object.
  ParadeWorld(const ParadeWorld&) = delete;
  ParadeWorld& operator=(const ParadeWorld&) = delete;

  // Takes `fp` as it stands, so rows and templates must be added earlier. A failed ASSERT returns
  // only from here, leaving `m` null while the calling test goes on.
  void open(int load = 1) {
    file = forge_props_open(fp);
    ASSERT_TRUE(file);
    ParadeHostOps ops{find, nullptr, nullptr, nullptr, nullptr, this};
    m = parade_new(&ops);
    ASSERT_TRUE(m);
    parade_set_flow_state(m, 6);
    if (load) parade_load(m, set("Block"));
  }
  PropertySet set(const char* name) const { return props_find_set_by_name(&file->pd, name); }
  static PropertySet* find(PropertySet* out, void* ctx, const char* file_name, const char* name) {
    *out = std::string(file_name ? file_name : "") == "Objects1_Props" ? static_cast<ParadeWorld*>(ctx)->set(name)
                                                                      : PropertySet{};
    return out;
  }
  // Views stay for later steps, and their order gives the monster index: the second call makes
  // monster 1.
  void monster(float x, float y, float z = 0.0f, float heading = 0.0f) {
    ModuleMonsterView v;
    std::memset(&v, 0, sizeof v);
    v.position = vec3(x, y, z);
    v.heading = heading;
    monsters.push_back(v);
  }
  void update(float dt, float focus = 0.0f) {
    parade_update(m, dt, monsters.empty() ? nullptr : monsters.data(), (int)monsters.size(), focus);
  }
  // A collision world holding the parade's bodies, rebuilt as the world step does.
  void register_bodies() {
    if (!world) world = collworld_create();
    collworld_clear(world, -1.0f);
    parade_register_bodies(m, world);
    collworld_finish(world);
    parade_set_physics_world(m, world);
  }
  std::vector<ParadeEvent> events() {
    std::vector<ParadeEvent> out(PARADE_MAX_EVENTS);
    // Shrinks the full-size buffer to the number popped; tests also call this just to discard
    // earlier events.
    out.resize((size_t)parade_pop_events(m, out.data(), PARADE_MAX_EVENTS));
    return out;
  }
  ParadeObject* object(int i) { return parade_get(m, i); }
  void row(const char* list, const std::string& name, const std::string& tmpl, std::vector<float> at, float turn = 0) {
    forge_parade_row(&fp, def, list, name, tmpl, at, turn);
  }
};

inline ForgeParadeTemplate parade_template(const std::string& name, const std::string& script,
                                           const std::string& shape = "") {
  ForgeParadeTemplate t;
  t.name = name;
  t.script = script;
  t.shape = shape;
  return t;
}

inline int count_kind(const std::vector<ParadeEvent>& events, int kind) {
  int n = 0;
  for (const ParadeEvent& e : events) n += e.kind == kind;
  return n;
}

// A hand at the point, its axes the world's.
inline Mat4 hand_at(float x, float y, float z) {
  Mat4 m;
  mat4_identity(&m);
  // Elements 12 to 14 hold the translation.
  m.m[12] = x;
  m.m[13] = y;
  m.m[14] = z;
  return m;
}

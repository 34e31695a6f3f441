// A traffic module over a forged "Objects1_Props" file (and a "Weapons" file): the test adds
// templates and block sets to `fp`, then open() writes the files and makes the module, whose
// host answers set lookups from them, model bounds from `models`, node matrices from `nodes`
// and effect queries from `effects`. The shared generators start from fixed states and the
// step time is 1/30 s.
#pragma once
#include "common/rng.h"
#include "data/props.h"
#include "street/traffic.h"
#include "tests/forge/forge_props_file.h"
#include "tests/forge/forge_traffic.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

constexpr float TRAFFIC_TEST_STEP = 1.0f / 30.0f;

struct TrafficWorld {
  ForgeProps fp;
  ForgeProps weapons;
  std::unique_ptr<ForgePropsFile> file;
  std::unique_ptr<ForgePropsFile> weapons_file;
  Traffic* traffic = nullptr;
  ModuleMonsterView monsters[MODULE_MAX_MONSTER_VIEWS] = {};
  int monster_count = 0;
  ModuleBuildingView buildings[MODULE_MAX_BUILDING_VIEWS] = {};
  int building_count = 0;
  std::map<std::string, std::pair<Vec3, Vec3>> models;  // shape name: its box
  std::map<std::string, Mat4> nodes;                     // node name: its world matrix
  struct EffectRod {
    Vec3 direction;
    float speed, length, lifetime;
  };
  std::map<std::string, EffectRod> effects;
  bool effect_slot = false;                              // the host answers effect queries
  std::vector<VehicleEvent> seen;                        // every event popped so far

  TrafficWorld() {
    rng_set_seed(RNG_START_STATE);
    rng_additive_seed(1);
    sim_set_step_time(TRAFFIC_TEST_STEP);
  }
  ~TrafficWorld() { traffic_free(traffic); }
  TrafficWorld(const TrafficWorld&) = delete;
  TrafficWorld& operator=(const TrafficWorld&) = delete;

  static TrafficWorld* of(void* ctx) { return static_cast<TrafficWorld*>(ctx); }
  static PropertySet* find(PropertySet* out, void* ctx, const char* file_name, const char* name) {
    TrafficWorld* w = of(ctx);
    *out = PropertySet{};
    if (std::strcmp(file_name, TRAFFIC_OBJECTS_FILE) == 0 && w->file) *out = props_find_set_by_name(&w->file->pd, name);
    if (std::strcmp(file_name, TRAFFIC_WEAPONS_FILE) == 0 && w->weapons_file)
      *out = props_find_set_by_name(&w->weapons_file->pd, name);
    return out;
  }
  static int32_t box(void* ctx, const char* model, Vec3* lo, Vec3* hi) {
    auto it = of(ctx)->models.find(model);
    if (it == of(ctx)->models.end()) return 0;
    *lo = it->second.first;
    *hi = it->second.second;
    return 1;
  }
  static int32_t node(void* ctx, const void*, const char* name, Mat4* out) {
    auto it = of(ctx)->nodes.find(name ? name : "");
    if (it == of(ctx)->nodes.end()) return 0;
    *out = it->second;
    return 1;
  }
  static int32_t effect(void* ctx, const char* name, Vec3* direction, float* speed, float* length, float* lifetime,
                        int32_t* relative) {
    auto it = of(ctx)->effects.find(name ? name : "");
    if (it == of(ctx)->effects.end()) return 0;
    *direction = it->second.direction;
    *speed = it->second.speed;
    *length = it->second.length;
    *lifetime = it->second.lifetime;
    *relative = 0;
    return 1;
  }

  // Writes the files and makes the module (without a set lookup when `bare`).
  void open(bool bare = false) {
    file = forge_props_open(fp);
    ASSERT_TRUE(file);
    weapons_file = forge_props_open(weapons);
    ASSERT_TRUE(weapons_file);
    TrafficHostOps ops{};
    if (!bare) ops.find_set_in_file = find;
    ops.model_bounds_box = box;
    ops.node_matrix = node;
    if (effect_slot) ops.effect_info = effect;
    ops.ctx = this;
    traffic = traffic_new(&ops);
    ASSERT_TRUE(traffic);
  }
  PropertySet set(const std::string& name) const { return props_find_set_by_name(&file->pd, name.c_str()); }

  // An ordinary car template with a 2 x 4 x 1.5 box model.
  int car(const std::string& name, std::vector<std::pair<std::string, float>> numbers = {},
          std::vector<std::pair<std::string, std::string>> texts = {}) {
    ForgeVehicleTemplate t;
    t.name = name;
    t.shape = name + "_shape";
    t.numbers = std::move(numbers);
    t.texts = std::move(texts);
    models[t.shape] = {vec3(-1.0f, -2.0f, 0.0f), vec3(1.0f, 2.0f, 1.5f)};
    return forge_vehicle_template(&fp, t);
  }
  // A block definition set with a street row.
  void block(const std::string& name, const ForgeTrafficDef& d) {
    const int def = forge_props_add_set(&fp, name);
    forge_traffic_def(&fp, def, name + "Traffic", d);
  }

  int spawn(const char* name, float x = 0.0f, float y = 0.0f, float z = 0.0f, float heading = 0.0f, int building = -1) {
    return traffic_spawn_vehicle(traffic, name, vec3(x, y, z), heading, building);
  }
  Vehicle* v(int i) { return &traffic->vehicles[i]; }
  // Monster views handed to the module at its next update.
  void add_monster(float x, float y, float z = 0.0f, float heading = 0.0f) {
    ModuleMonsterView* m = &monsters[monster_count++];
    *m = ModuleMonsterView{};
    m->position = vec3(x, y, z);
    m->heading = heading;
    m->box_min = vec3(x - 1.0f, y - 1.0f, z);
    m->box_max = vec3(x + 1.0f, y + 1.0f, z + 8.0f);
  }
  void add_building(float x0, float x1, int storeys, int side_columns = 2, int rubble = 0) {
    ModuleBuildingView* b = &buildings[building_count++];
    *b = ModuleBuildingView{};
    b->box_min = vec3(x0, 0.0f, 0.0f);
    b->box_max = vec3(x1, 10.0f, 6.0f + 3.0f * (float)storeys);
    b->front_columns = (int)((x1 - x0) / 5.0f);
    b->side_columns = side_columns;
    b->storeys = storeys;
    b->rubble = rubble;
  }
  void update(float dt) {
    traffic_update(traffic, dt, monster_count ? monsters : nullptr, monster_count, building_count ? buildings : nullptr,
                   building_count);
  }
  // Whole steps of the step time.
  void steps(int n) {
    for (int i = 0; i < n; i++) update(TRAFFIC_TEST_STEP);
  }
  // The events queued since the last call (kept in `seen` too).
  std::vector<VehicleEvent> events() {
    std::vector<VehicleEvent> out(VEHICLE_EVENT_CAPACITY);
    out.resize((size_t)traffic_pop_events(traffic, out.data(), VEHICLE_EVENT_CAPACITY));
    seen.insert(seen.end(), out.begin(), out.end());
    return out;
  }
  int count(int kind) {
    events();
    int n = 0;
    for (const VehicleEvent& e : seen) n += e.kind == kind;
    return n;
  }
  // Vehicles made from that name that are not removed.
  int live(const char* name) const {
    int n = 0;
    for (int i = 0; i < traffic->count; i++)
      n += traffic->vehicles[i].mode != VEHICLE_REMOVED && traffic->vehicles[i].name &&
           std::strcmp(traffic->vehicles[i].name, name) == 0;
    return n;
  }
};

// Names of queued events, in order, of one kind.
inline std::vector<std::string> names_of(const std::vector<VehicleEvent>& events, int kind) {
  std::vector<std::string> out;
  for (const VehicleEvent& e : events)
    if (e.kind == kind) out.push_back(e.name ? e.name : "");
  return out;
}

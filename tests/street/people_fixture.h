// A people module over a property file written by the forge: templates are added to `fp`, then
// open() writes the file, makes the module and installs the set lookup. The shared generator
// starts from its start state and the step time is 1/30 s.
#pragma once
#include "common/rng.h"
#include "data/props.h"
#include "street/people.h"
#include "tests/forge/forge_people.h"
#include "tests/forge/forge_props_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

struct PeopleWorld {
  ForgeProps fp;
  std::unique_ptr<ForgePropsFile> file;
  People* people = nullptr;

  PeopleWorld() {
    rng_set_seed(RNG_START_STATE);
    sim_set_step_time(1.0f / 30.0f);
  }
  ~PeopleWorld() { people_free(people); }
  PeopleWorld(const PeopleWorld&) = delete;
  PeopleWorld& operator=(const PeopleWorld&) = delete;

  void open() {
    file = forge_props_open(fp);
    ASSERT_TRUE(file);
    people = people_new(nullptr, nullptr);
    ASSERT_TRUE(people);
    people_set_props_lookup(people, find, this);
    people_set_flow_state(people, 6);
  }
  PropertySet set(const char* name) const { return props_find_set_by_name(&file->pd, name); }
  static PropertySet* find(PropertySet* out, void* user, const char* name) {
    *out = static_cast<PeopleWorld*>(user)->set(name);
    return out;
  }
  int spawn(const char* name, float x, float y, float z = 0.0f, float heading = 0.0f) {
    const float at[3] = {x, y, z};
    return people_spawn(people, name ? set(name) : PropertySet{}, at, heading);
  }
  Person* person(int i) { return people_get(people, i); }
  // Drains the whole queue.
  std::vector<PeopleEvent> events() {
    std::vector<PeopleEvent> out(PEOPLE_MAX_EVENTS);
    out.resize((size_t)people_pop_events(people, out.data(), PEOPLE_MAX_EVENTS));
    return out;
  }
  void update(float dt, const std::vector<PeopleMonsterView>& monsters = {}) {
    people_update(people, dt, monsters.empty() ? nullptr : monsters.data(), (int)monsters.size());
  }
};

// A block's actor row naming a template, with its items.
inline ForgeActor actor_row(const std::string& row, const std::string& name, std::vector<std::string> spawns = {}) {
  ForgeActor a;
  a.row = row;
  a.name = name;
  a.spawns = std::move(spawns);
  return a;
}

inline PeopleMonsterView monster_at(float x, float y, float z = 0.0f) {
  PeopleMonsterView v;
  std::memset(&v, 0, sizeof v);
  v.position[0] = x;
  v.position[1] = y;
  v.position[2] = z;
  return v;
}

inline int count_kind(const std::vector<PeopleEvent>& events, int kind) {
  int n = 0;
  for (const PeopleEvent& e : events) n += e.kind == kind;
  return n;
}

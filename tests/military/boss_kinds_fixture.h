// The behaviour tests of the boss kinds run on the AI fixture (tests/military/ai_fixture.h)
// with the tuned templates of forge_boss_kinds.h (tests add their own before open); this layer
// keeps every event the manager queues, so a test can look back over a whole run.
#pragma once
#include "tests/forge/forge_boss_kinds.h"
#include "tests/military/ai_fixture.h"

// A seed whose next float draw is exactly 1.0, and one whose second draw is.
constexpr uint32_t SEED_DRAWS_ONE = 739806647u;
constexpr uint32_t SEED_SECOND_DRAWS_ONE = 671875339u;

// The next draw of the shared generator, without taking it.
inline float peek_draw() {
  const uint32_t state = *rng_seed_ptr();
  const float d = rng_next_float();
  rng_set_seed(state);
  return d;
}

struct BossKindsFixture {
  AiFixture base{false};
  ForgeProps& fp = base.fp;
  AiMonsterInfo* monsters = base.monsters;
  AiBuildingInfo* buildings = base.buildings;
  AiManager* m = nullptr;
  std::vector<AiEvent> events;

  explicit BossKindsFixture(bool templates = true) {
    if (templates) forge_boss_kind_templates(&fp);
  }

  void open() {
    base.open();
    m = base.ai;
  }
  PropertySet set(const std::string& name) const { return base.set(name); }
  int add_monster(float x, float y, float z, const char* move = nullptr) { return base.add_monster(x, y, z, move); }
  // A present building of `floors` storeys over the footprint (its top floors x 3 + 7.5).
  int add_building(float x0, float y0, float x1, float y1, int floors) {
    return base.add_building(x0, y0, x1, y1, floors);
  }

  // An object of the template made at the point and set up (its set-up events kept).
  AiObject* make(const char* name, float x = 0.0f, float y = 0.0f, float z = 0.0f) {
    AiObject* o = base.make_set_up(name, x, y, z);
    drain();
    return o;
  }

  void drain() {
    const std::vector<AiEvent> more = base.drain();
    events.insert(events.end(), more.begin(), more.end());
  }

  void step(float dt) {
    base.step(dt);
    drain();
  }

  // Runs `step` n times (each `dt` long): the time at which the effect `name` first starts
  // from now on (-1 never), and in *starts how many times it starts.
  template <typename Step>
  float effect_after(const char* name, float dt, int n, Step step, size_t* starts) {
    drain();
    const size_t before = of(AI_EV_START_EFFECT, name).size();
    float t = 0.0f, first = -1.0f;
    for (int i = 0; i < n; i++) {
      step();
      t += dt;
      drain();
      if (first < 0.0f && of(AI_EV_START_EFFECT, name).size() > before) first = t;
    }
    *starts = of(AI_EV_START_EFFECT, name).size() - before;
    return first;
  }

  // The kept events of that kind (and name, when given).
  std::vector<AiEvent> of(int kind, const char* name = nullptr) const {
    std::vector<AiEvent> out;
    for (const AiEvent& e : events)
      if (e.kind == kind && (!name || (e.name && std::strcmp(e.name, name) == 0))) out.push_back(e);
    return out;
  }
};

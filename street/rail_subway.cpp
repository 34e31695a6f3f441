// Subway trains: the invisible controller that releases one train at a time, the engine with
// its cars (flatcars and tankers, or freight cars for a fast train), and each car's run with
// the engine's light and horn and a hit tanker's explosion.
#include <cmath>

#include "common/rng.h"
#include "street/rail.h"
#include "street/rail_internal.h"

namespace {

constexpr float TRACK_Y = -12.5f;
constexpr float TRACK_START_X = 100.0f;
constexpr float CONTROLLER_THINK = 1.0f;
constexpr float FIRST_CAR_GAP = 14.5f;
constexpr float CAR_GAP = 12.0f;
constexpr int MAX_CARS = 8;
constexpr float HORN_RANGE = 60.0f;
// Loaded into the horn timer after a blast; at 0.75 taken off per think it lasts over 130,000
// thinks, so the horn in effect sounds once.
constexpr float HORN_OFF = 99999.0f;
constexpr float MONSTER_SEARCH = 1000.0f;
constexpr float THROW_SPEED = 30.0f;

bool fast(const RailObject* car) { return (car->rail_flags & RAIL_CAR_FAST) != 0; }

// A tanker hit by a blow blows up: the nearest monster is thrown and hurt.
void explode_tanker(Rail* rail, RailObject* car) {
  const float damage = rail_number(car, "DamageExplode", 0.0f, -RAIL_GAIN_MAX, RAIL_GAIN_MAX);
  rail_start_effect(rail, car, rail_template_text(car, "ExplodeEffect"), car->position, car->rotation[1], 0, 0);
  const int m = rail->monster_count > 0 ? rail_nearest_monster(rail, car->position, MONSTER_SEARCH, nullptr) : -1;
  if (m < 0) return;
  const Vec3 d = vec3_sub(rail->monsters[m].position, car->position);
  // The throw leans away from the tanker but goes mostly up, and the height difference is ignored:
  // an offset of (3, 4) gives (3, 4, 14), which scaled to speed 30 is about (6.1, 8.1, 28.3).
  const Vec3 w = vec3(d.x, d.y, 2.0f * (std::fabs(d.x) + std::fabs(d.y)));
  const float n = vec3_length(w);
  // A monster right over or under the tanker has no sideways offset, so the length is zero and
  // cannot be divided by; it goes along +x instead.
  const Vec3 v = n < 1e-6f ? vec3(THROW_SPEED, 0.0f, 0.0f) : vec3_scale(w, THROW_SPEED / n);
  rail_knock_monster(rail, car, m, v, damage);
}

}  // namespace

RailObject* rail_spawn_ny_train(Rail* rail, RailObject* controller, int32_t is_fast, Vec3 position, float heading) {
  RailObject* engine = rail_spawn_named(rail, rail_text(controller, "TrainNYEngine"));
  if (!engine) return nullptr;
  engine->position = position;
  engine->angle_x = engine->angle_y = 0.0f;
  engine->heading = heading;
  rail_rebuild_rotation(engine);
  if (is_fast) engine->rail_flags |= RAIL_CAR_FAST;
  if (heading == RAIL_HALF_PI) engine->rail_flags |= RAIL_CAR_TOWARD_MINUS_X;
  rail_update_matrix(engine);
  const int32_t n = rail_whole(controller, "NumChainedTrain", 1);
  engine->rail_flags |= RAIL_SUBWAY_ENGINE;
  if (n <= 1) return engine;
  // NumChainedTrain counts the engine: 4 gives three cars, and 12 is cut to eight.
  const int m = n - 1 < MAX_CARS ? n - 1 : MAX_CARS;
  // Cars trail behind the motion: behind an engine at -100 they stand at -114.5, -126.5, -138.5.
  const float s = (engine->rail_flags & RAIL_CAR_TOWARD_MINUS_X) ? 1.0f : -1.0f;
  float x = engine->position.x;
  bool first = true;
  for (int i = 0; i < m; i++) {
    const bool tanker = !is_fast && (i & 1);
    const char* type = rail_template_text(engine, is_fast ? "FreightTrainType" : tanker ? "TankerTrainType" : "FlatcarTrainType");
    RailObject* car = rail_spawn_named(rail, type);
    // x moves after this check, so a car that fails to spawn leaves no gap, though it still uses
    // up its turn in the flatcar and tanker alternation.
    if (!car) continue;
    x += s * (first ? FIRST_CAR_GAP : CAR_GAP);
    first = false;
    car->position = vec3(x, engine->position.y, engine->position.z);
    car->angle_x = engine->angle_x;
    car->angle_y = engine->angle_y;
    car->heading = engine->heading;
    // Cars take over the engine's speed and direction bits but not RAIL_SUBWAY_ENGINE, which would
    // give them a light and a horn.
    car->rail_flags = (engine->rail_flags & ~RAIL_SUBWAY_ENGINE) | (tanker ? RAIL_SUBWAY_TANKER : 0u);
    rail_rebuild_rotation(car);
    rail_update_matrix(car);
  }
  return engine;
}

void rail_subway_controller_think(Rail* rail, RailObject* c) {
  // The link to the last engine holds back the next train while it still resolves; the cars behind
  // that engine are not looked at.
  if (rail_linked(rail, c->lanes[0][0])) return;
  RailObject* engine = nullptr;
  if (c->state == 0) {
    engine = rail_spawn_ny_train(rail, c, 0, vec3(-TRACK_START_X, TRACK_Y, 0.0f), -RAIL_HALF_PI);
    c->think_interval = CONTROLLER_THINK;
    c->state = 1;
  } else {
    const float r = rng_next_float();
    const float f = rail_number(c, "FreqFastTrain", 0.5f, 0.0f, 1.0f);  // a share of the trains
    const float r2 = rng_next_float();
    const bool from_left = r2 >= 0.5f;
    engine = rail_spawn_ny_train(rail, c, r < f, vec3(from_left ? -TRACK_START_X : TRACK_START_X, TRACK_Y, 0.0f),
                                 from_left ? -RAIL_HALF_PI : RAIL_HALF_PI);
  }
  c->lanes[0][0] = engine ? RailLink{rail_index_of(rail, engine), engine->serial} : RailLink{-1, 0};
}

void rail_subway_car_think(Rail* rail, RailObject* car) {
  switch (car->state) {
    case 0: {
      const uint32_t engine_light = RAIL_SUBWAY_ENGINE | RAIL_SUBWAY_LIGHT;
      // Tests both bits at once: an engine whose light has not started yet. The bit set below
      // keeps it from starting twice.
      if ((car->rail_flags & engine_light) == RAIL_SUBWAY_ENGINE) {
        car->light_effect =
            rail_start_effect(rail, car, rail_text(car, "LightEffect"), car->position, car->rotation[1], 1, 1);
        car->rail_flags |= RAIL_SUBWAY_LIGHT;
      }
      // The run ends at the mirror of the car's own x, so the engine goes from -100 to 100 and the
      // first car from -114.5 to 114.5.
      const Vec3 p = car->position;
      rail_start_run(car, p, vec3(-p.x, p.y, p.z), fast(car) ? 20.0f : 10.0f, 0);
      car->state = 1;
      break;
    }
    case 1: {
      if (!(car->rail_flags & RAIL_SUBWAY_ENGINE) || rail->monster_count <= 0) break;
      float d;
      if (rail_nearest_monster(rail, car->position, MONSTER_SEARCH, &d) < 0 || !(d < HORN_RANGE)) break;
      // The timer falls only on thinks with a monster nearer than 60, by float_a at a time; the
      // horn waits until it is below zero, so at exactly 0 it still waits for another think.
      if (car->horn_timer >= 0.0f) {
        car->horn_timer -= car->float_a;
      } else {
        rail_start_sound(rail, car, rail_text(car, "HornSound"));
        car->horn_timer = HORN_OFF;
      }
      break;
    }
    case 2:
      if (car->rail_flags & RAIL_SUBWAY_TANKER) explode_tanker(rail, car);
      car->float_a = 0.75f;
      car->think_interval = 0.75f;
      car->state = 1;
      break;
    default: break;
  }
}

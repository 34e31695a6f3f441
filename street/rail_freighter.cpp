// The freighter that cruises back and forth along the water, sways, sounds its horn and nudges
// lying monsters out of its way, and sinks when it is hit; and the background trains that run
// from end to end for the life of the block.
#include <cmath>
#include <strings.h>

#include "street/rail.h"
#include "common/data_flag.h"
#include "street/rail_internal.h"

namespace {

constexpr float SWAY = 0.21f;
constexpr float CRUISE_SWAY = 0.2f;
constexpr float SINK_DISTANCE = 30.0f;
constexpr float SINK_TIME = 2.5f;
constexpr float MAX_AMPLITUDE = 2.0f;
constexpr int HORN_COOLDOWN = 3;
constexpr float NUDGE_AXIS = 0.9659258f;   // cos 15 degrees
constexpr float NUDGE_LANE = 4.0f;
constexpr float NUDGE_X = 0.5f;
constexpr float NUDGE_Y = 0.6f;
constexpr float TRAIN_END_X = 150.0f;
constexpr float TRAIN_SPEED = 30.0f;

// Monsters lying near the ship's course are pushed aside.
void nudge(Rail* rail, RailObject* ship) {
  const float r = rail_number(ship, "MonsterResponseDist", -1.0f, -DATA_DISTANCE_MAX, DATA_DISTANCE_MAX);
  for (int m = 0; m < rail->monster_count; m++) {
    const ModuleMonsterView* v = &rail->monsters[m];
    const float dx = v->position.x - ship->position.x, dy = v->position.y - ship->position.y;
    const float d2 = dx * dx + dy * dy;
    if (d2 > r * r || !rail_monster_move_has(v, "Ground")) continue;
    const float length = std::sqrt(d2);
    const float u = length < 1e-6f ? 1.0f : dx / length;
    Vec3 target = v->position;
    const bool in_lane = std::fabs(ship->position.y - v->position.y) < NUDGE_LANE;
    if (std::fabs(u) > NUDGE_AXIS) {
      target.x += dx < 0.0f ? -NUDGE_X : NUDGE_X;
      if (in_lane) target.y += NUDGE_Y;
    } else if (in_lane) {
      target.y += NUDGE_Y;
    } else {
      continue;
    }
    VehicleEvent* e = rail_event(rail, RAIL_EVENT_PUSH, ship);
    e->monster = m;
    e->position = target;
    e->a = target.x - v->position.x;
    e->b = target.y - v->position.y;
    e->c = 0.0f;
  }
}

void sway(RailObject* ship, float amplitude, float phase) {
  ship->angle_x = amplitude * SWAY * std::sin(2.0f * phase);
  ship->angle_y = amplitude * SWAY * std::cos(3.0f * phase);
  rail_rebuild_rotation(ship);
}

}  // namespace

void rail_freighter_think(Rail* rail, RailObject* ship) {
  switch (ship->state) {
    case RAIL_SHIP_CRUISING:
      if (ship->horn_cooldown > 0) ship->horn_cooldown--;
      ship->float_b += ship->think_interval;
      sway(ship, CRUISE_SWAY, ship->float_b);
      break;
    case RAIL_SHIP_SINKING:
      if (!(ship->rail_flags & RAIL_SHIP_SINK_STARTED)) {
        const Vec3 p = ship->position;
        // The ship sinks on along its way: toward -x when its heading faces -x. (The cosine of
        // the heading, about -4e-8 at both float headings of +-pi/2, cannot tell the two apart.)
        const float dx = -std::sin(ship->heading) < 0.0f ? -SINK_DISTANCE : SINK_DISTANCE;
        rail_start_run(ship, p, vec3(p.x + dx, p.y, p.z - SINK_DISTANCE), ship->float_c, 0);
        ship->float_a = 1.0f;
        ship->float_d = SINK_TIME;
        ship->rail_flags |= RAIL_SHIP_SINK_STARTED;
      } else {
        ship->float_d -= ship->think_interval;
      }
      if (rail_flag(ship, "Oscillate", 0)) {
        ship->float_a += ship->think_interval;
        ship->float_b += ship->think_interval;
        sway(ship, std::fmin(ship->float_a, MAX_AMPLITUDE), ship->float_b);
      }
      if (ship->float_d < 0.0f) ship->state = RAIL_SHIP_SUNK;
      break;
    case RAIL_SHIP_SUNK:
      rail_start_effect(rail, ship, rail_template_text(ship, "DamageEffect"), ship->position, ship->rotation[1], 0, 0);
      // The spawner that made a ship of this name may make the next one.
      for (int i = 0; i < rail->spawner_count; i++)
        if (ship->name && rail->spawners[i].name && strcasecmp(rail->spawners[i].name, ship->name) == 0)
          rail->spawners[i].live -= 1;
      rail_remove(rail, ship);
      break;
    default: break;
  }
}

void rail_freighter_arrival(Rail* rail, RailObject* ship, int32_t result) {
  if (ship->state >= RAIL_SHIP_SINKING) return;
  if (result == RAIL_RESULT_ARRIVED) {
    ship->heading = -ship->heading;
    rail_rebuild_rotation(ship);
    const Vec3 p = ship->position;
    rail_start_run(ship, p, vec3(-p.x, p.y, p.z), ship->float_c, 0);
  } else if (result == RAIL_RESULT_NEAR) {
    if (ship->horn_cooldown == 0) {
      rail_start_sound(rail, ship, rail_template_text(ship, "HornSound"));
      ship->horn_cooldown = HORN_COOLDOWN;
    }
    if (ship->motion == RAIL_MOTION_RUN) nudge(rail, ship);
  }
}

void rail_train_arrival(Rail*, RailObject* train, int32_t result) {
  if (result != RAIL_RESULT_ARRIVED && result != RAIL_RESULT_NEAR) return;
  const float d = (float)train->int_b;
  const float y = train->position.y, z = train->position.z;
  rail_start_run(train, vec3(TRAIN_END_X * d, y, z), vec3(-TRAIN_END_X * d, y, z), TRAIN_SPEED, 0);
}

// Cable cars: the invisible controller that sends a car at a fixed interval, and each car's
// route: a run to the station, the first track section, a turn on the spot, the second section
// and the run out of the block, or one straight run without a turn-around; a horn for monsters
// near, and the hit effect, explosion and removal of a struck car.
#include <cmath>

#include "common/data_flag.h"
#include "common/rng.h"
#include "street/rail.h"
#include "street/rail_internal.h"

namespace {

constexpr float CABLE_SPEED = 6.0f;
constexpr float STATION_X = 30.0f;
constexpr float EXIT_X = -100.0f;
constexpr float LINE_START_X = 100.0f;
constexpr float LINE_OFFSET = 7.2f;
constexpr float HORN_GAP = 2.0f;          // seconds of the module clock between two horns
constexpr float HIT_TIME = 1.5f;
constexpr float EXPLODE_TIME = 0.25f;

}  // namespace

void rail_cable_path(RailObject* car, int32_t section) {
  rail_clear_path(car);
  car->motion = RAIL_MOTION_PATH;
  car->path_flags = RAIL_PATH_ORIENT;
  const Vec3* q = car->sections[section ? 1 : 0];
  float c[RAIL_SECTION_POINTS] = {0.0f};
  for (int i = 1; i < RAIL_SECTION_POINTS; i++) c[i] = c[i - 1] + vec3_length(vec3_sub(q[i], q[i - 1]));
  // The sum names its four terms outright, so a change of RAIL_SECTION_POINTS has to be carried
  // over to this line.
  const float n = std::sqrt(c[1] + c[2] + c[3] + c[4]);
  for (int i = 0; i < RAIL_SECTION_POINTS; i++) {
    car->path[i].position = q[i];
    car->path[i].mark = c[i] / n;
    car->path[i].tension = i == RAIL_SECTION_POINTS - 1 ? 0.2f : 0.0f;
  }
  car->path_count = RAIL_SECTION_POINTS;
  car->path_speed = 0.5f;
}

// Moves the car on when a leg ends: approach, section 0, turn, section 1, final run. It returns 1
// only when it has removed the car, so a caller must not go on using the car after that.
int32_t rail_cable_car_event(Rail* rail, RailObject* car, int32_t result) {
  const float step = sim_get_step_time();
  if (result == RAIL_RESULT_NEAR) {
    // A float_b of 0 means no horn yet. After a horn at clock 10.0, a monster reported at 11.5
    // stays unanswered and one at 12.1 sets it off again.
    if (car->float_b == 0.0f || rail->clock - car->float_b > HORN_GAP) {
      rail_start_sound(rail, car, rail_template_text(car, "HornSound"));
      car->float_b = rail->clock;
    }
    return 0;
  }
  if (result != RAIL_RESULT_ARRIVED) return 0;
  switch (car->state) {
    case RAIL_CABLE_APPROACH:
      rail_cable_path(car, 0);
      car->state = RAIL_CABLE_SECTION_0;
      break;
    case RAIL_CABLE_SECTION_0:
      // The path is switched off because rail_cable_car_think turns the heading itself. float_a is
      // the running angle and float_c the goal, half a turn lower.
      car->motion = RAIL_MOTION_NONE;
      car->float_a = car->heading;
      car->float_c = car->heading - RAIL_PI;
      // Each think in the turn takes off one step's worth of angle, so the think interval has to
      // equal the step for the turn to keep its rate.
      car->think_interval = step;
      car->resume_state = RAIL_CABLE_READY;
      car->state = RAIL_CABLE_TURNING;
      break;
    // Reached by the direct call at the end of the turn, not by a movement that arrives.
    case RAIL_CABLE_READY:
      rail_cable_path(car, 1);
      car->think_interval = 0.0f;
      car->state = RAIL_CABLE_SECTION_1;
      break;
    case RAIL_CABLE_SECTION_1: {
      car->think_interval = 0.0f;
      const Vec3 last = car->sections[1][RAIL_SECTION_POINTS - 1];
      // Carries on from the last point of section 1, at x -35.6, with the same y and z, so the car
      // doesn't jump between path and run.
      rail_start_run(car, last, vec3(EXIT_X, last.y, last.z), CABLE_SPEED, RAIL_RUN_FACE);
      car->state = RAIL_CABLE_FINAL;
      break;
    }
    case RAIL_CABLE_FINAL: rail_remove(rail, car); return 1;
    default: break;
  }
  return 0;
}

// Each call sends one car. It starts 7.2 below the controller's own y, and that y becomes the base
// height of the car's whole route.
void rail_cable_controller_think(Rail* rail, RailObject* c) {
  rail_spawn_at(rail, rail_template_text(c, "CarType"), vec3(LINE_START_X, c->position.y - LINE_OFFSET, 0.0f));
}

void rail_cable_car_think(Rail* rail, RailObject* car) {
  const float step = sim_get_step_time();
  if (car->state == RAIL_CABLE_NEW) {
    const Vec3 p = car->position;
    if (rail_template_flag(car, "Turnaround", 0)) {
      const float y = p.y;
      // The x values are fixed places in the block and only y follows the car. Section 0 begins at
      // STATION_X, where the approach ends, and its last point is the first of section 1, so the
      // car can turn there without a jump. Keep these pairs equal when moving points.
      const Vec3 s0[RAIL_SECTION_POINTS] = {vec3(30.0f, y, 0.0f), vec3(18.0f, y, 0.0f), vec3(8.0f, y, 0.0f),
                                            vec3(-2.8f, y + 1.7f, 0.0f), vec3(-3.8f, y + 16.6f, 0.0f)};
      const Vec3 s1[RAIL_SECTION_POINTS] = {vec3(-3.8f, y + 16.6f, 0.0f), vec3(-4.8f, y + 1.7f, 0.0f),
                                            vec3(-15.6f, y, 0.0f), vec3(-25.6f, y, 0.0f), vec3(-35.6f, y, 0.0f)};
      for (int i = 0; i < RAIL_SECTION_POINTS; i++) {
        car->sections[0][i] = s0[i];
        car->sections[1][i] = s1[i];
      }
      rail_start_run(car, p, vec3(STATION_X, y, 0.0f), CABLE_SPEED, RAIL_RUN_FACE);
      car->state = RAIL_CABLE_APPROACH;
    } else {
      // Without a turn-around the run mirrors x, for instance from 100 to -100. Starting in the
      // final state makes the first arrival remove the car.
      rail_start_run(car, p, vec3(-p.x, p.y, 0.0f), CABLE_SPEED, RAIL_RUN_FACE);
      car->state = RAIL_CABLE_FINAL;
    }
    car->think_interval = 0.0f;
    return;
  }
  if (car->state == RAIL_CABLE_TURNING) {
    // A quarter of pi per second, so the half turn takes about 4 seconds. The last step usually
    // overshoots, and the branch below sets the heading to exactly float_c.
    car->float_a -= step * RAIL_PI / 4.0f;
    if (car->float_a <= car->float_c) {
      car->float_a = car->float_c;
      car->heading = car->float_c;
      car->orientation_fixed = 0;
      rail_rebuild_rotation(car);
      // The state must change before the call: the event handler does nothing for a car that is
      // still turning, and section 1 would not start.
      car->state = car->resume_state;
      rail_cable_car_event(rail, car, RAIL_RESULT_ARRIVED);
    } else {
      car->heading = car->float_a;
      rail_rebuild_rotation(car);
    }
    return;
  }
  // The states are tested as bits here. A knocked car becomes struck in one think, and its effects
  // begin in a later one.
  if (!(car->state & RAIL_CABLE_STRUCK)) {
    if (car->state & RAIL_CABLE_KNOCKED) car->state = RAIL_CABLE_STRUCK;
    return;
  }
  // The two flags record which stage has begun, so the hit effect and the explosion each start
  // once although this code runs on every think of a struck car.
  if (!(car->rail_flags & RAIL_CABLE_HIT_EFFECT)) {
    car->crash_timer = HIT_TIME;
    rail_start_effect(rail, car, rail_text(car, "HitEffect1"), car->position, car->rotation[1], 1, 0);
    car->rail_flags |= RAIL_CABLE_HIT_EFFECT;
  } else {
    car->crash_timer -= car->think_interval;
  }
  if (car->crash_timer >= 0.0f) return;
  if (!(car->rail_flags & RAIL_CABLE_EXPLOSION)) {
    rail_start_effect(rail, car, rail_template_text(car, "ExplodeEffect"), car->position, car->rotation[1], 1, 0);
    car->crash_timer = EXPLODE_TIME;
    car->rail_flags |= RAIL_CABLE_EXPLOSION;
  } else {
    rail_remove(rail, car);
  }
}

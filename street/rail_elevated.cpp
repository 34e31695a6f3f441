// Elevated trains: the invisible controller that releases trains of chained cars on two lanes,
// the car chain, each car's run with its horn, braking, stop, crash, fire and explosion, the
// knock-off into a fall, and the damage a blow does to a train.
#include <cmath>
#include <cstdint>

#include "common/rng.h"
#include "street/rail.h"
#include "street/rail_internal.h"

namespace {

constexpr float LANE_Y[2] = {3.0f, 7.5f};       // lane A, lane B
constexpr float TRACK_Z = 10.0f;
constexpr float LANE_START_X = 100.0f;
constexpr float CAR_SPACING = 14.0f;
constexpr float CONTROLLER_THINK = 0.4f;
constexpr float CAR_THINK = 0.15f;
constexpr float EXPLODE_THINK = 0.25f;
constexpr float HORN_RANGE = 60.0f;
// Put into horn_timer after the honk. At 0.15 a think it would take more than six million thinks
// with a monster in range to run out, which in practice means one honk per lead car.
constexpr float HORN_OFF = 1000000.0f;
constexpr float MONSTER_SEARCH = 1000.0f;      // the nearest monster is looked for within this
constexpr float TRACK_EDGE = 49.0f;             // track points beyond |x| 49 stand on no building
constexpr float BLOCK_CHECK_Y = 2.0f;

// Indexed by lane like LANE_Y, with 0 for lane A and 1 for lane B. Keep the three tables in the
// same order.
const uint32_t LANE_ON[2] = {RAIL_CTRL_LANE_A_ON, RAIL_CTRL_LANE_B_ON};
const uint32_t LANE_TRAIN[2] = {RAIL_CTRL_LANE_A_TRAIN, RAIL_CTRL_LANE_B_TRAIN};

bool toward_minus_x(const RailObject* car) { return (car->rail_flags & RAIL_CAR_TOWARD_MINUS_X) != 0; }
bool fast(const RailObject* car) { return (car->rail_flags & RAIL_CAR_FAST) != 0; }
float& lane_timer(RailObject* c, int lane) { return lane == 0 ? c->float_a : c->float_b; }
int latch_of(const RailObject* car) { return toward_minus_x(car) ? 0 : 1; }

// One surviving car of the recorded train is enough to keep the lane busy, even when the lead car
// is gone.
bool lane_has_live_car(Rail* rail, RailObject* c, int lane) {
  for (int i = 0; i < c->lane_counts[lane] && i < RAIL_LANE_CARS; i++)
    if (rail_linked(rail, c->lanes[lane][i])) return true;
  return false;
}

// The link is read only when RAIL_CAR_LINKED is set, since rail_chain_cars fills it just before
// setting that flag. The last car gives null, which ends the walks and recursions along the train.
RailObject* next_car(Rail* rail, RailObject* car) {
  return (car->rail_flags & RAIL_CAR_LINKED) ? rail_linked(rail, car->next) : nullptr;
}

// One lane's turn: a train of the slow or the speeding type, unless the lane's last one still
// runs.
void release(Rail* rail, RailObject* c, int lane) {
  // Drawn before the test below, so a call that returns early still uses up one random number. The
  // same draw later picks the train type and the fast flag, which keeps the two in agreement.
  const float r = rng_next_float();
  if ((c->rail_flags & LANE_TRAIN[lane]) && lane_has_live_car(rail, c, lane)) return;
  c->lane_counts[lane] = 0;
  c->rail_flags &= ~LANE_TRAIN[lane];
  const char* type = r > 0.5f ? c->fast_type : c->slow_type;
  RailObject* lead = type ? rail_spawn_named(rail, type) : nullptr;
  if (!lead) {
    // A failed spawn marks the lane as having a train but records no cars. The next controller
    // think finds none alive, clears the mark and counts the new delay down.
    c->rail_flags |= LANE_TRAIN[lane];
  } else {
    // Lane B reads the bit the other way round, so the two lanes run in opposite directions. With
    // the bit set, lane A starts at x -100 and lane B at 100.
    const bool bit = lane == 0 ? (c->rail_flags & RAIL_CTRL_LANE_A_BIT) != 0 : (c->rail_flags & RAIL_CTRL_LANE_A_BIT) == 0;
    lead->position = vec3(bit ? -LANE_START_X : LANE_START_X, LANE_Y[lane], TRACK_Z);
    lead->heading = bit ? -RAIL_HALF_PI : RAIL_HALF_PI;
    lead->angle_x = lead->angle_y = 0.0f;
    rail_rebuild_rotation(lead);
    rail_update_matrix(lead);
    // Type, position, heading and direction flags must be in place before rail_chain_cars runs,
    // because it copies them from the lead car to those behind.
    lead->car_type = type;
    lead->rail_flags &= ~(RAIL_CAR_TOWARD_MINUS_X | RAIL_CAR_FAST | RAIL_CAR_LEAD);
    if (!bit) lead->rail_flags |= RAIL_CAR_TOWARD_MINUS_X;
    if (r > 0.5f) lead->rail_flags |= RAIL_CAR_FAST;
    lead->rail_flags |= RAIL_CAR_LEAD;
    // The controller's int_a is the train length including the lead: 4 asks for three more cars.
    rail_chain_cars(rail, lead, c->int_a - 1);
    c->rail_flags |= LANE_TRAIN[lane];
    for (RailObject* car = lead; car && c->lane_counts[lane] < RAIL_LANE_CARS; car = next_car(rail, car))
      c->lanes[lane][c->lane_counts[lane]++] = RailLink{rail_index_of(rail, car), car->serial};
  }
  // On a blocked track a lane is switched off only after this release, so it still sends one last
  // train.
  if (c->rail_flags & RAIL_CTRL_BLOCKED) c->rail_flags &= ~LANE_ON[lane];
  const float latency = rail_number(c, "AvgSpawnTrainLatency", 6.0f, -DATA_SECONDS_MAX, DATA_SECONDS_MAX);
  // Between half and the whole of the latency for draws from 0 to 1: with the fallback of 6, a
  // draw of 0 gives 3 and a draw of 0.5 gives 4.5.
  lane_timer(c, lane) = (rng_next_float() + 1.0f) * latency * 0.5f;
}

// Replaces the run with a two-point path from where the car is now, 50 ahead for a fast car and 15
// for a slow one. The flag set at the end tells callers not to start it again from a later
// position.
void braking_path(RailObject* car) {
  const float s = toward_minus_x(car) ? -1.0f : 1.0f;
  rail_clear_path(car);
  car->motion = RAIL_MOTION_PATH;
  car->path[0].position = car->position;
  car->path[1].position = vec3(car->position.x + s * (fast(car) ? 50.0f : 15.0f), car->position.y, car->position.z);
  car->path[1].mark = 3.0f;
  car->path_count = 2;
  car->path_speed = fast(car) ? 1.44f : 0.8f;
  car->rail_flags |= RAIL_CAR_BRAKING_PATH;
}

bool off_track(const RailObject* car) {
  return car->mode != RAIL_FREE || car->motion == RAIL_MOTION_FALL || car->state == RAIL_CAR_CRASHING ||
         car->state == RAIL_CAR_EXPLODING || car->state == RAIL_CAR_HELD;
}

// The id goes back to -1 so that rail_sparks doesn't stop the same effect a second time when it
// next starts one.
void stop_sparks(Rail* rail, RailObject* car) {
  if (!(car->rail_flags & RAIL_CAR_SPARKS)) return;
  rail_stop_effect(rail, car, car->sparks_effect);
  car->sparks_effect = -1;
  car->rail_flags &= ~RAIL_CAR_SPARKS;
}

// The lead car honks once a monster has come within 60, and brakes the train when the track
// ahead stands on a destroyed or sinking building.
void lead_car_watch(Rail* rail, RailObject* car) {
  float d;
  if (rail_nearest_monster(rail, car->position, MONSTER_SEARCH, &d) >= 0 && d < HORN_RANGE) {
    // The timer runs only in thinks that find a monster in range, so time spent away from monsters
    // doesn't bring the horn nearer.
    if (car->horn_timer >= 0.0f) {
      car->horn_timer -= CAR_THINK;
    } else {
      rail_horn(rail, car);
      car->horn_timer = HORN_OFF;
    }
  }
  const float s = toward_minus_x(car) ? -1.0f : 1.0f;
  // Looks 4, 8, 12, 16 and 20 ahead. A car at x 40 heading for plus x tests 44 and 48 and skips
  // the rest as past the track edge.
  for (int i = 1; i <= 5; i++) {
    const float x = car->position.x + (float)i / 5.0f * 20.0f * s;
    if (std::fabs(x) > TRACK_EDGE) continue;
    const int f = rail_footprint_at(rail, x, car->position.y);
    if (f < 0 || !(rail->footprints[f].rubble || rail->footprints[f].sinking)) continue;
    // Starts at the lead and brakes the whole train in one go, since the cars behind don't watch
    // the track. Once braking, the lead no longer comes here either.
    for (RailObject* c = car; c; c = next_car(rail, c)) {
      // A car already off the track (falling, crashing, exploding or in a hand) keeps what it
      // does; the cars behind it still brake.
      if (off_track(c)) continue;
      if (!(c->rail_flags & RAIL_CAR_BRAKING_PATH)) braking_path(c);
      rail_sparks(rail, c);
      c->state = RAIL_CAR_BRAKING;
    }
    return;
  }
}

}  // namespace

void rail_elevated_controller_think(Rail* rail, RailObject* c) {
  if (c->rail_flags & RAIL_CTRL_FINISHED) {
    rail_remove(rail, c);
    return;
  }
  // A delay counts down only while its lane is empty, so it measures the gap after the last train
  // has gone. At 0.4 a think, a delay of 4.5 drops below zero on the twelfth think.
  for (int lane = 1; lane >= 0; lane--) {
    if ((c->rail_flags & LANE_TRAIN[lane]) && lane_has_live_car(rail, c, lane)) continue;
    c->lane_counts[lane] = 0;
    c->rail_flags &= ~(LANE_TRAIN[lane] | RAIL_CTRL_FINISHED);
    lane_timer(c, lane) -= CONTROLLER_THINK;
  }
  // The track counts as blocked once a building under it lies in rubble.
  for (int i = 0; i < 16; i++) {
    const float x = (float)i / 15.0f * 96.0f - 48.0f;
    const int f = rail_footprint_at(rail, x, BLOCK_CHECK_Y);
    if (f < 0) break;
    if (rail->footprints[f].rubble) {
      c->rail_flags |= RAIL_CTRL_BLOCKED;
      break;
    }
  }
  for (int lane = 0; lane < 2; lane++)
    if ((c->rail_flags & LANE_ON[lane]) && lane_timer(c, lane) < 0.0f) release(rail, c, lane);
  // The controller is removed at the start of its next think, once both lanes have been switched
  // off.
  if (!(c->rail_flags & (RAIL_CTRL_LANE_A_ON | RAIL_CTRL_LANE_B_ON))) c->rail_flags |= RAIL_CTRL_FINISHED;
}

// Adds up to n cars behind this one by recursion, each 14 further back against the direction of
// travel: a lead at x 100 heading for minus x gets cars at 114 and 128. If a spawn fails, the
// train is simply shorter.
void rail_chain_cars(Rail* rail, RailObject* car, int32_t n) {
  if (n <= 0) return;
  RailObject* added = rail_spawn_named(rail, car->car_type);
  if (!added) return;
  rail->award_latch[latch_of(car)] = 0;
  const float dx = toward_minus_x(car) ? CAR_SPACING : -CAR_SPACING;
  added->position = vec3(car->position.x + dx, car->position.y, car->position.z);
  added->angle_x = car->angle_x;
  added->angle_y = car->angle_y;
  added->heading = car->heading;
  added->orientation_fixed = 0;
  rail_rebuild_rotation(added);
  added->state = car->state;
  // The flags are copied before this car gets RAIL_CAR_LINKED below. Copied afterwards, the last
  // car would claim a follower it doesn't have. Dropping the lead flag leaves the watch on the
  // track to the first car.
  added->rail_flags = (added->rail_flags | car->rail_flags) & ~(RAIL_CAR_LEAD | RAIL_CAR_RUNS_OVER);
  added->car_type = car->car_type;
  rail_update_matrix(added);
  rail_chain_cars(rail, added, n - 1);
  car->next = RailLink{rail_index_of(rail, added), added->serial};
  car->rail_flags |= RAIL_CAR_LINKED;
}

// Failure is reported as 0 here, not as the -1 that rail_start_sound gives.
int32_t rail_horn(Rail* rail, RailObject* o) {
  const int32_t id = rail_start_sound(rail, o, rail_text(o, "HornSound"));
  return id < 0 ? 0 : id;
}

void rail_sparks(Rail* rail, RailObject* car) {
  if (car->rail_flags & RAIL_CAR_SPARKS) return;
  // Covers an id left over without the flag, so that the old effect is stopped before its id is
  // overwritten.
  if (car->sparks_effect >= 0) rail_stop_effect(rail, car, car->sparks_effect);
  const Vec3 at = vec3_add(vec3_add(car->position, vec3_scale(car->rotation[2], 0.6f)),
                           vec3_scale(car->rotation[0], toward_minus_x(car) ? 0.0f : 2.0f));
  car->sparks_effect =
      rail_start_effect(rail, car, rail_template_text(car, "SparksEffect"), at, car->rotation[1], 1, 1);
  car->rail_flags |= RAIL_CAR_SPARKS;
}

// Starts the fall with the speed the car ran at, 18 or 10 along x, plus a push toward minus y: a
// third draw of 0.2 gives -9. It doesn't check whether the car is already falling, so the caller
// must. The result is the state before the knock.
int32_t rail_knock_off(RailObject* car) {
  const float r1 = rng_next_float(), r2 = rng_next_float(), r3 = rng_next_float();
  const float a = fast(car) ? 18.0f : 10.0f;
  car->flags &= ~Pickupable;
  const bool back = toward_minus_x(car);
  Vec3 spin = vec3((1.0f + r1) * RAIL_PI / 8.0f, (1.0f + r2) * RAIL_PI / 24.0f, 0.0f);
  if (back) spin.x = -spin.x;
  if (fast(car)) spin.y = -spin.y;
  rail_start_fall(car, vec3(back ? -a : a, -7.5f * (1.0f + r3), 0.0f), spin, 1);
  const int32_t before = car->state;
  if (before != RAIL_CAR_CRASHING && before != RAIL_CAR_EXPLODING) car->state = RAIL_CAR_CRASHING;
  return before;
}

// Takes one point from this car and every car linked behind it, last car first. With 1, 2 and 1
// points from front to back, the last car falls, the middle one keeps 1, and the front one then
// reaches 0 and brings the middle one down with it.
void rail_chain_damage(Rail* rail, RailObject* car) {
  if (RailObject* behind = next_car(rail, car)) rail_chain_damage(rail, behind);
  car->int_a -= 1;
  if (car->int_a <= 0) rail_knock_off_chain(rail, car);
}

void rail_knock_off_chain(Rail* rail, RailObject* car) {
  // Comes before the test below, so cars behind one that is already off the track are still
  // knocked off.
  if (RailObject* behind = next_car(rail, car)) rail_knock_off_chain(rail, behind);
  // A car already off the track (crashing, exploding or falling) keeps its fall: knocking it
  // again would restart the fall and its effect for every car in front of it that runs out.
  if (car->mode == RAIL_REMOVED || car->state == RAIL_CAR_CRASHING || car->state == RAIL_CAR_EXPLODING ||
      car->motion == RAIL_MOTION_FALL)
    return;
  rail_start_effect(rail, car, rail_template_text(car, "DamageEffect"), car->position, car->rotation[1], 1, 0);
  rail_knock_off(car);
}

// The end of the run removes a running car, while the end of the braking path only stops it.
// Arrivals in other states are ignored.
void rail_elevated_arrival(Rail* rail, RailObject* car, int32_t result) {
  if (result != RAIL_RESULT_ARRIVED) return;
  if (car->state == RAIL_CAR_RUNNING) rail_remove(rail, car);
  else if (car->state == RAIL_CAR_BRAKING) car->state = RAIL_CAR_STOPPED;
}

// Tests the track 3 to either side of the car's centre and knocks off this car alone, not those
// linked behind. At x 47 only 44 is tested, as 50 lies past the edge.
void rail_elevated_building_check(Rail* rail, RailObject* car) {
  static const float ENDS[2] = {-3.0f, 3.0f};
  for (float dx : ENDS) {
    const float x = car->position.x + dx;
    if (std::fabs(x) > TRACK_EDGE) continue;
    const int f = rail_footprint_at(rail, x, car->position.y);
    if (f < 0) return;
    if (rail->footprints[f].rubble || rail->footprints[f].sinking) {
      rail_knock_off(car);
      return;
    }
  }
}

void rail_elevated_car_think(Rail* rail, RailObject* car) {
  switch (car->state) {
    case RAIL_CAR_ENTERING: {
      car->ambient_sound = rail_start_sound(rail, car, rail_text(car, "AmbientSound"));
      const Vec3 p = car->position;
      // Each car runs to its own mirrored x, so the spacing holds: when the lead from 100 reaches
      // -100, the car from 114 is at -86 and still has 14 to go.
      rail_start_run(car, p, vec3(-p.x, p.y, p.z), fast(car) ? 18.0f : 10.0f, 0);
      car->state = RAIL_CAR_RUNNING;
      break;
    }
    case RAIL_CAR_RUNNING:
      if (car->rail_flags & RAIL_CAR_LEAD) lead_car_watch(rail, car);
      break;
    case RAIL_CAR_BRAKING:
      if (!(car->rail_flags & RAIL_CAR_STOPPING_SOUND)) {
        car->stopping_sound = rail_start_sound(rail, car, rail_text(car, "StoppingSound"));
        car->rail_flags |= RAIL_CAR_STOPPING_SOUND;
      }
      // For a car put into braking without a path. Those braked by lead_car_watch already have one
      // and keep it.
      if (!(car->rail_flags & RAIL_CAR_BRAKING_PATH)) {
        rail_sparks(rail, car);
        braking_path(car);
      }
      break;
    case RAIL_CAR_STOPPED:
      // The flag also limits this to one pass, so a car that stays stopped doesn't send the stops
      // again on each think.
      if (car->rail_flags & RAIL_CAR_STOPPING_SOUND) {
        rail_stop_sound(rail, car, car->stopping_sound);
        rail_stop_sound(rail, car, car->ambient_sound);
        car->stopping_sound = car->ambient_sound = -1;
        car->rail_flags &= ~RAIL_CAR_STOPPING_SOUND;
      }
      stop_sparks(rail, car);
      break;
    case RAIL_CAR_CRASHING:
      if (!(car->rail_flags & RAIL_CAR_CRASH_SOUND)) {
        rail_start_sound(rail, car, rail_text(car, "CrashingSound"));
        car->rail_flags |= RAIL_CAR_CRASH_SOUND;
      }
      if (!(car->rail_flags & RAIL_CAR_FIRE)) {
        // A car told to crash while still on its braking path is thrown off first. The early
        // return leaves the fire and the countdown to a later think.
        if (car->motion == RAIL_MOTION_PATH) {
          rail_knock_off(car);
          return;
        }
        rail_start_effect(rail, car, rail_template_text(car, "FireEffect"), car->position, car->rotation[1], 1, 1);
        car->rail_flags |= RAIL_CAR_FIRE;
      }
      car->crash_timer -= CAR_THINK;
      if (car->crash_timer < 0.0f) car->state = RAIL_CAR_EXPLODING;
      break;
    case RAIL_CAR_HELD: stop_sparks(rail, car); break;
    case RAIL_CAR_EXPLODING:
      if (!(car->rail_flags & RAIL_CAR_EXPLOSION)) {
        rail_start_effect(rail, car, rail_template_text(car, "ExplodeEffect"), car->position, car->rotation[1], 1, 0);
        // The first think in this state shows the explosion and the second removes the car, so the
        // new interval sets how long the car stays visible in the blast.
        car->think_interval = EXPLODE_THINK;
        car->rail_flags |= RAIL_CAR_EXPLOSION;
      } else {
        rail_remove(rail, car);
      }
      break;
    default: break;
  }
}

// The street objects with states of their own: billboards, the pieces of two-part billboards,
// the animated billboard with parts, the crane with its hanging cargo and the forklift that
// drives its route; their thinking, per-step code, building fall and blows.
#include <cmath>
#include <cstring>

#include "common/rng.h"
#include "street/street_objects.h"
#include "street/street_objects_internal.h"

namespace {

// Runs the larger street objects as state machines, where sub_state means something different for
// each kind. Blows and a falling building switch the states; the think and step functions then
// carry the motion on, with angles and timers kept on the object. Billboards shake while hits_left
// lasts and then tip over in streetobj_billboard_fall. The crane turns and slides at random until
// it topples, falls and crashes, its cargo being placed again after each move. The forklift
// alternates between turning in think_forklift and legs set up by streetobj_forklift_next_leg,
// until a hit sends it into its countdown.
constexpr float TWO_PI = 2.0f * STREETOBJ_PI;
constexpr float HALF_PI = STREETOBJ_PI / 2.0f;
// Full width of the random shake; the offset lies between minus and plus half of it, 0.0625.
constexpr float SHAKE_SPAN = 0.125f;
constexpr float SETTLE_TIME = 4.0f;
constexpr float POUR_IDLE_MAX = TWO_PI / 7.0f;       // 0.8975979
constexpr float POUR_OUT_MAX = 1.9477875f;
constexpr float LID_OFFSET = 0.31415927f;
constexpr float SLIDE_OUT_MAX = 0.25f;
constexpr float SINK_MAX = 1.85f;
const Vec3 k_pour_at = {22.25f, 18.75f, 42.95f};
const Vec3 k_mouth_at = {21.5f, 18.35f, 39.75f};
constexpr float CRANE_TILT_GAIN = 0.0225f;
// Serves both as the think interval of a falling crane and as the fixed amount taken off
// fall_timer in each falling step.
constexpr float CRANE_FALL_TICK = 1.0f / 15.0f;
constexpr float CRANE_FALL_SPEED = 0.15f;
constexpr float CRANE_FALL_DROP = -0.4f;
constexpr float CRANE_CRASH_HEIGHT = 1.5f;
constexpr float CRANE_CRASH_TIME = 1.3f;
constexpr float FORKLIFT_SPEED_FAST = 8.0f;
constexpr float FORKLIFT_SPEED = 6.0f;
constexpr float FORKLIFT_SPEED_SLOW = 5.0f;
constexpr float FORKLIFT_AISLE_Y = -3.0f;
constexpr float FORKLIFT_SHUTTLE_A = -33.0f;
constexpr float FORKLIFT_SHUTTLE_B = -24.5f;
constexpr float FORKLIFT_SHUTTLE_Y = 4.0f;
constexpr float FORKLIFT_THROW = 25.0f;
constexpr float FORKLIFT_PUSH = -0.3f;

const char* own_text(const StreetObject* o, const char* key) { return streetobj_set_text(o->own_set, key); }

// One random shake of the billboard (and of the parts given) while its shake time lasts.
void shake(StreetObjectManager* m, int i, bool with_parts) {
  StreetObject* o = &m->objects[i];
  if (o->shake_timer <= 0.0f) return;
  const float step = sim_get_step_time();
  o->shake_timer = o->shake_timer - step > 0.0f ? o->shake_timer - step : 0.0f;
  // One offset serves x and z, and the parts as well, so the parts stay in line with their board.
  const float d = rng_next_float() * SHAKE_SPAN - SHAKE_SPAN / 2.0f;
  streetobj_place(o, vec3_add(streetobj_position(o), vec3(d, 0.0f, d)));
  for (int k = 0; with_parts && k < 2 && k < o->part_count; k++) {
    if (!streetobj_usable(m, o->parts[k])) continue;
    StreetObject* part = &m->objects[o->parts[k]];
    streetobj_place(part, vec3_add(streetobj_position(part), vec3(d, 0.0f, d)));
  }
}

// Gives null for an index past the parts and for a part that is no longer usable, so callers must
// test the result before using it.
StreetObject* usable_part(StreetObjectManager* m, const StreetObject* o, int k) {
  return k < o->part_count && streetobj_usable(m, o->parts[k]) ? &m->objects[o->parts[k]] : nullptr;
}

Vec3 stored_part(const StreetObject* o, int k) {
  return vec3(o->part_positions[k][0], o->part_positions[k][1], o->part_positions[k][2]);
}

// Attachment point k of the crane in the world.
Vec3 attach_point(const StreetObjectManager* m, int crane, int k) {
  const StreetObject* o = &m->objects[crane];
  const Vec3 local = vec3(o->attach_points[k][0], o->attach_points[k][1], o->attach_points[k][2]);
  Vec3 out;
  streetobj_transform_point(m, crane, &local, &out);
  return out;
}

void crane_fall_velocity(StreetObject* o) {
  // Only the level part of slide_direction counts, scaled to a fixed length: (3, 4, z) gives
  // (0.09, 0.12, -0.4). With no level part the crane drops straight down. step_crane adds the
  // result whole in each step, so it is a distance per step, not per second.
  const float len = std::sqrt(o->slide_direction.x * o->slide_direction.x + o->slide_direction.y * o->slide_direction.y);
  o->fall_velocity[0] = len > 1e-6f ? o->slide_direction.x / len * CRANE_FALL_SPEED : 0.0f;
  o->fall_velocity[1] = len > 1e-6f ? o->slide_direction.y / len * CRANE_FALL_SPEED : 0.0f;
  o->fall_velocity[2] = CRANE_FALL_DROP;
}

void think_billboard(StreetObjectManager* m, int i) {
  StreetObject* o = &m->objects[i];
  // With no hits left each think tips the board further, until streetobj_billboard_fall reports
  // the end.
  if (o->hits_left >= 1) shake(m, i, false);
  else if (streetobj_billboard_fall(m, i, 0)) streetobj_mark_dead(m, i);
}

void think_crane(StreetObject* o) {
  // Bit 1 is turning and bit 2 sliding, so states 0 to 3 are the working ones. Toppling (5),
  // falling (4) and crashed (6) all have bit 4 set and start no new moves.
  if (o->sub_state & 4) return;
  if (!(o->sub_state & 1) && rng_next_float() < 0.05f) {
    o->sub_state |= 1;
    // step_crane clears the bit when a turn reaches its limit, so reversing here sends the crane
    // back the other way. The slide below works alike.
    o->turn_direction = -o->turn_direction;
    return;
  }
  if (!(o->sub_state & 2) && rng_next_float() < 0.1f) {
    o->sub_state |= 2;
    o->slide_factor = -o->slide_factor;
  }
}

void think_forklift(StreetObjectManager* m, int i, float k) {
  StreetObject* o = &m->objects[i];
  switch (o->sub_state) {
    case 0: {
      const float x1 = o->route[0];
      streetobj_place(o, vec3(x1, o->route[1], 0.0f));
      streetobj_set_angles(o, 0.0f, 0.0f, 0.0f);
      o->flags |= PushOutMonsters;
      o->target[0] = x1;
      o->target[1] = FORKLIFT_AISLE_Y;
      o->target[2] = 0.0f;
      o->speed = FORKLIFT_SPEED;
      o->moving = 1;
      o->response_dist2 = o->route_response2;
      // The first drive, into the aisle, is set up here by hand; 2 is the leg to take after it.
      o->sub_state = 2;
      break;
    }
    case 10: {  // turning to the next leg
      const float dir = o->turn_target < o->turn_start ? -1.0f : 1.0f;
      // Half a turn for each unit of k. From 0 to -pi/2 with k = 0.2 the angle goes -0.628,
      // -1.257, -1.885, and the third is pulled back to -1.571.
      o->turn_angle += dir * k * STREETOBJ_PI;
      if ((dir > 0.0f && o->turn_angle >= o->turn_target) || (dir < 0.0f && o->turn_angle <= o->turn_target)) {
        o->turn_angle = o->turn_target;
        streetobj_set_angles(o, 0.0f, 0.0f, o->turn_target);
        o->think_interval = 0.0f;
        // The leg is put back before the call, as streetobj_forklift_next_leg picks the target by
        // sub_state. STREETOBJ_DONE is still set from the start of the turn, so the call drives
        // off and does not turn again.
        o->sub_state = o->saved_state;
        streetobj_forklift_next_leg(o);
      } else {
        streetobj_set_angles(o, 0.0f, 0.0f, o->turn_angle);
      }
      break;
    }
    case 11:  // counting down to the explosion
      o->end_timer -= k;
      // Played at each think in the last quarter: with thinks 0.1 apart and 0.3 left, it comes at
      // 0.2 and again at 0.1.
      if (o->end_timer > 0.0f && o->end_timer < 0.25f)
        streetobj_start_effect(m, i, streetobj_prop_string(o, "ExplodeFX"), nullptr, 1, nullptr, nullptr, -1, 0);
      if (o->end_timer < 0.0f) streetobj_mark_dead(m, i);
      break;
    default: break;
  }
}

void step_parts_billboard(StreetObjectManager* m, int i) {
  StreetObject* o = &m->objects[i];
  const float step = sim_get_step_time();
  if (o->sub_state == 0) {
    // The pause at either end of the swing; neither cup nor lid moves while it runs.
    if (o->pour_timer > 0.0f) {
      o->pour_timer -= step;
      return;
    }
    // At rate 1 or -1 the cup takes one second from end to end. It then rests 1 second tipped,
    // where the soda is poured, and 0.75 seconds upright.
    o->pour_angle += step * POUR_IDLE_MAX * o->pour_rate;
    if (o->pour_angle >= POUR_IDLE_MAX) {
      o->pour_rate = -1.0f;
      o->pour_angle = POUR_IDLE_MAX;
      o->pour_timer = 1.0f;
      streetobj_effect_at(m, i, "soda_pour", k_pour_at);
    } else if (o->pour_angle <= 0.0f) {
      o->pour_rate = 1.0f;
      o->pour_angle = 0.0f;
      o->pour_timer = 0.75f;
    }
    if (o->part_count >= 2)
      if (StreetObject* cup = usable_part(m, o, 1)) streetobj_set_angles(cup, 0.0f, -o->pour_angle, 0.0f);
    o->lid_angle += step * STREETOBJ_PI / 4.0f * o->pour_rate;
    // The lid moves with the cup's rate but has its own range of 0 to pi/4. With LID_OFFSET taken
    // off, it is shown between about -0.314 and 0.471.
    o->lid_angle = o->lid_angle < 0.0f ? 0.0f : o->lid_angle > STREETOBJ_PI / 4.0f ? STREETOBJ_PI / 4.0f : o->lid_angle;
    if (StreetObject* lid = usable_part(m, o, 0)) streetobj_set_angles(lid, 0.0f, o->lid_angle - LID_OFFSET, 0.0f);
  } else if (o->sub_state == 1) {
    if (o->done_count >= 3) return;
    // Counted from 0 in each step: a motion at its end is counted again every time, so 3 means
    // that all three have ended.
    o->done_count = 0;
    o->pour_angle += step * TWO_PI;
    // At a full turn per second this takes about 0.31 seconds. The slide takes 0.25 and the
    // sinking 1.85 / 5.5, about 0.34, so the sinking ends last.
    if (o->pour_angle >= POUR_OUT_MAX) {
      o->pour_angle = POUR_OUT_MAX;
      o->done_count++;
      streetobj_effect_at(m, i, "soda_pour", k_pour_at);
    }
    StreetObject* cup = usable_part(m, o, 1);
    if (cup) streetobj_set_angles(cup, 0.0f, -o->pour_angle, 0.0f);
    o->slide_time += step;
    if (o->slide_time >= SLIDE_OUT_MAX) {
      o->slide_time = SLIDE_OUT_MAX;
      o->done_count++;
    }
    const Vec3 second = stored_part(o, 1);
    // Worked out from the stored place and not from the last one, so the end is exact: at 0.25 the
    // cup is 3 lower in x and 1 lower in z.
    if (cup) streetobj_place(cup, vec3(second.x - 12.0f * o->slide_time, second.y, second.z - 4.0f * o->slide_time));
    o->sink_depth += step * 5.5f;
    if (o->sink_depth >= SINK_MAX) {
      o->sink_depth = SINK_MAX;
      o->done_count++;
    }
    const Vec3 first = stored_part(o, 0);
    if (StreetObject* lid = usable_part(m, o, 0)) streetobj_place(lid, vec3(first.x, first.y, first.z - o->sink_depth));
    // Started once, as the next step leaves at the done_count test above.
    if (o->done_count == 3) o->second_effect = streetobj_effect_at(m, i, "soda_bruntle_mouth", k_mouth_at);
  } else if (o->sub_state == 3) {
    if (o->hits_left >= 1) shake(m, i, true);
    else if (streetobj_billboard_fall(m, i, 1)) streetobj_mark_dead(m, i);
  }
}

void step_crane(StreetObjectManager* m, int i) {
  StreetObject* o = &m->objects[i];
  const float step = sim_get_step_time();
  if (o->sub_state <= 3) {
    if (o->state_bits & STREETOBJ_TILTING) {
      if (o->tilt_angle >= 0.0f) {
        o->tilt_time += step;
        // The cosine is positive up to a tilt_time of 1 and negative after it, so the crane leans
        // out for a second and comes back in about as long. The amount is per step and is not
        // scaled by the step's length.
        const float delta = std::cos(o->tilt_time * STREETOBJ_PI * 0.5f) * CRANE_TILT_GAIN;
        o->tilt_angle += delta;
        streetobj_turn_about_axis(o, delta, &o->tilt_axis);
      } else {
        // The swing back has gone past upright, so the remainder is turned off. Clearing the bit
        // lets streetobj_crane_hit start a new tilt.
        streetobj_turn_about_axis(o, -o->tilt_angle, &o->tilt_axis);
        o->tilt_angle = o->tilt_time = 0.0f;
        o->state_bits &= (uint8_t)~STREETOBJ_TILTING;
      }
      streetobj_crane_place_cargo(m, i);
    }
    bool changed = false;
    if (o->sub_state & 2) {
      o->slide_position += step * o->crane_slide_speed * o->slide_factor;
      if (o->slide_position >= 1.0f || o->slide_position <= 0.0f) {
        // Stops exactly on the end and clears the bit, so that think_crane can start the next
        // slide, reversed.
        o->slide_position = o->slide_position >= 1.0f ? 1.0f : 0.0f;
        o->sub_state &= ~2;
      }
      changed = true;
    }
    if (o->sub_state & 1) {
      const Vec3* a = o->axes;
      // Rounding can push the value just past 1, where asin gives NaN.
      const float sz = a[1].z < -1.0f ? -1.0f : a[1].z > 1.0f ? 1.0f : a[1].z;
      const float x = std::asin(sz), y = std::atan2(-a[0].z, a[2].z), yaw = std::atan2(-a[1].x, a[1].y);
      // The yaw read from the axes lies within half a turn of 0, while heading may go beyond it.
      // remainder picks the nearest equal angle: heading 3.2 and yaw -3.08 differ by -6.28, which
      // becomes 0.003, so the limits below compare against 3.203 and not -3.08.
      float turned = o->heading + std::remainder(yaw - o->heading, TWO_PI) + step * o->turn_direction * o->turn_speed;
      if (turned >= o->max_rotation || turned <= o->min_rotation) {
        turned = turned >= o->max_rotation ? o->max_rotation : o->min_rotation;
        o->sub_state &= ~1;
      }
      streetobj_set_angles(o, x, y, turned);
      if (StreetObject* cargo = usable_part(m, o, 0)) streetobj_set_angles(cargo, x, y, turned + o->cargo_yaw_offset);
      changed = true;
    }
    if (changed) streetobj_crane_place_cargo(m, i);
    return;
  }
  if (o->sub_state == 5) {  // toppling
    // The axis is chosen in the first toppling step and then kept, so the crane does not swerve
    // when the monster moves.
    if (!(o->state_bits & STREETOBJ_DONE)) {
      streetobj_crane_tilt_axis(m, i);
      o->state_bits |= STREETOBJ_DONE;
    }
    streetobj_turn_about_axis(o, step * STREETOBJ_PI / 4.0f, &o->tilt_axis);
    o->tilt_angle += step * STREETOBJ_PI / 4.0f;
    streetobj_crane_place_cargo(m, i);
    if (o->tilt_angle < STREETOBJ_PI / 8.0f) {
      o->crack_timer -= step;
      if (o->crack_timer < 0.0f) {
        streetobj_sound(m, i, streetobj_prop_string(o, "CrackingSound"), 0, -1);
        // A value too large to run out during the topple, so the sound comes once.
        o->crack_timer = 99999.0f;
      }
    }
    // At pi/4 a second a crane that starts upright gets here after two seconds.
    if (o->tilt_angle > HALF_PI) {
      crane_fall_velocity(o);
      o->sub_state = 4;
    }
  } else if (o->sub_state == 4) {  // falling
    o->fall_timer -= CRANE_FALL_TICK;
    // The whole fall_velocity is added at each step, with no step time.
    streetobj_place(o, vec3_add(streetobj_position(o), vec3(o->fall_velocity[0], o->fall_velocity[1], o->fall_velocity[2])));
    streetobj_turn_about_axis(o, step * STREETOBJ_PI / 16.0f, &o->tilt_axis);
    o->tilt_angle += step * STREETOBJ_PI / 16.0f;
    streetobj_crane_place_cargo(m, i);
    // From a fall_timer of 2 the cargo goes after about 30 steps, in which the crane has dropped
    // some 12 units.
    if (o->fall_timer <= 0.0f && usable_part(m, o, 0)) streetobj_mark_dead(m, o->parts[0]);
    if (o->attach_point_count >= 1 && attach_point(m, i, 0).z < CRANE_CRASH_HEIGHT) o->sub_state = 6;
  } else if (o->sub_state == 6) {  // crashed
    // The first crashed step plays the effects and starts the timer; later ones count it down and
    // then mark the crane and its cargo dead.
    if (!(o->state_bits & STREETOBJ_CRASHED)) {
      const char* fx = streetobj_prop_string(o, "CrashFX");
      if (fx && o->attach_point_count >= 1) {
        const Vec3 p = attach_point(m, i, 0);
        const float y = p.y - 9.0f;
        float r[4];
        for (float& v : r) v = rng_next_float();
        // One spot in the middle and four around it, 3 off in x and 2.5 in z, the four shifted in
        // y by a random amount up to 0.25.
        const Vec3 spots[5] = {vec3(p.x, y, p.z), vec3(p.x - 3.0f, y + 0.25f * r[0], p.z + 2.5f),
                               vec3(p.x + 3.0f, y + 0.25f * r[1], p.z + 2.5f), vec3(p.x + 3.0f, y + 0.25f * r[2], p.z - 2.5f),
                               vec3(p.x - 3.0f, y + 0.25f * r[3], p.z - 2.5f)};
        for (const Vec3& s : spots) streetobj_effect_at(m, i, fx, s);
      }
      o->end_timer = CRANE_CRASH_TIME;
      o->state_bits |= STREETOBJ_CRASHED;
    } else {
      o->end_timer -= step;
      if (o->end_timer < 0.0f) {
        streetobj_mark_dead(m, i);
        if (usable_part(m, o, 0)) streetobj_mark_dead(m, o->parts[0]);
      }
    }
  }
}

void billboard_blow(StreetObjectManager* m, int i, int monster) {
  StreetObject* o = &m->objects[i];
  const bool birds_only = streetobj_type_is(o, "BirdsOnly");
  switch (o->sub_state) {
    case 0: {
      streetobj_sound(m, i, streetobj_prop_string(o, "SoundDestroy"), 1, -1);
      o->sub_state = 1;
      streetobj_show_shape(m, i, own_text(o, "DestShape"));
      if (!birds_only) streetobj_start_effect(m, i, own_text(o, "DestEffect"), nullptr, 1, nullptr, nullptr, -1, 0);
      int found = 0;
      streetobj_part_dest_effects(m, i, 1, &found);
      // Parts that showed an effect stay up and wait in state 2 for a second blow, unless the type
      // is 2Part. Without any, the parts drop at once and state 1 stands.
      if (found) {
        o->sub_state = 2;
        if (streetobj_type_is(o, "2Part")) streetobj_drop_parts(m, i);
      } else {
        streetobj_drop_parts(m, i);
      }
      streetobj_birds_fly(m, i, 1);
      break;
    }
    case 1:
      // The opening blow in state 0 takes nothing off, so a board with hits_left 3 needs three
      // more. At 0 further blows are ignored and think_billboard begins the fall.
      if (o->hits_left < 1) break;
      o->think_interval = sim_get_step_time();
      o->hits_left--;
      o->shake_timer += 0.5f;
      streetobj_award(m, i, monster);
      if (o->hits_left == 0) {
        o->settle_timer = SETTLE_TIME;
        if (!birds_only) streetobj_effect_at(m, i, "Collapse_Floor_redbrick_comp", streetobj_position(o));
      }
      break;
    case 2:
      // The second blow finishes off the parts; the board itself is worn down from the next blow
      // on.
      o->sub_state = 1;
      streetobj_sound(m, i, streetobj_prop_string(o, "SoundDestroy"), 1, -1);
      streetobj_part_dest_effects(m, i, 2, nullptr);
      streetobj_drop_parts(m, i);
      break;
    default: break;
  }
}

void parts_billboard_blow(StreetObjectManager* m, int i, int monster) {
  StreetObject* o = &m->objects[i];
  // Set when the building falls, after which blows must not disturb the collapse.
  if (o->blows_off) return;
  // The first blow leaves hits_left alone and starts the pour-out in step_parts_billboard, whose
  // state 1 begins from angle 0 with no pause.
  if (o->sub_state == 0) {
    o->sub_state = 1;
    o->pour_timer = o->pour_angle = 0.0f;
    streetobj_show_shape(m, i, own_text(o, "DestShape"));
    streetobj_start_effect(m, i, own_text(o, "DestEffect"), nullptr, 1, nullptr, nullptr, -1, 0);
    streetobj_birds_fly(m, i, 1);
  } else if (o->sub_state == 1 || o->sub_state == 3) {
    // A second blow cuts the pour-out short, wherever it stands.
    o->sub_state = 3;
    // With one hit left this blow is the last: hits_left becomes 0 and step_parts_billboard
    // changes from shaking to falling.
    if (o->hits_left < 2) {
      streetobj_award(m, i, monster);
      o->hits_left--;
      streetobj_destroy_parts(m, i, 1);
    } else {
      o->hits_left--;
      o->shake_timer += 0.5f;
    }
  }
}

}  // namespace

void streetobj_think_machine(StreetObjectManager* m, int i, float k) {
  StreetObject* o = &m->objects[i];
  switch (o->kind) {
    case STREETOBJ_BILLBOARD: think_billboard(m, i); break;
    case STREETOBJ_TWO_PART_PIECE:
      // A falling piece spins a full turn per second about y, while streetobj_step_piece_path
      // moves it.
      if (o->path_falling)
        streetobj_set_angles(o, o->angle_x, o->angle_y + sim_get_step_time() * o->swing_direction * TWO_PI, o->heading);
      break;
    case STREETOBJ_CRANE: think_crane(o); break;
    case STREETOBJ_FORKLIFT: think_forklift(m, i, k); break;
    default: break;
  }
}

void streetobj_step_machine(StreetObjectManager* m, int i) {
  if (m->objects[i].kind == STREETOBJ_PARTS_BILLBOARD) step_parts_billboard(m, i);
  else if (m->objects[i].kind == STREETOBJ_CRANE) step_crane(m, i);
}

void streetobj_step_piece_path(StreetObjectManager* m, int i) {
  StreetObject* o = &m->objects[i];
  // A piece marked dead earlier is left where it is.
  if (!o->path_falling || m->dead[i]) return;
  const Vec3 p[3] = {vec3(o->path[0][0], o->path[0][1], o->path[0][2]), vec3(o->path[1][0], o->path[1][1], o->path[1][2]),
                     vec3(o->path[2][0], o->path[2][1], o->path[2][2])};
  const float l1 = vec3_length(vec3_sub(p[1], p[0])), l2 = vec3_length(vec3_sub(p[2], p[1]));
  const float advance = 10.0f * sim_get_step_time();
  const bool ends = o->path_travelled + advance > l2;
  o->path_travelled = o->path_travelled + advance < l2 ? o->path_travelled + advance : l2;
  const float d = o->path_travelled;
  Vec3 at;
  if (d <= 0.0f) {
    at = p[0];
  } else if (d >= l2) {
    at = p[2];
  } else {
    const int k = d < l1 ? 0 : 1;
    const float span = k == 0 ? l1 : l2 - l1;
    const float t = span > 1e-6f ? (k == 0 ? d : d - l1) / span : 1.0f;
    // Half the span between the neighbouring points, with the end points standing in for missing
    // neighbours. Both segments get (p2 - p0) / 2 at the middle point, so the path bends there
    // without a kink.
    const Vec3 m0 = vec3_scale(vec3_sub(p[k + 1], p[0]), 0.5f), m1 = vec3_scale(vec3_sub(p[2], p[k]), 0.5f);
    const float t2 = t * t, t3 = t2 * t;
    // Cubic Hermite blend: t = 0 gives p[k] and t = 1 gives p[k + 1]. At t = 0.5 the points weigh
    // 0.5 each and the tangents 0.125 and -0.125.
    at = vec3_add(vec3_add(vec3_scale(p[k], 2 * t3 - 3 * t2 + 1), vec3_scale(m0, t3 - 2 * t2 + t)),
                  vec3_add(vec3_scale(p[k + 1], 3 * t2 - 2 * t3), vec3_scale(m1, t3 - t2)));
  }
  streetobj_place(o, at);
  // Marked after the last placing, so the piece ends on its final point.
  if (ends) streetobj_mark_dead(m, i);
}

void streetobj_building_fall_machine(StreetObjectManager* m, int i) {
  StreetObject* o = &m->objects[i];
  const float step = sim_get_step_time();
  switch (o->kind) {
    case STREETOBJ_BILLBOARD:
      if (o->sub_state > 3) break;
      if (o->sub_state == 0 || streetobj_type_is(o, "Tarsel")) {
        const char* fx = own_text(o, "AtchDestFx");
        for (int k = 0; k < o->part_count; k++) {
          if (!streetobj_usable(m, o->parts[k])) continue;
          streetobj_effect_at(m, o->parts[k], fx, streetobj_position(&m->objects[o->parts[k]]));
          streetobj_mark_dead(m, o->parts[k]);
        }
      }
      streetobj_birds_fly(m, i, 0);
      o->sub_state = 1;
      // No hits left makes think_billboard tip the board at its next think, and makes
      // billboard_blow ignore further blows.
      o->hits_left = 0;
      o->think_interval = step;
      o->settle_timer = SETTLE_TIME;
      break;
    case STREETOBJ_PARTS_BILLBOARD:
      o->blows_off = 1;
      if (o->sub_state > 3) break;
      o->hits_left = 0;
      o->settle_timer = SETTLE_TIME;
      // Must come before sub_state is set to 3, as the flag passed depends on whether the board
      // was still unhit.
      streetobj_destroy_parts(m, i, o->sub_state == 0);
      streetobj_birds_fly(m, i, 0);
      o->sub_state = 3;
      break;
    case STREETOBJ_CRANE:
      streetobj_effect_at(m, i, own_text(o, "DestFallEffect"), streetobj_position(o));
      o->fall_timer = 2.0f;
      o->think_interval = CRANE_FALL_TICK;
      crane_fall_velocity(o);
      // The crane goes straight to falling and skips the topple. crane_fall_velocity uses the
      // direction left by the last hit; if that is zero, the fall is vertical.
      o->sub_state = 4;
      break;
    default: break;
  }
}

void streetobj_blow_machine(StreetObjectManager* m, int i, int monster, const StreetMonsterInfo* info) {
  switch (m->objects[i].kind) {
    case STREETOBJ_BILLBOARD:
      if (streetobj_has_monster(monster, info)) billboard_blow(m, i, monster);
      break;
    case STREETOBJ_PARTS_BILLBOARD: parts_billboard_blow(m, i, monster); break;
    case STREETOBJ_CRANE: streetobj_crane_hit(m, i, monster, info, m->blow_damage); break;
    case STREETOBJ_FORKLIFT: streetobj_forklift_hit(m, i, monster, info); break;
    default: break;
  }
}

int streetobj_billboard_fall(StreetObjectManager* m, int object, int flip) {
  StreetObject* o = &m->objects[object];
  const float step = sim_get_step_time();
  int finished = 0;
  if (!o->fall_done) {
    const float dir = o->fall_side;
    // Half a turn per second to the side given by fall_side, so a board that stood upright is down
    // after half a second.
    o->angle_x += step * dir * STREETOBJ_PI;
    if (std::fabs(o->angle_x) >= HALF_PI) {
      o->fall_done = 1;
      streetobj_start_effect(m, object, own_text(o, "DestFallEffect"), nullptr, 1, nullptr, nullptr, -1, 0);
      // The flipped kind is snapped on to a full half turn. The other goes to state 5, which
      // billboard_blow does not handle.
      if (flip) o->angle_x = dir * STREETOBJ_PI;
      else o->sub_state = 5;
      o->think_interval = 0.0f;
      finished = 1;
    }
    streetobj_set_angles(o, o->angle_x, o->angle_y, o->heading);
  }
  if (o->settle_timer > 0.0f) {
    o->settle_timer -= step;
    const Vec3 at = streetobj_position(o);
    // A board without a valid building settles at height 0.
    const float top = o->building >= 0 && o->building < m->footprint_count ? m->footprints[o->building].max[2] : 0.0f;
    streetobj_place(o, vec3(at.x, at.y, top));
    if (o->settle_timer > 0.0f) {
      o->think_interval = step;
      // The settle time overrides the finished fall: with 4 seconds set and half a second of
      // tipping, the board rests on the roof for about 3.5 more before 1 is returned.
      return 0;
    }
    // step_parts_billboard does nothing in state 4, so the fall is not run again.
    if (flip) o->sub_state = 4;
    return 1;
  }
  return finished;
}

void streetobj_crane_place_cargo(StreetObjectManager* m, int crane) {
  StreetObject* o = &m->objects[crane];
  StreetObject* cargo = usable_part(m, o, 0);
  if (!cargo || o->attach_point_count < 2) return;
  const Vec3 a = attach_point(m, crane, 0), b = attach_point(m, crane, 1);
  // A straight blend between the two points: with a at x = 0, b at x = 8 and a slide_position of
  // 0.25 the cargo hangs at x = 2.
  streetobj_place(cargo, vec3_add(a, vec3_scale(vec3_sub(b, a), o->slide_position)));
}

void streetobj_crane_tilt_axis(StreetObjectManager* m, int crane) {
  StreetObject* o = &m->objects[crane];
  const Vec3 at = streetobj_position(o);
  const int near = streetobj_nearest_monster(m, at);
  // With no monster about, the previous tilt_axis is kept.
  if (near < 0) return;
  const Vec3 d = vec3_sub(streetobj_monster_position(&m->monsters[near]), at);
  const float len = vec3_length(d);
  const Vec3 axis = len > 1e-6f ? vec3(d.y / len, -d.x / len, 0.0f) : vec3(d.y, -d.x, 0.0f);
  o->tilt_axis = streetobj_own_frame(o, axis);
}

void streetobj_forklift_next_leg(StreetObject* o) {
  int s = o->sub_state;
  if (s < 2 || s > 9) return;
  if (s == 4 && o->no_shuttle) {
    // The short shuttle is left out: on to the way back at once, without turning.
    s = o->sub_state = 6;
    // Marking the turn as done makes the code below drive leg 6 at once.
    o->state_bits |= STREETOBJ_DONE;
  }
  // The heading for each leg, indexed by sub_state.
  static const float k_turns[10] = {0, 0, HALF_PI, 0, -HALF_PI, -HALF_PI, 0, -HALF_PI, 0, 0};
  // A leg takes two calls. The first sets up the turn, saves the leg and goes to state 10; the
  // second comes from think_forklift when the turn is over and sets the target. Leg 2 from heading
  // 0 turns to pi/2, then drives to x3 and leaves sub_state at 3.
  if (!(o->state_bits & STREETOBJ_DONE)) {
    o->turn_start = o->turn_angle = o->heading;
    o->turn_target = k_turns[s];
    o->think_interval = sim_get_step_time();
    o->saved_state = s;
    o->sub_state = 10;
    o->state_bits |= STREETOBJ_DONE;
    return;
  }
  const float x1 = o->route[0], y1 = o->route[1];
  const float x3 = o->route[2], y4 = o->route[3];
  const Vec3 at = streetobj_position(o);
  Vec3 to = at;
  float speed = FORKLIFT_SPEED;
  int push = -1;  // unchanged
  switch (s) {
    case 2: to = vec3(x3, at.y, 0.0f), speed = FORKLIFT_SPEED_FAST, push = 1; break;
    case 3: to = vec3(at.x, y4, 0.0f), push = 0; break;
    case 4:
      // Both shuttle legs start by setting the forklift exactly on their end point, so small
      // errors on arrival do not add up.
      streetobj_place(o, vec3(FORKLIFT_SHUTTLE_A, FORKLIFT_SHUTTLE_Y, at.z));
      to = vec3(FORKLIFT_SHUTTLE_B, FORKLIFT_SHUTTLE_Y, 0.0f), speed = FORKLIFT_SPEED_SLOW;
      break;
    case 5:
      streetobj_place(o, vec3(FORKLIFT_SHUTTLE_B, FORKLIFT_SHUTTLE_Y, at.z));
      to = vec3(FORKLIFT_SHUTTLE_A, FORKLIFT_SHUTTLE_Y, 0.0f), speed = FORKLIFT_SPEED_SLOW;
      break;
    case 6: to = vec3(at.x, FORKLIFT_AISLE_Y, 0.0f); break;
    case 7: to = vec3(x1, at.y, 0.0f), speed = FORKLIFT_SPEED_FAST, push = 1; break;
    case 8:
      streetobj_place(o, vec3(at.x, FORKLIFT_AISLE_Y, at.z));
      to = vec3(at.x, y1, 0.0f), push = 0;
      break;
    case 9: to = vec3(at.x, FORKLIFT_AISLE_Y, 0.0f); break;
  }
  // The two ways of dealing with monsters exclude each other: on the fast legs
  // streetobj_forklift_push moves them, on the others PushOutMonsters is set. A push of -1 keeps
  // what the leg before had.
  if (push == 1) {
    o->push = 1;
    o->flags &= ~PushOutMonsters;
  } else if (push == 0) {
    o->push = 0;
    o->flags |= PushOutMonsters;
  }
  o->target[0] = to.x;
  o->target[1] = to.y;
  o->target[2] = 0.0f;
  o->speed = speed;
  o->moving = 1;
  o->response_dist2 = o->route_response2;
  // Names the leg to take after this one; 9 goes back to 2, so the start in state 0 is not
  // repeated.
  o->sub_state = s == 9 ? 2 : s + 1;
  // Cleared so that the next call begins with a turn.
  o->state_bits &= (uint8_t)~STREETOBJ_DONE;
}

void streetobj_forklift_push(StreetObjectManager* m, int i) {
  StreetObject* o = &m->objects[i];
  if (!o->push) return;
  const Vec3 at = streetobj_position(o);
  const int near = streetobj_nearest_monster(m, at);
  if (near < 0) return;
  const StreetMonsterInfo* mon = &m->monsters[near];
  // A monster well above or below the forklift is not pushed.
  if (std::fabs(mon->position[2] - at.z) > 1.2f) return;
  StreetEvent* e = streetobj_push_event(m, STREET_EVENT_MONSTER_PLACE);
  e->object = i;
  e->monster = near;
  e->position[0] = mon->position[0];
  // The push is a shift of 0.3 towards lower y from the monster's present place, sent as an event
  // and not written to the monster here.
  e->position[1] = mon->position[1] + FORKLIFT_PUSH;
  e->position[2] = mon->position[2];
}

void streetobj_crane_hit(StreetObjectManager* m, int crane, int monster, const StreetMonsterInfo* info, float damage) {
  if (!streetobj_has_monster(monster, info)) return;
  StreetObject* o = &m->objects[crane];
  // Points from the monster to the crane. It is kept for crane_fall_velocity, so the crane later
  // falls away from its last attacker.
  o->slide_direction = vec3_sub(streetobj_position(o), streetobj_monster_position(info));
  streetobj_sound(m, crane, streetobj_prop_string(o, "HitSound"), 1, -1);
  streetobj_start_effect(m, crane, streetobj_prop_string(o, "HitFX"), nullptr, 1, nullptr, nullptr, 1, 0);
  o->hit_points -= damage;
  // Exactly 0 still stands: with 10 points left a blow of 10 only shakes the crane, and the next
  // one topples it.
  if (o->hit_points < 0.0f) {
    streetobj_award(m, crane, monster);
    o->fall_timer = 2.0f;
    o->think_interval = CRANE_FALL_TICK;
    o->sub_state = 5;
    return;
  }
  // A blow during a tilt costs hit points but does not restart the swing.
  if (o->sub_state > 3 || (o->state_bits & STREETOBJ_TILTING)) return;
  if (o->tilt_angle != 0.0f) {
    // What is left of the old tilt is turned back about the old axis before a new one is chosen;
    // afterwards it could no longer be undone.
    streetobj_turn_about_axis(o, -o->tilt_angle, &o->tilt_axis);
    o->tilt_angle = 0.0f;
  }
  streetobj_crane_tilt_axis(m, crane);
  o->tilt_time = 0.0f;
  o->state_bits |= STREETOBJ_TILTING;
}

void streetobj_forklift_hit(StreetObjectManager* m, int forklift, int monster, const StreetMonsterInfo* info) {
  if (!streetobj_has_monster(monster, info)) return;
  StreetObject* o = &m->objects[forklift];
  // A hit costs one point whatever its damage. From 3 points the first two hits show HitEffect1
  // and the third breaks the forklift; in state 1 it does not break.
  o->hit_points -= 1.0f;
  if (o->hit_points >= 1.0f || o->sub_state == 1) {
    streetobj_start_effect(m, forklift, streetobj_prop_string(o, "HitEffect1"), nullptr, 1, nullptr, nullptr, -1, 0);
    return;
  }
  streetobj_show_shape(m, forklift, streetobj_prop_string(o, "DamageShape"));
  const char* second = streetobj_prop_string(o, "HitEffect2");
  streetobj_start_effect(m, forklift, second, nullptr, 1, nullptr, nullptr, -1, 0);
  // The award is given here only when there is no second effect.
  if (!second) streetobj_award(m, forklift, monster);
  const Vec3 d = vec3_sub(streetobj_position(o), streetobj_monster_position(info));
  const float len = vec3_length(d);
  // Thrown straight away from the monster at speed 25, height included; on the same spot it is let
  // go without speed.
  const Vec3 velocity = len > 1e-6f ? vec3_scale(d, FORKLIFT_THROW / len) : vec3(0.0f, 0.0f, 0.0f);
  // Ends the drive, so the route does not pull against the throw.
  o->moving = 0;
  streetobj_release(m, forklift, -1, 0, &velocity);
  o->think_interval = 0.1f;
  o->sub_state = 11;
}

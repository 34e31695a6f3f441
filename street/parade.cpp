// The parade module: its objects and their records, loading and spawning, the bikers' rides and
// throws, the balloons' drift and sway, and the per-step update.
#include "street/parade.h"
#include "common/whole_number.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/float_wrap.h"
#include "common/rng.h"
#include "world/attachments.h"
#include "world/module_views.h"

namespace {

constexpr float PI = 3.1415927f;
constexpr float HALF_PI = 1.5707964f;
constexpr float BALLOON_PITCH = 1.0471976f;  // 60 degrees
// Taken off a knocked cart's countdown at each think. From the 3.0 set at spawn, twelve thinks
// reach exactly 0 and the thirteenth goes below it, which removes the cart.
constexpr float CART_THINK = 0.25f;
const char* const PLACED_LISTS[] = {"ObjectInstance|", "AttackObjectInstance|", "XObjectInstance|"};

struct KindPrefix {
  const char* prefix;
  int kind;
};
// "biker." before "bike.".
const KindPrefix KIND_PREFIXES[] = {
    {"ParadeBalloon.", PARADE_BALLOON}, {"biker.", PARADE_BIKER}, {"bike.", PARADE_BIKE}, {"groundcart.", PARADE_CART}};

char lower(char c) { return c >= 'A' && c <= 'Z' ? (char)(c - 'A' + 'a') : c; }

bool starts_nocase(const char* text, const char* prefix) {
  for (; *prefix; text++, prefix++)
    if (!*text || lower(*text) != lower(*prefix)) return false;
  return true;
}

// Runs until both strings have ended, so "ab" and "abc" differ where the terminator meets the c.
// Null equals nothing, not even null, which lets stand_offset pass a missing shape.
bool equal_nocase(const char* a, const char* b) {
  if (!a || !b) return false;
  for (; *a || *b; a++, b++)
    if (lower(*a) != lower(*b)) return false;
  return true;
}

// Gives a set with offset 0 when there is no name or no host callback; callers test the offset
// before reading from it.
PropertySet find_template(const ParadeManager* m, const char* name) {
  PropertySet out{};
  if (name && m->ops.find_set_in_file) m->ops.find_set_in_file(&out, m->ops.ctx, "Objects1_Props", name);
  return out;
}

int template_kind(PropertySet set) { return set.offset ? parade_kind_of(props_find_string(set, "Script|ScriptName")) : -1; }

// A row's "Location": exactly three list elements, else the origin.
Vec3 row_location(PropertySet row) {
  // Room for a fourth element lets a list that is too long be told apart from one with exactly
  // three.
  Property p[4];
  const PropertySet list = props_find_set(row, "Location");
  if (!list.offset || props_list_kind2(list, p, 4) != 3) return vec3(0.0f, 0.0f, 0.0f);
  float v[3];
  for (int k = 0; k < 3; k++) v[k] = props_value_distance(p[k]);
  return vec3(v[0], v[1], v[2]);
}

float row_heading(PropertySet row) {
  // Limited in degrees first, then turned into radians: 90 becomes about 1.5708.
  return props_find_float_within(row, "ZRotation", 0.0f, -DATA_ANGLE_MAX, DATA_ANGLE_MAX) * PI / 180.0f;
}

// A link can outlast the object it names, and a removed slot may be reused for another kind.
// Checking mode and kind together keeps biker_ride from removing a stranger.
bool living(const ParadeManager* m, int index, int kind) {
  const ParadeObject* o = parade_get_const(m, index);
  return o && o->mode != PARADE_REMOVED && o->kind == kind;
}

// Starts a move along a line at a speed.
void move_to(ParadeObject* o, Vec3 from, Vec3 to, float speed) {
  o->move_start = from;
  o->move_end = to;
  o->move_t = 0.0f;
  o->move_speed = speed;
  o->moving = 1;
  o->physics = 0;
}

// Advances a move; true when it arrived this step.
bool advance_move(ParadeObject* o, float dt) {
  const float d = vec3_length(vec3_sub(o->move_end, o->move_start));
  if (d != 0.0f) o->move_t += o->move_speed * dt / d;
  if (o->move_t >= 1.0f || d == 0.0f) {
    o->move_t = 1.0f;
    o->moving = 0;
    // Set to the end point itself, so a large step can't overshoot it.
    o->position = o->move_end;
    o->world_of_turns = 0;
    return true;
  }
  o->position = vec3_add(o->move_start, vec3_scale(vec3_sub(o->move_end, o->move_start), o->move_t));
  o->world_of_turns = 0;
  return false;
}

// A new record, or -1 when all 256 are in use and none was removed 120 steps ago.
int parade_alloc(ParadeManager* m, PropertySet set, int kind, Vec3 position, float heading) {
  int index = -1;
  // The lowest slot that has aged enough is taken before the table grows. Ages advance in
  // update_object, so slots come free through parade_update and not by themselves.
  for (int i = 0; i < m->object_count && index < 0; i++)
    if (m->objects[i].mode == PARADE_REMOVED && m->removed_age[i] >= PARADE_REUSE_STEPS) index = i;
  if (index < 0 && m->object_count < PARADE_MAX_OBJECTS) index = m->object_count++;
  if (index < 0) return -1;
  ParadeObject* o = &m->objects[index];
  std::memset(o, 0, sizeof *o);
  m->removed_age[index] = 0;
  o->set = set;
  // Needs o->set from the line above, since the callback looks up every key through the object.
  o->numbers = rb_read_numbers([](const void* object, const char* key, float fallback, float lo, float hi) {
    // Within what a flight can take and within +-DATA_DISTANCE_MAX.
    return parade_number((const ParadeObject*)object, key, fallback, std::fmax(lo, -DATA_DISTANCE_MAX), std::fmin(hi, DATA_DISTANCE_MAX));
  }, o);
  o->name = set.offset ? props_set_name(set) : "";
  o->kind = kind;
  o->mode = PARADE_FREE;
  // Zero is a valid index, so after the memset "no link" and "no collider" have to be written as
  // -1.
  o->link = -1;
  o->collider_slot = -1;
  // Below the 0.01 that think_due asks for, so an object doesn't think until something gives it an
  // interval.
  o->think_interval = -1.0f;
  o->render_scale = 1.0f;
  if (set.offset) {
    o->render_scale = props_find_distance(set, "RenderScale", 1.0f);  // a model's size: finite, no number as 1
    o->shape = props_find_string(set, "Shape|Shape");
    if (!o->shape) o->shape = props_find_string(set, "Shape|ShapeName");
    o->look = attach_new_look();
  }
  o->position = position;
  o->heading = heading;
  parade_update_matrix(o);
  return index;
}

// Spawning a biker queues this with on = 1 and parade_remove queues the matching 0. A template
// without the key queues neither.
void challenge_effect(ParadeManager* m, int index, int on) {
  const ParadeObject* o = &m->objects[index];
  const char* name = parade_text(o, "Effect|ChallengeEffect");
  if (!name) return;
  ParadeEvent* e = parade_queue(m, PARADE_EVENT_CHALLENGE_EFFECT, index);
  e->name = name;
  e->param = on;
  e->set = o->set;
}

void biker_init(ParadeManager* m, int index) {
  parade_set_anim(m, index, "Ride", 1);
  ParadeObject* o = &m->objects[index];
  o->flags |= OnlyHitWithEffNodes | Pickupable | OBJF_EDIBLE;
  o->home = o->position;
  o->has_throw = parade_whole(o, "HasThrow", 1);
  o->walk_speed =
      o->set.offset ? props_find_float_in_use(o->set, "WalkSpeed", 4.0f, PARADE_WALK_SPEED_MIN, DATA_SPEED_MAX) : 4.0f;
  o->throwing_range = parade_number(o, "ThrowingRange", 5.0f, -DATA_DISTANCE_MAX, DATA_DISTANCE_MAX);
  o->countdown = 3.0f;
  // The x that was passed in just picks the side; the biker is then put on the ride line of that
  // side, with 0 counting as positive.
  o->position.x = o->position.x >= 0.0f ? PARADE_RIDE_X : -PARADE_RIDE_X;
  o->world_of_turns = 0;
  // One step's interval together with phase 0 makes an early first think, and that think starts
  // the ride.
  o->think_interval = sim_get_step_time();
  o->phase = 0;
  parade_update_matrix(o);
}

// The built-in lift of a food cart above its stand, by the stand's shape.
Vec3 stand_offset(const ParadeManager* m, const ParadeObject* stand) {
  // An offset from the host wins over the shapes listed below. An unknown or missing shape ends at
  // the plain lift of 3.6.
  Vec3 out;
  if (stand->shape && m->ops.attachment_offset && m->ops.attachment_offset(m->ops.ctx, stand->shape, 1, &out)) return out;
  if (equal_nocase(stand->shape, "FoodCart_Hotdog")) return vec3(0.0f, 0.417f, 4.778f);
  if (equal_nocase(stand->shape, "Food_Cart_Burger")) return vec3(0.0f, 0.0f, 5.0736f);
  if (equal_nocase(stand->shape, "Icecream_Stand")) return vec3(0.0f, 0.0f, 4.005f);
  return vec3(0.0f, 0.0f, 3.6f);
}

// Returns the index of the main record, or -1 when the template is missing, its script has no
// parade kind or the table is full. A cart makes a second record for its stand, and the cart's
// index is the one returned.
int spawn_named(ParadeManager* m, const char* name, Vec3 position, float heading) {
  const PropertySet set = find_template(m, name);
  const int kind = template_kind(set);
  if (kind < 0) return -1;
  const int index = parade_alloc(m, set, kind, position, heading);
  if (index < 0) return -1;
  ParadeObject* o = &m->objects[index];
  switch (kind) {
    case PARADE_BALLOON:
      // 1 is the resting sway. common_tail brings a larger value down towards it by 4 a second.
      o->sway_amplitude = 1.0f;
      o->flags |= PushOutMonsters | OnlyHitWithEffNodes;
      // Hits a balloon takes, one a blow, held where a block's blows use them up.
      o->hit_points = whole_number(parade_number(o, "HitPoints", 3.0f, -(float)DATA_COUNT_MAX, (float)DATA_COUNT_MAX));
      o->think_interval = rng_next_float();
      // Phase 1 makes common_tail start the first drift, which parade_balloon_drift keeps near the
      // home set below.
      o->phase = 1;
      o->home = position;
      o->pitch = BALLOON_PITCH;
      o->roll = 0.0f;
      o->heading = -HALF_PI;
      o->world_of_turns = 0;
      break;
    case PARADE_BIKER:
      biker_init(m, index);
      challenge_effect(m, index, 1);
      break;
    case PARADE_BIKE:
      o->think_interval = 1.0f;
      o->countdown = 1.5f;
      break;
    case PARADE_CART: {
      o->flags |= PushOutMonsters | OnlyHitWithEffNodes | Pickupable | OBJF_EDIBLE;
      o->phase = 0;
      o->countdown = 3.0f;
      const PropertySet stand_set = find_template(m, parade_text(o, "OTRef|Attachment"));
      // A cart whose stand has no template, or finds no free record, still spawns: it stays at its
      // row's place with link at -1.
      if (!stand_set.offset) break;
      const int stand = parade_alloc(m, stand_set, PARADE_STAND, position, 0.0f);
      if (stand < 0) break;
      o = &m->objects[index];
      o->link = stand;
      m->objects[stand].link = index;
      // The stand keeps the given position and the cart is lifted off it: above a FoodCart_Hotdog
      // stand at (10, 0, 0) it sits at (10, 0.417, 4.778) unless the host supplies an offset.
      o->position = vec3_add(o->position, stand_offset(m, &m->objects[stand]));
      // parade_alloc has already built the matrix at the old position; without this the call after
      // the switch would keep it.
      o->world_of_turns = 0;
      break;
    }
  }
  parade_update_matrix(&m->objects[index]);
  return index;
}

// A biker from its "ActorInstance|" row; with the delayed flag it waits its "DelayedSpawn".
int spawn_biker_row(ParadeManager* m, PropertySet row, int delayed) {
  const PropertySet set = find_template(m, props_find_string(row, "Name"));
  const char* script = set.offset ? props_find_string(set, "Script|ScriptName") : nullptr;
  if (!script || !starts_nocase(script, "biker.")) return -1;
  const int index = parade_alloc(m, set, PARADE_BIKER, row_location(row), row_heading(row));
  if (index < 0) return -1;
  // parade_remove reads the follow-up bikers from this row. Bikers made by spawn_named have none
  // and so start no others.
  m->objects[index].row_set = row;
  biker_init(m, index);
  challenge_effect(m, index, 1);
  if (delayed) {
    ParadeObject* o = &m->objects[index];
    const float wait = props_find_seconds(row, "DelayedSpawn", 0.0f);
    // The wait becomes the first think interval, so a DelayedSpawn of 2.5 holds the biker in phase
    // 0 for 2.5 seconds. A wait of 0 is replaced by one step, because an interval of 0 would stop
    // the think clock for good.
    o->think_interval = wait != 0.0f ? wait : sim_get_step_time();
    o->phase = 0;
  }
  return index;
}

void biker_ride(ParadeManager* m, int index) {
  ParadeObject* o = &m->objects[index];
  const float side = o->position.x > 0.0f ? PARADE_RIDE_X : -PARADE_RIDE_X;
  // Starts up to a fortieth further out than the ride line: a line at 40 would give a start
  // between 40 and 41. The ride ends on the opposite line, and on arrival update_biker calls this
  // again for the way back.
  const float start_x = side * (1.0f + rng_next_float() / 40.0f);
  // Heading HALF_PI faces towards negative x. biker_think compares the heading with these two
  // constants exactly, so a ride must store them unchanged.
  o->heading = start_x > 0.0f ? HALF_PI : -HALF_PI;
  o->pitch = o->roll = 0.0f;
  const Vec3 start = vec3(start_x, o->position.y, o->position.z);
  move_to(o, start, vec3(-side, o->position.y, o->position.z), o->walk_speed);
  o->position = start;
  o->world_of_turns = 0;
  // The bike of the last ride may already be gone, since update_object removes a bike that reaches
  // its end.
  if (living(m, o->link, PARADE_BIKE)) parade_remove(m, o->link);
  o = &m->objects[index];
  o->link = -1;
  const PropertySet bike_set = find_template(m, parade_text(o, "OTRef|Attachment"));
  if (bike_set.offset) {
    const int bike = parade_alloc(m, bike_set, PARADE_BIKE, start, o->heading);
    if (bike >= 0) {
      o = &m->objects[index];
      ParadeObject* b = &m->objects[bike];
      // Same line and same speed as the rider, which is what keeps the two together without any
      // further coupling.
      move_to(b, start, o->move_end, o->walk_speed);
      b->think_interval = 1.0f;
      b->countdown = 1.5f;
      b->link = index;
      o->link = bike;
    }
  }
  m->objects[index].phase = 1;
}

void put_weapon_away(ParadeManager* m, int index) { parade_biker_weapon(m, index, 0, -1); }

// A biker thinks; false when it was removed.
bool biker_think(ParadeManager* m, int index) {
  ParadeObject* o = &m->objects[index];
  if (o->phase == 0) {
    biker_ride(m, index);
    o = &m->objects[index];
    o->think_interval = 0.5f;
    o->phase = 1;
  }
  if (!o->has_throw) {
    put_weapon_away(m, index);
    // Stops the think clock but not the ride, which update_biker moves on its own.
    m->objects[index].think_interval = 0.0f;
    return true;
  }
  switch (o->phase) {
    case 1: {
      o->think_interval = 0.5f;
      float d = 0.0f;
      const int t = parade_nearest_monster(m, &o->position, &d);
      if (t >= 0) {
        const float mx = m->monsters[t].position.x;
        // Riding with HALF_PI at x = 20, a monster at 12 is ahead and one at 25 is behind.
        const bool ahead = (o->heading == -HALF_PI && mx > o->position.x) || (o->heading == HALF_PI && mx < o->position.x);
        if (ahead && d < o->throwing_range) {
          parade_set_anim(m, index, "Throw", 0);
          parade_biker_weapon(m, index, 1, t);
          // The next think comes 0.5 seconds later, puts the weapon away and sets a wait of 2.0,
          // so the search resumes about 2.5 seconds after the throw. A new ride begun in between
          // sets phase 1 and shortens that.
          m->objects[index].phase = 4;
        }
      }
      o = &m->objects[index];
      const char* sound = parade_text(o, "Sound|VisibleSound");
      // Asked for at every phase 1 think while the biker is less than 10 from the focus on the x
      // axis, so the event repeats during a pass.
      if (o->position.x > m->focus_x - 10.0f && o->position.x < m->focus_x + 10.0f && sound) {
        ParadeEvent* e = parade_queue(m, PARADE_EVENT_SOUND, index);
        e->name = sound;
        e->param = 1;
      }
      break;
    }
    case 2:
      put_weapon_away(m, index);
      m->objects[index].think_interval = 0.0f;
      break;
    case 4:
      put_weapon_away(m, index);
      o = &m->objects[index];
      o->think_interval = 2.0f;
      o->phase = 1;
      break;
    case 5:
      put_weapon_away(m, index);
      o = &m->objects[index];
      o->countdown -= o->think_interval;
      if (o->countdown < 0.0f) {
        parade_remove(m, index);
        return false;
      }
      break;
  }
  return true;
}

// The think clock: true when the object thinks this step.
bool think_due(ParadeObject* o, float dt) {
  // Written as a negated comparison so that a NaN interval also counts as switched off, like 0 and
  // -1.
  if (!(o->think_interval >= 0.01f)) return false;
  o->think_time += dt;
  if (o->think_time < o->think_interval) return false;
  // The remainder is carried over: with an interval of 0.5 and a clock at 0.52, the object thinks
  // and keeps 0.02. A long step still gives one think per call.
  o->think_time -= o->think_interval;
  return true;
}

void update_biker(ParadeManager* m, int index, float dt) {
  parade_advance_anim(m, index, dt);
  if (think_due(&m->objects[index], dt) && !biker_think(m, index)) return;
  ParadeObject* o = &m->objects[index];
  if (o->mode == PARADE_FLYING) {
    if (parade_flight_step(m, index, dt) > 0 && m->objects[index].phase == 5) parade_remove(m, index);
  } else if (o->mode == PARADE_FREE && o->moving) {
    // Phases 2 and 5 are left out, so a biker in either one finishes its line without starting
    // another ride.
    if (advance_move(o, dt) && o->phase != 2 && o->phase != 5) biker_ride(m, index);
  }
}

// Balloons sway; loose bikes and knocked carts count down to their end.
void common_tail(ParadeManager* m, int index, float dt) {
  ParadeObject* o = &m->objects[index];
  if (o->kind == PARADE_BALLOON) {
    if (o->phase == 1) parade_balloon_drift(m, index);
    if (o->sway_amplitude > 1.0f) o->sway_amplitude -= 4.0f * dt;
    o->sway_time += dt;
    // At the resting amplitude of 1 the pitch swings 0.0625 radians, about 3.6 degrees, to either
    // side of 60 degrees. The roll runs at a different rate, so the two don't repeat together at
    // each swing.
    o->pitch = BALLOON_PITCH + std::sin(2.0f * o->sway_time) * o->sway_amplitude * 0.0625f;
    o->roll = std::cos(3.0f * o->sway_time) * o->sway_amplitude * 0.0625f;
    o->heading = -HALF_PI;
    o->world_of_turns = 0;
  }
  // Bikers keep their think clock in their own update.
  if (o->kind == PARADE_BIKER || !think_due(o, dt)) return;
  if (o->kind == PARADE_BIKE && o->phase == 1) {
    // With the interval of 1.0 and countdown of 1.5 given at creation, the first think leaves 0.5
    // and the second -0.5, which removes the bike.
    o->countdown -= o->think_interval;
    if (o->countdown < 0.0f) parade_remove(m, index);
  } else if (o->kind == PARADE_CART && o->phase == 2) {
    o->countdown -= CART_THINK;
    if (o->countdown < 0.0f) {
      if (const char* fx = parade_text(o, "Effect|HitEffect")) parade_queue(m, PARADE_EVENT_EFFECT, index)->name = fx;
      parade_remove(m, index);
    }
  }
}

void update_object(ParadeManager* m, int index, float dt) {
  ParadeObject* o = &m->objects[index];
  // A held object gets no movement, thinking or matrix from here; its world matrix stays as last
  // written.
  if (o->mode == PARADE_HELD) return;
  if (o->mode == PARADE_REMOVED) {
    // Capped so the age can't overflow on a slot that is never taken again.
    if (m->removed_age[index] < PARADE_AGE_CAP) m->removed_age[index]++;
    return;
  }
  if (o->kind == PARADE_BIKER) {
    update_biker(m, index, dt);
  } else if (o->mode == PARADE_FLYING) {
    parade_flight_step(m, index, dt);
  } else if (o->mode == PARADE_FREE && o->moving && advance_move(o, dt)) {
    if (o->kind == PARADE_BIKE) {
      parade_remove(m, index);
    } else if (o->kind == PARADE_BALLOON && (o->phase == 1 || o->phase == 2 || o->phase == 8)) {
      parade_balloon_drift(m, index);
    } else if (o->kind == PARADE_BALLOON && o->phase == 4) {
      // A balloon ending its phase 4 move heads home at speed 4. Phase 8 marks that trip, and
      // arriving from it resumes the drift.
      move_to(o, o->position, o->home, 4.0f);
      o->phase = 8;
    }
  }
  // The object may have been removed by the branches above, and a removed one must not sway or
  // count down.
  if (m->objects[index].mode != PARADE_REMOVED) common_tail(m, index, dt);
  parade_update_matrix(&m->objects[index]);
}

}  // namespace

// An empty string also comes back as null, so callers have one test for "no text".
const char* parade_text(const ParadeObject* o, const char* key) {
  if (!o->set.offset) return nullptr;
  const char* s = props_find_string(o->set, key);
  return s && s[0] ? s : nullptr;
}

float parade_number(const ParadeObject* o, const char* key, float fallback, float lo, float hi) {
  // The limits apply to values read from the template; without a template the fallback is returned
  // as given.
  return o->set.offset ? props_find_float_within(o->set, key, fallback, lo, hi) : fallback;
}

int32_t parade_whole(const ParadeObject* o, const char* key, int32_t fallback) {
  return o->set.offset ? props_find_whole(o->set, key, fallback) : fallback;
}

int parade_kind_of(const char* script) {
  if (!script) return -1;
  for (const KindPrefix& k : KIND_PREFIXES)
    if (starts_nocase(script, k.prefix)) return k.kind;
  return -1;
}

int parade_is_parade_object(const char* script) { return parade_kind_of(script) >= 0; }

ParadeManager* parade_new(const ParadeHostOps* ops) {
  // Zeroed memory leaves spawns disabled, so delayed bikers wait until parade_enable_spawns turns
  // them on. Host callbacks may stay null, as each is tested before it is called.
  ParadeManager* m = (ParadeManager*)std::calloc(1, sizeof(ParadeManager));
  if (!m) return nullptr;
  if (ops) m->ops = *ops;
  return m;
}

void parade_free(ParadeManager* m) { std::free(m); }

void parade_reset(ParadeManager* m) {
  if (!m) return;
  // Setting the counts to 0 is enough, since parade_alloc clears a record before using it. Events
  // not yet popped are dropped, while the host callbacks, the collision world and the spawn switch
  // are kept.
  m->object_count = m->event_count = m->delayed_count = m->timed_count = 0;
  m->block_set = PropertySet{};
}

void parade_set_physics_world(ParadeManager* m, CollisionWorld* world) {
  if (m) m->collision = world;
}

void parade_enable_spawns(ParadeManager* m, int on) {
  if (m) m->spawns_enabled = on;
}

void parade_set_flow_state(ParadeManager* m, int state) {
  // State 6 is the one in which parade_remove lets a biker's removal start its follow-up bikers.
  if (m) m->outside_play = state != 6;
}

ParadeEvent* parade_queue(ParadeManager* m, int kind, int object) {
  // The result is never null: with the queue full, callers write into a scratch record that
  // parade_pop_events doesn't deliver. That is why they fill in fields without a check.
  ParadeEvent* e = m->event_count < PARADE_MAX_EVENTS ? &m->events[m->event_count++] : &m->scratch;
  std::memset(e, 0, sizeof *e);
  e->kind = kind;
  e->object = object;
  e->monster = -1;
  if (const ParadeObject* o = parade_get_const(m, object)) e->position = o->position;
  return e;
}

int parade_pop_events(ParadeManager* m, ParadeEvent* out, int max) {
  if (!m || !out || max <= 0) return 0;
  const int n = m->event_count < max ? m->event_count : max;
  if (n == 0) return 0;
  std::memcpy(out, m->events, sizeof(ParadeEvent) * (size_t)n);
  // What didn't fit in out moves to the front in its old order: with five queued and max 3, the
  // last two become entries 0 and 1.
  std::memmove(m->events, m->events + n, sizeof(ParadeEvent) * (size_t)(m->event_count - n));
  m->event_count -= n;
  return n;
}

void parade_update_matrix(ParadeObject* o) {
  if (o->mode == PARADE_FLYING && o->physics && o->body_ready) {
    pose_to_mat4(&o->pose, &o->world);
    // The matrix now comes from the body, so the flag is cleared to have it rebuilt from the
    // angles once the flight is over.
    o->world_of_turns = 0;
    return;
  }
  // The matrix is reused while this flag is set, so code that changes position, heading, pitch or
  // roll must clear it or the object is shown at its old place.
  if (o->world_of_turns) return;
  float ch, sh, cp, sp, cr, sr;
  sincos_memo(&o->turns[0], o->heading, &sh, &ch);
  sincos_memo(&o->turns[1], o->pitch, &sp, &cp);
  sincos_memo(&o->turns[2], o->roll, &sr, &cr);
  float* w = o->world.m;
  // Columns of a rotation that applies roll about y, then pitch about x, then heading about z.
  // With heading HALF_PI and no pitch or roll, the model's +y axis points to -x.
  w[0] = ch * cr - sh * sp * sr, w[1] = sh * cr + ch * sp * sr, w[2] = -cp * sr, w[3] = 0.0f;
  w[4] = -sh * cp, w[5] = ch * cp, w[6] = sp, w[7] = 0.0f;
  w[8] = ch * sr + sh * sp * cr, w[9] = sh * sr - ch * sp * cr, w[10] = cp * cr, w[11] = 0.0f;
  w[12] = o->position.x, w[13] = o->position.y, w[14] = o->position.z, w[15] = 1.0f;
  o->world_of_turns = 1;
}

void parade_set_anim(ParadeManager* m, int index, const char* name, int random_start) {
  ParadeObject* o = parade_get(m, index);
  if (!o || !name) return;
  std::snprintf(o->anim_name, sizeof o->anim_name, "%s", name);
  char key[PARADE_NAME_BUFFER];
  std::snprintf(key, sizeof key, "ActorAnimShape|%s", name);
  const PropertySet anim = o->set.offset ? props_find_set(o->set, key) : PropertySet{};
  const char* shape = anim.offset ? props_find_string(anim, "Shape|ShapeName") : nullptr;
  // The animation's own shape comes first, then the object's ShapeName, then its Shape.
  if (!shape) shape = parade_text(o, "Shape|ShapeName");
  if (!shape) shape = parade_text(o, "Shape|Shape");
  o->shape = shape;
  o->clip = nullptr;
  o->anim_repeats = 0;
  o->anim_length = 0.0f;
  if (anim.offset) {
    o->clip = props_find_string(anim, "Anim|AnimName");
    o->anim_repeats = props_find_flag(anim, "AnimRepeat", 0);
    o->anim_length = std::fabs(props_find_seconds(anim, "Duration", 0.0f));
  }
  o->look = attach_new_look();  // shape and clip written
  // The length is the animation's Duration if it isn't 0, then the host's clip length, then the
  // built-in values below. A name found nowhere leaves 0, and parade_advance_anim won't finish
  // such a clip.
  if (o->anim_length == 0.0f && m->ops.clip_length) o->anim_length = m->ops.clip_length(m->ops.ctx, o->clip, o->shape);
  if (!(o->anim_length > 0.0f)) {
    const char* key_name = o->clip ? o->clip : o->shape;
    o->anim_length = equal_nocase(key_name, "Biker_Riding_Throw") ? 0.7f
                     : equal_nocase(key_name, "Biker_Held")       ? 1.0f
                     : equal_nocase(key_name, "Biker_Riding")     ? 0.1f
                     : equal_nocase(key_name, "Biker_Bike")       ? 0.1f
                                                                  : 0.0f;
  }
  o->anim_time = random_start ? o->anim_length * rng_next_float() : 0.0f;
  o->anim_finished = 0;
}

void parade_advance_anim(ParadeManager* m, int index, float dt) {
  ParadeObject* o = &m->objects[index];
  if (o->anim_repeats) {
    if (o->anim_length > 0.0f) o->anim_time = float_wrap(o->anim_time + dt, o->anim_length);
    return;
  }
  o->anim_time += dt;
  if (!(o->anim_length > 0.0f) || o->anim_time < o->anim_length) return;
  o->anim_time = o->anim_length;
  o->anim_finished = 1;
  // A finished throw returns to riding here. parade_set_anim clears anim_finished again, so the
  // flag stays set just in the other phases.
  if (o->phase == 1 || o->phase == 4) parade_set_anim(m, index, "Ride", 0);
  else if (o->phase == 2) parade_set_anim(m, index, "PickedUp", 0);
}

int parade_load(ParadeManager* m, PropertySet def) {
  if (!m) return 0;
  parade_reset(m);
  m->block_set = def;
  if (!def.offset) return 0;
  int made = 0;
  Property rows[PARADE_ROWS_READ];
  for (const char* list : PLACED_LISTS) {
    PropertySet owner{};
    const uint32_t n = props_find_all(def, list, &owner, rows, PARADE_ROWS_READ);
    for (uint32_t i = 0; i < n; i++) {
      const PropertySet row = props_value_set(owner, rows[i]);
      const char* name = props_find_string(row, "Name");
      const int kind = template_kind(find_template(m, name));
      // Bikers are made from the ActorInstance rows further down, so other kinds in these lists
      // are passed over.
      if (kind != PARADE_BALLOON && kind != PARADE_CART) continue;
      if (spawn_named(m, name, row_location(row), row_heading(row)) >= 0) made++;
    }
  }
  const uint32_t n = props_list_prefix(def, "ActorInstance|", rows, PARADE_ROWS_READ);
  for (uint32_t i = 0; i < n; i++) {
    const PropertySet row = props_value_set(def, rows[i]);
    if (!row.offset || template_kind(find_template(m, props_find_string(row, "Name"))) != PARADE_BIKER) continue;
    // Such a row is left for parade_remove, which spawns it when another biker's row names it.
    if (props_find_flag(row, "SpawnedItem", 0)) continue;
    const float delay = props_find_seconds(row, "SpawnDelay", 0.0f);
    if (delay != 0.0f) {
      if (m->delayed_count >= PARADE_MAX_DELAYED) continue;
      m->delayed[m->delayed_count++] = ParadeDelayedSpawn{row, delay};
      // Counted as made although the biker appears later, from parade_update.
      made++;
    } else {
      const int before = m->object_count;
      spawn_biker_row(m, row, 0);
      // A longer table proves the spawn worked: after the reset no slot below object_count has
      // been removed, so none can be reused.
      if (m->object_count > before) made++;
    }
  }
  return made;
}

int parade_nearest_monster(const ParadeManager* m, const Vec3* point, float* distance) {
  int best = -1;
  // Starting at the reach means a monster must be strictly nearer than that. With none in reach
  // the result is -1 and the distance reported is the reach itself; of two equally near, the first
  // wins.
  float best_d = PARADE_MONSTER_REACH;
  for (int k = 0; m->monsters && k < m->monster_count; k++) {
    const float d = vec3_length(vec3_sub(m->monsters[k].position, *point));
    if (d < best_d) {
      best = k;
      best_d = d;
    }
  }
  if (distance) *distance = best_d;
  return best;
}

void parade_update(ParadeManager* m, float dt, const ModuleMonsterView* monsters, int monster_count, float focus_x) {
  if (!m) return;
  // Stored before the objects run, because bikers look for targets through these fields during the
  // loop at the end.
  m->monsters = monsters;
  m->monster_count = monsters && monster_count > 0 ? monster_count : 0;
  m->focus_x = focus_x;
  // A finished entry is replaced by the last one and i stays put, so the moved entry gets its own
  // turn in this step.
  for (int i = 0; i < m->timed_count;) {
    ParadeTimedCall* t = &m->timed[i];
    t->seconds -= dt;
    if (t->seconds > 0.0f) {
      i++;
      continue;
    }
    ParadeEvent* e = parade_queue(m, PARADE_EVENT_FART, -1);
    e->monster = t->monster;
    e->name = "Monsters::timedDoFart";
    *t = m->timed[--m->timed_count];
  }
  for (int i = 0; m->spawns_enabled && i < m->delayed_count;) {
    ParadeDelayedSpawn* d = &m->delayed[i];
    d->seconds -= dt;
    if (d->seconds > 0.0f) {
      i++;
      continue;
    }
    // The row must be copied out first, as d points at the slot that the next line overwrites.
    const PropertySet row = d->row;
    *d = m->delayed[--m->delayed_count];
    spawn_biker_row(m, row, 1);
  }
  // object_count is read again on each pass, so bikes and follow-up bikers appended during the
  // loop are updated in the same step.
  for (int i = 0; i < m->object_count; i++) update_object(m, i, dt);
}

void parade_balloon_drift(ParadeManager* m, int index) {
  ParadeObject* o = &m->objects[index];
  if (o->phase > 8) return;
  float d[3];
  for (float& v : d) {
    const float q = rng_next_float();
    // One random number gives both sign and size: 0.2 moves the axis by +1, 0.8 by -4. Offsets
    // therefore lie between -5 and 2.5.
    v = (q > 0.5f ? -5.0f : 5.0f) * q;
  }
  Vec3 c = vec3(o->position.x + d[0], o->position.y + d[1], o->position.z + d[2]);
  // Kept near home: beyond the reach the candidate is pulled back to a little inside it.
  const float reach[3] = {10.0f, 5.0f, 2.5f}, back[3] = {8.0f, 3.0f, 1.0f};
  for (int a = 0; a < 3; a++) {
    const float home = vec3_get(o->home, a), v = vec3_get(c, a);
    // On x the reach is 10 and the pull-back 8: with home at 0, a candidate at 12 becomes 8, while
    // one at 9 is kept.
    if (v > home + reach[a]) vec3_set(&c, a, home + back[a]);
    else if (v < home - reach[a]) vec3_set(&c, a, home - back[a]);
  }
  move_to(o, o->position, c, 1.0f);
  // Arriving in phase 2 makes update_object call this again, which keeps the balloon wandering.
  o->phase = 2;
}

void parade_remove(ParadeManager* m, int index) {
  ParadeObject* o = parade_get(m, index);
  // A second removal does nothing, so the removed event and the follow-up spawns happen once.
  if (!o || o->mode == PARADE_REMOVED) return;
  put_weapon_away(m, index);
  o->mode = PARADE_REMOVED;
  o->physics = o->moving = 0;
  o->flags = 0;
  // The age restarts at 0, so the slot can't be taken by the spawns below and its record stays
  // readable until it has aged enough.
  m->removed_age[index] = 0;
  parade_queue(m, PARADE_EVENT_REMOVED, index)->name = o->name;
  if (o->kind != PARADE_BIKER) return;
  challenge_effect(m, index, 0);
  if (!o->row_set.offset || !m->block_set.offset || m->outside_play) return;
  const PropertySet row = o->row_set;
  for (int i = 0; i < PARADE_SPAWNS_ITEMS; i++) {
    char key[PARADE_NAME_BUFFER];
    std::snprintf(key, sizeof key, "SpawnsItem%d", i);
    const char* name = props_find_string(row, key);
    // The numbering must have no gap: with SpawnsItem0 and SpawnsItem2 but no SpawnsItem1, just
    // the first is spawned.
    if (!name) break;
    std::snprintf(key, sizeof key, "ActorInstance|%s", name);
    const PropertySet next = props_find_set(m->block_set, key);
    if (next.offset) spawn_biker_row(m, next, 1);
  }
}

void parade_biker_weapon(ParadeManager* m, int index, int draw, int target) {
  ParadeObject* o = parade_get(m, index);
  if (!o) return;
  if (draw) {
    o->weapon_out = 1;
    ParadeEvent* e = parade_queue(m, PARADE_EVENT_BIKER_WEAPON, index);
    e->monster = target;
    const PropertySet rifle = o->set.offset ? props_find_set(o->set, "Weapon|RifleWeapon") : PropertySet{};
    e->name = rifle.offset ? props_find_string(rifle, "WeaponName") : nullptr;
    return;
  }
  // Thinks and parade_remove ask for this whether or not a weapon is out; the check turns repeated
  // requests into a single event.
  if (!o->weapon_out) return;
  o->weapon_out = 0;
  parade_queue(m, PARADE_EVENT_BIKER_WEAPON, index)->monster = target;
}

// Returns -1 and leaves out untouched when the index gives no object. A removed object may still
// be reported, so the reader has to look at the mode.
int parade_attach_object(const ParadeManager* m, int index, AttachObject* out) {
  const ParadeObject* o = parade_get_const(m, index);
  if (!o) return -1;
  out->mode = o->mode;
  out->name = o->name;
  out->model = o->shape;
  out->clip = o->clip;
  out->look = o->look;
  out->set = o->set;
  out->matrix = o->world;
  out->anim_time = o->anim_time;
  out->anim_duration = o->anim_length;
  out->scale = o->render_scale;
  return 0;
}

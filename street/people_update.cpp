// The per-step update of the people: the animation clock, the periodic tick, movement along a
// path and each kind's behaviour at the end of an animation, at its tick and at the ends of
// its path. Behaviours may spawn (a host's drop spawner may too); a spawn moves no record, and
// every handler takes the person's index.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "common/float_wrap.h"
#include "common/rng.h"
#include "street/people.h"
#include "street/people_internal.h"
#include "world/collision.h"
#include "common/whole_number.h"

namespace {

constexpr float DEG = 57.29578f;

// One step reports at most one of these. PATH_NEXT means a corner was passed, PATH_END the last
// point, and PATH_MONSTER_NEAR is looked for only when neither happened.
enum PathEvent { PATH_NONE = 0, PATH_NEXT, PATH_END, PATH_MONSTER_NEAR };

// Mime headings by animation number; -180 above 8.
const float MIME_HEADINGS[9] = {-180.0f, -180.0f, -180.0f, -180.0f, 90.0f, 0.0f, -90.0f, 90.0f, -90.0f};

float mime_heading(int number) { return number >= 0 && number <= 8 ? MIME_HEADINGS[number] : -180.0f; }

Vec3 monster_point(const PeopleMonsterView* v) { return vec3(v->position[0], v->position[1], v->position[2]); }

// The monster nearest the point by squared distance, with no limit; null without monsters.
const PeopleMonsterView* nearest_unlimited(const People* m, const Vec3& point) {
  const PeopleMonsterView* best = nullptr;
  float best_d2 = 0.0f;
  for (int k = 0; k < m->monster_count; k++) {
    const Vec3 d = vec3_sub(monster_point(&m->monsters[k]), point);
    const float d2 = vec3_dot(d, d);
    // The first monster is taken at any distance; on a tie the earlier one stays.
    if (!best || d2 < best_d2) {
      best = &m->monsters[k];
      best_d2 = d2;
    }
  }
  return best;
}

void set_anim_number(People* m, Person* p, int random_start) {
  char name[PEOPLE_ANIM_CHARS];
  snprintf(name, sizeof name, "Anim%d", p->anim_number);
  person_set_anim(m, p, name, random_start, 1);
}

// Heading 0 looks along +y and positive angles turn towards -x, so a segment along +x gives -90.
// The headings set by hand in this file follow the same rule.
float segment_heading(const Vec3& a, const Vec3& b) { return std::atan2(-(b.x - a.x), b.y - a.y) * DEG; }

// Height is ignored: a purely vertical segment has no heading, and atan2 of two zeros would turn
// the person to 0.
bool has_extent(const Vec3& a, const Vec3& b) { return a.x != b.x || a.y != b.y; }

// Animation ends.

void window_anim_end(People* m, int i) {
  Person* p = person_at(m, i);
  switch (p->state) {
    case 1:
      person_set_anim(m, p, "WindowLook", 0, 0);
      p->state = 2;
      p->window_time = p->idle_time = 0.0f;
      // A negative start delays the first tick by a random time, so that windows opened together
      // do not run in step.
      p->tick_time = -rng_next_float();
      break;
    case 2: {
      // Drawn before the branches, so one number is used up whichever branch is taken. Moving it
      // would shift the random sequence for everything after it.
      const float r = rng_next_float();
      // The tick adds 0.25 each time, so the person looks out for 30 ticks before going back in.
      if (p->window_time >= 7.5f) {
        person_set_anim(m, p, "WindowReEnter", 0, 0);
        p->state = 3;
      } else if (p->idle_time <= 0.0f) {
        if (r < 0.2f) {
          person_set_anim(m, p, "WindowScared", 0, 0);
        } else if (r < 0.4f) {
          person_set_anim(m, p, "WindowLook", 0, 0);
        } else {
          // Between 0.5 and 1, which the tick lowers by 0.25. A value of 0.75 lasts three ticks,
          // and until then each animation end just repeats the idle.
          p->idle_time = 0.5f + 0.5f * rng_next_float();
          person_set_anim(m, p, "WindowIdle", 0, 0);
        }
      } else {
        person_set_anim(m, p, "WindowIdle", 0, 0);
      }
      break;
    }
    case 3: people_window_going_in(m, i); break;
    case 6:
      person_set_anim(m, p, "Running", 0, 1);
      // path_event set the speed to 0 for the landing; this starts the movement again along the
      // next segment.
      p->speed = 10.0f;
      p->heading = 180.0f;
      p->state = 7;
      p->flags2 = 0;
      break;
    default: break;
  }
}

// A grenadier goes round the states 3 (idle), 4 (throw) and 5 (recover), then back to 3. From 3
// they may return to state 1 and walk instead.
void walker_anim_end(People* m, int i, const PeopleMonsterView* mon) {
  Person* p = person_at(m, i);
  switch (p->state) {
    case 5:
      if (mon) {
        const Vec3 target = monster_point(mon);
        people_queue(m, PEOPLE_EVENT_WEAPON, i, 0, nullptr, &target, 0.0f);
      }
      p->state = 3;
      person_set_anim(m, p, "Idle", 0, 0);
      break;
    case 4: {
      if (mon) {
        const char* weapon = nullptr;
        if (p->set.offset) weapon = props_find_string(props_find_set(p->set, "Weapon|RifleWeapon"), "WeaponName");
        const Vec3 target = monster_point(mon);
        people_queue(m, PEOPLE_EVENT_WEAPON, i, 1, weapon, &target, 0.0f);
      }
      // Counted down by the walker's tick, which sends one more weapon event when it runs out.
      // With ticks of 0.1 s it goes 0.15, 0.05, -0.05, so the third tick sends it.
      p->throw_timer = 0.25f;
      p->state = 5;
      person_set_anim(m, p, "ThrowRecover", 0, 0);
      break;
    }
    case 3: {
      if (!p->grenadier || !mon) break;
      const float dx = mon->position[0] - p->position.x, dy = mon->position[1] - p->position.y;
      // A monster exactly above the grenadier leaves no direction to face: the heading stays.
      if (dx != 0.0f || dy != 0.0f)
        p->heading = (p->position.y < mon->position[1] ? 0.0f : 180.0f) - std::atan(dx / dy) * DEG;
      if (dx >= 12.0f || mon->position[2] >= 10.0f || p->reload > 0.0f) {
        p->state = 1;
        person_set_anim(m, p, "Walk", 1, 1);
        people_walker_retarget(p);
      } else {
        // The tick runs this down, and while it is above 0 the branch above sends the grenadier
        // walking instead of throwing.
        p->reload = person_number(p, "ReloadDelay", 5.0f, -DATA_SECONDS_MAX, DATA_SECONDS_MAX);
        person_set_anim(m, p, "Throw", 0, 0);
        p->state = 4;
      }
      break;
    }
    default: break;
  }
}

void tourist_anim_end(People* m, int i) {
  Person* p = person_at(m, i);
  if (p->state == 3) {
    person_set_anim(m, p, "PickedUp2", 0, 1);
    // The flash tick raised the interval to 100. Restoring ten steps gives one flash for each run
    // of the animation.
    p->tick_interval = 10.0f * sim_get_step_time();
    p->tick_time = 0.0f;
  } else if (p->state == 1 && m->monster_count > 0 && !p->child) {
    const PeopleMonsterView* mon = nearest_unlimited(m, p->position);
    // Only the distance along x counts: within 15 the tourist waits a random time and returns to
    // idling, otherwise they check again every 0.25 s.
    if (std::fabs(mon->position[0] - p->position.x) <= 15.0f) {
      p->state = 5;
      p->tick_interval = rng_next_float();
    } else {
      p->state = 2;
      p->tick_interval = 0.25f;
    }
  }
}

void mime_anim_end(People* m, int i) {
  Person* p = person_at(m, i);
  if (p->state == 4 || p->state == 5) {
    set_anim_number(m, p, 0);
  } else if (p->state == 1) {
    // Each animation plays three times, with repeats at 0, 1 and 2, before the next number. After
    // 8 the cycle goes back to 1, not 0.
    if (p->repeats < 2) {
      p->repeats++;
    } else {
      p->anim_number++;
      p->repeats = 0;
      if (p->anim_number > 8) p->anim_number = 1;
    }
    set_anim_number(m, p, 0);
    p->heading = mime_heading(p->anim_number);
    people_mime_walk(p);
  }
}

void guard_anim_end(People* m, int i) {
  Person* p = person_at(m, i);
  if (p->state != 512) return;
  // The guard arrives with repeats at 2, so they perform three times in all. Then they wait in
  // state 32 until the tick has taken guard_wait from 2 to 0.
  if (p->repeats > 0) {
    p->repeats--;
    person_set_anim(m, p, "Perform", 0, 1);
  } else {
    person_set_anim(m, p, "Idle", 0, 1);
    p->guard_wait = 2.0f;
    p->state = 32;
  }
}

void anim_end(People* m, int i) {
  const Vec3 position = person_at(m, i)->position;
  // Limited to PEOPLE_MONSTER_REACH and possibly null. Only the walker uses it; the tourist makes
  // their own search without a limit.
  const PeopleMonsterView* mon = people_nearest_monster(m, &position);
  switch (person_at(m, i)->kind) {
    case PERSON_WINDOW: window_anim_end(m, i); break;
    case PERSON_WALKER: walker_anim_end(m, i, mon); break;
    case PERSON_TOURIST: tourist_anim_end(m, i); break;
    case PERSON_MIME: mime_anim_end(m, i); break;
    case PERSON_GUARD: guard_anim_end(m, i); break;
    default: break;
  }
}

// Ticks.

// The fade runs down by the step; the person goes once it is below 0.
void fade_tick(People* m, int i, float step) {
  Person* p = person_at(m, i);
  // The person goes strictly below 0: a fade of 1 with steps of 0.25 reaches 0 on the fourth tick
  // and removes them on the fifth.
  p->fade -= step;
  if (p->fade < 0.0f) people_remove(m, i);
}

void band_flee(People* m, Person* p) {
  // The tick skips state 8, so the flight is chosen once, and path_event removes the person at the
  // end of this path.
  p->state = 8;
  const float s = rng_next_float() > 0.5f ? 1.0f : -1.0f;
  person_set_anim(m, p, "Running", 1, 0);
  const float r1 = rng_next_float(), r2 = rng_next_float();
  person_path_to(p, vec3(p->position.x + r1 * s * 100.0f, -10.0f - 50.0f * r2, 0.0f), 15.0f, 0);
  // The path is made without flags, so nothing turns the person along it: the heading is set here
  // to the side of the run, -90 for +x.
  p->heading = s * -90.0f;
}

void tick(People* m, int i) {
  Person* p = person_at(m, i);
  // Kept because a case may change tick_interval, while fades and timers must count the interval
  // that has just passed.
  const float interval = p->tick_interval;
  switch (p->kind) {
    case PERSON_WINDOW:
      // The window clocks move by a fixed 0.25 a tick, whatever the interval is.
      p->window_time += 0.25f;
      p->idle_time -= 0.25f;
      if (p->state == 22) fade_tick(m, i, 0.25f);
      break;
    case PERSON_RUNNER: {
      // Collected in a flag so that a runner who has both faded out and left the view is removed
      // only once.
      bool gone = false;
      if (p->state == 16) {
        p->fade -= interval;
        gone = p->fade < 0.0f;
      }
      if (!gone && std::strcmp(p->anim, "Streaking") == 0 && m->view_test) {
        const float point[3] = {p->position.x, p->position.y, p->position.z};
        gone = !m->view_test(m->view_user, point, 4.0f);
      }
      if (gone) people_remove(m, i);
      break;
    }
    case PERSON_WALKER:
      if (p->state == 6) {
        fade_tick(m, i, interval);
      } else if (p->state == 0) {
        // An interval of 0 turns ticks off, as update_person needs at least 0.01. Plain walkers
        // need no more of them until people_launch sets 1 s for the fade; grenadiers keep ticking
        // for their timers.
        p->tick_interval = p->grenadier ? 3.0f * sim_get_step_time() : 0.0f;
        people_walker_retarget(p);
        p->state = 1;
      } else if (p->grenadier) {
        p->throw_timer -= interval;
        // -1000 means no throw is pending. Resetting to it lets each throw send this event once,
        // and further subtraction only moves the timer past the lower limit.
        if (p->throw_timer > -1000.0f && p->throw_timer <= 0.0f) {
          p->throw_timer = -1000.0f;
          people_queue(m, PEOPLE_EVENT_WEAPON, i, 0, nullptr, &p->position, 0.0f);
        }
        p->reload -= interval;
      }
      break;
    case PERSON_STATIONARY:
      if (p->state == 2) {
        fade_tick(m, i, interval);
      } else if (p->state == 1) {
        if (const char* sound = person_text(p, "Sound|AmbientSound"))
          people_queue(m, PEOPLE_EVENT_SOUND, i, 1, sound, &p->position, 0.0f);
      }
      break;
    case PERSON_TOURIST:
      if (p->state == 1 || p->state == 3) {
        if (const char* flash = person_text(p, "Effect|FlashEffect")) {
          // A full queue drops the event and returns null, so the node can be set only on a queued
          // record.
          if (PeopleEvent* e = people_queue(m, PEOPLE_EVENT_NODE_EFFECT, i, 1, flash, &p->position, 0.0f))
            e->node = "Camera";
          // Long enough that the flash does not repeat before the animation ends and a shorter
          // interval is set.
          p->tick_interval = 100.0f;
        }
      } else if (p->state == 2) {
        p->tick_time = 0.0f;
        people_tourist_react(m, p);
      } else if (p->state == 4) {
        // A thrown tourist does not fade: the first tick after the launch, whose interval is 3 s,
        // removes them.
        people_remove(m, i);
      } else if (p->state == 5) {
        person_set_anim(m, p, "Idle", 0, 1);
        p->state = 1;
        p->tick_interval = 26.0f * sim_get_step_time();
        p->tick_time = 0.0f;
      }
      break;
    case PERSON_MIME:
      if (p->state == 8) fade_tick(m, i, interval);
      break;
    case PERSON_BAND:
      if ((p->flags2 & PERSON_OWNS_BAND_SOUND) && m->band_playing) {
        people_queue(m, PEOPLE_EVENT_SOUND, i, 0, person_text(p, "Sound|BandSound"), &p->position, 0.0f);
        // Cleared so that the sound event is sent once, not at every tick.
        p->flags2 &= ~PERSON_OWNS_BAND_SOUND;
      }
      // Held (4) and fleeing (8) members must not be sent fleeing again.
      if (p->state == 4 || p->state == 8) break;
      if (p->state == 16)
        fade_tick(m, i, 0.25f);
      else if (m->band_playing)
        band_flee(m, p);
      break;
    case PERSON_GUARD:
      if (p->state == 32) {
        p->guard_wait -= 1.0f;
        if (p->guard_wait <= 0.0f) {
          // The heading and the path both take their side from march_direction, with opposite
          // signs: for 1 the guard faces 90 and walks 5 towards -x.
          p->heading = p->march_direction * 90.0f;
          person_set_anim(m, p, "March", 0, 1);
          person_path_to(p, vec3(p->position.x - 5.0f * p->march_direction, p->position.y, p->position.z), 5.0f, 0);
          p->state = 64;
        }
      } else if (p->state == 8) {
        fade_tick(m, i, interval);
      }
      break;
    default: break;
  }
}

// Path events.

void child_flee(People* m, int i) {
  Person* p = person_at(m, i);
  const PeopleMonsterView* mon = people_nearest_monster(m, &p->position);
  if (!mon) return;
  float nx = p->position.x - mon->position[0], ny = p->position.y - mon->position[1];
  const float len = std::sqrt(nx * nx + ny * ny);
  if (len != 0.0f) {
    nx /= len;
    ny /= len;
  }
  // The run goes at right angles to the line from the monster, on the side where y falls. A child
  // 3 to the right of the monster and 4 beyond it has nx 0.6 and ny 0.8, so the target is 128
  // further in x and 96 lower in y.
  const Vec3 to = vec3(p->position.x + 160.0f * (nx >= 0.0f ? ny : -ny), p->position.y - 160.0f * std::fabs(nx),
                       p->position.z);
  person_path_to(p, to, 7.0f, (p->path_flags & ~9u) | PATH_FACE_ALONG);
  p->flags &= ~PushOutMonsters;
  people_stop_effect(m, p, 2);
  people_queue(m, PEOPLE_EVENT_NODE_EFFECT, i, 1, person_text(p, "Effect|KidBalloonDetachFX"), &p->position, 0.0f);
  person_set_anim(m, p, "Running", 0, 1);
  // No more ticks: from here only the end of the path ends state 6, and it removes the child.
  p->tick_interval = 0.0f;
  p->state = 6;
}

void path_event(People* m, int i, int event) {
  Person* p = person_at(m, i);
  switch (p->kind) {
    case PERSON_WINDOW:
      // States from 20 up mean picked up or launched, which path events must not disturb.
      if (p->state >= 20) break;
      if (event == PATH_NEXT && p->state == 7) {
        if (p->flags2 == 0) p->heading = p->landing_heading;
      } else if (event == PATH_NEXT && p->state == 5) {
        p->state = 6;
        person_set_anim(m, p, "Landing", 0, 1);
        // Speed 0 holds the person at the start of the next segment until the landing animation
        // ends and sets the speed again.
        p->speed = 0.0f;
      } else if (event == PATH_END && p->state == 7) {
        people_remove(m, i);
      }
      break;
    case PERSON_RUNNER:
      if (event == PATH_NEXT) {
        if (std::strcmp(p->anim, "RunOut") == 0) {
          p->heading = p->position.y < -3.0f ? -90.0f : 90.0f;
        } else if (std::strcmp(p->anim, "StreakOut") == 0) {
          p->heading = -90.0f;
          person_set_anim(m, p, "Streaking", 0, 1);
          // Turns on the ticks that test whether the streaker is still in view.
          p->tick_interval = 0.25f;
          if (p->position.y > -3.0f) p->reverse = 1;
        }
      } else if (event == PATH_END) {
        (void)rng_next_float();
        people_remove(m, i);
      }
      break;
    case PERSON_CHILD:
      if (event == PATH_END) {
        (void)rng_next_float();
        people_remove(m, i);
      }
      break;
    case PERSON_WALKER:
      if (event != PATH_END || p->state != 1) break;
      if (p->has_idle == 1) {
        person_set_anim(m, p, "Idle", 0, 0);
        p->state = 3;
        if (const PeopleMonsterView* mon = people_nearest_monster(m, &p->position)) {
          // Within 5 along x the walker faces up or down the y axis towards the monster; further
          // off they turn sideways to it.
          if (std::fabs(mon->position[0] - p->position.x) <= 5.0f)
            p->heading = p->position.y < mon->position[1] ? 0.0f : 180.0f;
          else
            p->heading = mon->position[0] > p->position.x ? -90.0f : 90.0f;
        }
      } else {
        people_walker_retarget(p);
      }
      break;
    case PERSON_TOURIST:
      if (event == PATH_MONSTER_NEAR) {
        // The monster stays near on the following steps, so the state test keeps the flight from
        // being started again each time.
        if (p->child && p->state != 6) child_flee(m, i);
      } else if (event == PATH_END) {
        if (p->state == 6) {
          people_remove(m, i);
        } else {
          // A path from the position to itself has no length, so its progress never moves and
          // PATH_END is not reported again, while its flags still act every step.
          person_path_to(p, p->position, 0.0f, (p->path_flags & ~13u) | 12u);
          p->tick_interval = 0.25f;
          p->state = 2;
        }
      }
      break;
    case PERSON_MIME:
      if (event == PATH_END && (p->state == 4 || p->state == 5)) {
        p->state = 1;
        (void)rng_next_float();
        p->anim_number = whole_number(rng_next_float() * 7.995f) + 1;
        p->repeats = 0;
        set_anim_number(m, p, 1);
        p->heading = mime_heading(p->anim_number);
        people_mime_walk(p);
      }
      break;
    case PERSON_BAND:
      if (event != PATH_END) break;
      // The end of the flight removes the member. Any other path end is the arrival at their
      // place, where they start playing.
      if (p->state == 8) {
        people_remove(m, i);
      } else {
        p->heading = 180.0f;
        person_set_anim(m, p, "Playing", 1, 0);
        p->state = 2;
      }
      break;
    // The guard goes through states 4, 16, 512, 32, 64, 128 and perhaps 256. With march_direction
    // 1 they walk 5 towards +x, perform, walk 5 back, then 3 towards +y. There they are removed,
    // unless hut_knocked sends them another 80 towards -x first.
    case PERSON_GUARD: {
      if (event != PATH_END) break;
      const float dir = p->march_direction;
      const Vec3 here = p->position;
      switch (p->state) {
        case 4:
          p->heading = dir * -90.0f;
          person_path_to(p, vec3(here.x + 5.0f * dir, here.y, here.z), 5.0f, 0);
          p->state = 16;
          break;
        case 16:
          p->heading = 180.0f;
          (void)rng_next_float();
          p->repeats = 2;
          person_set_anim(m, p, "Perform", 0, 1);
          p->state = 512;
          break;
        case 64:
          p->heading = 0.0f;
          person_path_to(p, vec3(here.x, here.y + 3.0f, here.z), 5.0f, 0);
          p->state = 128;
          break;
        case 128:
          if (p->hut_knocked) {
            p->heading = dir * 90.0f;
            person_path_to(p, vec3(here.x - 80.0f * dir, here.y, here.z), 5.0f, 0);
            p->state = 256;
          } else {
            people_remove(m, i);
          }
          break;
        case 256: people_remove(m, i); break;
        default: break;
      }
      break;
    }
    default: break;
  }
}

// Moves a free person along its path; the path event it reached.
int move_along_path(People* m, Person* p, float dt) {
  int event = PATH_NONE;
  const int j = p->segment;
  const float length = vec3_length(vec3_sub(p->path[j + 1], p->path[j]));
  // Progress is the fraction of the segment: speed 5 for 0.1 s on a length of 10 adds 0.05. A zero
  // length is skipped to avoid dividing by it.
  if (length != 0.0f) p->progress += p->speed * dt / length;
  if (p->progress > 1.0f) {
    if (j < p->path_count - 2) {
      p->segment = j + 1;
      // The overshoot is dropped, so the next segment begins exactly at the corner.
      p->progress = 0.0f;
      event = PATH_NEXT;
    } else {
      // A looping path also reports PATH_END, once a lap.
      if (p->path_flags & PATH_LOOP) {
        p->segment = 0;
        p->progress = 0.0f;
      } else {
        // The person stays on the last point, and PATH_END comes again on each later step that
        // adds progress, until a handler replaces the path or removes them.
        p->progress = 1.0f;
      }
      event = PATH_END;
    }
  }
  // Read again because the step may have moved on to another segment.
  const int s = p->segment;
  const Vec3 a = p->path[s], b = p->path[s + 1];
  p->position = vec3_add(a, vec3_scale(vec3_sub(b, a), p->progress));
  if ((p->path_flags & PATH_FACE_ALONG) && has_extent(a, b)) p->heading = segment_heading(a, b);
  if ((p->path_flags & PATH_FACE_MONSTER) && m->monster_count > 0) {
    const PeopleMonsterView* mon = nearest_unlimited(m, p->position);
    float target = std::atan2(-(mon->position[0] - p->position.x), mon->position[1] - p->position.y) * DEG;
    while (target - p->heading > 180.0f) target -= 360.0f;
    while (target - p->heading < -180.0f) target += 360.0f;
    // Keeps 85% of the angle per 1/30 s whatever the step length: over 1/15 s the factor is
    // 0.7225, so 90 degrees off becomes about 65.
    const float k = std::pow(0.85f, 30.0f * dt);
    p->heading = k * (p->heading - target) + target;
  }
  if ((p->path_flags & PATH_SMOOTH_TURNS) && p->progress > 0.5f) {
    // The segment to turn into: the next one or, on the last segment of a loop, the first. Without
    // one the heading is left alone.
    int n0 = -1, n1 = -1;
    if (s + 2 < p->path_count) {
      n0 = s + 1;
      n1 = s + 2;
    } else if ((p->path_flags & PATH_LOOP) && s == p->path_count - 2) {
      n0 = 0;
      n1 = 1;
    }
    if (n0 >= 0 && has_extent(a, b) && has_extent(p->path[n0], p->path[n1])) {
      const float a1 = segment_heading(a, b), a2 = segment_heading(p->path[n0], p->path[n1]);
      // The turn is brought within half a circle so that it takes the short way: from 170 to -170
      // the difference is -340, floor gives -1, and the result is 20.
      const float d = a2 - a1 - 360.0f * std::floor((a2 - a1 + 180.0f) / 360.0f);
      const float t = 2.0f * (p->progress - 0.5f);
      // Eases in and out over the second half of the segment: progress 0.75 gives t = 0.5 and half
      // the turn.
      float w = (3.0f - 2.0f * t) * t * t;
      if (w < 0.001f) w = 0.0f;
      if (w > 0.999f) w = 1.0f;
      p->heading = a1 + w * d;
    }
  }
  if (event == PATH_NONE && p->response_distance > 0.0f) {
    for (int k = 0; k < m->monster_count; k++) {
      const Vec3 d = vec3_sub(monster_point(&m->monsters[k]), p->position);
      // Compared with a squared distance, so response_distance has to hold a square: 25 means 5
      // units.
      if (vec3_dot(d, d) < p->response_distance) {
        event = PATH_MONSTER_NEAR;
        break;
      }
    }
  }
  // Must follow all changes to position and heading above, as the matrix is built from them.
  person_rebuild_world(p);
  return event;
}

void update_person(People* m, int i, float dt) {
  Person* p = person_at(m, i);
  if (p->mode == PERSON_GONE) return;
  // A new person skips their first update, so one spawned during the loop does not move in that
  // same step.
  if (p->fresh) {
    p->fresh = 0;
    return;
  }
  if (p->skip_advance) {
    p->skip_advance = 0;
  } else if (p->anim_repeat) {
    if (p->anim_length > 0.0f) {
      float t = float_wrap(p->reverse ? p->anim_time - dt : p->anim_time + dt, p->anim_length);
      // A reversed clock can fall below 0; adding the length brings it back into the animation.
      if (t < 0.0f) t += p->anim_length;
      p->anim_time = t;
    }
  } else if (!p->anim_finished) {
    p->anim_time += dt;
    if (p->anim_time >= p->anim_length) {
      p->anim_time = p->anim_length;
      // Set before the handler runs, because the handler may start a new animation and these
      // writes would otherwise spoil it.
      p->anim_finished = 1;
      anim_end(m, i);
      p = person_at(m, i);
      p->world_of_heading = 0;  // the state it ends in may turn or move it
    }
  }
  // Below 0.01 the tick is off. At most one tick runs per step, and the handler above may have
  // removed the person.
  if (p->tick_interval >= 0.01f && p->mode != PERSON_GONE) {
    p->tick_time += dt;
    if (p->tick_time >= p->tick_interval) {
      // The remainder is carried over, so 0.27 against 0.25 leaves 0.02. It is subtracted first,
      // since a handler may set tick_time itself.
      p->tick_time -= p->tick_interval;
      tick(m, i);
      p = person_at(m, i);
      p->world_of_heading = 0;
    }
  }
  // Tested after the handlers so that a change of mode counts at once. A held person gets neither
  // branch, as people_hold places them.
  if (p->mode == PERSON_FLYING) {
    people_fly_step(m, i, dt);
  } else if (p->mode == PERSON_FREE) {
    if (p->path_active && p->path_count >= 2) {
      const int event = move_along_path(m, p, dt);
      if (event != PATH_NONE) {
        path_event(m, i, event);
        person_at(m, i)->world_of_heading = 0;
      }
    } else if (!p->world_of_heading) {
      person_rebuild_world(p);
    }
  }
}

}  // namespace

const PeopleMonsterView* people_nearest_monster(const People* m, const Vec3* point) {
  if (!m || !point) return nullptr;
  const PeopleMonsterView* best = nullptr;
  // Starting from the squared reach makes it a strict limit: a monster exactly at that distance is
  // not found.
  float best_d2 = PEOPLE_MONSTER_REACH * PEOPLE_MONSTER_REACH;
  for (int k = 0; k < m->monster_count; k++) {
    const Vec3 d = vec3_sub(monster_point(&m->monsters[k]), *point);
    const float d2 = vec3_dot(d, d);
    if (d2 < best_d2) {
      best = &m->monsters[k];
      best_d2 = d2;
    }
  }
  return best;
}

void people_walker_retarget(Person* p) {
  const float b = rng_next_float() + 0.01f;
  float dir;
  if (std::fabs(p->position.x) > 49.0f)
    dir = p->position.x > 0.0f ? 1.0f : -1.0f;
  else
    dir = b > 0.5f ? -1.0f : 1.0f;
  const float x = p->position.x, origin = p->walk_origin.x;
  float target = x + dir * p->walk_range * b;
  // A target outside the range is replaced by a point 3 from the origin on the same side: with
  // origin 10 and range 20, a target of 34 becomes 13.
  if (target > origin + p->walk_range) {
    target = origin + 3.0f;
    // A target equal to the present x would give a path without length, which never reports its
    // end and would leave the walker standing.
    if (target == x) target -= 0.01f;
  } else if (target < origin - p->walk_range) {
    target = origin - 3.0f;
    if (target == x) target += 0.01f;
  }
  p->heading = target > x ? -90.0f : 90.0f;
  p->world_of_heading = 0;
  person_path_to(p, vec3(target, p->position.y, p->position.z), p->walk_speed, 0);
}

void people_tourist_react(People* m, Person* p) {
  // Children react through child_flee instead, and a tourist in state 4 is flying and must keep
  // their removal tick.
  if (!m || !p || p->child || p->state == 4) return;
  const PeopleMonsterView* mon = nearest_unlimited(m, p->position);
  if (mon && std::fabs(mon->position[0] - p->position.x) <= 15.0f) {
    p->tick_interval = rng_next_float();
    p->state = 5;
  } else {
    p->tick_interval = 0.25f;
    p->state = 2;
  }
}

void people_mime_walk(Person* p) {
  float dx;
  if (p->anim_number == 7)
    dx = -2.5f;
  else if (p->anim_number == 8)
    dx = 2.5f;
  else
    return;
  // The speed depends on the step time: at 30 steps a second it is about 1.67, so the 2.5 units
  // take 1.5 s.
  person_path_to(p, vec3(p->position.x + dx, p->position.y, p->position.z), 50.0f * sim_get_step_time(), 0);
}

void people_update(People* m, float dt, const PeopleMonsterView* monsters, int monster_count) {
  if (!m) return;
  // Only the pointer is kept, so the caller's array must stay valid as long as the people may look
  // at it.
  m->monsters = monsters;
  // A null array or a negative count becomes 0, which the searches and loops above rely on.
  m->monster_count = monsters && monster_count > 0 ? monster_count : 0;
  m->updated = 1;
  people_spawn_queued(m);
  people_release_delayed(m, dt);
  people_update_prop_slots(m, dt);
  // The count is read again each time, so people spawned by a behaviour are reached in the same
  // loop.
  for (int i = 0; i < m->count; i++) update_person(m, i, dt);
  // Spawns that behaviours queued during the loop are made now, not a step later.
  people_spawn_queued(m);
}

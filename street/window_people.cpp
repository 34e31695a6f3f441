// Window people: placed in a window cell by the buildings' occupant code, they follow their
// building while it sways or sinks, fall out when their storey breaks, remember the cells a
// monster emptied, and answer which person sits in the window cell before a monster's hand.
// One going back in may drop a military unit on a monster below.
#include <cmath>

#include "common/rng.h"
#include "street/people.h"
#include "street/people_internal.h"
#include "building/buildings.h"

namespace {

// A free window person still at its window.
Person* at_window(People* m, int index) {
  Person* p = people_get(m, index);
  return p && p->kind == PERSON_WINDOW && p->mode == PERSON_FREE && p->window_building >= 0 ? p : nullptr;
}

}  // namespace

int people_spawn_window_person(People* m, PropertySet set, const float* position, int building, int floor,
                               int cell) {
  const int index = people_spawn(m, set, position, 0.0f);
  if (index < 0) return index;
  Person* p = person_at(m, index);
  p->window_building = building;
  p->window_floor = floor;
  p->window_cell = cell;
  p->window_base_x = p->position.x;
  p->last_floor_height = NAN;
  return index;
}

void people_follow_window(People* m, int index, float height, float dx) {
  Person* p = at_window(m, index);
  if (!p) return;
  if (!std::isnan(p->last_floor_height)) p->position.z += height - p->last_floor_height;
  p->last_floor_height = height;
  p->position.x = p->window_base_x + dx;
  person_rebuild_world(p);
}

void people_window_person_fall(People* m, int index) {
  Person* p = at_window(m, index);
  if (!p) return;
  p->state = 5;
  person_set_anim(m, p, "Falling", 0, 0);
  p->window_building = -1;
  p->flags |= Pickupable;
  const float s = rng_next_float() > 0.5f ? 1.0f : -1.0f;
  const Vec3 here = p->position;
  const Vec3 points[4] = {here, vec3(here.x, here.y - 1.0f, 0.0f), vec3(here.x, s - 3.0f, 0.0f),
                          vec3(-100.0f * s, s - 3.0f, 0.0f)};
  people_set_path(m, index, points, 4, 20.0f, 0);
  if (const char* sound = person_text(p, "Sound|FallingSound"))
    people_queue(m, PEOPLE_EVENT_SOUND, index, 1, sound, &p->position, 1.0f);
  p->landing_heading = s < 0.0f ? -90.0f : 90.0f;
}

void people_mark_window_person_gone(People* m, int index) {
  if (Person* p = people_get(m, index)) p->window_gone = 1;
}

int people_find_in_window(const People* m, int building, int floor, int cell) {
  // Only a building index from 0 up can match; most people are at no window (-1), so the
  // building is the first test.
  if (building < 0) return -1;
  const int count = people_count(m);
  for (int i = 0; i < count; i++) {
    const Person* p = person_at(m, i);
    if (p->window_building == building && p->mode == PERSON_FREE && p->window_floor == floor &&
        p->window_cell == cell)
      return i;
  }
  return -1;
}

int people_window_was_emptied(const People* m, int building, int floor, int cell) {
  if (!m) return 0;
  for (int k = 0; k < m->emptied_count; k++)
    if (m->emptied[k][0] == building && m->emptied[k][1] == floor && m->emptied[k][2] == cell) return 1;
  return 0;
}

int window_find_cell_at(const BuildingSummary* sums, int count, const float* monster, const float* offset,
                        int mirrored, int* building, int* storey, int* column) {
  if (!sums || !monster || !offset) return 0;
  const float x = monster[0] + (mirrored ? -offset[0] : offset[0]);
  const float y = monster[1] + offset[1] - 1.0f;
  const float z = monster[2] + offset[2];
  int best = -1;
  for (int i = 0; i < count; i++) {
    const BuildingSummary* b = &sums[i];
    if (b->not_standing || x < b->box_min.x || x > b->box_max.x || b->box_min.y - y < 0.0f) continue;
    if (best < 0 || b->box_min.y - y < sums[best].box_min.y - y) best = i;
  }
  if (best < 0) return 0;
  const BuildingSummary* b = &sums[best];
  const float c = (x - b->box_min.x) / 5.0f, r = (z - b->box_min.z - 6.0f) / 3.0f;
  // Truncated toward zero: a hand up to one row below the first row still reaches row 0.
  if (!(c < (float)b->front_columns) || !(r > -1.0f)) return 0;
  *building = best;
  *storey = whole_number(r);
  *column = whole_number(c);
  return 1;
}

int people_find_window_grab_target(const People* m, const BuildingSummary* sums, int count, const float* monster,
                                   const float* offset, int mirrored) {
  int b, row, column;
  if (!m || !window_find_cell_at(sums, count, monster, offset, mirrored, &b, &row, &column)) return -1;
  const BuildingSummary* s = &sums[b];
  if (!s->storey_rows || row >= s->storey_count) return -1;
  return people_find_in_window(m, b, s->storey_rows[row], column);
}

void people_window_going_in(People* m, int index) {
  Person* p = person_at(m, index);
  p->state = 0;
  people_queue(m, PEOPLE_EVENT_WINDOW_REACTION, index, 1, nullptr, &p->position, 0.0f);
  p->window_building = -1;
  int below = 0;
  for (int k = 0; k < m->monster_count; k++) {
    const PeopleMonsterView* v = &m->monsters[k];
    if (std::fabs(v->position[0] - p->position.x) < 10.0f && v->position[2] + 15.0f < p->position.z) below = 1;
  }
  if (below && p->position.z >= 18.0f) {
    const float chance = p->window_gone ? 0.0f : m->drop_chance;
    const int n = m->droppable_count;
    if (rng_next_float() <= chance && n > 0) {
      const char* name = m->droppables[rng_index(rng_next_float(), n)];
      const float at[3] = {p->position.x, p->position.y, p->position.z};
      // The host's spawner may run anything, spawns included: the record is fetched again below.
      if (m->drop_spawner)
        m->drop_spawner(m->drop_user, name, at);
      else
        people_queue(m, PEOPLE_EVENT_DROP, index, 1, name, &p->position, 0.0f);
    }
  }
  people_remove(m, index);
}

/*
 * Puts civilians and soldiers into the front windows of buildings and keeps them in step with the
 * damage. The first update turns intact windows into slots, with the soldiers' entries sorted
 * ahead of the civilians' in a spawn order; after that, one slot at most is filled per spawn
 * interval, which also opens its window half. Slots name a grid row, which stays the same when
 * storeys fall, while callers often pass a storey index that must be translated through
 * storey_rows. A closed slot is not filled again. The remaining functions move, release or remove
 * occupants as the building sways, sinks or breaks.
 */
#include "building/occupants.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "building/building.h"
#include "common/rng.h"
#include "common/whole_number.h"
#include "common/trace.h"
#include "military/unit_queries.h"
#include "military/units.h"
#include "street/people.h"
#include "world/world_scene.h"

namespace {

// A window that could receive an occupant; half is 0 for the left and 1 for the right part.
struct Candidate {
  int32_t row, column, half;
};

int32_t to_int(float v) { return whole_number(v); }

Building* building_at(WorldScene* scene, int b) {
  return scene && b >= 0 && b < scene->building_count && scene->buildings ? &scene->buildings[b] : nullptr;
}

// Grows the array by one entry. If realloc fails, the old array and its length stay valid, so
// callers can simply stop.
bool append_order(WorldScene* scene, int32_t entry) {
  int32_t* p = (int32_t*)std::realloc(scene->spawn_order, sizeof(int32_t) * (size_t)(scene->spawn_order_length + 1));
  if (!p) return false;
  scene->spawn_order = p;
  scene->spawn_order[scene->spawn_order_length++] = entry;
  return true;
}

// The order entry is the index the slot is about to have. The slot count goes up only after both
// arrays have grown, so a failure leaves no order entry that points past the counted slots.
bool append_slot(WorldScene* scene, const OccupantSlot& slot) {
  OccupantSlot* p =
      (OccupantSlot*)std::realloc(scene->occupant_slots, sizeof(OccupantSlot) * (size_t)(scene->occupant_slot_count + 1));
  if (!p) return false;
  scene->occupant_slots = p;
  scene->occupant_slots[scene->occupant_slot_count] = slot;
  if (!append_order(scene, scene->occupant_slot_count)) return false;
  scene->occupant_slot_count++;
  return true;
}

// A negative x0 marks a window half that cannot open.
bool rect_defined(const CellRect& r) { return r.x0 >= 0.0f; }

// The height of a storey row's base in the world, or false when the storey is gone.
bool row_base(const DamageGrid* g, int row, float* out) {
  const int s = row >= 0 && row < BDMG_MAX_ROWS ? bdmg_storey_index(g, row) : -1;
  if (s < 0) return false;
  float base = 0.0f, height = 0.0f;
  bdmg_storey_band(g, s, &base, &height);
  *out = g->box_min.z + base;
  return true;
}

// The window rectangle of a slot: the cell kind's openable rectangle of its half, mirrored with
// the cell; false when undefined.
bool slot_rect(const Building* b, const OccupantSlot* s, CellRect* out, int* opens_h) {
  const DamageGrid* g = &b->grid;
  const int cell = bdmg_cell_index(g, BDMG_FACE_FRONT, s->column);
  if (cell < 0 || s->row < 0 || s->row >= BDMG_MAX_ROWS || s->half < 0 || s->half > 1) return false;
  const WallCell* c = &g->cells[s->row][cell];
  const int kind = c->kind & 3;
  CellRect r = b->openables[kind][s->half];
  if (!rect_defined(r)) return false;
  // Mirroring happens within the 5 unit column width: a rectangle from 1 to 2 becomes 3 to 4. The
  // edges swap roles so that x0 stays the smaller one.
  if (c->flags & 1) {
    const float x0 = r.x0;
    r.x0 = 5.0f - r.x1;
    r.x1 = 5.0f - x0;
  }
  *out = r;
  *opens_h = b->opens_horizontally[kind][s->half];
  return true;
}

// Shifting civilian kinds by the number of military types places them behind every soldier kind.
// With 3 military types, soldiers have keys 0 to 2 and civilian kind 0 has key 3. Reserved entries
// of -1 get a key of their own.
int kind_key(const WorldScene* scene, int32_t entry) {
  if (entry < 0 || entry >= scene->occupant_slot_count) return OCCUPANT_EMPTY_KIND_KEY;
  const OccupantSlot* s = &scene->occupant_slots[entry];
  return s->military ? s->kind : s->kind + scene->military_type_count;
}

// Whether entry a sorts before entry b.
bool before(const WorldScene* scene, int32_t a, int32_t b) {
  const int ka = kind_key(scene, a), kb = kind_key(scene, b);
  if (ka != kb) return ka < kb;
  if (ka == OCCUPANT_EMPTY_KIND_KEY) return false;
  const OccupantSlot* x = &scene->occupant_slots[a];
  const OccupantSlot* y = &scene->occupant_slots[b];
  // The negated fields make larger values sort first: within one kind, and with equal order keys,
  // building 2 comes before building 1, and then higher rows before lower ones.
  const int32_t kx[4] = {-x->order_key, -x->building, -x->row, -x->column};
  const int32_t ky[4] = {-y->order_key, -y->building, -y->row, -y->column};
  for (int k = 0; k < 4; k++)
    if (kx[k] != ky[k]) return kx[k] < ky[k];
  return false;
}

// A building whose box holds the point 10 units in front of the window hides it when it has at
// least as many storeys.
bool hidden_window(const WorldScene* scene, int building, Vec3 at, int storey) {
  // Smaller y lies in front of the facade, so the test point moves out towards the viewer's side.
  const Vec3 p = vec3(at.x, at.y - OCCUPANT_HIDE_DEPTH, at.z);
  for (int i = 0; i < scene->building_count; i++) {
    if (i == building) continue;
    const DamageGrid* g = &scene->buildings[i].grid;
    if (p.x < g->box_min.x || p.x > g->box_max.x || p.y < g->box_min.y || p.y > g->box_max.y ||
        p.z < g->box_min.z || p.z > g->box_max.z)
      continue;
    if (g->storey_count >= storey) return true;
  }
  return false;
}

bool person_at(const WorldScene* scene, const OccupantSlot* s) {
  return scene->people && people_find_in_window(scene->people, s->building, s->row, s->column) >= 0;
}

// Tries to bring the slot's occupant to its window: true when the slot was taken.
bool spawn_slot(WorldScene* scene, int index) {
  OccupantSlot* s = &scene->occupant_slots[index];
  Building* b = building_at(scene, s->building);
  if (!b || s->closed || (s->military && !scene->units)) return false;
  DamageGrid* g = &b->grid;
  const float centre = (g->box_min.x + g->box_max.x) * 0.5f;
  if (centre < scene->occupant_x_range[0] || centre > scene->occupant_x_range[1]) return false;
  const int storey = s->row >= 0 && s->row < BDMG_MAX_ROWS ? bdmg_storey_index(g, s->row) : -1;
  // Storey 0 is refused along with lost rows, so a window whose storey has become the lowest one
  // standing gets no new occupant.
  if (storey <= 0 || bdmg_cell_index(g, BDMG_FACE_FRONT, s->column) < 0) return false;
  // Civilians are looked up among the people and soldiers through their slots, so both checks are
  // needed to keep a window from being filled twice.
  if (person_at(scene, s) || occupants_find(scene, s->building, s->row, s->column) >= 0) return false;
  if (people_window_was_emptied(scene->people, s->building, s->row, s->column)) return false;
  CellRect r;
  int opens_h = 0;
  if (!slot_rect(b, s, &r, &opens_h)) return false;
  // The occupant stands at the middle of the opening, on its lower edge, in the plane of the front
  // face. For column 2 and a rectangle from 1 to 2, x is box_min.x + 11.5.
  const Vec3 at = vec3(g->box_min.x + 5.0f * (float)s->column + (r.x0 + r.x1) * 0.5f, g->box_min.y,
                       3.0f * (float)storey + g->box_min.z + 6.0f + r.y0);
  if (hidden_window(scene, s->building, at, storey)) return false;
  float base = 0.0f;
  row_base(g, s->row, &base);
  const float position[3] = {at.x, at.y, at.z};
  if (s->military) {
    const char* name = s->kind >= 0 && s->kind < scene->military_type_count ? scene->military_types[s->kind] : nullptr;
    s->spawned = name ? units_spawn_at(scene->units, name, position) : -1;
    // Stored as the reference for occupants_follow_building: x without sway, and the row's base at
    // which the soldier's present height holds.
    s->soldier_x = at.x;
    s->soldier_base = base;
    if (trace_on(TRACE_ALL))
      std::printf("  a window soldier %s at %.1f %.1f %.1f (unit %d)\n", name ? name : "-", at.x, at.y, at.z, s->spawned);
  } else {
    const PropertySet set =
        s->kind >= 0 && s->kind < scene->occupant_type_count ? scene->occupant_types[s->kind] : PropertySet{};
    const int person = people_spawn_window_person(scene->people, set, position, s->building, s->row, s->column);
    if (person >= 0) people_follow_window(scene->people, person, base, 0.0f);
    if (trace_on(TRACE_ALL))
      std::printf("  a window occupant of kind %d at %.1f %.1f %.1f (person %d)\n", s->kind, at.x, at.y, at.z, person);
  }
  const float rect[4] = {r.x0, r.y0, r.x1, r.y1};
  bdmg_set_opening(g, s->row, s->column, s->half, 1, OCCUPANT_OPEN_TIME, rect, opens_h);
  return true;
}

// Sorting has to follow the building of all slots, because occupants_update finds the soldiers by
// their position at the front of the order. The ready flag keeps later updates from adding the
// slots again.
void build_all(WorldScene* scene) {
  for (int i = 0; i < scene->building_count; i++) occupants_build_for_building(scene, i);
  occupants_sort_queue(scene);
  scene->occupants_ready = 1;
  if (trace_on(TRACE_ALL))
    std::printf("window slots: %d civilian, %d military\n", scene->spawn_civilians, scene->spawn_soldiers);
}

}  // namespace

// Adds n placeholder entries of -1 to the spawn order. They refer to no slot, and occupants_update
// passes over them.
void occupants_reserve(WorldScene* scene, int n) {
  for (int i = 0; scene && i < n; i++)
    if (!append_order(scene, -1)) return;
}

// Gathers the usable windows, shuffles them, and makes the first ones soldiers and the next ones
// civilians. The random draws come in a fixed order from the shared generator, so adding, removing
// or moving one changes the results that follow.
void occupants_build_for_building(WorldScene* scene, int building) {
  Building* b = building_at(scene, building);
  if (!b) return;
  const DamageGrid* g = &b->grid;
  Candidate candidates[OCCUPANT_MAX_CANDIDATES];
  int count = 0;
  const int rows = g->storeys_at_creation < BDMG_MAX_ROWS ? g->storeys_at_creation : BDMG_MAX_ROWS;
  for (int row = 0; row < rows && count < OCCUPANT_MAX_CANDIDATES; row++)
    for (int column = 0; column < g->front_columns && count < OCCUPANT_MAX_CANDIDATES; column++) {
      const int cell = bdmg_cell_index(g, BDMG_FACE_FRONT, column);
      const int storey = bdmg_storey_index(g, row);
      // The lowest storey is left out, as are lost rows and cells with any damage.
      if (cell < 0 || storey < 1 || storey >= g->storey_count || g->cells[row][cell].level != 0) continue;
      const int kind = g->cells[row][cell].kind & 3;
      int half = rng_next_float() >= 0.5f ? 1 : 0;
      // If the drawn half cannot open, the other one is tried; a window with neither is not a
      // candidate. The draw is made in both cases.
      if (!rect_defined(b->openables[kind][half])) half = 1 - half;
      if (rect_defined(b->openables[kind][half])) candidates[count++] = Candidate{row, column, half};
    }
  // The shuffle spreads the occupants over the facade, since the slots below take candidates from
  // the front of the array. With no candidates the loop does not run, so the remainder is not
  // taken by zero.
  for (int j = 0; j < count; j++) {
    const int k = (int)(rng_additive_next() % (uint32_t)count);
    const Candidate t = candidates[j];
    candidates[j] = candidates[k];
    candidates[k] = t;
  }
  // Whole counts, no number as the default -1 (none given).
  const int civil = props_find_whole(b->template_set, "NumNonMilitaryOccupants", -1);
  const int soldiers = props_find_whole(b->template_set, "NumMilitaryOccupants", -1);
  int total, room;
  // A given civilian count makes every candidate a slot and leaves the rest as room for soldiers:
  // 20 windows and a count of 5 give a room of 15, used when no soldier count is set.
  if (civil >= 0) {
    total = count;
    room = count - (count < civil ? count : civil);
  } else {
    total = to_int((float)count * scene->fill_rate + 0.5f);
    // Never more occupants than windows: a rate above 1 would run past them.
    if (total > count) total = count;
    if (total < 0) total = 0;
    // The first rate is the share withheld from soldiers: a total of 8 and a rate of 0.25 leave
    // room for 6.
    room = total - to_int((float)total * scene->military_rates[0]);
  }
  int military = 0;
  if (scene->military_type_count > 0) {
    const int wanted = soldiers >= 0 ? (soldiers < count ? soldiers : count) : room;
    military = total < wanted ? total : wanted;
    if (military < 0) military = 0;
  }
  // These totals mark the two parts of the spawn order. They are raised before the slots exist,
  // and slots without an occupant type are skipped below, so readers must clamp them to the
  // order's length.
  scene->spawn_soldiers += military;
  scene->spawn_civilians += total - military;
  for (int n = 0; n < total; n++) {
    const int is_military = n < military;
    const int kinds = is_military ? scene->military_type_count : scene->occupant_type_count;
    if (kinds <= 0) continue;
    OccupantSlot s{};
    s.building = building;
    s.row = candidates[n].row;
    s.column = candidates[n].column;
    s.kind = (int)(rng_additive_next() % (uint32_t)kinds);
    s.military = is_military;
    s.spawned = -1;
    s.half = candidates[n].half;
    s.order_key = -1;
    if (!append_slot(scene, s)) return;
  }
}

// Insertion sort in place. Entries that compare equal keep their order, and the cost grows with
// the square of the length, which matters little for a queue sorted once after building.
void occupants_sort_queue(WorldScene* scene) {
  if (!scene) return;
  int32_t* order = scene->spawn_order;
  for (int i = 1; i < scene->spawn_order_length; i++) {
    const int32_t v = order[i];
    int j = i - 1;
    while (j >= 0 && before(scene, v, order[j])) {
      order[j + 1] = order[j];
      j--;
    }
    order[j + 1] = v;
  }
}

// Fills at most one window per spawn interval. It first draws whether a soldier or a civilian is
// due, then searches that part of the spawn order from a random start.
void occupants_update(WorldScene* scene, float dt) {
  if (!scene || !scene->people || (scene->occupant_type_count <= 0 && scene->military_type_count <= 0)) return;
  if (!scene->occupants_ready) build_all(scene);
  scene->spawn_timer += dt;
  if (scene->spawn_timer < scene->spawn_rate || scene->occupant_slot_count <= 0) return;
  scene->spawn_timer = 0.0f;

  const float low = scene->military_rates[1], high = scene->military_rates[2], range = scene->military_rates[3];
  float ramp = range > 0.0f ? scene->occupant_time_left / range : 1.0f;
  // Written as a negated comparison so that a NaN also ends up as 1. The chance of a soldier then
  // falls from high to low as time runs out: with low 0.2, high 0.6, range 60 and 30 left it is
  // 0.4.
  if (!(ramp < 1.0f)) ramp = 1.0f;
  const float chance = low + (high - low) * ramp;
  // The factor is about 2 to the power of -32 and brings a 32-bit draw into the range 0 to 1.
  const float draw = (float)rng_additive_next() * 2.3283064e-10f;
  // The soldiers' part of the spawn order comes first, the civilians' after it.
  const int length = scene->spawn_order_length;
  const int soldiers = scene->spawn_soldiers < length ? scene->spawn_soldiers : length;
  int first = 0, size = soldiers;
  // Without soldiers in the order the civilians' part is used whatever the draw says. If soldiers
  // are chosen but none can appear, civilians are not tried in this interval.
  if (!(chance >= draw && soldiers > 0)) {
    first = soldiers;
    size = scene->spawn_civilians < length - soldiers ? scene->spawn_civilians : length - soldiers;
  }
  if (size <= 0) return;
  const int start = (int)(rng_additive_next() % (uint32_t)size);
  for (int k = 0; k < size; k++) {
    // The index wraps within the chosen part, so each entry is tried at most once: size 5 and
    // start 3 give 3, 4, 0, 1, 2.
    const int32_t entry = scene->spawn_order[first + (start + k) % size];
    if (entry >= 0 && entry < scene->occupant_slot_count && spawn_slot(scene, entry)) return;
  }
}

// Gives the slot's unit number while that unit is still an active window soldier at this window,
// otherwise -1. The stored number alone is not enough, so kind, state and place are compared too.
int occupant_slot_live(const WorldScene* scene, int slot) {
  if (!scene || !scene->units || slot < 0 || slot >= scene->occupant_slot_count) return -1;
  const OccupantSlot* s = &scene->occupant_slots[slot];
  MilitaryUnit* u = units_get(scene->units, s->spawned);
  const Building* b = s->building >= 0 && s->building < scene->building_count ? &scene->buildings[s->building] : nullptr;
  if (!u || !b || u->state != UNIT_ACTIVE || u->kind != UNIT_MILITARY_WINDOW) return -1;
  // The window is 5 wide with a margin of 1 on both sides: for column 2 of a building at x = 100
  // the soldier must be between 109 and 116. A sway that carries it further makes the slot count
  // as empty.
  const float x0 = 5.0f * (float)s->column + b->grid.box_min.x;
  if (u->position.x < x0 - 1.0f || u->position.x > x0 + 6.0f || std::fabs(u->position.y - b->grid.box_min.y) > 2.0f)
    return -1;
  return s->spawned;
}

// Finds soldiers only; civilians in the same window are reported by people_find_in_window.
int occupants_find(const WorldScene* scene, int building, int row, int column) {
  if (!scene) return -1;
  for (int i = 0; i < scene->occupant_slot_count; i++) {
    const OccupantSlot* s = &scene->occupant_slots[i];
    if (s->building != building || s->row != row || s->column != column || !s->military) continue;
    const int u = occupant_slot_live(scene, i);
    if (u >= 0) return u;
  }
  return -1;
}

// Must run while the unit still stands at its window, because a slot whose soldier no longer
// counts as live is left as it is. Closing the slot prevents a replacement.
void occupants_release_person(WorldScene* scene, int unit) {
  if (!scene || unit < 0) return;
  for (int i = 0; i < scene->occupant_slot_count; i++) {
    OccupantSlot* s = &scene->occupant_slots[i];
    if (!s->military || s->spawned != unit || occupant_slot_live(scene, i) != unit) continue;
    s->closed = 1;
    s->spawned = -1;
  }
}

int occupants_close_window(WorldScene* scene, int building, int storey, int column) {
  Building* b = building_at(scene, building);
  if (!b || storey < 0 || storey >= b->grid.storey_count) return 0;
  const int row = b->grid.storey_rows[storey];
  // The first slot at this window tells which half was to be opened, so that half alone is closed.
  for (int i = 0; i < scene->occupant_slot_count; i++) {
    const OccupantSlot* s = &scene->occupant_slots[i];
    if (s->building == building && s->row == row && s->column == column)
      return bdmg_set_opening(&b->grid, row, column, s->half, 0, OCCUPANT_OPEN_TIME, nullptr, 0);
  }
  // Both calls are made before their results are combined; joining them directly with || would
  // skip the right half whenever the left one had closed.
  const int left = bdmg_set_opening(&b->grid, row, column, 0, 0, OCCUPANT_OPEN_TIME, nullptr, 0);
  const int right = bdmg_set_opening(&b->grid, row, column, 1, 0, OCCUPANT_OPEN_TIME, nullptr, 0);
  return left || right;
}

int building_cell_test_at(WorldScene* scene, const Vec3* point) {
  if (!scene || !point) return 0;
  for (int i = 0; i < scene->building_count; i++) {
    const DamageGrid* g = &scene->buildings[i].grid;
    // The right edge is exclusive, so a point on the border of two touching buildings belongs to
    // the one on the right. The first building that matches decides, even if the point then turns
    // out to be below the windows.
    if (!(g->box_min.x <= point->x && point->x < g->box_max.x) || std::fabs(point->y - g->box_min.y) > 2.5f) continue;
    const float h = point->z - g->box_min.z - 6.0f;
    if (!(h >= 0.0f)) return 0;
    // A point 10 to the right of the box's left edge and 12 above its base has h = 6, which gives
    // storey 2 and column 2.
    return occupants_close_window(scene, i, to_int(h / 3.0f), to_int((point->x - g->box_min.x) / 5.0f));
  }
  return 0;
}

// Carries the occupants along with their row. Rows that are gone are skipped; their occupants are
// handled by occupants_storey_lost.
void occupants_follow_building(WorldScene* scene, int building, float sway) {
  Building* b = building_at(scene, building);
  if (!b) return;
  for (int i = 0; i < scene->occupant_slot_count; i++) {
    OccupantSlot* s = &scene->occupant_slots[i];
    float base = 0.0f;
    if (s->building != building || !row_base(&b->grid, s->row, &base)) continue;
    if (!s->military) {
      if (!scene->people) continue;
      const int person = people_find_in_window(scene->people, building, s->row, s->column);
      if (person >= 0) people_follow_window(scene->people, person, base, sway);
      continue;
    }
    const int unit = occupant_slot_live(scene, i);
    if (unit < 0) continue;
    const MilitaryUnit* u = units_get(scene->units, unit);
    // The sway is added to the stored rest position and so does not build up over calls, while the
    // height moves by the change of the base since the last call: from 12 to 11.4 lowers the
    // soldier by 0.6. The base must be stored afterwards, or the same drop would be applied again.
    const Vec3 at = vec3(s->soldier_x + sway, u->position.y, u->position.z + (base - s->soldier_base));
    unit_place_window_soldier(scene->units, unit, &at);
    s->soldier_base = base;
  }
}

// Takes a grid row, not a storey index, so it does not depend on the row still being listed among
// the standing storeys. Slots are closed even when nobody is at the window.
void occupants_storey_lost(WorldScene* scene, int building, int row) {
  for (int i = 0; scene && i < scene->occupant_slot_count; i++) {
    OccupantSlot* s = &scene->occupant_slots[i];
    if (s->building != building || s->row != row) continue;
    s->closed = 1;
    if (s->military) {
      const int unit = occupant_slot_live(scene, i);
      if (unit >= 0) unit_remove_window_soldier(scene->units, unit);
    } else if (scene->people) {
      const int person = people_find_in_window(scene->people, building, row, s->column);
      if (person >= 0) people_remove(scene->people, person);
    }
  }
}

// Needs the storey to be listed in storey_rows still, since the row and its neighbours are read
// from there.
void occupants_window_broken(WorldScene* scene, int building, int storey, int column, int level) {
  Building* b = building_at(scene, building);
  if (!b || storey < 0 || storey >= b->grid.storey_count) return;
  const int32_t* rows = b->grid.storey_rows;
  const int row = rows[storey];
  for (int i = 0; i < scene->occupant_slot_count; i++) {
    OccupantSlot* s = &scene->occupant_slots[i];
    if (s->building != building || s->row != row || s->column != column) continue;
    // Leaves the loop rather than the function, so the people around an already closed window
    // still fall.
    if (s->closed) break;
    // At level 2 a soldier's slot stays open and draws a new kind for its next spawn; a civilian's
    // slot, or a soldier's at another level, is closed.
    if (level == 2 && s->military) {
      if (scene->military_type_count > 0)
        s->kind = (int)((rng_additive_next() & 0xFF) % (uint32_t)scene->military_type_count);
      else
        s->closed = 1;
    } else {
      s->closed = 1;
      if (!s->military && scene->people) {
        const int person = people_find_in_window(scene->people, building, row, column);
        if (person >= 0) people_mark_window_person_gone(scene->people, person);
      }
    }
    break;
  }
  // The people leaning out of this row and the rows beside it fall.
  const int below = storey > 0 ? rows[storey - 1] : -1;
  // Neighbours are the standing rows, not row numbers one apart: with rows 0, 1, 4, 5 and storey
  // 2, the broken row is 4, the one below is 1 and the one above is 5.
  const int above = storey + 1 < b->grid.storey_count ? rows[storey + 1] : -1;
  const int length = scene->spawn_order_length;
  // This walks the civilians' part of the spawn order, with both ends clamped to its length.
  const int first = scene->spawn_soldiers < length ? scene->spawn_soldiers : length;
  const int end = first + scene->spawn_civilians < length ? first + scene->spawn_civilians : length;
  for (int k = first; k < end && scene->people; k++) {
    const int32_t entry = scene->spawn_order[k];
    if (entry < 0 || entry >= scene->occupant_slot_count) continue;
    OccupantSlot* s = &scene->occupant_slots[entry];
    if (s->military || s->closed || s->building != building) continue;
    if (s->row != row && !(below >= 0 && s->row == below) && !(above >= 0 && s->row == above)) continue;
    const int person = people_find_in_window(scene->people, building, s->row, s->column);
    if (person < 0) continue;
    // Closing the slot keeps the window from being filled again after the fall.
    s->closed = 1;
    people_window_person_fall(scene->people, person);
  }
}

/*
 * Makes street objects out of a block's placed-object rows and keeps row_to_street and
 * street_to_row, the two maps in the step state that pair them, with -1 for no partner. At set-up
 * game_street_set_up must run first, since it frees the old module and makes the new one;
 * game_street_place_rest and game_street_start_effects work on what it left. In play the pairing
 * runs the other way: game_street_place_made gives rows to objects that came from none.
 */
#include "game/street_setup.h"

#include <cstdio>
#include <cstring>

#include "building/buildings.h"
#include "common/trace.h"
#include "game/game.h"
#include "game/host_callbacks.h"
#include "street/street_objects.h"
#include "world/placed_objects.h"
#include "world/world.h"

// Street objects index the row maps by their number, unchecked where a row makes one.
static_assert(STREETOBJ_MAX_OBJECTS <= GAME_MAX_PLACED_ROWS, "every street object has a slot in the row maps");

namespace {

// Bytes of 0xff make every signed entry -1, the mark for no partner.
void clear_maps(StreetStepState* st) {
  std::memset(st->row_to_street, 0xff, sizeof st->row_to_street);
  std::memset(st->street_to_row, 0xff, sizeof st->street_to_row);
  st->placed_upto = 0;
}

// Rows of a building's own objects, placed as whole objects: the first pass.
bool building_row(const PlacedObject* o) { return o->building >= 0 && o->parent_row < 0 && !o->attack; }

// Rows past the size of the maps are left out, because the row number indexes row_to_street
// directly.
int row_count(const WorldScene* scene) {
  const int n = scene->placed_object_count;
  return n < 0 ? 0 : n > GAME_MAX_PLACED_ROWS ? GAME_MAX_PLACED_ROWS : n;
}

}  // namespace

void game_street_free(Game* g) {
  World* w = &g->world;
  streetobj_free(w->street_objects);
  w->street_objects = nullptr;
  g->street_step.effect_count = 0;
  clear_maps(&g->street_step);
}

void game_street_set_up(Game* g) {
  World* w = &g->world;
  game_street_free(g);
  // Cleared before the loaded test, so that no slot keeps the number of a freed object when no
  // block follows.
  for (MonsterSlot& s : g->slots) s.holds[HOLD_STREET] = -1;
  if (!w->loaded) return;
  StreetHostOps ops;
  host_ops_fill_street(&ops, g);
  w->street_objects = streetobj_new(&ops);
  const WorldScene* scene = &w->scene;
  for (int row = 0; row < row_count(scene); row++)
    if (building_row(&scene->placed_objects[row])) world_object_make_street_object(g, row);
}

int game_street_footprints(const Game* g, StreetBuildingInfo* out) {
  const WorldScene* scene = &g->world.scene;
  int n = 0;
  for (int32_t i = 0; i < scene->building_count && n < STREETOBJ_MAX_FOOTPRINTS; i++) {
    WorldBuildingRegion r{};
    // A building whose region cannot be read still takes an entry, as a zero box, so that out[i]
    // stays building i.
    if (building_region(scene, i, &r) != 0) r = WorldBuildingRegion{};
    StreetBuildingInfo* f = &out[n++];
    std::memcpy(f->min, r.min, sizeof f->min);
    std::memcpy(f->max, r.max, sizeof f->max);
    f->falling = r.sinking ? 1 : 0;
  }
  return n;
}

void game_street_place_rest(Game* g) {
  World* w = &g->world;
  if (!w->loaded) return;
  StreetBuildingInfo footprints[STREETOBJ_MAX_FOOTPRINTS];
  const int n = game_street_footprints(g, footprints);
  const WorldScene* scene = &w->scene;
  // A part finds its parent through row_to_street, so the parent's row must already be made, in
  // the first pass or earlier in this loop.
  for (int row = 0; row < row_count(scene); row++)
    if (!building_row(&scene->placed_objects[row])) world_object_make_street_object(g, row);
  if (w->street_objects) streetobj_assign_buildings(w->street_objects, footprints, n);
  if (trace_on(TRACE_ALL)) std::printf("street objects: %d\n", streetobj_count(w->street_objects));
}

void game_street_start_effects(Game* g) { streetobj_start_effects(g->world.street_objects); }

void game_street_place_made(Game* g) {
  World* w = &g->world;
  StreetObjectManager* street = w->street_objects;
  if (!street) return;
  StreetStepState* st = &g->street_step;
  const int n = streetobj_count(street);
  // placed_upto counts the objects already looked at: with 40 seen and 42 now there, objects 40
  // and 41 are tried. One that is dead or gets no row is not tried again.
  for (int i = st->placed_upto < 0 ? 0 : st->placed_upto; i < n && i < GAME_MAX_PLACED_ROWS; i++) {
    const StreetObject* o = streetobj_get(street, i);
    // The block's objects came from rows; one made and gone again before it was seen shows nothing.
    if (st->street_to_row[i] >= 0 || !o->alive) continue;
    const int row = world_place_made_object(w->files, &w->scene, o->own_set, o->shape, &o->matrix);
    if (row < 0 || row >= GAME_MAX_PLACED_ROWS) continue;
    st->street_to_row[i] = row;
    st->row_to_street[row] = i;
  }
  st->placed_upto = n;
}

int world_object_make_street_object(Game* g, int row) {
  World* w = &g->world;
  StreetStepState* st = &g->street_step;
  if (row < 0 || row >= row_count(&w->scene)) return -1;
  st->row_to_street[row] = -1;
  StreetObjectManager* street = w->street_objects;
  if (!street) return -1;
  const PlacedObject* o = &w->scene.placed_objects[row];
  int made;
  if (o->parent_row >= 0) {
    const int parent = o->parent_row < GAME_MAX_PLACED_ROWS ? st->row_to_street[o->parent_row] : -1;
    made = streetobj_spawn_part(street, parent, o->template_set, &o->world_matrix);
  } else {
    made = streetobj_spawn(street, o->template_set, o->instance_set, &o->world_matrix, o->building, o->attack);
  }
  // Stored even when negative, so that parts of this row are then handed a negative parent.
  st->row_to_street[row] = made;
  if (made < 0) return -1;
  st->street_to_row[made] = row;
  if (o->attach_point_count != 0) streetobj_set_attach_points(street, made, o->attach_points, o->attach_point_count);
  return made;
}

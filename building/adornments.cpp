/*
 * Places small models on a building's walls, roof and ground, moves them with the building, and
 * takes them off when damage or a blow dislodges them. Loading turns each property entry into a
 * place relative to the building plus a spawned model instance, and the scene keeps these records
 * in one array where a building owns a run given by its first index and count. The update reads
 * the damage grid, sets the sticky knocked_off mark and poses the instances; a blow sets the same
 * mark after testing against the box measured at load. Cloth flags are a separate list, posed and
 * punched here too.
 */
#include "building/adornments.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "building/building.h"
#include "building/building_lighting.h"
#include "common/trace.h"
#include "model/cloth.h"
#include "model/instance.h"
#include "world/world_files.h"
#include "world/world_scene.h"

namespace {

const float FLAG_PUNCH_RADIUS = 3.5f;
const float FLAG_PUNCH_STEP = 1.0f / 30.0f;
// Share of a blow's radius that reaches an adornment: a radius of 4 knocks off what lies within 3
// of the point.
const float KNOCK_REACH = 0.75f;

// Appends a zeroed record, so a new adornment starts as not knocked off. Growth (16, 32, 64...)
// may move the array, so pointers to earlier records must not be held across this call; buildings
// therefore refer to them by index. When memory runs out the old array stays valid and null is
// returned.
Adornment* new_adornment(WorldScene* scene) {
  if (scene->adornment_count >= scene->adornment_capacity) {
    int cap = scene->adornment_capacity ? scene->adornment_capacity * 2 : 16;
    Adornment* grown = (Adornment*)realloc(scene->adornments, sizeof(Adornment) * (size_t)cap);
    if (!grown) return nullptr;
    scene->adornments = grown;
    scene->adornment_capacity = cap;
  }
  Adornment* a = &scene->adornments[scene->adornment_count++];
  memset(a, 0, sizeof *a);
  return a;
}

// The first standing storey whose row is at or above `floor` (the roof line when none).
int storey_at_or_above(const DamageGrid* g, int floor) {
  // With storey_rows 0, 2, 3 a thing on floor 1 now rests at storey 1, and one on floor 4 at
  // storey 3, the roof line. The rows must ascend for the first match to be the nearest.
  for (int s = 0; s < g->storey_count; s++)
    if (g->storey_rows[s] >= floor) return s;
  return g->storey_count;
}

// Height of a thing on a floor: the first standing storey at or above it, lowered while it
// or a storey below it sinks.
float floor_height(const DamageGrid* g, int floor, float offset) {
  int s = storey_at_or_above(g, floor);
  float z = 3.0f * (float)s + 6.0f + offset;
  int n = g->sinking_storey;
  // sinking_storey counts from 1, with 0 for none. With sinking_storey 2 and sink 0.5, storey 1 at
  // offset 0 drops from 9 to 7.5, while storey 0 stays at 6.
  if (n > 0 && s >= n - 1) z -= 3.0f * g->sink;
  return z;
}

// The box of every vertex of the instance's meshes (model space).
void model_box(const InstanceTable* t, int instance, Vec3* lo, Vec3* hi) {
  *lo = vec3(1e30f, 1e30f, 1e30f);
  *hi = vec3(-1e30f, -1e30f, -1e30f);
  // Relies on draw items being in ascending instance order: the scan runs from the end, where a
  // newly spawned instance is found at once, and stops at the first lower instance. An instance
  // without vertices keeps the inverted box, whose distance from a point overflows to infinity in
  // the knock test, so it is never hit.
  for (int d = t->draw_item_count - 1; d >= 0; d--) {
    const DrawItem* item = &t->draw_items[d];
    if (item->instance != instance) {
      if (item->instance < instance) break;
      continue;
    }
    if (item->mesh >= (uint32_t)t->mesh_count) continue;
    const ShapeMeshList* list = &t->meshes[item->mesh].list;
    for (uint32_t s = 0; s < list->mesh_count; s++)
      for (uint32_t v = 0; v < list->meshes[s].vertex_count; v++) {
        const float* p = &list->meshes[s].positions[3 * v];
        lo->x = fminf(lo->x, p[0]), lo->y = fminf(lo->y, p[1]), lo->z = fminf(lo->z, p[2]);
        hi->x = fmaxf(hi->x, p[0]), hi->y = fmaxf(hi->y, p[1]), hi->z = fmaxf(hi->z, p[2]);
      }
  }
}

// The (x, y, angle) of a point h along a face of the building (0 left, 1 right, 2 front).
void face_point(int face, float h, float hw, float hd, AdornmentPlace* p) {
  // On all three faces h grows from left to right as seen from outside, which is why the left face
  // runs from hd down to -hd.
  if (face == SIDE_FRONT) p->x = h - hw, p->y = -hd, p->angle = 0.0f;
  else if (face == SIDE_RIGHT) p->x = hw, p->y = h - hd, p->angle = 90.0f;
  else p->x = -hw, p->y = hd - h, p->angle = -90.0f;
}

}  // namespace

// Works out the place in the building's own frame, centred on its footprint. With 4 front columns
// (hw 10), cell 1 and u 2.5 on the front give h 7.5 and x -2.5. The place is written even when the
// result is 0 for a floor out of range.
int adornment_cell_place(PropertySet attachment, const Building* b, int storey_count, AdornmentPlace* out,
                         int* out_origin) {
  AdornmentPlace p{};
  p.side = building_whole(attachment, "side", 2.0f);
  // Places on the wall or the roof, held as distances (no number is 0).
  float u = props_find_distance(attachment, "u", 0.0f), v = props_find_distance(attachment, "v", 0.0f);
  float hw = 2.5f * (float)b->grid.front_columns, hd = 2.5f * (float)b->grid.side_columns;
  float h = 0.0f;
  if (p.side > 3) {
    p.floor = p.side == SIDE_ROOF ? storey_count : 0;
    p.cell = -1;
    p.origin = building_whole(attachment, "LocationOrigin", 0.0f);
    h = u;
  } else {
    p.floor = building_whole(attachment, "floor", 0.0f);
    p.cell = building_whole(attachment, "cell", 0.0f);
    p.origin = 3;
    h = 5.0f * (float)p.cell + u;
  }
  // Sides 0 to 2 are faces themselves; a roof or ground thing may instead borrow a face through
  // origins 0 to 2, or take u and v directly as x and y with origins 4 and 5. Anything else stays
  // at the centre with angle 0.
  int face = p.side <= 2 && p.side >= 0 ? p.side : (p.side > 3 && p.origin >= 0 && p.origin <= 2 ? p.origin : -1);
  if (face >= 0) {
    face_point(face, h, hw, hd, &p);
  } else if (p.side > 3 && (p.origin == 4 || p.origin == 5)) {
    p.x = u;
    p.y = v;
  }
  // For origins 4 and 5 v has already served as y, so it must not raise the thing as well.
  p.height_offset = (p.side > 3 && (p.origin == 4 || p.origin == 5)) ? 0.0f : v;
  // Cancels the 6 that floor_height adds to storey 0, so a ground thing with v 0 stands at height
  // 0.
  if (p.side == SIDE_GROUND) p.height_offset -= 6.0f;
  if (p.side == SIDE_ROOF) p.height_offset += 1.5f;
  *out = p;
  if (out_origin) *out_origin = p.origin;
  // storey_count itself is allowed because it is the roof's floor number.
  return p.floor >= 0 && p.floor <= storey_count;
}

void adornments_load(WorldFiles* files, WorldScene* scene, Building* b, PropertySet set, int storey_count) {
  static Property list[ADORNMENTS_MAX_READ];
  PropertySet owner = set;
  uint32_t n = props_find_all(set, "Adornment|", &owner, list, ADORNMENTS_MAX_READ);
  // The run's start is fixed by the first adornment. A further load for the same building extends
  // the run, so no other building's adornments may be added in between.
  if (b->adornment_count == 0) b->adornment_first = scene->adornment_count;
  for (uint32_t i = 0; i < n; i++) {
    PropertySet entry = props_value_set(owner, list[i]);
    PropertySet tmpl{};
    world_files_find_set_impl(&tmpl, files, props_find_string(entry, "TemplateName"));
    const char* shape = props_find_string(tmpl, "Shape|Shape");
    AdornmentPlace place;
    if (!shape || !adornment_cell_place(entry, b, storey_count, &place, nullptr)) continue;
    // The entry's own value wins, then the template's, then 0; the detach damage and the effect
    // name follow the same order.
    int flags = building_whole(entry, "AdornmentFlags", (float)building_whole(tmpl, "AdornmentFlags", 0.0f));
    int detach =
        building_whole(entry, "CellDetachDamage", (float)building_whole(tmpl, "CellDetachDamage", 0.0f));
    const char* fx = props_find_string(entry, "DislodgedFx");
    if (!fx) fx = props_find_string(tmpl, "DislodgedFx");
    int instance = instance_spawn_model(&files->models, &scene->render.models, shape, &b->world, nullptr);
    if (instance < 0) continue;
    Adornment* a = new_adornment(scene);
    if (!a) return;
    a->instance = instance;
    a->side = place.side;
    a->floor = place.floor;
    a->cell = place.cell;
    a->flags = flags;
    a->detach_level = detach;
    a->x = place.x;
    a->y = place.y;
    a->angle = place.angle;
    a->height_offset = place.height_offset;
    // The pointer is kept, not a copy, so the property data must outlive the adornment.
    a->dislodged_fx = fx;
    model_box(&scene->render.models, instance, &a->box_min, &a->box_max);
    b->adornment_count++;
  }
}

void adornments_update(WorldScene* scene, Building* b, const Mat4* offset) {
  const DamageGrid* g = &b->grid;
  InstanceTable* t = &scene->render.models;
  for (int i = 0; i < b->adornment_count; i++) {
    int k = b->adornment_first + i;
    if (k < 0 || k >= scene->adornment_count) break;
    Adornment* a = &scene->adornments[k];
    if (a->instance < 0 || a->instance >= t->instance_count) continue;
    // Ground things are left out: no cell damage dislodges them, only a direct knock.
    if (!a->knocked_off && (a->side < 3 || a->side == SIDE_ROOF)) {
      int damage = 0;
      if (a->side == SIDE_ROOF) {
        damage = g->roof_level;
      } else {
        int cell = bdmg_cell_index(g, a->side, a->cell);
        if (cell >= 0 && a->floor >= 0 && a->floor < BDMG_MAX_ROWS) damage = g->cells[a->floor][cell].level;
      }
      // Damage must be above 0, so a detach level of 0 means the first damage rather than at once.
      // ADORNMENT_KEEP_STANDING holds the thing on until the building's hit points fall below 1.
      // The mark is never cleared here, so later changes to the grid do not bring the thing back.
      if (damage > 0 && damage >= a->detach_level && (!(a->flags & ADORNMENT_KEEP_STANDING) || g->building_hp < 1))
        a->knocked_off = 1;
    }
    ModelInstance* inst = &t->instances[a->instance];
    inst->hidden = a->knocked_off || g->state == BUILDING_RUBBLE;
    float z = floor_height(g, a->floor, a->height_offset);
    Mat4 local, placed, at;
    mat4_from_z_rotation(&local, a->x, a->y, z, a->angle);
    Mat4 frame = b->world;
    // The height comes wholly from floor_height, so the building's own vertical translation is
    // dropped before the two are combined.
    frame.m[14] = 0.0f;
    mat4_multiply(&placed, &frame, &local);
    mat4_multiply(&at, offset, &placed);
    building_place_instance(scene, b, a->instance, &at);
    inst->ambient_override = 1;
    // Lit by its current height, so the ambient colour follows a thing down as its storey sinks.
    building_light_ambient(&scene->building_lights, z, inst->ambient_color);
  }
}

// Poses a flag's cloth: wall_offset pushes it outwards from its wall, or upwards on the roof, and
// sway shifts it along x alone. The place is added to the building's centre along the world axes,
// and the cloth's own offset is applied within that pose.
void adornment_pose(Mat4* out, const Building* b, const BuildingFlag* flag, float sway) {
  const DamageGrid* g = &b->grid;
  float z = floor_height(g, flag->floor, flag->height_offset);
  Vec3 push = flag->side == SIDE_LEFT    ? vec3(-1, 0, 0)
              : flag->side == SIDE_RIGHT ? vec3(1, 0, 0)
              : flag->side == SIDE_FRONT ? vec3(0, -1, 0)
              : flag->side == SIDE_ROOF  ? vec3(0, 0, 1)
                                         : vec3(0, 0, 0);
  push = vec3_scale(push, flag->wall_offset);
  Vec3 c = building_centre(b);
  Mat4 at;
  mat4_from_z_rotation(&at, c.x + flag->x + push.x + sway, c.y + flag->y + push.y, z + push.z, flag->angle);
  mat4_multiply(out, &at, &flag->cloth_offset);
}

// Knocks off adornments of all buildings near the point and returns how many fell. Those already
// off, or with a flag in ADORNMENT_KEEP_FLAGS, are passed over.
int building_knock_adornments(WorldScene* scene, const Vec3* point, float radius) {
  if (!scene || !point) return 0;
  InstanceTable* t = &scene->render.models;
  float reach = KNOCK_REACH * radius;
  int knocked = 0;
  for (int bi = 0; bi < scene->building_count; bi++) {
    Building* b = &scene->buildings[bi];
    for (int i = 0; i < b->adornment_count; i++) {
      int k = b->adornment_first + i;
      if (k < 0 || k >= scene->adornment_count) break;
      Adornment* a = &scene->adornments[k];
      if (a->knocked_off || (a->flags & ADORNMENT_KEEP_FLAGS) || a->instance < 0 || a->instance >= t->instance_count)
        continue;
      ModelInstance* inst = &t->instances[a->instance];
      const float* m = inst->world_matrix.m;
      Vec3 rel = vec3(point->x - m[12], point->y - m[13], point->z - m[14]);
      // The point is brought into the model's axes because the box was measured there.
      Vec3 local = vec3_in_frame(rel, vec3(m[0], m[1], m[2]), vec3(m[4], m[5], m[6]), vec3(m[8], m[9], m[10]));
      float d2 = 0.0f;
      for (int axis = 0; axis < 3; axis++) {
        float v = vec3_get(local, axis), lo = vec3_get(a->box_min, axis), hi = vec3_get(a->box_max, axis);
        float d = v < lo ? lo - v : (v > hi ? v - hi : 0.0f);
        // Sums the squared gap outside the box per axis, 0 when within it. Gaps of 2 and 1 give 5,
        // which a reach of 3 (9) covers and a reach of 2 (4) does not.
        d2 += d * d;
      }
      if (reach * reach < d2) continue;
      a->knocked_off = 1;
      knocked++;
      if (a->dislodged_fx) {
        // The effect points along the model's negative y axis, which face_point's angles turn
        // outwards from the wall.
        float at[3] = {m[12], m[13], m[14]}, dir[3] = {-m[4], -m[5], -m[6]};
        world_queue_effect(scene, a->dislodged_fx, at, dir);
      }
      if (trace_on(TRACE_ALL)) printf("  knocked off building %u's adornment %d (side %d)\n", (unsigned)bi, i, a->side);
      // Hides it right away; the next update keeps it hidden through knocked_off.
      inst->hidden = 1;
    }
  }
  return knocked;
}

void building_flags_punch(WorldScene* scene, int building, const Vec3* point) {
  if (!scene || !point || building < 0 || building >= scene->building_count) return;
  const Building* b = &scene->buildings[building];
  const Vec3 still = vec3(0, 0, 0);
  for (int i = 0; i < b->flag_count; i++) {
    int k = b->flag_first + i;
    if (k < 0 || k >= scene->building_flag_count) break;
    BuildingFlag* f = &scene->building_flags[k];
    if (f->deleted || !f->skin || !f->skin->cloth) continue;
    int pushed = cloth_push(f->skin->cloth, point, FLAG_PUNCH_RADIUS, &still);
    // The cloth is stepped even when the punch pushed no particle.
    cloth_step_with_wind(f->skin->cloth, FLAG_PUNCH_STEP);
    if (pushed > 0 && trace_on(TRACE_ALL))
      printf("  building %d's flag %d: %d particles pushed off the punch\n", building, i, pushed);
  }
}

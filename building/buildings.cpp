#include "building/buildings.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <strings.h>

#include "building/adornments.h"
#include "building/building.h"
#include "building/building_lighting.h"
#include "building/occupants.h"
#include "common/trace.h"
#include "model/cloth.h"
#include "model/instance_pose.h"
#include "model/instance.h"
#include "street/edibles.h"
#include "world/water.h"
#include "world/world_scene.h"

namespace {

const char* PRE_COLLAPSE_EFFECT = "Building_Pre_Collapse.edf";
const float DEBRIS_DIRECTION[3] = {0.0f, 1.0f, 0.0f};

Mat4 moved(const Mat4& m, float dx, float dy, float dz) {
  Mat4 out = m;
  out.m[12] += dx;
  out.m[13] += dy;
  out.m[14] += dz;
  return out;
}

// Queues a one-shot effect that belongs to a building cell (debris).
void queue_cell_effect(WorldScene* scene, const char* name, const float at[3], int building, int row, int column,
                       int extra) {
  int before = scene->effect_queue_count;
  world_queue_effect(scene, name, at, DEBRIS_DIRECTION);
  if (scene->effect_queue_count == before) return;
  QueuedEffect* e = &scene->effect_queue[before];
  e->building = building;
  e->cell_storey = row;
  e->cell_column = column;
  e->debris_flags = extra == 255 ? -1 : extra;
}

// The world matrix and the draw entries of an instance outside the building's own range.
void place_loose_instance(InstanceTable* t, int instance, const Mat4& m) {
  if (instance < 0 || instance >= t->instance_count) return;
  instance_settle(t, instance);  // its items are placed here
  t->instances[instance].world_matrix = m;
  for (int d = t->draw_item_count - 1; d >= 0; d--)
    if (t->draw_items[d].instance == instance) t->draw_items[d].matrix = m;
}

// Largest distance of a cloth vertex from the vertices' mean.
float cloth_radius(const ClothObject* cloth) {
  int n = cloth ? cloth_vertex_count(cloth) : 0;
  const float* p = n > 0 ? cloth_positions(cloth) : nullptr;
  if (!p) return 0.0f;
  float mean[3] = {0, 0, 0};
  for (int i = 0; i < n; i++)
    for (int a = 0; a < 3; a++) mean[a] += p[3 * i + a] / (float)n;
  float r2 = 0.0f;
  for (int i = 0; i < n; i++) {
    float d2 = 0.0f;
    for (int a = 0; a < 3; a++) d2 += (p[3 * i + a] - mean[a]) * (p[3 * i + a] - mean[a]);
    if (d2 > r2) r2 = d2;
  }
  return sqrtf(r2);
}

// The cloth flags follow the sway while the building stands, then sink with it and go.
void step_flags(WorldScene* scene, Building* b, int index, int ticks) {
  InstanceTable* t = &scene->render.models;
  const DamageGrid* g = &b->grid;
  if (b->flag_count <= 0) return;
  float sway = bdmg_sway(g);
  for (int i = 0; i < b->flag_count; i++) {
    int k = b->flag_first + i;
    if (k < 0 || k >= scene->building_flag_count) break;
    BuildingFlag* f = &scene->building_flags[k];
    if (f->deleted || f->instance < 0 || f->instance >= t->instance_count) continue;
    if (g->state >= BUILDING_STANDING && g->state <= BUILDING_LOSING_STOREY) {
      Mat4 pose;
      adornment_pose(&pose, b, f, sway);
      place_loose_instance(t, f->instance, pose);
      if (f->skin) f->skin->base_wind[0] = sway * BUILDINGS_FLAG_WIND;
      continue;
    }
    if (f->skin) f->skin->base_wind[0] = 0.0f;
    Mat4 m = t->instances[f->instance].world_matrix;
    place_loose_instance(t, f->instance, moved(m, 0.0f, 0.0f, -BUILDINGS_FLAG_SINK * (float)ticks));
    if (g->state != BUILDING_RUBBLE) continue;
    if (f->cloth_radius <= 0.0f && f->skin) f->cloth_radius = cloth_radius(f->skin->cloth);
    if (t->instances[f->instance].world_matrix.m[14] >= -2.0f * f->cloth_radius) continue;
    f->deleted = 1;
    t->instances[f->instance].hidden = 1;
    if (trace_on(TRACE_ALL)) printf("  building %d's flag %d sunk: deleted\n", index, i);
  }
}

// The roof shape shown for a roof level: that level's, else the nearest lower one that has a
// shape, else level 0.
int shown_roof_level(const Building* b) {
  int level = b->grid.roof_level < 3 ? b->grid.roof_level : 3;
  if (level < 0) level = 0;
  while (level > 0 && b->roof_instances[level] < 0) level--;
  return level;
}

int is_roof(const Building* b, int instance) {
  for (int r : b->roof_instances)
    if (r == instance) return 1;
  return instance == b->roof_base_instance;
}

// Rubble that neither sinks nor sways: every input of its placement, wall meshes and lighting
// stays as it is (hits no longer count, the openings and flags have their own steps).
int lies_still(const DamageGrid* g) {
  return g->state == BUILDING_RUBBLE && g->sinking_storey < 0 && !(g->sway_left > 0.0f) && !g->geometry_dirty;
}

// A neighbour's roof height differs from the one the building was last lit with.
int neighbours_changed(const WorldScene* scene, const Building* b) {
  for (int i = 0; i < 2; i++) {
    int n = b->neighbours[i];
    if (n >= 0 && n < scene->building_count && scene->buildings[n].grid.box_max.z != b->neighbour_heights[i]) return 1;
  }
  return 0;
}

// The wall meshes made again, with what they were made from.
void make_walls(WorldScene* scene, Building* b) {
  building_update_geometry(scene, b);
  wall_inputs_note(&b->walls, &b->grid, b->crack_colors_revision);
}

// The wall meshes are what building_update_geometry would make now.
int walls_current(const Building* b) { return wall_inputs_current(&b->walls, &b->grid, b->crack_colors_revision); }

// No lit part of the building takes its place from a node of an animated instance.
int lit_parts_fixed(const WorldScene* scene, const Building* b) {
  const InstanceTable* t = &scene->render.models;
  for (int i = 0; i < b->collected_count; i++) {
    const CollectedInstance* c = &b->collected[i];
    if (c->draw_item < 0 || c->draw_item >= t->draw_item_count) continue;
    const DrawItem* item = &t->draw_items[c->draw_item];
    if (item->node < 0 || item->instance < 0 || item->instance >= t->instance_count) continue;
    const ModelInstance* inst = &t->instances[item->instance];
    if (inst->own_clip_active || inst->posed_every_frame) return 0;
  }
  return 1;
}

// Rows past the storeys the building was made with have no floor frames.
int frame_rows(const DamageGrid* g) {
  return g->storeys_at_creation < BUILDING_MAX_FLOORS ? g->storeys_at_creation : BUILDING_MAX_FLOORS;
}

// Moves the building's models with the sway and the sinking.
void move_building(WorldScene* scene, Building* b) {
  InstanceTable* t = &scene->render.models;
  const DamageGrid* g = &b->grid;
  float sway = bdmg_sway(g), sink = bdmg_sink_offset(g);
  float roof_base = 0.0f, roof_height = 0.0f;
  bdmg_storey_band(g, g->storey_count, &roof_base, &roof_height);
  float roof_dz = roof_base - (3.0f * (float)g->storeys_at_creation + 6.0f);
  int roof_shown = shown_roof_level(b);
  int rubble = g->state == BUILDING_RUBBLE;
  const int instance_end = b->instance_end < t->instance_count ? b->instance_end : t->instance_count;
  for (int k = b->instance_first; k < instance_end; k++) {
    const Mat4& rest = scene->building_rest_matrices[b->rest_first + (k - b->instance_first)];
    ModelInstance* inst = &t->instances[k];
    if (k == b->rubble_instance) {
      inst->hidden = !(sink > 0.0f);
      continue;
    }
    int roof = is_roof(b, k);
    // The wall item stays: its corners already follow the storey bands down as they sink.
    float dz = k == b->ground_floor_instance || k == b->wall_item ? 0.0f : roof ? roof_dz : -sink;
    instance_settle(t, k);  // its node matrices are read, its items placed below
    inst->world_matrix = moved(rest, sway, 0.0f, dz);
    if (roof) inst->hidden = k != b->roof_instances[roof_shown];
    if (rubble) inst->hidden = 1;
  }
  // Their draw entries, in one pass over the building's range.
  const int draw_end = b->draw_end < t->draw_item_count ? b->draw_end : t->draw_item_count;
  for (int d = b->draw_first < 0 ? 0 : b->draw_first; d < draw_end; d++) {
    DrawItem* item = &t->draw_items[d];
    const int k = item->instance;
    if (k < b->instance_first || k >= instance_end || k == b->rubble_instance) continue;
    const ModelInstance* inst = &t->instances[k];
    if (item->node < 0 || !inst->node_matrices) item->matrix = inst->world_matrix;
    else mat4_multiply(&item->matrix, &inst->world_matrix, &inst->node_matrices[item->node]);
  }
  // The adornments move with the same offset: the sway, and the sinking of the final sink.
  Mat4 offset;
  mat4_identity(&offset);
  offset.m[12] = sway;
  offset.m[14] = -sink;
  adornments_update(scene, b, &offset);
  // The floor frames: each settled and given its place, then their draw entries in one pass
  // over the building's range (each entry reads only its own instance).
  const int rows = frame_rows(g);
  int32_t framed[2 * BUILDING_MAX_FLOORS];
  int framed_count = 0, framed_lo = t->instance_count, framed_hi = -1;
  for (int p = 0; p < rows; p++) {
    if (b->skeletons[p] < 0 && b->damaged_skeletons[p] < 0) continue;
    int s = bdmg_storey_index(g, p);
    float base = 0.0f, height = 0.0f;
    if (s >= 0) bdmg_storey_band(g, s, &base, &height);
    for (int instance : {b->skeletons[p], b->damaged_skeletons[p]}) {
      if (instance < 0 || instance >= t->instance_count) continue;
      if (s < 0) {
        t->instances[instance].hidden = 1;
        continue;
      }
      Mat4 m = scene->building_rest_matrices[b->rest_first + (instance - b->instance_first)];
      m.m[12] += sway;
      m.m[14] = base;
      for (int r = 0; r < 3; r++) m.m[8 + r] *= height / 3.0f;
      instance_settle(t, instance);  // its node matrices are read, its items placed below
      t->instances[instance].world_matrix = m;
      framed[framed_count++] = instance;
      if (instance < framed_lo) framed_lo = instance;
      if (instance > framed_hi) framed_hi = instance;
    }
  }
  for (int d = b->draw_first < 0 ? 0 : b->draw_first; d < draw_end && framed_count > 0; d++) {
    DrawItem* item = &t->draw_items[d];
    const int k = item->instance;
    if (k < framed_lo || k > framed_hi) continue;
    int frame = 0;
    for (int f = 0; f < framed_count && !frame; f++) frame = framed[f] == k;
    if (!frame) continue;
    const ModelInstance* inst = &t->instances[k];
    if (item->node < 0 || !inst->node_matrices) item->matrix = inst->world_matrix;
    else mat4_multiply(&item->matrix, &inst->world_matrix, &inst->node_matrices[item->node]);
  }
  // The facade's corners follow the storey bands and the cracks, not the sway.
  if (g->geometry_dirty || !wall_inputs_current(&b->facade_placed, g, 0)) {
    building_place_facade(b, wall_inputs_sunk_only(&b->facade_placed, g));
    wall_inputs_note(&b->facade_placed, g, 0);
  }
  // The window people and soldiers stay on their storeys.
  occupants_follow_building(scene, building_index(scene, b), sway);
}

// A throttled rebuild: 1 when it may run in this frame (no other ran, or it waited long).
int rebuild_due(WorldScene* scene, int32_t* request_frame) {
  if (*request_frame < 0) *request_frame = scene->building_frame;
  if (scene->building_rebuilt_this_frame && scene->building_frame - *request_frame < BUILDINGS_REBUILD_WAIT) return 0;
  *request_frame = -1;
  scene->building_rebuilt_this_frame = 1;
  return 1;
}

// The damage events go to the scoring in queue order; "nobody" events clear the last hitter.
void hand_on_events(WorldScene* scene, Building* b, int index, const BuildingScorer* scorer) {
  DamageGrid* g = &b->grid;
  static uint8_t levels[BDMG_MAX_ROWS * BDMG_MAX_CELLS];
  for (int e = 0; e < g->event_count && e < BDMG_MAX_EVENTS; e++) {
    const DamageEvent* ev = &g->events[e];
    if (ev->code == DAMAGE_EVENT_NO_HITTER) {
      b->last_hitter = -1;
      continue;
    }
    if (!scorer || !scorer->score) continue;
    BuildingScoreEvent out{};
    out.hitter = b->last_hitter;
    out.building = index;
    out.template_set = b->template_set;
    out.kind = ev->code;
    out.arg = ev->arg;
    out.front_columns = g->front_columns;
    out.storey_count = g->storey_count;
    if (ev->code == DAMAGE_EVENT_COLLAPSE) {
      int n = 0;
      for (int s = 0; s < g->storey_count; s++)
        for (int c = 0; c < g->front_columns; c++) {
          int cell = bdmg_cell_index(g, BDMG_FACE_FRONT, c);
          int row = g->storey_rows[s];
          levels[n++] = cell >= 0 && row >= 0 && row < BDMG_MAX_ROWS ? g->cells[row][cell].level : 0;
        }
      out.levels = levels;
      out.level_count = n;
    }
    out.position = vec3((g->box_min.x + g->box_max.x) * 0.5f, g->box_min.y, g->box_min.z);
    int hitter = b->last_hitter;
    if (hitter >= 0 && hitter < scene->monster_row_count && hitter < WORLD_MAX_MONSTER_ROWS) {
      int body = scene->monster_rows[hitter].body;
      if (body >= 0 && body < scene->render.models.instance_count) {
        const float* m = scene->render.models.instances[body].world_matrix.m;
        out.position = vec3(m[12], m[13], m[14]);
        out.monster_name = scene->monster_rows[hitter].name;
      }
    }
    scorer->score(scorer->user, &out);
  }
  g->event_count = 0;
  g->ground_hit_count = 0;
}

// Debris effects of the cells that changed since the last update.
void queue_cell_debris(WorldScene* scene, Building* b, int index) {
  DamageGrid* g = &b->grid;
  for (int i = 0; i < g->changed_count && i < BDMG_MAX_CHANGED; i++) {
    const ChangedCell* c = &g->changed_cells[i];
    int s = 0;
    while (s < g->storey_count && g->storey_rows[s] < c->row) s++;
    const char* name = b->effect_wall_small;
    if (c->change == CELL_CHANGE_DESTROYED) {
      name = b->effect_wall_large;
    } else if (c->change == CELL_CHANGE_GLASS_BROKEN) {
      int cell = bdmg_cell_index(g, BDMG_FACE_FRONT, c->column);
      int kind = cell >= 0 && c->row < BDMG_MAX_ROWS ? g->cells[c->row][cell].kind & 3 : 0;
      if (b->column_defs[kind].x0 >= 0.0f) name = b->effect_glass_large;
    }
    if (!name || index < 0) continue;
    float z = (float)s * 3.0f + 6.0f + 1.5f;
    if (g->sinking_storey > 0 && s >= g->sinking_storey - 1) z -= 3.0f * g->sink;
    const float at[3] = {g->box_min.x + 5.0f * (float)c->column + 2.5f, g->box_min.y, z};
    queue_cell_effect(scene, name, at, index, c->row, c->column, c->extra);
  }
  g->changed_count = 0;
}

// Which floor frames show: the skeleton while some cell of the row is damaged, the damaged
// skeleton once the storey has lost enough hit points.
void show_floor_frames(WorldScene* scene, Building* b) {
  InstanceTable* t = &scene->render.models;
  const DamageGrid* g = &b->grid;
  const int rows = frame_rows(g);
  for (int row = 0; row < rows; row++) {
    int skeleton = b->skeletons[row], damaged = b->damaged_skeletons[row];
    if (skeleton < 0 && damaged < 0) continue;
    int stands = bdmg_storey_index(g, row) >= 0;
    int any_damage = 0;
    for (int c = 0; c < BDMG_MAX_CELLS; c++) any_damage |= g->cells[row][c].level != 0;
    int weak = g->storey_hp[row] <= b->DamagedSkeletonHP[row];
    int live = stands && g->state != BUILDING_RUBBLE && any_damage;
    if (skeleton >= 0 && skeleton < t->instance_count)
      t->instances[skeleton].hidden = !live || (damaged >= 0 && b->DamagedSkeletonHP[row] >= g->storey_hp[row]);
    if (damaged >= 0 && damaged < t->instance_count) t->instances[damaged].hidden = !(live && weak);
  }
}

// A lost storey: the items of its row go and those of the rows beside it are released; its
// window occupants go with it.
void storey_lost(WorldScene* scene, Building* b, int index) {
  const DamageGrid* g = &b->grid;
  const int n = g->sinking_storey;
  if (n < 1 || n > g->storey_count) return;
  const int row = g->storey_rows[n - 1];
  if (n < 49) {
    const int above = n < g->storey_count ? g->storey_rows[n] : -1;
    const int below = n >= 2 ? g->storey_rows[n - 2] : -1;
    powerup_on_cell_destroyed(scene->edibles, index, row, above, below);
  }
  occupants_storey_lost(scene, index, row);
}

void update_building(WorldScene* scene, Building* b, int index, float dt, int flag_ticks,
                     const BuildingScorer* scorer) {
  DamageGrid* g = &b->grid;

  // 1. The back row's first update: the front-row buildings before it keep their skeletons.
  if (!b->first_update_done) {
    b->first_update_done = 1;
    if (g->row != 0)
      for (int i = 0; i < scene->building_count; i++) {
        Building* o = &scene->buildings[i];
        if (o->grid.row != 0 || !(o->grid.box_max.x > g->box_min.x && g->box_max.x > o->grid.box_min.x)) continue;
        for (int& hp : o->DamagedSkeletonHP) hp = -1;
      }
  }

  // 2. The group sway.
  g->group_swaying = 0;
  if (b->BuildingGroup)
    for (int i = 0; i < scene->building_count && !g->group_swaying; i++) {
      const Building* o = &scene->buildings[i];
      if (o != b && o->BuildingGroup && strcasecmp(o->BuildingGroup, b->BuildingGroup) == 0 && o->grid.sway_left > 0.0f)
        g->group_swaying = 1;
    }

  // 3, 4. The grid steps; the flags follow.
  bdmg_collapse_step(g, dt);
  step_flags(scene, b, index, flag_ticks);

  // 5. Movement.
  int state = g->state;
  int moves = !(g->sinking_storey < 0 && !(g->sway_left > 0.0f) && !(bdmg_sink_offset(g) > 0.0f) &&
                (state == BUILDING_STANDING || state == BUILDING_LOSING_STOREY));
  // Rubble that no longer sinks or sways "moves" every step to the place it already has: the
  // placement, the wall meshes and the lighting of the first such step are kept.
  const int still = lies_still(g);
  const int placed_still = still && b->still_placed;
  if (!still) b->still_placed = b->still_lit = 0;
  if ((moves || b->moving_last_step || g->geometry_dirty) && !placed_still) {
    move_building(scene, b);
    b->still_placed = still;
  }

  // 6. The lighting pass, throttled.
  int wanted = moves || b->moving_last_step || g->geometry_dirty || b->rebuild_request_frame >= 0;
  if (!wanted) wanted = neighbours_changed(scene, b);
  if (wanted && rebuild_due(scene, &b->rebuild_request_frame)) {
    // A repeat is skipped but spends the budget as before, so the others keep their turns.
    if (!(b->still_lit && placed_still && !neighbours_changed(scene, b) && lit_parts_fixed(scene, b))) {
      building_rebuild_geometry(scene, b, 1);
    }
    b->still_lit = still;
    g->ground_row_changed = 1;
  }

  // 7. The ground-floor decal, on the same budget.
  if ((g->ground_row_changed || b->decal_request_frame >= 0) && rebuild_due(scene, &b->decal_request_frame)) {
    // The scorch comes with a ground-floor hit, not with every refresh (a rebuild asks for one):
    // else a building would scorch by its last hit, or by the origin before any, over and over.
    if (g->ground_hit_flag) building_scorch_ground(scene, b);
    g->ground_hit_flag = 0;
    g->ground_row_changed = 0;
    building_update_ground_decal(scene, b);
  }

  // 8. Ground-floor hits.
  for (int i = 0; i < g->ground_hit_count && i < BDMG_MAX_GROUND_HITS && b->effect_wall_small; i++) {
    const float at[3] = {g->ground_hits[i].x, g->ground_hits[i].y, g->ground_hits[i].z};
    world_queue_effect(scene, b->effect_wall_small, at, DEBRIS_DIRECTION);
  }

  // 9. Damage events to the scoring.
  hand_on_events(scene, b, index, scorer);

  // 10. Collapse effects.
  if (g->fall_started || g->storey_dropped) {
    for (int c = 1; c < g->front_columns && b->effect_floor_large; c += 2) {
      const float at[3] = {g->box_min.x + 5.0f * (float)c, g->box_min.y, g->box_min.z};
      world_queue_effect(scene, b->effect_floor_large, at, DEBRIS_DIRECTION);
    }
    if (g->fall_started) {
      Vec3 c = building_centre(b);
      const float at[3] = {c.x, c.y - 5.0f, 0.0f};
      world_queue_effect(scene, PRE_COLLAPSE_EFFECT, at, DEBRIS_DIRECTION);
    }
    g->fall_started = 0;
    g->storey_dropped = 0;
  }

  // 11. Window openings.
  const ShapeMesh* overlay = b->wall[WALL_OPENINGS].mesh;
  if (overlay && (g->opening_count > 0 || overlay->vertex_count > 0)) building_update_openings(b);

  if (g->geometry_dirty && b->wall[WALL_FACADE].mesh) {
    // 12. The overlays and the debris of changed cells.
    // A cell or crack changed after this step's move is placed by the next one.
    const int cells_changed = g->cells_changed;
    if (cells_changed) b->facade_placed.made = 0;
    g->geometry_dirty = 0;
    g->cells_changed = 0;
    make_walls(scene, b);
    queue_cell_debris(scene, b, index);
    // 13. A lost storey: what the storey held goes with it.
    if (g->sinking_storey >= 1 && g->storeys_lost != b->last_storeys_lost) {
      storey_lost(scene, b, index);
      b->last_storeys_lost = g->storeys_lost;
    }
    // 15. The highest level each front window has shown; a window newly broken closes its
    // occupant's slot, lets the people beside it fall and releases what hides behind it.
    for (int s = 0; s < g->storey_count; s++) {
      int row = g->storey_rows[s];
      if (row < 0 || row >= BDMG_MAX_ROWS) continue;
      for (int c = 0; c < g->front_columns; c++) {
        int cell = bdmg_cell_index(g, BDMG_FACE_FRONT, c);
        if (cell < 0) continue;
        uint8_t level = g->cells[row][cell].level;
        if (!(level > 1 && level > b->seen_levels[row][cell])) continue;
        const uint8_t seen = b->seen_levels[row][cell];
        b->seen_levels[row][cell] = level;
        if (g->sinking_storey >= 1 && s == g->sinking_storey - 1) continue;
        occupants_window_broken(scene, index, s, c, level);
        if (seen == 0) powerup_on_cell_damaged(scene->edibles, index, row, c, level, g->state);
      }
    }
    // 16, 17. Texture rows and floor frames.
    // The texture rows follow the cells' levels only.
    if (cells_changed || g->cells_changed || !b->facade_rows_made) building_set_facade_rows(b);
    b->facade_rows_made = 1;
    show_floor_frames(scene, b);
  } else if (moves && !placed_still && !walls_current(b)) {
    // 18.
    make_walls(scene, b);
  }
  // 14. The step a building starts cracking is told once; the state as last seen. Told outside
  // the wall steps: a building without a wall item would otherwise keep its rockets standing.
  if (g->state == BUILDING_CRACKING && b->last_state != BUILDING_CRACKING && scorer && scorer->cracking)
    scorer->cracking(scorer->user, index);
  b->last_state = g->state;
  // 19.
  b->moving_last_step = moves;
}

}  // namespace

int buildings_update(WorldScene* scene, float dt, const BuildingScorer* scorer) {
  if (!scene) return 0;
  // 1. Water at a fixed tick.
  float acc = scene->water_accumulator + dt;
  scene->water_accumulator = acc < BUILDINGS_TICK_CAP ? acc : BUILDINGS_TICK_CAP;
  while (scene->water_accumulator >= WATER_STEP) {
    for (int i = 0; i < scene->water_count && i < WORLD_MAX_WATER_SURFACES; i++) water_update(scene->water[i], WATER_STEP);
    scene->water_accumulator -= WATER_STEP;
  }
  // 2. The flags' ticks.
  acc = scene->flag_accumulator + dt;
  scene->flag_accumulator = acc < BUILDINGS_TICK_CAP ? acc : BUILDINGS_TICK_CAP;
  int ticks = 0;
  while (scene->flag_accumulator >= BUILDINGS_FLAG_TICK) {
    scene->flag_accumulator -= BUILDINGS_FLAG_TICK;
    ticks++;
  }
  // 3. A new frame of the rebuild budget.
  scene->building_frame++;
  scene->building_rebuilt_this_frame = 0;
  // 4. Each building, until the block has been left.
  for (int i = 0; i < scene->building_count && !scene->buildings_frozen; i++)
    update_building(scene, &scene->buildings[i], i, dt, ticks, scorer);
  return scene->building_count;
}

void buildings_set_up_lights(WorldScene* scene, PropertySet lighting) {
  if (!scene) return;
  const RenderScene* r = &scene->render;
  const float white[3] = {1.0f, 1.0f, 1.0f};
  building_lighting_setup(&scene->building_lights, r->light_count > 0 ? r->ambient : white, r->light_count,
                          r->light_directions, r->light_colors, props_find_distance(lighting, "RampStart", 0.0f),
                          props_find_distance(lighting, "RampEnd", 0.0f), props_find_distance(lighting, "RampIntensity", 0.0f));
}

void buildings_prepare(WorldScene* scene, PropertySet lighting) {
  if (!scene) return;
  buildings_set_up_lights(scene, lighting);
  for (int i = 0; i < scene->building_count; i++) {
    Building* b = &scene->buildings[i];
    b->neighbours[0] = b->neighbours[1] = -1;
    if (b->grid.row != 0) {
      for (int k = 0; k < scene->building_count && b->neighbours[0] < 0; k++)
        if (scene->buildings[k].grid.row == 0 && scene->buildings[k].grid.box_min.x > b->grid.box_min.x)
          b->neighbours[0] = k;
      for (int k = 0; k < scene->building_count && b->neighbours[1] < 0; k++)
        if (k != i && scene->buildings[k].grid.row != 0 && scene->buildings[k].grid.box_min.x >= b->grid.box_max.x)
          b->neighbours[1] = k;
    }
    building_collect_instances(scene, b);
    building_make_crack_decal(scene, b);
  }
  for (int i = 0; i < scene->surrounding_building_count; i++)
    building_collect_instances(scene, &scene->surrounding_buildings[i]);
  for (int i = 0; i < scene->building_count; i++) {
    Building* b = &scene->buildings[i];
    building_rebuild_geometry(scene, b, 1);
    int front = (b->shadow_bits & BUILDING_SHADE_FRONT) != 0, right = (b->shadow_bits & BUILDING_SHADE_RIGHT) != 0;
    if ((front || right) && trace_on(TRACE_ALL))
      printf("building %u (x %.0f .. %.0f): its %s%s%s in the shadow of building %d / %d\n", (unsigned)i,
             b->grid.box_min.x, b->grid.box_max.x, front ? "front" : "", front && right ? " and " : "",
             right ? "right face" : "", b->neighbours[0], b->neighbours[1]);
  }
  for (int i = 0; i < scene->surrounding_building_count; i++)
    building_rebuild_geometry(scene, &scene->surrounding_buildings[i], 0);
}

float buildings_sway_offset(const WorldScene* scene, int building) {
  if (!scene || building < 0 || building >= scene->building_count) return 0.0f;
  return bdmg_sway(&scene->buildings[building].grid);
}

int buildings_box(const WorldScene* scene, int building, float box[6]) {
  if (!scene || !box || building < 0 || building >= scene->building_count) return -1;
  const DamageGrid* g = &scene->buildings[building].grid;
  const float top_base = bdmg_storey_base(g, g->storey_count);
  box[0] = g->box_min.x, box[1] = g->box_min.y, box[2] = g->box_min.z;
  box[3] = g->box_max.x, box[4] = g->box_max.y;
  box[5] = g->state == BUILDING_RUBBLE ? g->box_min.z : g->box_min.z + top_base;
  return 0;
}

int building_region(const WorldScene* scene, int building, WorldBuildingRegion* out) {
  if (!scene || !out || building < 0 || building >= scene->building_count) return -1;
  building_grid_region(&scene->buildings[building].grid, out);
  return 0;
}

int building_cell_info(const WorldScene* scene, int building, int row, int column, WorldCellInfo* out) {
  if (!scene || !out || building < 0 || building >= scene->building_count) return -1;
  const DamageGrid* g = &scene->buildings[building].grid;
  int cell = bdmg_cell_index(g, BDMG_FACE_FRONT, column);
  int storey = row >= 0 && row < BDMG_MAX_ROWS ? bdmg_storey_index(g, row) : -1;
  if (cell < 0 || storey < 0) return -1;
  float base = 0.0f, height = 0.0f;
  bdmg_storey_band(g, storey, &base, &height);
  out->level = g->cells[row][cell].level;
  out->position[0] = g->box_min.x + 5.0f * (float)column + 2.5f;
  out->position[1] = g->box_min.y;
  out->position[2] = g->box_min.z + base;
  out->sway_time = g->sway_left;
  out->sway = bdmg_sway(g);
  return 0;
}

int buildings_summaries(const WorldScene* scene, BuildingSummary* out, int max) {
  if (!scene || !out) return 0;
  int n = 0;
  for (int i = 0; i < scene->building_count && n < max; i++) {
    const DamageGrid* g = &scene->buildings[i].grid;
    BuildingSummary* s = &out[n++];
    s->box_min = g->box_min;
    s->box_max = g->box_max;
    s->front_columns = g->front_columns;
    s->not_standing = g->state == BUILDING_RUBBLE || g->state > BUILDING_LOSING_STOREY;
    s->storey_rows = g->storey_rows;
    s->storey_count = g->storey_count;
  }
  return n;
}

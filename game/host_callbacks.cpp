/*
 * Answers the questions the world modules ask through their callback records, by reading the one
 * running Game. The host_ops_fill functions put callbacks and the Game pointer into a module's
 * record; the callbacks get that pointer back as ctx, and small helpers turn it into the World,
 * its files or its model index, or null. Cell queries go through cell_info and cell_position; node
 * queries first turn the caller's record pointer into an object index. Success is 1 in the node
 * and cell position callbacks but 0 in the cell helpers and the backdrop's bounds, so check each
 * function's own rule.
 */
#include "game/host_callbacks.h"

#include <cmath>
#include <cstdio>

#include "common/trace.h"
#include "model/instance.h"
#include "building/backdrop.h"
#include "building/building.h"
#include "building/buildings.h"
#include "common/rng.h"
#include "game/block_setup.h"
#include "game/event_dispatch.h"
#include "game/flow_hooks.h"
#include "game/game.h"
#include "military/ai_objects.h"
#include "military/unit_queries.h"
#include "military/units.h"
#include "render/fx/effect_manager.h"
#include "street/edibles.h"
#include "street/traffic.h"
#include "world/attachments.h"
#include "world/collision.h"
#include "world/flow_director.h"
#include "world/world.h"
#include "world/world_files.h"

// The bosses mark a destroyed generator in the world's flags by an index below their own count.
static_assert(AI_PLAY_VALUES <= WORLD_GENERATOR_FLAGS, "every generator index has a world flag");

namespace {

Game* game_of(void* ctx) { return (Game*)ctx; }

// The null test has to come before the member access: the World sits inside the Game, so an
// address formed from a null Game need not be null and would get past the callers' checks.
World* world_of(void* ctx) { return ctx ? &game_of(ctx)->world : nullptr; }

WorldFiles* files_of(void* ctx) { return ctx ? world_of(ctx)->files : nullptr; }

// Null without a game or without city files, which the model queries below turn into their
// not-found answer. The index is part of the WorldFiles and is good only as long as they are.
const ModelNameIndex* models_of(void* ctx) {
  WorldFiles* f = files_of(ctx);
  return f ? &f->models : nullptr;
}

float dot3(const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// The cell behind a window, when the building exists, the row is one of its grid rows and the
// building module knows the cell (its storey still stands); its position is the items' cell
// position.
int cell_info(void* ctx, int32_t building, int32_t row, int32_t column, WorldCellInfo* out) {
  World* w = world_of(ctx);
  // The building index must be checked before the next line uses it on the array. Of the columns
  // only negative ones are refused here; the upper end is up to building_cell_info.
  if (!w || building < 0 || building >= w->scene.building_count || row < 0 || column < 0) return -1;
  const Building* b = &w->scene.buildings[building];
  // A row keeps its number when storeys below it are lost: it is bounded by the rows the
  // building was made with, not by the storeys standing now.
  if (row >= b->grid.storeys_at_creation || building_cell_info(&w->scene, building, row, column, out) != 0) return -1;
  Vec3 at;
  // position[2] still holds the height from building_cell_info and goes in relative to the
  // building's base: z 112 over a box_min.z of 100 is passed as 12. The assignments below
  // overwrite it, so this read must come first.
  building_cell_position(b, column, out->position[2] - b->grid.box_min.z, &at);
  out->position[0] = at.x;
  out->position[1] = at.y;
  out->position[2] = at.z;
  return 0;
}

// The position of a window cell: any column of the row has one, also past the front face,
// where the row's first cell stands for the storey.
int cell_position(void* ctx, int32_t building, int32_t row, int32_t column, WorldCellInfo* out) {
  const World* w = world_of(ctx);
  // The building range is tested here too, because this array access runs before cell_info makes
  // its own checks. With front_columns 6, column 5 is looked up as it is and column 6 already
  // counts as past.
  const bool past = w && column >= 0 && building >= 0 && building < w->scene.building_count &&
                    column >= w->scene.buildings[building].grid.front_columns;
  if (cell_info(ctx, building, row, past ? 0 : column, out) != 0) return -1;
  // Five units in x per column, counted from cell 0: column 8 on a front of 6 lies 40 units from
  // the first cell. Everything else in out stays that of cell 0.
  if (past) out->position[0] += 5.0f * (float)column;
  return 0;
}

// The backdrop loads through the resolver record: its set lookup by name and its bounds.
PropertySet backdrop_find_set(void* user, const char* name) {
  const BackdropResolver* r = (const BackdropResolver*)user;
  PropertySet out{};
  // The lookup returns a pointer to its result, copied here because this function hands the handle
  // back by value.
  return r->find_set ? *r->find_set(&out, r->ctx, name) : out;
}

int backdrop_model_bounds(void* user, const char* model, Vec3* low, Vec3* high) {
  const BackdropResolver* r = (const BackdropResolver*)user;
  return r->model_bounds ? r->model_bounds(r->ctx, model, low, high) : -1;
}

const char* or_text(const char* s, const char* none) { return s ? s : none; }

// The index of a module's object from the record the module passes: its position among the
// module's objects, which the attachment pass also reads (*object), -1 when none.
template <typename Record, typename Module>
int object_index(Module* module, const void* record, const Record* (*get)(const Module*, int),
                 int (*attach)(Module*, int, AttachObject*), AttachObject* object) {
  if (!module || !record) return -1;
  // attach fills *object before the comparison, so on a match it already describes the found
  // record; on a miss it holds the last object and is cleared. Records are compared by address, so
  // a copy of one is not found.
  for (int i = 0; attach(module, i, object) == 0; i++)
    if (get(module, i) == record) return i;
  *object = AttachObject{};
  return -1;
}

}  // namespace

// The braces fill the record by position, so the order must follow the members of the record's
// type; the same goes for the fill functions below. The Game goes in last, as the context the
// callbacks cast back.
void host_ops_fill_street(StreetHostOps* ops, Game* g) {
  *ops = StreetHostOps{world_cb_model_bounds_box, world_cb_model_bounds_sphere, world_cb_find_set, g};
}

// The plain and the swayed cell position have the same signature, so the compiler would not notice
// if these two entries changed places.
void host_ops_fill_edibles(EdiblesHostOps* ops, Game* g) {
  *ops = EdiblesHostOps{world_cb_find_set_in_file, world_cb_cell_kind, world_cb_cell_position,
                        world_cb_cell_position_sunk, nullptr, g};
}

// Units get the constant zero clip length, while the parade's record gets the real lookup.
void host_ops_fill_units(UnitHostOps* ops, Game* g) {
  *ops = UnitHostOps{world_cb_find_set_in_file,    world_cb_zero_clip_length, world_cb_unit_node,
                     world_cb_model_bounds_box,    world_cb_model_bounds_sphere, world_cb_point_in_view,
                     world_cb_effect_info,         g};
}

void host_ops_fill_traffic(TrafficHostOps* ops, Game* g) {
  *ops = TrafficHostOps{world_cb_find_set_in_file, world_cb_model_bounds_box, world_cb_model_bounds_sphere,
                        world_cb_vehicle_node,     world_cb_effect_info,      g};
}

void host_ops_fill_parade(ParadeHostOps* ops, Game* g) {
  *ops = ParadeHostOps{world_cb_find_set_in_file, world_cb_model_bounds_box, world_cb_model_bounds_sphere, nullptr,
                       world_cb_clip_length, g};
}

void host_ops_fill_rail(RailHostOps* ops, Game* g) {
  *ops = RailHostOps{world_cb_find_set_in_file, world_cb_model_bounds_box, world_cb_model_bounds_sphere, g};
}

void host_ops_fill_ai(AiHostOps* ops, Game* g) {
  // The AI's record points straight at the World's generator flags and counter, so marks made
  // there need no callback. Both are null for a null game; otherwise the record must not outlive
  // the Game.
  World* w = g ? &g->world : nullptr;
  *ops = AiHostOps{world_cb_find_set_in_file,
                   world_cb_zero_clip_length,
                   world_cb_boss_node,
                   world_cb_model_bounds_box,
                   world_cb_model_bounds_sphere,
                   world_cb_point_in_view,
                   world_cb_load_weapon,
                   world_cb_fire_weapon,
                   w ? w->generator_flags : nullptr,
                   w ? &w->generator_counter : nullptr,
                   g};
}

void host_ops_fill_flow(FlowHostOps* ops, Game* g) {
  *ops = FlowHostOps{world_cb_find_set_in_file, nullptr, world_cb_reveals_done, world_cb_block_begun,
                     world_cb_backdrop_push,    world_cb_block_loads, g};
}

// The bounds entry is the backdrop's own variant, which returns 0 for found where the other
// records' bounds callbacks return 1.
void host_ops_fill_backdrop(BackdropResolver* resolver, Game* g) {
  *resolver = BackdropResolver{world_cb_find_set, world_cb_backdrop_bounds, g};
}

PropertySet* world_cb_find_set(PropertySet* out, void* ctx, const char* set_name) {
  return world_cb_people_find_set(out, files_of(ctx), set_name);
}

PropertySet* world_cb_find_set_in_file(PropertySet* out, void* ctx, const char* file_name, const char* set_name) {
  WorldFiles* f = files_of(ctx);
  // Even without files *out is written and returned, so a caller may dereference the returned
  // pointer.
  if (!f) {
    *out = PropertySet{};
    return out;
  }
  return world_files_find_set_in(out, f, file_name, set_name);
}

PropertySet* world_cb_people_find_set(PropertySet* out, void* files, const char* set_name) {
  if (!files) {
    *out = PropertySet{};
    return out;
  }
  return world_files_find_set(out, (WorldFiles*)files, set_name);
}

int32_t world_cb_model_bounds_box(void* ctx, const char* model, Vec3* low, Vec3* high) {
  const ModelNameIndex* m = models_of(ctx);
  // model_bounds_box reports success as 0 and this callback as 1, hence the comparison; a missing
  // index gives 0 without a lookup.
  return m && model_bounds_box(m, model, low, high) == 0 ? 1 : 0;
}

int32_t world_cb_model_bounds_sphere(void* ctx, const char* model, Vec3* centre, float* radius) {
  const ModelNameIndex* m = models_of(ctx);
  return m && model_bounds_sphere(m, model, centre, radius) == 0 ? 1 : 0;
}

int32_t world_cb_backdrop_bounds(void* ctx, const char* model, Vec3* low, Vec3* high) {
  return world_cb_model_bounds_box(ctx, model, low, high) ? 0 : -1;
}

float world_cb_clip_length(void* ctx, const char* clip, const char* skeleton) {
  const ModelNameIndex* m = models_of(ctx);
  return m ? anim_clip_length(m, clip, skeleton) : 0.0f;
}

float world_cb_zero_clip_length(void*, const char*, const char*) { return 0.0f; }

int32_t world_cb_cell_kind(void* ctx, int32_t building, int32_t row, int32_t column) {
  WorldCellInfo c{};
  // Uses cell_info directly, so a column past the front face is not replaced by cell 0 as it is
  // for positions. The level counts only on success, since the zeroed c would otherwise pass for
  // level 0.
  return cell_info(ctx, building, row, column, &c) == 0 ? c.level : -1;
}

int32_t world_cb_cell_position(void* ctx, int32_t building, int32_t row, int32_t column, Vec3* out) {
  WorldCellInfo c{};
  // On failure *out is left as it was, so the caller has to test the result first.
  if (cell_position(ctx, building, row, column, &c) != 0) return 0;
  *out = {c.position[0], c.position[1], c.position[2]};
  return 1;
}

int32_t world_cb_cell_position_sunk(void* ctx, int32_t building, int32_t row, int32_t column, Vec3* out) {
  WorldCellInfo c{};
  // A building at rest answers 0 just like a missing cell, so the result does not tell the two
  // apart. A cell at x 40 with a sway of 1.5 comes out at 41.5.
  if (cell_position(ctx, building, row, column, &c) != 0 || !(c.sway_time > 0.0f)) return 0;
  *out = {c.position[0] + c.sway, c.position[1], c.position[2]};
  return 1;
}

int32_t world_cb_point_in_view(void* ctx, const float* point, float margin) {
  const World* w = world_of(ctx);
  if (!w || !point) return 0;
  // The camera pose: position, right, forward, up, vertical field of view in radians.
  const float* pose = w->camera_pose;
  const float d[3] = {point[0] - pose[0], point[1] - pose[1], point[2] - pose[2]};
  // Depth along the camera's forward axis. A point behind the camera is refused only beyond
  // margin, so a sphere of that radius still touching the camera's plane goes on to the side
  // tests.
  float a = dot3(pose + 6, d);
  if (a < -margin) return 0;
  float half = pose[12] > 0.0f ? pose[12] / 2.0f : VIEW_DEFAULT_HALF_ANGLE;
  // Half the view's height at that depth; the minimum depth keeps it positive for points at or
  // just behind the camera. At depth 10 and a half angle of 0.5 it is about 5.46, and the 4:3
  // shape allows about 7.28 to either side, each widened by margin.
  float reach = (a > VIEW_MIN_DEPTH ? a : VIEW_MIN_DEPTH) * std::tan(half);
  return std::fabs(dot3(pose + 3, d)) - margin <= 4.0f * reach / 3.0f && std::fabs(dot3(pose + 9, d)) - margin <= reach
             ? 1
             : 0;
}

int32_t world_cb_effect_info(void* ctx, const char* name, Vec3* direction, float* radius, float* reach,
                             float* lifetime, int32_t* relative) {
  const World* w = world_of(ctx);
  if (!w || !w->effect_manager || !w->effect_manager->library || !name) return 0;
  EffectRod rod;
  if (!fxlib_bounds(w->effect_manager->library, name, &rod)) return 0;
  // Outputs are written only after the lookup succeeded, and a null pointer skips that one value.
  if (direction) *direction = {rod.direction[0], rod.direction[1], rod.direction[2]};
  // The callers' growth value is the rod's speed (its fourth number), not its particle radius.
  if (radius) *radius = rod.speed;
  if (reach) *reach = rod.reach;
  if (lifetime) *lifetime = rod.longest_cycle;
  if (relative) *relative = rod.loops;
  return 1;
}

int32_t world_cb_load_weapon(void* ctx, Weapon* weapon, PropertySet set) {
  World* w = world_of(ctx);
  if (!w || !w->units) return 0;
  return units_weapon_load(w->units, weapon, set);
}

void world_cb_fire_weapon(void* ctx, Weapon* weapon, int32_t may_fire, const float* muzzle, const float* direction,
                          const Mat4* frame, int32_t target, float dt, uint32_t owner_tag) {
  World* w = world_of(ctx);
  if (!w || !w->units) return;
  // Keeps the low 24 bits of the owner tag and replaces the top byte with the AI kind: with kind
  // 8, 0x03000012 becomes 0x08000012.
  uint32_t tag = (owner_tag & 0xFFFFFFu) | ((uint32_t)COLLIDER_AI << 24);
  units_weapon_fire_for(w->units, weapon, may_fire, muzzle, direction, frame, target, dt, tag);
}

int32_t world_cb_spawn_unit(void* ctx, const char* name, const float* position) {
  World* w = world_of(ctx);
  // Failure is -1 because 0 can be a unit's index.
  if (!w || !w->units || !name) return -1;
  return units_spawn_at(w->units, name, position);
}

int32_t world_cb_unit_node(void* ctx, const void* record, const char* node, Mat4* out) {
  World* w = world_of(ctx);
  AttachObject unit{};
  int i = -1;
  // World, unit manager and record are tested in the loop condition, so when one is missing i
  // stays -1 and control still reaches the trace line.
  for (int k = 0; w && w->units && record && k < units_count(w->units) && i < 0; k++)
    if (units_get(w->units, k) == record) i = k;
  if (i >= 0 && units_attach_object(w->units, i, &unit) != 0) unit = AttachObject{};
  int found = 0;
  // The scene's attachment is asked first; attach_model_node_matrix runs only when that has no
  // such node.
  if (i >= 0 && out) {
    // The unit's model is attached on its first lookup, so a node is found before it is drawn.
    found = attach_node_matrix_unit(&w->scene, i, node, out) == 0 || attach_model_node_matrix(w, i, &unit, node, out) == 0;
  }
  if (trace_on(TRACE_NODES))
    std::printf("  %s node %s: %s (%s, %s)\n", or_text(unit.name, "?"), or_text(node, ""), found ? "found" : "not found",
                or_text(unit.model, "-"), or_text(unit.clip, "-"));
  return found;
}

int32_t world_cb_vehicle_node(void* ctx, const void* record, const char* node, Mat4* out) {
  World* w = world_of(ctx);
  if (!w || !w->traffic) return 0;
  AttachObject vehicle{};
  // The scene's attachments go by object index, so the record must be turned into one first; an
  // unknown record gives -1 and found stays 0.
  const int i = object_index<Vehicle>(w->traffic, record, traffic_get, traffic_attach_object, &vehicle);
  const int found = i >= 0 && out && attach_node_matrix_vehicle(&w->scene, i, node, out) == 0;
  if (trace_on(TRACE_NODES))
    std::printf("  %s node %s: %s\n", or_text(vehicle.name, "?"), or_text(node, ""), found ? "found" : "not found");
  return found;
}

int32_t world_cb_boss_node(void* ctx, const void* record, const char* node, Mat4* out) {
  World* w = world_of(ctx);
  // With no AI objects the lookup ends before the trace line and prints nothing.
  if (!w || !w->ai || ai_object_count(w->ai) <= 0) return 0;
  int i = 0;
  const int n = ai_object_count(w->ai);
  while (i < n && ai_get_object(w->ai, i) != record) i++;
  AttachObject object{};
  if (i < n) ai_attach_object(w->ai, i, &object);
  // i equal to n means the record was not found; testing that first keeps an index past the end
  // out of the attachment lookup.
  const int found = i < n && out && attach_node_matrix_ai(&w->scene, i, node, out) == 0;
  if (trace_on(TRACE_NODES))
    std::printf("  %s node %s: %s\n", or_text(object.name, "?"), or_text(node, ""), found ? "found" : "not found");
  return found;
}

int32_t world_cb_block_loads(void* ctx, const char* block) {
  Game* g = game_of(ctx);
  return g ? game_block_loads(g, block) : 0;
}

int32_t world_cb_block_begun(void* ctx, const char* block) {
  Game* g = game_of(ctx);
  if (!g) return 0;
  World* w = &g->world;
  // The index is compared with current_block below, so this must run while that still names the
  // block being left. The same block again, or an unknown name, gives load 0.
  const int index = world_find_block(w, block);
  BackdropResolver resolver;
  host_ops_fill_backdrop(&resolver, g);
  // The host points at the local resolver, so neither may be used after this function returns.
  const BackdropHost host{backdrop_find_set, backdrop_model_bounds, &resolver};
  // Another block begins: the rubble of the current one becomes the backdrop behind it.
  const int load = block && index >= 0 && index != w->current_block;
  return backdrop_load(&g->backdrop, w->scene.block_definition, load, &host);
}

int32_t world_cb_backdrop_push(void* ctx, const float* centre, float radius, float* out) {
  Game* g = game_of(ctx);
  if (!g || !centre || !out) return 0;
  // With a flow director the push draws from the shared sequence, which then goes on from
  // where the push left it.
  uint32_t* shared = g->world.flow ? rng_seed_ptr() : nullptr;
  if (shared) g->backdrop.seed = *shared;
  const Vec3 at = {centre[0], centre[1], centre[2]};
  Vec3 target{};
  const int r = backdrop_collide(&g->backdrop, &at, radius, &target);
  // Copied back on a miss as well, so numbers drawn by a push that found nothing are not drawn
  // again. out is written only on a hit.
  if (shared) *shared = g->backdrop.seed;
  if (r) {
    out[0] = target.x;
    out[1] = target.y;
    out[2] = target.z;
  }
  return r;
}

int32_t world_cb_reveals_done(void* ctx) {
  Game* g = game_of(ctx);
  // Without a game the reveals count as done, so a caller waiting for them is not held up.
  return g ? game_reveals_done(g) : 1;
}

// Buildings described for the cryotube trace.
static constexpr int CRYOTUBE_SUMMARIES = 64;

void world_place_cryotubes(Game* g) {
  World* w = &g->world;
  const int count = w->pending_cryotube_count < WORLD_MAX_CRYOTUBES ? w->pending_cryotube_count : WORLD_MAX_CRYOTUBES;
  // Without edibles no entry is tried, yet the list is still emptied at the end.
  for (int i = 0; i < count && w->edibles; i++) {
    const WorldCryotube* c = &w->pending_cryotubes[i];
    if (c->building < 0 || c->building >= w->scene.building_count) continue;
    // Placing comes before the trace test, so tracing changes only what is printed.
    const int r = edibles_place_cryotube(w->edibles, c->building, c->floor, c->cell);
    if (!trace_on(TRACE_ALL)) continue;
    static BuildingSummary summaries[CRYOTUBE_SUMMARIES];
    const int n = buildings_summaries(&w->scene, summaries, CRYOTUBE_SUMMARIES);
    // A building beyond the summaries has none, and its line shows 0 storeys and 0 wide.
    const BuildingSummary* b = c->building < n ? &summaries[c->building] : nullptr;
    std::printf("  cryotube: building %d (%d storeys, %d wide), floor %d, cell %d: %s\n", c->building,
                b ? b->storey_count : 0, b ? b->front_columns : 0, c->floor, c->cell, r >= 0 ? "placed" : "no such cell");
  }
  // Refused entries are dropped too, so a cryotube that found no cell is not tried again.
  w->pending_cryotube_count = 0;
}

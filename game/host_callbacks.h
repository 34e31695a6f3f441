// The host callbacks of the world modules: what they ask of the city's files, the models, the
// buildings' window cells, the camera's view, the effects, the military units' weapons and the
// reveals, answered from the running game. The host context of every callback is the Game
// (the people module's set lookup takes the city's WorldFiles). The HUD's popup projection is
// world_cb_project_to_hud (world/hud_projection.h).
#pragma once
#include <cstdint>

#include "data/props.h"
#include "model/math.h"
#include "world/host_ops.h"

struct Game;
struct WorldFiles;
struct Weapon;

// The records with the game as host context.
void host_ops_fill_street(StreetHostOps* ops, Game* g);
void host_ops_fill_edibles(EdiblesHostOps* ops, Game* g);
void host_ops_fill_units(UnitHostOps* ops, Game* g);
void host_ops_fill_traffic(TrafficHostOps* ops, Game* g);
void host_ops_fill_parade(ParadeHostOps* ops, Game* g);
void host_ops_fill_rail(RailHostOps* ops, Game* g);
void host_ops_fill_ai(AiHostOps* ops, Game* g);
void host_ops_fill_flow(FlowHostOps* ops, Game* g);
void host_ops_fill_backdrop(BackdropResolver* resolver, Game* g);

// Property lookups through the city's files (an empty handle without a city).
PropertySet* world_cb_find_set(PropertySet* out, void* ctx, const char* set_name);
PropertySet* world_cb_find_set_in_file(PropertySet* out, void* ctx, const char* file_name, const char* set_name);
// The people module's lookup: its context is the WorldFiles itself.
PropertySet* world_cb_people_find_set(PropertySet* out, void* files, const char* set_name);

// Model queries: 1 when the model was found, else 0 (the backdrop's: 0 found, -1 not).
int32_t world_cb_model_bounds_box(void* ctx, const char* model, Vec3* low, Vec3* high);
int32_t world_cb_model_bounds_sphere(void* ctx, const char* model, Vec3* centre, float* radius);
int32_t world_cb_backdrop_bounds(void* ctx, const char* model, Vec3* low, Vec3* high);
// Seconds of a clip found by name, else by the skeleton's bind clip; 0 when none.
float world_cb_clip_length(void* ctx, const char* clip, const char* skeleton);
// Always 0: the clip length of the units' and AI objects' records.
float world_cb_zero_clip_length(void* ctx, const char* clip, const char* skeleton);

// A front window cell of a building: its damage level 0..3, or -1 when the building, row or
// column does not exist or the storey is gone.
int32_t world_cb_cell_kind(void* ctx, int32_t building, int32_t row, int32_t column);
// The cell's position at its storey's base: 1, or 0 when it does not exist.
int32_t world_cb_cell_position(void* ctx, int32_t building, int32_t row, int32_t column, Vec3* out);
// As world_cb_cell_position, only while the building sways, moved by its sway in x.
int32_t world_cb_cell_position_sunk(void* ctx, int32_t building, int32_t row, int32_t column, Vec3* out);

// 1 when the point lies in the game camera's 4:3 view pyramid widened by margin.
int32_t world_cb_point_in_view(void* ctx, const float* point, float margin);
#define VIEW_MIN_DEPTH 0.1f
#define VIEW_DEFAULT_HALF_ANGLE 0.5f

// The named effect's direction, radius, reach, lifetime and relative flag: 1, or 0 without an
// effect library or when the name is unknown (nothing written).
int32_t world_cb_effect_info(void* ctx, const char* name, Vec3* direction, float* radius, float* reach,
                             float* lifetime, int32_t* relative);

// The military units' weapons for the bosses: nothing without a unit manager. A boss's shots
// carry its owner tag turned into an AI object's (kind 8).
int32_t world_cb_load_weapon(void* ctx, Weapon* weapon, PropertySet set);
void world_cb_fire_weapon(void* ctx, Weapon* weapon, int32_t may_fire, const float* muzzle, const float* direction,
                          const Mat4* frame, int32_t target, float dt, uint32_t owner_tag);
// The world matrix of a node of a module object's model (the record the module passes names
// the object): 1 when found, else 0 (no module, an unknown record, no such node). A unit's
// model is attached at its first lookup. With GORVATH_NODES each lookup prints a line.
int32_t world_cb_unit_node(void* ctx, const void* unit, const char* node, Mat4* out);
int32_t world_cb_vehicle_node(void* ctx, const void* vehicle, const char* node, Mat4* out);
int32_t world_cb_boss_node(void* ctx, const void* object, const char* node, Mat4* out);
// The flow director's questions: 1 when every hidden monster of the city is revealed; a block
// begins (the backdrop becomes the current block's back-row rubble when another block of the
// city begins, else it is emptied; its building count); a point on the backdrop's rubble
// within radius of the centre (1 and out, else 0); 1 when a block loads now
// (game_block_loads).
int32_t world_cb_reveals_done(void* ctx);
int32_t world_cb_block_begun(void* ctx, const char* block);
int32_t world_cb_block_loads(void* ctx, const char* block);
int32_t world_cb_backdrop_push(void* ctx, const float* centre, float radius, float* out);
// Places the pending cryotubes into the edibles' window cells (while the block has edibles)
// and empties the pending list.
void world_place_cryotubes(Game* g);

// Spawns the military unit of that "Objects1_Props" name: its index, or -1 (no manager, no name).
int32_t world_cb_spawn_unit(void* ctx, const char* name, const float* position);

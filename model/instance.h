// Model instances: models of the city's world bundle placed in the current block, the instance
// table with the shared decoded meshes and the draw list, node lookups, model bounds and clip
// lengths.
#pragma once
#include <cstdint>

#include "data/name_index.h"
#include "data/props.h"
#include "data/shape.h"
#include "model/anim_clip.h"
#include "model/cloth_wind.h"
#include "model/math.h"
#include "model/skeleton.h"

struct Bundle;
struct ClothObject;
struct DeferredPose;
struct PosedNode;

// Longest model name compared (characters); longer names are compared by their start.
enum { MODEL_NAME_MAX = 63 };

// The world bundle with its model-name index: per item, for static (0) and skinned (17)
// shapes the item's name up to its first "|", lower-cased, at most 63 characters; the empty
// text for every other item. The open city keeps one; the lookups below read it. Built with
// it, so that spawning needs no pass over the bundle: the models by name with their shape
// items chained in item order, the skeletons by name, and the clips by name and by the
// skeleton they are bound to.
struct ModelNameIndex {
  const Bundle* bundle;
  char (*names)[MODEL_NAME_MAX + 1];
  uint32_t count;
  NameIndex models;          // model name -> its first shape item
  int32_t* next_shape;       // per item: the next item of the same model name, -1 at the end
  NameIndex skeletons;       // item name -> the first skeleton item (type 3)
  NameIndex bind_clips;      // skeleton name -> the first clip item bound to it (encoding 1)
  NameIndex named_clips;     // item name -> the first clip item of encoding 2
};
// Builds the index of `bundle` (which must outlive it): 0, or -1 on a null bundle or when
// memory runs out.
int model_name_index_build(ModelNameIndex* index, const Bundle* bundle);
void model_name_index_free(ModelNameIndex* index);

enum { INSTANCE_MAX_CHANNELS = 8 };

// A turret's two driven nodes and their current angles (radians), from which an instance's
// channels are made; a null name drives nothing.
struct InstanceTurret {
  const char* rotation_node;
  float rotation;
  const char* elevation_node;
  float elevation;
};

// An extra node rotation: kind 2 about the node's z axis, kind 0 about its x axis.
struct InstanceChannel {
  uint32_t node;
  int32_t kind;
  float angle;               // radians
};

struct ModelInstance {
  Skeleton skeleton;
  Mat4 world_matrix;
  AnimClip own_clip;
  int32_t own_clip_active;
  float own_clip_time_offset;
  Mat4* node_matrices;       // max(node count, 1) entries when the model has a skeleton
  uint32_t root_override_mask;
  float root_override[3];
  float root_turn;           // degrees about z
  PoseBone* pose;
  AnimClip face_clip;
  int32_t face_clip_active;
  double face_clip_phase;
  uint8_t* face_mask;
  PoseBone* overlay_pose;
  float overlay_time;
  float overlay_duration;
  PoseBone* fade_pose;
  float fade_time;
  float fade_duration;
  InstanceChannel channels[INSTANCE_MAX_CHANNELS];
  int32_t channel_count;
  int32_t hidden;
  int32_t posed_every_frame;
  int32_t mirrored;
  PropertySet shadow_data;
  int32_t ambient_override;
  float ambient_color[3];
  // A monster body's node matrices as its last pose made them, each with what it was made from,
  // so that posing remakes only the nodes whose inputs changed; null for anything else.
  PosedNode* posed;
  uint32_t posed_count;
  // A monster body's pose serial: every writer of a body's world_matrix or node_matrices (the
  // posing, the deferred pose's settle, the tail, arm and foot pass, the placing and the scaling
  // of a monster) takes a new one through instance_pose_moved, so that what is worked out from
  // them can be kept until they change. Serials are never handed out twice, so a kept value
  // cannot match another body that comes to lie at the same address; 0 means none yet.
  uint32_t pose_generation;
};

// Gives the instance a pose serial no instance has had (never 0).
inline void instance_pose_moved(ModelInstance* inst) {
  static uint32_t last = 0;
  if (++last == 0) ++last;
  inst->pose_generation = last;
}

// One decoded shape of a bundle, shared by every instance that uses it.
struct SceneMesh {
  ShapeMeshList list;
  const Bundle* bundle;      // holds the materials and textures of the submeshes
};

// The processor-skinning record of a skinned monster or cloth mesh: per vertex of all
// submeshes (in submesh order) the influences and the skinned positions and normals that the
// renderer draws instead of the mesh's own, then the cloth that drives the vertices, if any.
// The animation pass keeps what its last refresh of the item would have skinned from (the
// instance's node matrices and mirror flag) and the cloth's particles; the vertices are made
// from them only when a frame that draws the item is built (skin_state_apply).
struct SkinState {
  uint8_t* bone_bytes;       // 4 per vertex
  float* weights;            // 4 per vertex
  float* positions;          // 3 per vertex, model space
  float* normals;            // 3 per vertex
  uint32_t vertex_count;
  ClothObject* cloth;        // null when the mesh has no cloth
  int32_t* cloth_map;        // per vertex: the particle it follows, -1 none
  int32_t cloth_initialised; // 1 once the cloth was reset to the skinned pose
  ClothWind wind;
  int32_t wind_on;
  float base_wind[3];        // constant wind added to the noise
  int32_t plane_on;          // 1: the cloth stays on the positive side of a plane
  Vec3 plane_normal;
  float plane_offset;
  // Work kept for the next drawn frame.
  Mat4* kept_nodes;          // the instance's node matrices at the last refresh
  int32_t kept_node_count;   // skinning matrices to make from them (at most 256)
  int32_t kept_node_room;
  int32_t kept_mirrored;     // the instance was mirrored
  int32_t skin_pending;      // 1: the vertices lag behind kept_nodes
  float* kept_particles;     // the cloth's positions, then its normals, at the last refresh
  int32_t kept_particle_count;
  int32_t kept_particle_room;
  int32_t cloth_pending;     // 1: the cloth vertices lag behind kept_particles
  // Only the drawing reads the cloth, so the unforced passes step it only while the last frame
  // drew the item; the frame that shows it again puts a cloth left still on its skinned place.
  int32_t cloth_shown;       // 1: the last frame drew the item (0 before any frame)
  int32_t cloth_missed;      // 1: a pass left the cloth still since a frame last showed it
};

// A zero-filled skinning record for every vertex of every submesh of `list` (arrays sized for
// at least one vertex); null when out of memory.
SkinState* skin_state_new(const ShapeMeshList* list);
// Frees the record, its arrays, its cloth map and its cloth. Null does nothing.
void skin_state_free(SkinState* state);

// One mesh of one instance for the renderer.
struct DrawItem {
  uint32_t mesh;             // index into the table's mesh list
  int32_t instance;
  int32_t node;              // -1 for the model root
  Mat4 matrix;               // the mesh's world matrix for this frame
  SkinState* skin;           // processor-skinned vertices, null for rigid meshes
};

// The instance table of a block: its instances, the decoded meshes they share with the map
// from world-bundle items to those meshes, and the draw list. Plain data, all zero when empty;
// an instance's index stays valid for the life of the table.
struct InstanceTable {
  SceneMesh* meshes;
  int32_t mesh_count;
  int32_t mesh_capacity;
  int32_t* item_mesh_map;        // per world-bundle item: mesh index, -1 until decoded
  int32_t item_mesh_map_count;
  ModelInstance* instances;
  int32_t instance_count;
  int32_t instance_capacity;
  DrawItem* draw_items;
  int32_t draw_item_count;
  int32_t draw_item_capacity;
  DeferredPose* deferred;        // per instance: the pose a pass left until something reads it
  int32_t deferred_capacity;
  // The draw items grouped by instance (instance_table_item_index), kept while the table gains
  // no item or instance: an item's instance and skin are set when it is added.
  int32_t* items_first;          // per instance and one more: where its items start in items_by_instance
  int32_t* items_by_instance;    // draw item indices, by instance, each instance's in order
  uint8_t* items_skinned;        // per instance: 1 when one of its draw items is skinned
  int32_t items_indexed;         // the draw item count the grouping was made for (0 none)
  int32_t items_indexed_instances;
  // The instances animated by their own clip or posed every frame, in table order, kept while
  // the table gains no instance and no writer of those two flags marks it stale.
  int32_t* active;
  int32_t active_count;
  int32_t active_listed_instances; // the instance count the list was made for
  int32_t active_stale;            // 1: an instance's clip or posed-every-frame flag was set since
};

// Room for one more instance, mesh or draw item in the table (256, 256 and 1024 at first,
// then doubling); 0, or -1 when out of memory.
int instance_table_grow_instances(InstanceTable* table);
int instance_table_grow_meshes(InstanceTable* table);
int instance_table_grow_draw_items(InstanceTable* table);
// Groups the draw items by their instance (items whose instance is out of range are left out),
// anew only when the table has gained items or instances since the last grouping. 0, or -1
// when out of memory (then there is no grouping).
int instance_table_item_index(InstanceTable* table);
// The list of instances whose own clip is active or that are posed every frame (table order),
// made anew when the table was marked stale or gained instances. 0, or -1 when out of memory.
int instance_table_active_list(InstanceTable* table);
// Sets the instance's posed-every-frame flag and marks the table's active list stale when it was
// not set. Every writer of the flag goes through it (and every installer of an own clip through
// instance_set_own_clip) so that the animation pass walks the instance.
inline void instance_set_posed_every_frame(InstanceTable* table, ModelInstance* inst) {
  if (!inst->posed_every_frame) table->active_stale = 1;
  inst->posed_every_frame = 1;
}
// Makes an opened clip the instance's own (closing the one it had) and marks the table's active
// list stale when the instance was not animated.
inline void instance_set_own_clip(InstanceTable* table, ModelInstance* inst, const AnimClip* clip) {
  if (inst->own_clip_active) anim_clip_close(&inst->own_clip);
  else table->active_stale = 1;
  inst->own_clip = *clip;
  inst->own_clip_active = 1;
}

// Spawns the model `name` at `placement`: the new instance's index, or -1 when the world
// bundle holds no model of that name (then 1 is added to *not_found, when given).
int instance_spawn_model(const ModelNameIndex* models, InstanceTable* table, const char* name,
                         const Mat4* placement, int32_t* not_found);
// World matrix of an instance's node, found by name (case-insensitive) or else by index.
int instance_node_matrix(const InstanceTable* table, int instance, const char* node_name, int node_index,
                         Mat4* out);
// World position of a node from the rest pose: the node's rest rotation and translation
// composed up its parent chain, then the instance's world matrix. 0, or -1 when the index is
// negative or not below the node count.
int instance_node_world_position(const ModelInstance* instance, int node, float out[3]);
// Axis-aligned box of every vertex of the model's static shapes (model space).
int model_bounds_box(const ModelNameIndex* models, const char* name, Vec3* out_min, Vec3* out_max);
// One sphere enclosing the stored spheres of the model's static shapes.
int model_bounds_sphere(const ModelNameIndex* models, const char* name, Vec3* out_centre, float* out_radius);
// Rebuilds the channels from the turrets in order: each rotation node, then each elevation
// node, found by exact name (ASCII case ignored), at most once each and at most
// INSTANCE_MAX_CHANNELS in all; rotations turn about z (kind 2), elevations about x (kind 0).
void instance_set_channels(ModelInstance* instance, const InstanceTurret* turrets, int count);
// Model-space position (not multiplied by the world matrix) of the first bone whose name ends
// with `suffix` (case-sensitive), posed by the instance's own clip at `time` when it is active,
// taken from the bone's mirror partner with x negated when the instance is mirrored. 0, or -1
// when the instance is null, has no bones or no name matches.
int skel_bone_world(const ModelInstance* instance, double time, const char* suffix, float out[3]);
// Sets mask[node] and the entry of every later node whose parent's entry is set (skeletons
// list parents before children, so one pass marks the whole subtree).
void face_mask_subtree(const ModelInstance* instance, int node, uint8_t* mask);

// Duration of a clip found by clip name, else by the bind clip of a skeleton; 0 when none.
float anim_clip_length(const ModelNameIndex* models, const char* clip_name, const char* skeleton_name);

// Frees the instances with their own buffers, the shared meshes, the item-to-mesh map and the
// draw list with every draw item's skin state and its cloth, and empties the table.
void instance_table_free(InstanceTable* table);
// The two halves of instance_table_free, for an owner that frees other things between them: the
// contents (every mesh list, then every draw item's skin state, then every instance's skeleton,
// clips and buffers), then the table's own arrays, which leaves the table empty.
void instance_table_free_contents(InstanceTable* table);
void instance_table_free_arrays(InstanceTable* table);

// The world of the current block: the scene the renderer draws (model instances and their
// meshes, the draw list, lights and fog, sky and ground, the per-frame lists), and beside it
// water, placed objects, guard huts, the monster animation rows, buildings, occupants and
// the people module. Plain data: all zero at program start and after world_destroy.
#pragma once
#include <cstdint>

#include "common/sincos_memo.h"
#include "data/props.h"
#include "model/math.h"
#include "render/render_scene.h"
#include "world/rigid_body.h"

struct Bundle;
struct WaterSurface;
struct WorldFiles;
struct AttachmentRecord;
struct Building;
struct BuildingFlag;
struct Adornment;
struct FootIkRecord;
struct TailChain;
struct OccupantSlot;
struct People;
struct Units;
struct EdiblesManager;
struct Traffic;
struct Rail;
struct ParadeManager;
struct AiManager;
struct BlockLoadHooks;

// Fixed capacities.
enum {
  WORLD_MAX_CHARACTER_BUNDLES = 8,
  WORLD_MAX_WATER_SURFACES = 16,
  WORLD_MAX_ROOF_MISSILES = 16,
  WORLD_MAX_WEATHER = 4,
  WORLD_MAX_QUEUED_EFFECTS = 64,
  WORLD_MAX_OCCUPANT_TYPES = 16,
  WORLD_MAX_MILITARY_TYPES = 16,
  WORLD_MAX_HUTS = 8,
  WORLD_MAX_PLACED_OBJECTS = 256,
  WORLD_MAX_ATTACK_OBJECTS = 4,
  WORLD_MAX_CLOTH_BITS = 16,
  WORLD_MAX_CARGO_GROUPS = 4,
  WORLD_MAX_MONSTER_ROWS = 4,
  WORLD_BLOCK_DEFINITIONS = 3,
};

// A roof missile standing on a building; handed to the traffic module as a vehicle.
struct RoofMissile {
  const char* name;
  float position[3];
  float yaw;                 // radians
  int32_t building;          // -1 when it stands on no building
};

// One entry of the one-shot effect queue that the world step drains.
struct QueuedEffect {
  const char* name;          // never null once queued; points into loaded game data
  float position[3];
  float direction[3];
  int32_t building;          // -1 for none
  int32_t cell_column;
  int32_t cell_storey;
  int32_t debris_flags;
};

// The building light rig: ambient, up to three directional lights and a height ramp.
struct BuildingLightRig {
  float ambient[3];
  Vec3 light_directions[3];
  float light_colors[3][3];
  int32_t light_count;
  float ramp_start;
  float ramp_end;
  float ramp_intensity;
  float ramp_slope;          // intensity / (end - start), 0 when end equals start
};

// A guard hut or marching band; their state lives in the people slot (0 standing, 1 knocked
// off, 2 removed). A knocked-off hut flies as a rigid body.
struct GuardHut {
  PropertySet set;
  float position[3];         // where it was placed; while flying, its instance's position
  int32_t instance;          // -1 until the model is spawned
  int32_t hut;               // 1 guard hut, 0 band
  int32_t people_slot;       // -1 when none
  float velocity[3];         // the knock-back, then the rigid body's velocity
  RigidBody rigid_body;
  BodyPose pose;
  int32_t launched;          // 1 once the rigid body is set up
  int32_t body;              // collision body of the current step, -1 when not registered
  int32_t bounds_known;      // 1 the model's sphere below, -1 the model has none, 0 not looked up yet
  Vec3 bounds_centre;
  float bounds_radius;
};

// One row of the placed-object table.
struct PlacedObject {
  PropertySet template_set;
  PropertySet instance_set;  // empty for attached parts
  int32_t first_instance;
  int32_t instance_end;      // one past the object's last instance
  int32_t building;          // -1 for the block's own objects
  int32_t main_instance;     // the instance shown (-1 none); differs from first after a swap
  int32_t linked_count;      // -1 until the relative matrices were made
  int32_t attack;            // 1 when placed from "AttackObjectInstance|"
  int32_t parent_row;        // -1 or the row this one is attached to
  int32_t attach_point_count;
  Mat4 world_matrix;
  Mat4 relative[4];
  float attach_points[2][3];
};

// A stationary attack object placed from the block's own list.
struct StationaryAttackObject {
  PropertySet instance_set;
  int32_t main_instance;
  int32_t instance_end;
  int32_t anim_state;
  Mat4 relative[4];
};

// Instances made for the "ClothBit|" entries of a set.
struct ClothBitRecord {
  int32_t owner_key;
  int32_t first_instance;
  int32_t end_instance;
  int32_t seen;
  Mat4 matrices[4];
};

// The cargo a crane or truck carries: instances that follow the military unit whose cargo id
// is the owner key (the first instance stays hidden, at most four follow it).
struct CargoGroup {
  int32_t owner_key;
  int32_t first_instance;
  int32_t end_instance;
  int32_t owner_seen;
  Mat4 relative[4];
};

// One monster's animation row: its body instance and everything that drives the body.
// One root sample of a body's own clip and what it was taken from.
struct MonsterRootSample {
  int32_t valid;
  int32_t body;                  // the instance
  const void* nodes;             // its skeleton's nodes
  const void* clip_data;         // its own clip (null: none active)
  const void* clip_tracks;
  double time;
  int32_t result;                // root_pose's node, -1 none
  float position[3];
  Quat rotation;
};

// A node found by its name's suffix, and what it was found in.
#define MONSTER_NODE_MEMOS 4
#define MONSTER_NODE_SUFFIX_MAX 32
struct MonsterNodeMemo {
  int32_t body;                  // the instance
  const void* nodes;             // its skeleton's nodes (null: the memo is empty)
  char suffix[MONSTER_NODE_SUFFIX_MAX];
  int32_t node;                  // skel_node_by_suffix's answer, -1 none
};

struct MonsterAnimSlot {
  int32_t body;                  // instance index, -1 none
  const char* name;              // the monster's name as its spawn was given it (the game's list)
  const char* clip_name;
  Bundle* anim_bundle;
  Bundle* model_bundle;
  void* world_link;              // kept in the row's layout; nothing writes or reads it
  float neck_angle;
  float head_angle;
  int32_t neck_node;
  int32_t head_node;
  float hand_ik_weights[2];
  Vec3 hand_targets[2];
  Mat3 hand_end_rotations[2];
  int32_t arm_chains[2][3];
  int32_t arms_found;
  Mat4 hand_matrices[2];
  Vec3 shoulder_positions[2];
  float arm_reaches[2];
  FootIkRecord* foot_ik;
  TailChain* tail;
  int32_t building;              // -1 none
  // The body's last root samples (mslot_root_at): the monster step asks the same clip times
  // again and again (a step starts where the last one ended).
  MonsterRootSample root_samples[2];
  int32_t root_sample_next;
  // The nodes the game looks up by name every step (the spine, weapon and grab nodes).
  MonsterNodeMemo node_memos[MONSTER_NODE_MEMOS];
  int32_t node_memo_next;
  // The sine and cosine of the headings the body was placed at.
  SinCosCache heading_trig;
};

struct WorldScene {
  RenderScene render;            // what the renderer draws, the world bundle first
  Bundle* character_bundles[WORLD_MAX_CHARACTER_BUNDLES];
  int32_t character_bundle_count;

  // The block's world modules (traffic, rail, edibles, parade, AI and bosses, and the units
  // below) as the scene carries them: set by block set-up beside the World's own pointers and
  // cleared with them; null without them. The buildings and the window occupants reach the units
  // and the hidden items here.
  Traffic* traffic;

  PropertySet block_definitions[WORLD_BLOCK_DEFINITIONS];

  Rail* rail;

  WaterSurface* water[WORLD_MAX_WATER_SURFACES];
  int32_t water_count;

  EdiblesManager* edibles;
  ParadeManager* parade;
  AiManager* ai;

  RoofMissile roof_missiles[WORLD_MAX_ROOF_MISSILES];
  int32_t roof_missile_count;

  const char* weather_names[WORLD_MAX_WEATHER];
  int32_t weather_count;

  int32_t current_building;      // -1 outside building instantiation

  BuildingLightRig building_lights;

  float world_clock;
  const char* music;
  PropertySet block_definition;

  Units* units;
  People* people;                // made by the block load, freed by world_destroy
  WorldFiles* world_files;
  const BlockLoadHooks* load_hooks;  // what the block load was given; null when placing without
                                    // them (no buildings, people, bosses or parades)
  CollisionWorld* collision_world;  // the guard huts' collision world of this step

  QueuedEffect effect_queue[WORLD_MAX_QUEUED_EFFECTS];
  int32_t effect_queue_count;

  AttachmentRecord* attachments;
  int32_t attachment_count;
  // The attachment rows by key: each bucket's first row + 1 (0 for none); the rows of a bucket
  // chain in table order (see AttachmentRecord).
  int32_t attachment_buckets[1024];
  // Per family: one past the highest object index that has a row (0 for none).
  int32_t attachment_index_ends[8];
  // Per family, by object index: the first row + 1 recorded under the object's key (0 for
  // none), for the first attachment_first_row_sizes[family] indices.
  int32_t* attachment_first_rows[8];
  int32_t attachment_first_row_sizes[8];

  PropertySet occupant_types[WORLD_MAX_OCCUPANT_TYPES];
  float occupant_frequencies[WORLD_MAX_OCCUPANT_TYPES];
  int32_t occupant_type_count;
  float fill_rate;
  float spawn_timer;
  float spawn_rate;
  OccupantSlot* occupant_slots;
  int32_t occupant_slot_count;
  int32_t occupants_ready;
  int32_t* spawn_order;
  int32_t spawn_order_length;
  int32_t spawn_soldiers;
  int32_t spawn_civilians;
  const char* military_types[WORLD_MAX_MILITARY_TYPES];
  float military_frequencies[WORLD_MAX_MILITARY_TYPES];
  int32_t military_type_count;
  float military_rates[4];       // NonMilitaryRate, MilitaryStartRate, MilitaryEndRate, MilitaryTimeRange
  float occupant_time_left;
  float occupant_x_range[2];
  int32_t edibles_enabled;

  int32_t* obstacles;            // instance index of each obstacle
  float* obstacle_bounds;        // per obstacle: min x, y, z, max x, y, z
  int32_t obstacle_count;

  GuardHut huts[WORLD_MAX_HUTS];
  int32_t hut_count;

  PlacedObject placed_objects[WORLD_MAX_PLACED_OBJECTS];
  int32_t placed_object_count;

  StationaryAttackObject attack_objects[WORLD_MAX_ATTACK_OBJECTS];
  int32_t attack_object_count;

  ClothBitRecord cloth_bits[WORLD_MAX_CLOTH_BITS];
  int32_t cloth_bit_count;

  // No placement makes a cargo group and no unit carries a cargo id, so this stays empty; the
  // attachments' sync of the groups is kept for data that would fill it.
  CargoGroup cargo_groups[WORLD_MAX_CARGO_GROUPS];
  int32_t cargo_group_count;

  float cloth_step_time;         // seconds of world steps since the last animation pass
  float cloth_clock;             // the running sum of those steps

  int32_t buildings_frozen;
  int32_t own_lists;
  int32_t attack_list;

  int32_t people_count;
  int32_t not_found_count;

  MonsterAnimSlot monster_rows[WORLD_MAX_MONSTER_ROWS];
  int32_t monster_row_count;

  Building* buildings;
  int32_t building_count;
  Building* surrounding_buildings;
  int32_t surrounding_building_count;

  // What the buildings of the block keep beside their records: the pools their adornments,
  // cloth flags, the rest matrices of their instances and their ground decals' bytes take
  // ranges of, the accumulators of the water and flag ticks, and the frame budget of their
  // geometry rebuilds.
  Adornment* adornments;
  int32_t adornment_count;
  int32_t adornment_capacity;
  BuildingFlag* building_flags;
  int32_t building_flag_count;
  int32_t building_flag_capacity;
  Mat4* building_rest_matrices;
  int32_t building_rest_count;
  int32_t building_rest_capacity;
  uint8_t* building_decal_bytes;  // 3 per vertex of each building's ground-floor crack decal
  int32_t building_decal_byte_count;
  int32_t building_decal_byte_capacity;
  float water_accumulator;
  float flag_accumulator;
  int32_t building_frame;
  int32_t building_rebuilt_this_frame;
};

// Queues a one-shot effect that the world step's next drain starts; nothing for a null name or a
// full queue.
void world_queue_effect(WorldScene* scene, const char* name, const float* position, const float* direction);

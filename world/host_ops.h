// The HostOps records through which the world modules of street life and the military, and
// the flow director, reach the rest of the game: per module a fixed order of callback slots,
// then (for the AI module only) two host words, then the host context last. Block set-up
// fills a record just before it makes the module, which copies it; a slot may be null and is
// tested before use. The callbacks themselves belong to the running game (game/host_callbacks.h).
#pragma once
#include <cstdint>

#include "data/props.h"
#include "model/math.h"

struct Weapon;

// Callback types, each with the host context first (the set lookups write their result first).
typedef PropertySet* (*HostFindSetFn)(PropertySet* out, void* ctx, const char* set_name);
typedef PropertySet* (*HostFindSetInFileFn)(PropertySet* out, void* ctx, const char* file_name, const char* set_name);
typedef int32_t (*HostModelBoxFn)(void* ctx, const char* model, Vec3* low, Vec3* high);
typedef int32_t (*HostModelSphereFn)(void* ctx, const char* model, Vec3* centre, float* radius);
typedef float (*HostClipLengthFn)(void* ctx, const char* clip, const char* skeleton);
typedef int32_t (*HostNodeFn)(void* ctx, const void* record, const char* node, Mat4* out);
typedef int32_t (*HostCellKindFn)(void* ctx, int32_t building, int32_t row, int32_t column);
typedef int32_t (*HostCellPositionFn)(void* ctx, int32_t building, int32_t row, int32_t column, Vec3* out);
// May move the point (in and out) and gives the building's whole number of storeys; non-zero
// when it answers.
typedef int32_t (*HostBuildingExtentFn)(void* ctx, int32_t building, Vec3* point, int32_t* storeys);
typedef int32_t (*HostPointInViewFn)(void* ctx, const float* point, float margin);
typedef int32_t (*HostEffectInfoFn)(void* ctx, const char* name, Vec3* direction, float* radius, float* reach,
                                    float* lifetime, int32_t* relative);
// The offset of a food cart above its stand's shape (the flag is 1): non-zero when it answers.
typedef int32_t (*HostAttachmentOffsetFn)(void* ctx, const char* stand_shape, int32_t flag, Vec3* out);
typedef int32_t (*HostLoadWeaponFn)(void* ctx, Weapon* weapon, PropertySet set);
typedef void (*HostFireWeaponFn)(void* ctx, Weapon* weapon, int32_t may_fire, const float* muzzle,
                                 const float* direction, const Mat4* frame, int32_t target, float dt,
                                 uint32_t owner_tag);
// A named script step: the next call delay (0 or less ends it), negative when unknown.
typedef float (*HostRunScriptFn)(void* ctx, const char* name, float step);
typedef int32_t (*HostRevealsDoneFn)(void* ctx);
typedef int32_t (*HostBlockBegunFn)(void* ctx, const char* block);
typedef int32_t (*HostBackdropPushFn)(void* ctx, const float* centre, float radius, float* out);
// 1 when the named block can be loaded now, 0 when its load refuses it.
typedef int32_t (*HostBlockLoadsFn)(void* ctx, const char* block);

struct StreetHostOps {
  HostModelBoxFn model_bounds_box;
  HostModelSphereFn model_bounds_sphere;
  HostFindSetFn find_set;
  void* ctx;
};

struct EdiblesHostOps {
  HostFindSetInFileFn find_set_in_file;
  HostCellKindFn cell_kind;
  HostCellPositionFn cell_position;
  HostCellPositionFn cell_position_sunk;
  HostBuildingExtentFn building_extent;  // never given
  void* ctx;
};

struct UnitHostOps {
  HostFindSetInFileFn find_set_in_file;
  HostClipLengthFn clip_length;
  HostNodeFn node_matrix;
  HostModelBoxFn model_bounds_box;
  HostModelSphereFn model_bounds_sphere;
  HostPointInViewFn point_in_view;
  HostEffectInfoFn effect_info;
  void* ctx;
};

struct TrafficHostOps {
  HostFindSetInFileFn find_set_in_file;
  HostModelBoxFn model_bounds_box;
  HostModelSphereFn model_bounds_sphere;
  HostNodeFn node_matrix;
  HostEffectInfoFn effect_info;
  void* ctx;
};

struct ParadeHostOps {
  HostFindSetInFileFn find_set_in_file;
  HostModelBoxFn model_bounds_box;
  HostModelSphereFn model_bounds_sphere;
  HostAttachmentOffsetFn attachment_offset;  // never given
  HostClipLengthFn clip_length;
  void* ctx;
};

struct RailHostOps {
  HostFindSetInFileFn find_set_in_file;
  HostModelBoxFn model_bounds_box;
  HostModelSphereFn model_bounds_sphere;
  void* ctx;
};

struct AiHostOps {
  HostFindSetInFileFn find_set_in_file;
  HostClipLengthFn clip_length;
  HostNodeFn node_matrix;
  HostModelBoxFn model_bounds_box;
  HostModelSphereFn model_bounds_sphere;
  HostPointInViewFn point_in_view;
  HostLoadWeaponFn load_weapon;
  HostFireWeaponFn fire_weapon;
  int32_t* generator_flags;              // the world's eight generator flags
  int32_t* generator_counter;            // the number the next generator takes
  void* ctx;
};

struct FlowHostOps {
  HostFindSetInFileFn find_set_in_file;
  HostRunScriptFn run_script;            // never given
  HostRevealsDoneFn reveals_done;
  HostBlockBegunFn block_begun;
  HostBackdropPushFn backdrop_push;
  // Asked before the level counts a block after the current one as its next: a block the host
  // cannot load is passed over from then on, as one without a definition is.
  HostBlockLoadsFn block_loads;
  void* ctx;
};

// What the backdrop loads its back-row buildings through: a set lookup by name and the model
// bounds (0 found, -1 not, unlike world_cb_model_bounds_box); rewritten before each use.
struct BackdropResolver {
  HostFindSetFn find_set;
  HostModelBoxFn model_bounds;
  void* ctx;
};

// The effect library: every particle effect of the game's effect texts (bundle items of type
// 20), read with the token dictionary of the disc's boot executable. Read-only once loaded;
// the effect manager starts effects from it and the simulation evaluates its curves.
#pragma once
#include <cstdint>

struct Bundle;
struct BundleItem;

#define FX_DICTIONARY_WORDS 342
#define FX_DICTIONARY_BYTES (FX_DICTIONARY_WORDS * 4)  // the table of word addresses
#define FX_DICTIONARY_VADDR 0x3B1C10u                  // where the boot executable keeps it
#define FX_NAME_SIZE 48                                // names: up to 47 characters
#define FX_LOOKUP_NAME_MAX 63                          // names are cut to this before lookups
#define FX_MAX_CHILDREN 4
#define FX_MAX_LIBRARY_BUNDLES 4
#define FX_EMITTER_MAX_SHAPES 8
#define FX_EMITTER_MAX_TEXTURES 8
#define FX_SHAPE_MAX_PARTS 8
#define FX_CURVE_SLOTS 36
#define FX_CURVE_MAX_PARAMS 6
#define FX_CURVE_MAX_POINTS 255
#define FX_POOL_FIRST_CAPACITY 4096
#define FX_KEY_MAX 255
#define FX_VALUE_MAX 1023
#define FX_DICTIONARY_WORD_MAX FX_VALUE_MAX  // a word never adds more than a value holds
// Emitters a definition may hold: the effect manager's emitter pool (1024) is all one effect
// can ever run. A library holds at most sixteen such pools' worth; "{" past either bound is
// refused with one line and the rest of that text skipped.
#define FX_MAX_DEF_EMITTERS 1024
#define FX_MAX_LIBRARY_EMITTERS (16 * FX_MAX_DEF_EMITTERS)

enum EffectType : int32_t {
  FX_TYPE_UNKNOWN = 0,
  FX_TYPE_PARTICLE = 1,
  FX_TYPE_COMPOSITE = 2,
  FX_TYPE_CAMERASHAKE = 3,
};

enum EffectPriority : int32_t {
  FX_PRIORITY_HIGH = 0,
  FX_PRIORITY_MEDIUM = 1,
  FX_PRIORITY_LOW = 2,
};

// Effect flags (kept, not acted on).
enum : uint32_t {
  FX_EFFECT_ADVANCE_ONLY_WHEN_VISIBLE = 0x1,
  FX_EFFECT_DELETE_WHEN_NOT_VISIBLE = 0x2,
  FX_EFFECT_SUPPOSED_TO_BE_LARGE = 0x4,
};

// Emitter flag word (word 0).
enum : uint32_t {
  FX_EM_AUTO_START = 0x1,
  FX_EM_CYCLE_LOOPS = 0x2,
  FX_EM_LIFETIME_AND_SIZE_LINKED = 0x4,
  FX_EM_STATIONARY = 0x8,
  FX_EM_EMITTER_RELATIVE_PARTICLES = 0x10,
  FX_EM_BREAKS_RELATIVITY_UPON_SHUTDOWN = 0x20,
  FX_EM_END_OF_LIFE_UPON_SHUTDOWN = 0x40,
  FX_EM_EMIT_EMITTERS = 0x80,
  FX_EM_RELATIVE_DISTANCE_LIMIT = 0x100,
  FX_EM_USES_PERCENT_STRETCH_LENGTH = 0x200,
  FX_EM_PROVIDES_COLLISION_ROD = 0x400,
  FX_EM_PREDICTABLE_EMISSION_RATE = 0x800,
  FX_EM_RANDOMIZE_EMITTER_XF = 0x1000,
  FX_EM_ONE_TIME_EMISSION = 0x2000,
  FX_EM_RENDER_AS_DATAPOINTS = 0x4000,
  FX_EM_ELLIPSOIDAL_START_AREA = 0x8000,
  FX_EM_SURFACE_START = 0x10000,
  FX_EM_USE_WORLD_MATRIX = 0x20000,
  FX_EM_USES_DATASET_GENERATOR = 0x40000,
  FX_EM_XF_AGE_NOT_DISTRIBUTION = 0x800000,
  FX_EM_XF_ROTATES_AROUND_X = 0x1000000,
  FX_EM_XF_ROTATES_AROUND_Y = 0x2000000,
  FX_EM_XF_ROTATES_AROUND_Z = 0x4000000,
};

// Particle flag word (word 2).
enum : uint32_t {
  FX_PA_TEST_ZBUFFER = 0x1,
  FX_PA_WRITE_ZBUFFER = 0x2,
  FX_PA_ADDITIVE_ALPHA = 0x4,
  FX_PA_LOOPING_TEXTURE_ANIMATION = 0x8,
  FX_PA_COLLIDES_WITH_GROUND = 0x10,
  FX_PA_COLLIDES_WITH_BUILDINGS = 0x20,
  FX_PA_COLLIDES_WITH_OBJECTS = 0x40,
  FX_PA_USES_TINY_PARTICLES = 0x80,
  FX_PA_NO_RENDER = 0x100,
  FX_PA_DONT_BILLBOARD = 0x200,
  FX_PA_COLLIDES_WITH_WATER = 0x400,
  FX_PA_RANDOM_START_TILE = 0x1000,
  FX_PA_RANDOM_START_ROTATION = 0x2000,
  FX_PA_USE_DISCRETE_ROTATION = 0x4000,
  FX_PA_CYCLE_WITHIN_START_AREA = 0x20000,
  FX_PA_LINEAR_AIR_RESISTANCE = 0x40000,
  FX_PA_STRETCH_ALTERNATE_ALIGNMENT = 0x80000,
  FX_PA_STRETCH_CROSSHATCH_RENDERING = 0x100000,
  FX_PA_PARTICLES_DIE_WITH_EMITTER = 0x200000,
  FX_PA_STRETCH_REALIGN_DIRECTION = 0x1000000,
};

// Particle curve normalisation word (word 3).
enum : uint32_t {
  FX_NORM_VERTEX_COLOR = 0x1,
  FX_NORM_VERTEX_ALPHA = 0x2,
  FX_NORM_SIZE_MULTIPLIER = 0x4,
  FX_NORM_ROTATION = 0x8,
  FX_NORM_TILE_ADVANCE = 0x10,
  FX_NORM_TEXTURE_RADIUS = 0x20,
};

// Particle types and mode bits.
enum : int32_t {
  FX_PARTICLE_NORMAL = 0,
  FX_PARTICLE_STRETCH = 1,
  FX_PARTICLE_SHAPE = 2,
  FX_MODE_ROTATION = 2,
  FX_MODE_TILES = 4,
  FX_MODE_STREAMS = 8,
};

enum CurveKind : uint8_t {
  CURVE_NONE = 0,
  CURVE_CONSTANT = 1,
  CURVE_POLYNOMIAL = 2,
  CURVE_LINEAR = 3,
  CURVE_SINE = 4,
};

// Curve slots, named by their keys without "graph.".
enum CurveSlot : int32_t {
  FX_CURVE_GEN_RATE = 0,
  FX_CURVE_START_AREA_X, FX_CURVE_START_AREA_Y, FX_CURVE_START_AREA_Z,
  FX_CURVE_VEL_FROM_START,
  FX_CURVE_EM_VEL_X, FX_CURVE_EM_VEL_Y, FX_CURVE_EM_VEL_Z,
  FX_CURVE_EM_VEL_R_X, FX_CURVE_EM_VEL_R_Y, FX_CURVE_EM_VEL_R_Z,
  FX_CURVE_EM_PT_OFFSET_X, FX_CURVE_EM_PT_OFFSET_Y, FX_CURVE_EM_PT_OFFSET_Z,
  FX_CURVE_P_LIFETIME_MIN, FX_CURVE_P_LIFETIME_MAX,
  FX_CURVE_P_SIZE_MIN, FX_CURVE_P_SIZE_MAX,
  FX_CURVE_P_VEL_MULT_X, FX_CURVE_P_VEL_MULT_Y, FX_CURVE_P_VEL_MULT_Z,
  FX_CURVE_EM_START_TIME,
  FX_CURVE_EMVC_R, FX_CURVE_EMVC_G, FX_CURVE_EMVC_B, FX_CURVE_EMVC_A,
  FX_CURVE_VERTEX_COLOR_R, FX_CURVE_VERTEX_COLOR_G, FX_CURVE_VERTEX_COLOR_B,
  FX_CURVE_VERTEX_COLOR_A,
  FX_CURVE_SIZE_MUL,
  FX_CURVE_TILE_ADVANCE,
  FX_CURVE_ROTATION,
  FX_CURVE_START_ROT_DISTRIBUTION,
  FX_CURVE_ORBIT_ACCEL_IN,
  FX_CURVE_ORBIT_ACCEL_ALONG,
};

enum GroundResponse : int32_t {
  FX_GROUND_NOTHING = 0,
  FX_GROUND_BOUNCE = 1,
  FX_GROUND_HALF_BOUNCE = 2,
  FX_GROUND_QUARTER_BOUNCE = 3,
  FX_GROUND_SLIDE = 4,
  FX_GROUND_STOP = 5,
  FX_GROUND_DELETE = 6,
  FX_GROUND_DELETE_CHECK_CENTER = 7,
  FX_GROUND_DELETE_CHECK_ENTIRE = 8,
  // 9 to 24: the Age / Bounce-Age combinations, named by the texts.
};

// One curve slot. Constant: params[0]; polynomial: c0..c(count); sine: amplitude,
// frequency, phase, offset; piecewise linear: count points at pool_index of the float pool,
// three floats each (t, reciprocal distance from the previous t, v).
struct EffectCurve {
  uint8_t kind;
  uint8_t count;
  float params[FX_CURVE_MAX_PARAMS];
  uint32_t pool_index;
};

// A texture an emitter names: the bundle holding it and the name's string index there;
// (null, 0) when no kept bundle has it.
struct EffectTextureRef {
  const Bundle* bundle;
  int32_t name_index;
};

struct EmitterDef {
  uint32_t emitter_flags;
  uint32_t emitter_normalisation;
  uint32_t particle_flags;
  uint32_t particle_normalisation;
  int32_t particle_type;
  int32_t particle_mode;
  int32_t color_blend;
  int32_t alpha_blend;
  int32_t ground_response;
  int32_t emitter_to_spawn;
  int32_t tiles_across;
  int32_t tiles_down;
  int32_t start_tile_step;
  int32_t multiple_render;
  int32_t forward_axis;
  int32_t shape_count;
  int32_t texture_count;
  int32_t shapes[FX_EMITTER_MAX_SHAPES];
  char loop_sound[FX_NAME_SIZE];
  char one_shot_sound[FX_NAME_SIZE];
  float cycle_length_min;
  float cycle_length_max;
  float cycle_shutdown_time;
  float grav_multiplier;
  float air_resistance;
  float stretch_length;
  float stretch_percent_time;
  float destretch_percent_time;
  float point_offset[3];
  int32_t vertex_color_constant;
  int32_t vertex_alpha_constant;
  EffectCurve curves[FX_CURVE_SLOTS];
  EffectTextureRef textures[FX_EMITTER_MAX_TEXTURES];
};

struct EffectDef {
  char name[FX_NAME_SIZE];
  int32_t type;  // EffectType
  int32_t emitter_count;
  int32_t child_count;
  EmitterDef* emitters;
  char child_names[FX_MAX_CHILDREN][FX_NAME_SIZE];
  int32_t children[FX_MAX_CHILDREN];
  int32_t priority;  // EffectPriority
  uint32_t effect_flags;
  float radius;
  float cull_distance;
};

struct EffectShape {
  char name[FX_NAME_SIZE];
  const Bundle* bundle;  // holds the "%s.qmk" model entry; null when none did
  const BundleItem* parts[FX_SHAPE_MAX_PARTS];
  int32_t part_count;
};

struct FxNameIndex;  // the names of the definitions and shapes, for lookups without scans

struct EffectLibrary {
  char* dictionary[FX_DICTIONARY_WORDS];
  EffectDef* definitions;
  int32_t definition_count;
  EffectShape* shapes;
  int32_t shape_count;
  float* float_pool;
  uint32_t float_pool_used;
  uint32_t float_pool_capacity;
  const Bundle* bundles[FX_MAX_LIBRARY_BUNDLES];
  int32_t bundle_count;
  int32_t emitter_total;     // emitters of all definitions (at most FX_MAX_LIBRARY_EMITTERS)
  int32_t emitters_refused;  // 1 once a "{" was refused for the library's bound
  FxNameIndex* names;        // built while loading; owned
};

// Loads the library: the token dictionary from the boot executable that the game data at
// `data_path` names (see disc_read_boot_elf), then the effect texts of the bundles in order
// (at most 4 are kept). Null when the boot executable cannot be read, is shorter than 1368
// bytes or holds no dictionary.
EffectLibrary* fxlib_load(const char* data_path, const Bundle* const* bundles, int count);
// The same from a boot executable in memory (not kept): its token dictionary, then
// the effect texts of the bundles in order (at most 4 are kept). Null when the file is shorter
// than 1368 bytes or holds no dictionary.
EffectLibrary* fxlib_load_boot(const uint8_t* boot, uint64_t boot_size,
                               const Bundle* const* bundles, int count);
void fxlib_free(EffectLibrary* lib);

// Definition index of the name, or -1: the name and the definitions' names are compared
// case-insensitively without a trailing ".edf" (the name first cut to 63 characters).
int fxlib_find(const EffectLibrary* lib, const char* name);
int fxlib_def_count(const EffectLibrary* lib);
// Definition i; a record with an empty name when out of range.
const EffectDef* fxlib_def_at(const EffectLibrary* lib, int index);

int fxlib_shape_count(const EffectLibrary* lib);
const Bundle* fxlib_shape_bundle(const EffectLibrary* lib, int index);
int fxlib_shape_parts(const EffectLibrary* lib, int index, const BundleItem** out, int capacity);
const EffectShape* fxlib_shape_at(const EffectLibrary* lib, int index);

// Value of a curve of this library at x.
float fx_curve_eval(const EffectLibrary* lib, const EffectCurve* curve, float x);

// Inside the loader, open for tests.
EffectTextureRef fxlib_find_texture(const EffectLibrary* lib, const char* name);
int fxlib_add_shape(EffectLibrary* lib, const char* name);
// Reads one effect text into `def` (already cleared and named). 0, or -1 when an emitter
// array could not grow or a "{" was refused for the emitter bounds (the rest of the text is
// skipped).
int fxlib_read_text(EffectLibrary* lib, EffectDef* def, const uint8_t* text, uint64_t length);
// Resolves every definition's child names to definition indices.
void fxlib_resolve_children(EffectLibrary* lib);

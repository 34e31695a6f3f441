// The front-end's 3-D views: the shell's mesh and effect widgets turned into the renderer's
// overlay viewports, with models from a small cache and particles from effect managers of the
// front-end's own. Everything lives in one FrontendCache, made by the first front-end frame and
// freed as a whole when the shell is rebuilt or a game starts.
#pragma once
#include <cstdint>

#include "data/shape.h"
#include "gui/gui_scene_items.h"
#include "model/instance.h"
#include "model/math.h"
#include "model/skeleton.h"
#include "render/fx/effect_manager.h"
#include "render/fx/particle_sim.h"
#include "render/overlay.h"

struct Bundle;
struct EffectLibrary;
struct GameRecord;
struct RenderScene;
struct Shell;

enum : int32_t {
  FRONTEND_MAX_MODELS = 4,
  FRONTEND_MAX_EFFECT_BANKS = 4,
  FRONTEND_MAX_EFFECT_TRACKS = 48,
  FRONTEND_MAX_SCENE_ITEMS = 64,
  FRONTEND_MAX_VIEWPORTS = 64,
  FRONTEND_MAX_MESH_ENTRIES = 256,
  FRONTEND_MAX_QUADS = 6144,
  FRONTEND_MODEL_NAME_SIZE = 40,
  FRONTEND_MODEL_MAX_MESHES = 24,
  FRONTEND_EDGE_FADE_WIDTH = 40,  // virtual pixels over which particles fade beyond the 640 edges
};

// One loaded model: its skeleton with the bind pose's bone world matrices, and its meshes
// ("<model>|<part>" shapes), each hung on the bone of its part name.
struct ModelCacheEntry {
  const Bundle* bundle;
  char name[FRONTEND_MODEL_NAME_SIZE];
  Skeleton skeleton;
  Mat4* bone_matrices;  // one per bone, heap; null without bones
  SceneMesh meshes[FRONTEND_MODEL_MAX_MESHES];
  int32_t mesh_bones[FRONTEND_MODEL_MAX_MESHES];  // -1 none
  int32_t mesh_count;
};

// The effects of one bundle: its library and manager (either null when loading failed).
struct GuiEffectBank {
  const Bundle* bundle;
  EffectLibrary* library;
  EffectManager* manager;
};

// The running effect of one effect widget.
struct GuiEffectTrack {
  const GuiNode* widget;  // the key; never dereferenced
  int32_t restart_stamp;
  int32_t bank;           // -1 none
  EffectHandle handle;    // -1 none
  int32_t started;
  int32_t stop_done;
};

struct FrontendCache {
  ModelCacheEntry models[FRONTEND_MAX_MODELS];
  int32_t model_count;
  GuiEffectBank banks[FRONTEND_MAX_EFFECT_BANKS];
  int32_t bank_count;
  GuiEffectTrack tracks[FRONTEND_MAX_EFFECT_TRACKS];
  int32_t track_count;
  GuiSceneItem items[FRONTEND_MAX_SCENE_ITEMS];
  int32_t item_count;
  OverlayViewport viewports[FRONTEND_MAX_VIEWPORTS];
  OverlayMeshEntry mesh_entries[FRONTEND_MAX_MESH_ENTRIES];
  ParticleQuad quads[FRONTEND_MAX_QUADS];
};

// Where the effect banks load their libraries from: the game-data path (its boot file holds
// the effect dictionary) and the game's own effect bundles, which follow the widget's bundle.
struct GuiEffectSources {
  const char* data_path;        // empty or null: no library is made
  const Bundle* game_bundles[2];
  int32_t game_bundle_count;
  float step_time;              // the managers' time step
};

// The game's cache, made when missing (null when out of memory).
FrontendCache* frontend_cache(GameRecord* g);
// Frees every cached model, every effect bank and the cache itself; nothing when there is none.
void frontend_free_caches(GameRecord* g);
// The model of `name` (a ".qmk" ending ignored) in `bundle`, loaded on first use; null when the
// cache is full, or without a bundle or a name.
ModelCacheEntry* frontend_model_cache_get(FrontendCache* cache, const Bundle* bundle, const char* name);
// The scene's overlay-viewport list from the shell's 3-D widgets (empty with no shell).
void frontend_build_model_list(GameRecord* g, Shell* shell, RenderScene* scene);
// Fills the cache's viewports from its collected items; the interface's widescreen margin (in
// virtual pixels) decides the edge fade of particles. The number of viewports.
int frontend_fill_viewports(FrontendCache* cache, float margin);
// Fades particles whose centre lies beyond the 640-wide interface, over min(margin, 40) virtual
// pixels (alpha, and the colour of additive ones); nothing with no margin.
void frontend_edge_fade(ParticleQuad* quads, int n, float margin);
// Starts, moves, stops and advances the effects of the shell's effect widgets.
void frontend_update_gui_effects(GameRecord* g, Shell* shell, float step);
// The same over the cache's collected items; a stop request of a widget without a usable bank,
// and an effect that ended or failed to start, clear the widget's requests through the shell.
void frontend_run_gui_effects(FrontendCache* cache, Shell* shell, const GuiEffectSources* sources, float step);

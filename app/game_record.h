// The one file-scope record of the running game. Zero at start, never freed as a whole;
// each member is created and destroyed by the module that owns it. Only app/ names it: the
// world, the renderer and every module are handed the records they work on.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <type_traits>

#include "app/cmdline.h"
#include "app/settings.h"
#include "data/archive.h"
#include "data/bundle.h"
#include "data/props.h"
#include "data/shape.h"
#include "gui/gui.h"
#include "monster/monster_slot.h"
#include "monster/reveal_walk.h"
#include "monster/reveals.h"
#include "monster/roster.h"
#include "render/fx/effect_library.h"
#include "render/fx/particle_sim.h"
#include "render/render_scene.h"
#include "render/renderer.h"
#include "render/shadow.h"
#include "shell/game_start.h"
#include "shell/profile.h"
#include "game/game.h"
#include "world/world.h"

#define GAME_MAX_WII_CITIES 8
#define GAME_DATA_PATH_SIZE 512

#define GAME_EFFECT_SHAPE_GROUPS 32
#define GAME_EFFECT_SHAPE_PARTS 8
static_assert(GAME_EFFECT_SHAPE_PARTS == FX_SHAPE_MAX_PARTS, "the renderer takes 8 parts per effect shape");
#define GAME_EXTRA_BUNDLES 3
#define FRONTEND_OVERLAY_ITEMS 4096  // the interface items of a front-end frame

struct AutoplayHarness;
struct EffectLibrary;
struct WindowState;
struct Shell;
struct MoviePlayer;
struct FrontendCache;

struct GameRecord {
  // The running game first, the opened game data its first member: the record's address is the
  // running game's (the host context the world modules hand their callbacks) and the archive's.
  Game play;  // the game data, the world, the player slots, the characters, the reveal
  int fog_flag;
  RenderState* renderer;           // null until start-up made it
  int profile_autoload;
  int four_players;
  RenderCamera free_camera;        // the free camera's view
  int end_of_game;
  Bundle fx_bundle;  // "fx.bdp", label "fx"
  int fx_bundle_ok;
  EffectLibrary* effect_library;  // never freed; its manager is the world's
  SceneMesh effect_shapes[GAME_EFFECT_SHAPE_GROUPS][GAME_EFFECT_SHAPE_PARTS];  // decoded parts with their bundle
  int32_t effect_shape_counts[GAME_EFFECT_SHAPE_GROUPS];
  Bundle world_gui_bundle;   // "WorldGui.bdp", label "GUI"
  Bundle common_gui_bundle;  // "CommonGUI.bdp", label "GUI"
  int gui_ok;
  Bundle extra_bundles[GAME_EXTRA_BUNDLES];  // "fx.bdg", "WorldGui.bdg", "CommonGUI.bdg"
  int extra_opened[GAME_EXTRA_BUNDLES];
  int extra_city_count;
  Bundle wii_shell_bundle;
  PropertyData wii_shell_props;
  const char* wii_city_names[GAME_MAX_WII_CITIES];
  int wii_city_count;
  int card_free_space;
  Shell* frontend_shell;
  RenderScene frontend_scene;      // the front-end's own scene record
  FrontendCache* frontend_cache;   // the front-end's models and effect banks; null until its first frame
  GuiDrawItem frontend_items[FRONTEND_OVERLAY_ITEMS];
  float widescreen_offset;         // the front-end's, in virtual pixels
  RenderScene* scene;              // the scene handed to the renderer: the world's or the front-end's
  char game_data_path[GAME_DATA_PATH_SIZE];
  int frontend_mode;
  int start_request;
  int region;
  GameStartRecord game_start;      // the running game's start record
  uint32_t game_start_seed;        // Park-Miller state the seeds of a non-demo game come from
  ShellReturnRecord shell_return;  // template taken back to the front-end
  int demo_finished;
  const char* profile_path;
  PlayerProfile profile;
  int profile_name_flag;             // the front-end shows frontend_profile_name
  char frontend_profile_name[16];
  int profile_generation;            // raised by every card load or create
  float card_space_countdown;        // seconds until the disk is asked again; 0 when a shell is made
  MoviePlayer* movie;                // the front-end movie, null when none is open
  Settings* settings;
  int settings_in_use;              // the settings file was read at start: the options write it back
  WindowState* window_state;
  int window_flag;
  int dump_textures;
  FILE* move_log;  // --movelog: the monster step writes its move log here
  AutoplayHarness* autoplay;       // the autoplay harness of --autoplay, null without one
  int32_t script_strikes;          // scripted street-object strikes of the run so far
  // The frame's draw lists of a game, which the world's scene points at while it is drawn.
  int keep_attack_spheres;         // the last step's attack spheres stay in the debug spheres
  int32_t script_boss_hits;        // the boss hits a script made (they number its attacks)
  int script_failed;               // a script command failed (told): the run ends with exit code 1
  int nothing_to_play;             // an autoplay game whose monster did not load, or a direct start or autoplay game
                                   // whose city has no block to play (told): the run ends now
  RenderCamera frame_camera;       // the view the last game frame was drawn from
  ShadowBatchBuffer shadow_buffer;
  BlobShadowStyle blob_shadow;     // the shadow geometry's style (the world's own darkens buildings)
  ParticleQuad particle_quads[FX_MAX_PARTICLE_QUADS];
  ShapeParticle shape_particles[FX_MAX_SHAPE_PARTICLES];
};

extern GameRecord g_game;
static_assert(std::is_standard_layout_v<GameRecord> && offsetof(GameRecord, play) == 0 &&
                  offsetof(Game, archive) == 0,
              "the game record's address is its running game's and its archive's");

// Hands the running game what belongs to the program: the profile, the HUDs' bundles and the
// program's operations (the in-game menus, the pads, the end of a game).
void game_record_wire_play(GameRecord* g);

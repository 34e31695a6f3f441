// A block played from a fuzz input (fuzz_play.h's header and edits), for the targets that play
// (play_fuzz.cpp, the whole game frame; step_fuzz.cpp, the world step alone): the sample city
// written by the forge with the input's edits of its property files and bundles, set up as the
// running game sets up a block with every module (the effects, the sound banks, the HUDs, the
// flow director), the parts of the main loop's game frame a target runs, and the game's own
// teardown.
//
// Made once and shared by every input, since the input changes none of them and the game only
// reads them: the characters' files, the effect library, the HUDs' and the effect bank's bytes,
// the sound bank's files, and the city's files as the forge writes them for each choice of the
// city's extras, with the property sets of its property files. The effect manager is made once
// too, as the program makes it once at start-up, and each run starts from a copy of it as
// made. An input's edits are applied to copies of these, and only the files it edits are
// written again: the bytes are the ones the forge writes with the edits. Everything the game builds from them is made and torn down per
// input, the hidden window of a run that draws with its GL context and the renderer's caches
// included, so that a run is a function of its input alone (which also keeps libFuzzer's count
// of allocations and frees even, so it runs no input twice to look for a leak).
#pragma once
#include "app/effect_callbacks.h"
#include "app/frontend_input.h"
#include "app/game_input.h"
#include "app/game_record.h"
#include "app/main_loop.h"
#include "app/pads.h"
#include "app/session.h"
#include "app/window.h"
#include "audio/sound_bank.h"
#include "audio/voices.h"
#include "common/rng.h"
#include "data/bundle.h"
#include "fuzz/fuzz_files.h"
#include "fuzz/fuzz_play.h"
#include "game/block_setup.h"
#include "game/game_animate.h"
#include "game/game_huds.h"
#include "game/monster_blows.h"
#include "game/street_events.h"
#include "game/traffic_dispatch.h"
#include "game/world_step.h"
#include "hud/ingame_menu.h"
#include "monster/monster_step.h"
#include "monster/move_log.h"
#include "monster/node_clip.h"
#include "render/fx/effect_library.h"
#include "render/fx/effect_manager.h"
#include "render/renderer.h"
#include "render/shadow.h"
#include "shell/profile.h"
#include "tests/forge/forge_archive.h"
#include "tests/forge/forge_character.h"
#include "tests/forge/forge_city.h"
#include "tests/forge/forge_effects.h"
#include "tests/forge/forge_hud.h"
#include "tests/forge/forge_sound.h"
#include "world/challenge.h"
#include "world/characters.h"
#include "world/flow_director.h"
#include "world/world_cameras.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

// The frame's size.
#define PLAY_WIDTH 320
#define PLAY_HEIGHT 240
// The choices of the city's extras (the back-row shop, the adorned shop, the boss placed).
#define PLAY_CITY_EXTRAS 8

// The city's files as the forge writes them for one choice of its extras, and the property sets
// of its property files by file name (as they are before they are written).
struct PlayCity {
  std::vector<ForgeArchiveFile> files;
  std::map<std::string, ForgeProps> props;
};

struct PlayShared {
  std::vector<ForgeArchiveFile> files;  // the characters' and the sound bank's
  ForgeBytes world_gui, common_gui, fx_bank;
  Bundle fx_library_bundle = {};
  EffectLibrary* effects = nullptr;
  // The effect manager as the program makes it at start-up, and the one a run uses, a copy of
  // it made at the run's start (so that no run pays for a megabyte and a half of fresh pages).
  EffectManager* fx_made = nullptr;
  EffectManager* fx_run = nullptr;
  PlayCity cities[PLAY_CITY_EXTRAS];
};

inline int play_city_extras(const PlayInput& in) {
  return (in.back_row_shop & 1) | (in.adorned_shop & 1) << 1 | (in.placed_boss & 1) << 2;
}

inline const PlayShared& play_shared() {
  static const PlayShared* s = [] {
    PlayShared* s = new PlayShared;
    forge_character_files(forge_sample_character("Bruntle"), 0, &s->files);
    forge_character_files(forge_sample_character(FORGE_SAMPLE_HIDDEN_MONSTER), 0, &s->files);
    ForgeBytes uber, samp;
    forge_sample_sound_bank(&uber, &samp);
    s->files.push_back({"Gorvath.uber", uber});
    s->files.push_back({"Gorvath.samp", samp});
    s->world_gui = forge_hud_world_gui_bundle();
    s->common_gui = forge_hud_common_gui_bundle();
    s->fx_bank = forge_sample_fx_bank();
    s->effects = forge_sample_fx_library(s->fx_bank, &s->fx_library_bundle);
    if (!s->effects) std::abort();
    s->fx_made = fx_runtime_new(s->effects);
    s->fx_run = fx_runtime_new(s->effects);
    if (!s->fx_made || !s->fx_run) std::abort();
    for (int k = 0; k < PLAY_CITY_EXTRAS; k++) {
      PlayCity* city = &s->cities[k];
      ForgeSampleCityExtras extras;
      extras.back_row_shop = k & 1;
      extras.adorned_shop = (k >> 1) & 1;
      extras.placed_boss = (k >> 2) & 1;
      extras.edit_props = [city](const std::string& file, ForgeProps* fp) { city->props[file] = *fp; };
      forge_sample_city(&city->files, extras);
    }
    play_catalogue();
    return s;
  }();
  return *s;
}

// The archive of a run: the city's files and the characters' and the sound bank's, with the
// input's edits; the property files it edits are written again, and the words it edits of the
// bundles are changed.
inline std::vector<ForgeArchiveFile> play_files_of(const PlayInput& in) {
  const PlayShared& s = play_shared();
  const PlayCity& city = s.cities[play_city_extras(in)];
  std::vector<ForgeArchiveFile> files = city.files;
  files.insert(files.end(), s.files.begin(), s.files.end());
  for (ForgeArchiveFile& f : files) {
    if (!play_edits_file(in, f.name)) continue;
    const std::map<std::string, ForgeProps>& catalogue = play_catalogue().files;
    auto own = city.props.find(f.name);
    const ForgeProps* props = own != city.props.end() ? &own->second : nullptr;
    if (!props) {
      auto monster = catalogue.find(f.name);  // the monsters' property files
      if (monster != catalogue.end()) props = &monster->second;
    }
    if (props) {
      ForgeProps edited = *props;
      play_apply(in, f.name, &edited);
      f.data = forge_props_file(edited);
    }
    play_apply_words(in, f.name, &f.data);
  }
  return files;
}

// A bundle of the game record opened from a copy of `bytes`, labelled as the game labels it.
inline int play_open_bundle(Bundle* b, const ForgeBytes& bytes, const char* label) {
  uint8_t* buffer = forge_bundle_malloc(bytes);
  const int ok = bundle_open(b, buffer, (uint32_t)bytes.size()) == 0;
  if (!ok) std::free(buffer);
  b->dump_label = label;
  return ok;
}

// One run: the game record and what the set-up made for it.
struct PlayRun {
  const PlayInput* in = nullptr;
  GameRecord* g = nullptr;
  World* world = nullptr;
  WindowState window = {};
  int drawing = 0;
  EffectManager* fx = nullptr;
  char* names[GAME_MAX_CHARACTERS] = {};
  int characters = 0;
  float dt = 0.0f;
  double model_time = 0.0;
  int last_hold = 0;
  int frames = 0;
  int menu_was_open = 0;
  int players = 0;  // the world's players as the frame began, at most GAME_MAX_PLAYERS
};

// Start-up as the program makes it (the archive, the bundles, the effects, the profile with the
// self-running cheat unless a player presses, the sound banks and the characters; with `draw` a
// hidden window of the run's own and the renderer), then the game start: the players, the
// level's settings and the city's block.
inline void play_start(PlayRun* run, const PlayInput& in, int draw) {
  const PlayShared& s = play_shared();
  run->in = &in;
  const std::vector<ForgeArchiveFile> files = play_files_of(in);
  const ForgeBytes vol = forge_archive(files);
  const std::string path = fuzz_write("GORVATH.VOL", vol.data(), vol.size());

  GameRecord* g = run->g = &g_game;
  std::memset(g, 0, sizeof *g);
  pad_directions_reset();
  move_log_open(nullptr, 0, 0);
  // A run that draws has a hidden window of its own: its GL context, and every texture and
  // buffer the renderer puts there, go with the run.
  run->drawing = draw && window_create(&run->window, "Wreckhold", PLAY_WIDTH, PLAY_HEIGHT, 1) == 0;
  if (run->drawing) g->renderer = render_create();
  if (archive_open(&g->play.archive, path.c_str()) != 0) std::abort();
  g->fx_bundle_ok = play_open_bundle(&g->fx_bundle, s.fx_bank, "fx");
  ForgeBytes world_gui = s.world_gui, common_gui = s.common_gui;
  play_apply_words(in, PLAY_WORLD_GUI, &world_gui);
  play_apply_words(in, PLAY_COMMON_GUI, &common_gui);
  g->gui_ok = play_open_bundle(&g->world_gui_bundle, world_gui, "GUI") &&
              play_open_bundle(&g->common_gui_bundle, common_gui, "GUI");
  sim_set_step_time(play_step_seconds(in.step));
  *s.fx_run = *s.fx_made;
  EffectManager* fx = run->fx = g->play.world.effect_manager = s.fx_run;
  fx_set_timestep(fx, sim_get_step_time());
  fx_set_shake_callback(fx, fx_cb_camera_shake, g);
  fx_set_sound_callback(fx, fx_cb_sound, g);
  session_reset_profile_roster(g);
  if (in.pressing == 0) profile_cheat_set(&g->profile, CHEAT_SELF_RUNNING);
  snd_banks_load(&g->play.archive);
  run->characters = characters_list(&g->play.archive, run->names, GAME_MAX_CHARACTERS);
  for (int i = 0; i < run->characters; i++) g->play.character_names[i] = run->names[i];
  g->play.character_count = (uint32_t)run->characters;

  static const int game_types[4] = PLAY_GAME_TYPES;
  g->play.game_type = game_types[in.game_type];
  g->play.world.night = in.night;
  g->play.world.game_seeds[0] = in.seeds[0];
  g->play.world.game_seeds[1] = in.seeds[1];
  g->play.world.left_block = -1;
  g->play.world.block_change_request = -1;
  g->play.debug_clip = -1;
  int monsters[4];
  for (int k = 0; k < 4; k++) monsters[k] = run->characters > 0 ? in.monsters[k] % run->characters : 0;
  g_pad_mask = 0xF;  // the third and fourth players who press do so on pads
  session_setup_players(g, in.players, in.players - in.pressing, monsters);
  g_pad_mask = 0;
  g->play.game_camera_flag = 1;
  if (session_load_city(g, 0, 0, in.block) != 0) std::abort();
  run->world = &g->play.world;
  run->dt = play_step_seconds(in.step);
  run->frames = play_frames(in);
}

// The frame's start: the clock stops while a menu holds the game (the voices pause and go on
// with it), and the in-game menus take the keyboard's presses (Escape as the frame maps it).
// 1 when the game ended (a time limit run out and its results answered, or the pause menu's
// quit): the positional sounds stop and the run ends, as it ends a game without the front-end.
inline int play_menus(PlayRun* run, int step) {
  GameRecord* g = run->g;
  World* world = run->world;
  const int hold = hud_menu_blocks_game(world->main_hud);
  if (!hold) run->model_time += run->dt;
  if (hold != run->last_hold) {
    snd_pause_all(hold);
    run->last_hold = hold;
  }
  run->menu_was_open = results_is_open(world->main_hud) || pause_is_open(world->main_hud);
  WindowState keys = {};
  keys.width = PLAY_WIDTH;
  keys.height = PLAY_HEIGHT;
  keys.focus = 1;
  const uint32_t held = play_pad(*run->in, PLAY_KEYBOARD, step).buttons;
  const uint32_t before = play_pad(*run->in, PLAY_KEYBOARD, step - 1).buttons;
  for (size_t k = 0; k < play_menu_keys().size(); k++) {
    keys.held[play_menu_keys()[k]] = (held >> k) & 1;
    keys.pressed[play_menu_keys()[k]] = ((held & ~before) >> k) & 1;
  }
  input_map_escape(&keys, 0, world->flow != nullptr, run->menu_was_open);
  game_input_menus(g, &keys, run->dt);
  if (g->end_of_game) {
    snd_stop_all_positional();
    return 1;
  }
  return 0;
}

// The frame's world: the block change, then with the first player's monster in the world the
// presses of the players who press, the world step, the clips following the model clock and the
// camera view; else the frame's view mode, the world going on without the monsters. 1 when the
// world stepped.
inline int play_world(PlayRun* run, int step) {
  GameRecord* g = run->g;
  World* world = run->world;
  const PlayInput& in = *run->in;
  main_loop_chain_block(g);
  const MonsterSlot* p1 = &g->play.slots[0];
  const WorldScene* scene = &world->scene;
  const int p1_in_world = world->player_count > 0 && p1->monster_index >= 0 && scene->monster_row_count > 0 &&
                          scene->monster_rows[0].body >= 0 && scene->render.models.instances;
  run->players = world->player_count < 0                  ? 0
                 : world->player_count > GAME_MAX_PLAYERS ? GAME_MAX_PLAYERS
                                                          : world->player_count;
  if (world->exists && g->play.game_camera_flag && p1_in_world) {
    for (int k = 0; k < in.pressing; k++) {
      const PlayPad now = play_pad(in, k, step), was = play_pad(in, k, step - 1);
      PlayerInput* input = &g->play.slots[k].input;
      std::memset(input, 0, sizeof *input);
      input->left_x = now.stick[0];
      input->left_y = now.stick[1];
      for (int c = 0; c < 32 && c < INPUT_CHANNELS; c++) {
        input->held[c] = (now.buttons >> c) & 1;
        // The press that closed a menu is the menu's.
        input->pressed[c] = !run->menu_was_open && input->held[c] && !((was.buttons >> c) & 1);
      }
    }
    world_step(&g->play, run->dt, (float)PLAY_HEIGHT / (float)PLAY_WIDTH);
    monsters_sync_clip_time(g->play.slots, run->players, world, run->model_time);
    world_camera_view(world, &g->free_camera);
    return 1;
  }
  if (world->exists) {
    world_rebuild_collision(&g->play);
    game_buildings_update(&g->play, run->dt);
    world->scene.world_clock += run->dt;
    game_traffic_view_step(&g->play, run->dt);
    game_parade_view_step(&g->play, run->dt, g->free_camera.x);
  }
  return 0;
}

// The frame's models: the instances posed, and after a world step the monsters' blows land.
inline void play_animate(PlayRun* run, int stepped) {
  World* world = run->world;
  if (!world->exists) return;
  instances_animate(&run->g->play, run->model_time);
  if (stepped) monsters_apply_attacks(run->g->play.slots, run->players, world, 0);
  else world->scene.render.debug_sphere_count = 0;
}

// The run's outcome, for comparing two runs of one input: the frames run, whether the game
// ended, the block, each player's place, health and score, and the frame's view and lists.
inline void play_print_outcome(const PlayRun* run, int frames, int drawn) {
  const GameRecord* g = run->g;
  const World* w = &g->play.world;
  std::printf("play: %d frames (%d drawn), end %d, block %d, flow %d, challenge %d/%d, camera %.3f %.3f %.3f, "
              "%d overlay items, %d particle quads\n",
              frames, drawn, g->end_of_game, w->current_block, w->flow ? flow_state(w->flow) : -1,
              challenge_total_progress(&w->challenge), challenge_total_required(&w->challenge), g->free_camera.x,
              g->free_camera.y, g->free_camera.z, w->scene.render.overlay_item_count,
              w->scene.render.particle_quad_count);
  for (int k = 0; k < w->player_count && k < GAME_MAX_PLAYERS; k++) {
    const MonsterSlot* m = &g->play.slots[k];
    std::printf("play: player %d monster %d at %.3f %.3f %.3f health %.3f score %d\n", k, m->monster_index, m->x,
                m->y, m->z, m->health, w->flow ? flow_player_accumulated(w->flow, k) : 0);
  }
}

// The program's teardown, in main_loop_cleanup's order.
inline void play_finish(PlayRun* run) {
  GameRecord* g = run->g;
  main_loop_free_game(g);
  snd_banks_unload();
  if (run->drawing) window_destroy(&run->window);
  bundle_close(&g->fx_bundle);
  bundle_close(&g->world_gui_bundle);
  bundle_close(&g->common_gui_bundle);
  archive_close(&g->play.archive);
  for (int i = 0; i < run->characters; i++) std::free(run->names[i]);
  std::memset(g, 0, sizeof *g);
}

// The process's start for a target that plays: the game's own lines go nowhere (libFuzzer
// writes to the error stream), unless PLAY_OUT is set: then a reproducer's run shows them (with
// GORVATH_TRACE=1 its trace). The runs that draw do so into the offscreen target the tests use,
// unless another video driver is chosen, with the software rasterizer drawing in the calling
// thread: a frame of 320 x 240 needs none of its workers, which would stay for the process, a
// dozen threads for the sanitizer's leak check at exit to stop.
inline void play_initialize() {
  if (!std::getenv("PLAY_OUT") && !std::freopen("/dev/null", "w", stdout)) std::abort();
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  setenv("LP_NUM_THREADS", "0", 0);
  play_shared();
}

// A block played (input: fuzz_play.h's header and edits): the sample city written by the forge
// with the input's edits of its property files (the flags, counts, names and numbers of its
// placed objects, street objects, units, AI rules and the rest, and keys and sets the sample
// lacks), set up as the running game sets up a block with every module (the effects, the sound
// banks, the HUDs, the flow director), then the frames the input asks for (300 by default) as
// the main loop's game frame runs them: the in-game menus' keys, the block change, the world
// step of one to four monsters, the camera view, the sound listener and update, the animation
// and the blows; every few frames the frame's draw lists and, in a run whose input asks for
// it, every PLAY_DRAW_EVERY frames the frame drawn into the offscreen GL target the tests use
// (so the renderer fills its caches from the block). A frame that finds the game ended (a time
// limit run out and its results answered, or the pause menu's quit) ends the run, as it ends a
// game without the front-end; the game's own teardown follows. The monsters, each player's
// chosen by the input, are computer monsters that walk, climb and punch (every player through
// the profile's self-running cheat, else the players after the first few), and the first few
// players, as many as the input says, play by the input's presses: they walk, jump, punch,
// grab, throw, eat and roar.
//
// Made once and shared by every input, since the input changes none of them and the game only
// reads them: the characters' files, the effect library, the HUDs' and the effect bank's bytes
// and the sound bank's files. Everything the game builds from them is made and torn down per
// input, the hidden window of a run that draws with its GL context and the renderer's caches
// included, so that a run is a function of its input alone (which also keeps libFuzzer's count
// of allocations and frees even, so it runs no input twice to look for a leak). With PLAY_OUT
// set a run ends with lines of its outcome.
#include "app/effect_callbacks.h"
#include "app/frame_lists.h"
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
#include "render/overlay.h"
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
#include <vector>

namespace {

// The frame's size, how often the draw lists are built (the monsters' skinning is a third of
// a run) and how often a frame is drawn.
const int PLAY_WIDTH = 320, PLAY_HEIGHT = 240;
const int PLAY_LISTS_EVERY = 4;
const int PLAY_DRAW_EVERY = 25;

struct Shared {
  std::vector<ForgeArchiveFile> files;  // the characters' and the sound bank's
  ForgeBytes world_gui, common_gui, fx_bank;
  Bundle fx_library_bundle = {};
  EffectLibrary* effects = nullptr;
};

const Shared& shared() {
  static const Shared* s = [] {
    Shared* s = new Shared;
    forge_character_files(forge_sample_character("Bruntle"), 0, &s->files);
    forge_character_files(forge_sample_character(FORGE_SAMPLE_HIDDEN_MONSTER), 0, &s->files);
    ForgeBytes uber, samp;
    forge_sample_sound_bank(&uber, &samp);
    s->files.push_back({"Gorvath.uber", uber});
    s->files.push_back({"Gorvath.samp", samp});
    s->world_gui = forge_hud_world_gui_bundle();
    s->common_gui = forge_hud_common_gui_bundle();
    s->fx_bank = forge_sample_fx_bank();
    uint8_t* buffer = forge_bundle_malloc(s->fx_bank);
    if (bundle_open(&s->fx_library_bundle, buffer, (uint32_t)s->fx_bank.size()) != 0) std::abort();
    const ForgeBytes boot = forge_fx_boot_elf(forge_fx_dictionary());
    const Bundle* banks[1] = {&s->fx_library_bundle};
    s->effects = fxlib_load_boot(boot.data(), boot.size(), banks, 1);
    if (!s->effects) std::abort();
    play_catalogue();
    return s;
  }();
  return *s;
}

// A bundle of the game record opened from a copy of `bytes`, labelled as the game labels it.
int open_bundle(Bundle* b, const ForgeBytes& bytes, const char* label) {
  uint8_t* buffer = forge_bundle_malloc(bytes);
  const int ok = bundle_open(b, buffer, (uint32_t)bytes.size()) == 0;
  if (!ok) std::free(buffer);
  b->dump_label = label;
  return ok;
}

// The run's outcome, for comparing two runs of one input: the frames run, whether the game
// ended, the block, each player's place, health and score, and the frame's view and lists.
void print_outcome(const GameRecord* g, int frames, int drawn) {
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

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The game's own lines go nowhere (libFuzzer writes to the error stream), unless PLAY_OUT is
  // set: then a reproducer's run shows them (with GORVATH_TRACE=1 its trace).
  if (!std::getenv("PLAY_OUT") && !std::freopen("/dev/null", "w", stdout)) std::abort();
  // The runs that draw do so into the offscreen target the tests use, unless another video
  // driver is chosen, with the software rasterizer drawing in the calling thread: a frame of
  // 320 x 240 needs none of its workers, which would stay for the process, a dozen threads for
  // the sanitizer's leak check at exit to stop.
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  setenv("LP_NUM_THREADS", "0", 0);
  shared();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const Shared& s = shared();
  const PlayInput in = play_decode(data, size);

  // The city with the input's edits, and the game's other files beside it.
  ForgeSampleCityExtras extras;
  extras.back_row_shop = in.back_row_shop;
  extras.adorned_shop = in.adorned_shop;
  extras.placed_boss = in.placed_boss;
  extras.edit_props = [&in](const std::string& file, ForgeProps* fp) { play_apply(in, file, fp); };
  std::vector<ForgeArchiveFile> files;
  forge_sample_city(&files, extras);
  files.insert(files.end(), s.files.begin(), s.files.end());
  // The monsters' property files written again with their edits; the words of the bundles.
  for (ForgeArchiveFile& f : files) {
    if (!play_edits_file(in, f.name)) continue;
    for (const std::string& m : play_monster_names())
      if (f.name == m + ".bdp") {
        ForgeProps edited = play_catalogue().files.at(f.name);
        play_apply(in, f.name, &edited);
        f.data = forge_props_file(edited);
      }
    play_apply_words(in, f.name, &f.data);
  }
  const ForgeBytes vol = forge_archive(files);
  const std::string path = fuzz_write("GORVATH.VOL", vol.data(), vol.size());

  // Start-up as the program makes it: the archive, the bundles, the effects, the profile with
  // the self-running cheat, the sound banks and the characters.
  GameRecord* g = &g_game;
  std::memset(g, 0, sizeof *g);
  pad_directions_reset();
  move_log_open(nullptr, 0, 0);
  // A run that draws has a hidden window of its own: its GL context, and every texture and
  // buffer the renderer puts there, go with the run.
  WindowState window = {};
  const int drawing = in.draw && window_create(&window, "Wreckhold", PLAY_WIDTH, PLAY_HEIGHT, 1) == 0;
  if (drawing) g->renderer = render_create();
  if (archive_open(&g->play.archive, path.c_str()) != 0) std::abort();
  g->fx_bundle_ok = open_bundle(&g->fx_bundle, s.fx_bank, "fx");
  ForgeBytes world_gui = s.world_gui, common_gui = s.common_gui;
  play_apply_words(in, PLAY_WORLD_GUI, &world_gui);
  play_apply_words(in, PLAY_COMMON_GUI, &common_gui);
  g->gui_ok = open_bundle(&g->world_gui_bundle, world_gui, "GUI") &&
              open_bundle(&g->common_gui_bundle, common_gui, "GUI");
  sim_set_step_time(play_step_seconds(in.step));
  EffectManager* fx = g->play.world.effect_manager = fx_runtime_new(s.effects);
  fx_set_timestep(fx, sim_get_step_time());
  fx_set_shake_callback(fx, fx_cb_camera_shake, g);
  fx_set_sound_callback(fx, fx_cb_sound, g);
  session_reset_profile_roster(g);
  if (in.pressing == 0) profile_cheat_set(&g->profile, CHEAT_SELF_RUNNING);
  snd_banks_load(&g->play.archive);
  char* names[GAME_MAX_CHARACTERS];
  const int characters = characters_list(&g->play.archive, names, GAME_MAX_CHARACTERS);
  for (int i = 0; i < characters; i++) g->play.character_names[i] = names[i];
  g->play.character_count = (uint32_t)characters;

  // The game start: the players, the level's settings and the city's block.
  static const int game_types[4] = PLAY_GAME_TYPES;
  g->play.game_type = game_types[in.game_type];
  g->play.world.night = in.night;
  g->play.world.game_seeds[0] = in.seeds[0];
  g->play.world.game_seeds[1] = in.seeds[1];
  g->play.world.left_block = -1;
  g->play.world.block_change_request = -1;
  g->play.debug_clip = -1;
  int monsters[4];
  for (int k = 0; k < 4; k++) monsters[k] = characters > 0 ? in.monsters[k] % characters : 0;
  g_pad_mask = 0xF;  // the third and fourth players who press do so on pads
  session_setup_players(g, in.players, in.players - in.pressing, monsters);
  g_pad_mask = 0;
  g->play.game_camera_flag = 1;
  if (session_load_city(g, 0, 0, in.block) != 0) std::abort();

  // Play: the main loop's game frames while the game goes on.
  World* world = &g->play.world;
  const float dt = play_step_seconds(in.step);
  double model_time = 0.0;
  int last_hold = 0, step = 0, drawn = 0, lists_step = -1;
  const int frames = play_frames(in);
  for (; step < frames && world->exists; step++) {
    // The clock stops while a menu holds the game; the voices pause and go on with it.
    const int hold = hud_menu_blocks_game(world->main_hud);
    if (!hold) model_time += dt;
    if (hold != last_hold) {
      snd_pause_all(hold);
      last_hold = hold;
    }
    // The in-game menus take the keyboard's presses (Escape as the frame maps it).
    const int menu_was_open = results_is_open(world->main_hud) || pause_is_open(world->main_hud);
    WindowState keys = {};
    keys.width = PLAY_WIDTH;
    keys.height = PLAY_HEIGHT;
    keys.focus = 1;
    const uint32_t held = play_pad(in, PLAY_KEYBOARD, step).buttons;
    const uint32_t before = play_pad(in, PLAY_KEYBOARD, step - 1).buttons;
    for (size_t k = 0; k < play_menu_keys().size(); k++) {
      keys.held[play_menu_keys()[k]] = (held >> k) & 1;
      keys.pressed[play_menu_keys()[k]] = ((held & ~before) >> k) & 1;
    }
    input_map_escape(&keys, 0, world->flow != nullptr, menu_was_open);
    game_input_menus(g, &keys, dt);
    // The end of a game without the front-end: the positional sounds stop and the run ends.
    if (g->end_of_game) {
      snd_stop_all_positional();
      break;
    }
    main_loop_chain_block(g);
    const MonsterSlot* p1 = &g->play.slots[0];
    const WorldScene* scene = &world->scene;
    const int p1_in_world = world->player_count > 0 && p1->monster_index >= 0 && scene->monster_row_count > 0 &&
                            scene->monster_rows[0].body >= 0 && scene->render.models.instances;
    const int players = world->player_count < 0                  ? 0
                        : world->player_count > GAME_MAX_PLAYERS ? GAME_MAX_PLAYERS
                                                                 : world->player_count;
    int stepped = 0;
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
          input->pressed[c] = !menu_was_open && input->held[c] && !((was.buttons >> c) & 1);
        }
      }
      world_step(&g->play, dt, (float)PLAY_HEIGHT / (float)PLAY_WIDTH);
      stepped = 1;
      monsters_sync_clip_time(g->play.slots, players, world, model_time);
      world_camera_view(world, &g->free_camera);
    } else if (world->exists) {
      // The frame's view mode: the world goes on without the monsters.
      world_rebuild_collision(&g->play);
      game_buildings_update(&g->play, dt);
      world->scene.world_clock += dt;
      game_traffic_view_step(&g->play, dt);
      game_parade_view_step(&g->play, dt, g->free_camera.x);
    }

    // The listener follows the camera; the voices advance, fall out of range or end.
    render_set_overlay_time(g->renderer, model_time);
    float right[3], forward[3], up[3];
    frame_view_basis(&g->free_camera, right, forward, up);
    const float listener[3] = {g->free_camera.x, g->free_camera.y, g->free_camera.z};
    const float basis[9] = {right[0], right[1], right[2], forward[0], forward[1], forward[2], up[0], up[1], up[2]};
    snd_set_listener(listener, basis);
    snd_update(dt);

    if (world->exists) {
      instances_animate(&g->play, model_time);
      if (stepped) monsters_apply_attacks(g->play.slots, players, world, 0);
      else world->scene.render.debug_sphere_count = 0;
    }

    // The frame's draw lists every few frames (as the autoplay harness builds them only for
    // the frames it draws), the shadows fading by the frames since the last; now and then the
    // frame drawn.
    const int draw = g->renderer && step % PLAY_DRAW_EVERY == 0;
    if (draw || step % PLAY_LISTS_EVERY == 0) {
      FrameListsInput lists;
      lists.fade_step = dt * (float)(step - lists_step);
      lists.trace = 0;
      lists.view = &g->free_camera;
      lists.width = PLAY_WIDTH;
      lists.height = PLAY_HEIGHT;
      frame_lists_build(g, &lists);
      lists_step = step;
    }
    if (draw) {
      const int size[2] = {PLAY_WIDTH, PLAY_HEIGHT};
      render_draw_frame(g->renderer, size, &g->free_camera, model_time, g->fog_flag);
      drawn++;
    }
  }
  if (std::getenv("PLAY_OUT")) print_outcome(g, step, drawn);

  // The program's teardown, in main_loop_cleanup's order.
  session_close_overlay(g);
  game_huds_destroy(&g->play);
  render_destroy(g->renderer);
  g->renderer = nullptr;
  for (int k = 0; k < GAME_MAX_PLAYERS; k++) monster_release(&g->play.slots[k]);
  game_free_world(&g->play);
  shadow_buffer_free(&g->shadow_buffer);
  snd_banks_unload();
  if (drawing) window_destroy(&window);
  fx_free(fx);
  bundle_close(&g->fx_bundle);
  bundle_close(&g->world_gui_bundle);
  bundle_close(&g->common_gui_bundle);
  archive_close(&g->play.archive);
  for (int i = 0; i < characters; i++) std::free(names[i]);
  std::memset(g, 0, sizeof *g);
  return 0;
}

#include "app/session.h"

#include <cstdio>
#include <cstring>

#include "app/app_main.h"
#include "app/autoplay.h"
#include "app/cmdline.h"
#include "game/street_setup.h"
#include "app/frontend_events.h"
#include "app/frontend_models.h"
#include "app/game_record.h"
#include "app/pads.h"
#include "common/rng.h"
#include "audio/voices.h"
#include "data/names.h"
#include "monster/move_log.h"
#include "render/renderer.h"
#include "shell/shell.h"
#include "hud/hud.h"
#include "shell/profile_progress.h"
#include "game/block_setup.h"
#include "game/rail_dispatch.h"
#include "game/street_events.h"
#include "game/traffic_dispatch.h"
#include "game/unit_dispatch.h"
#include "world/block_loader.h"
#include "world/flow_director.h"
#include "world/world.h"
#include "world/world_files.h"

static int clamp_int(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

void session_setup_players(GameRecord* g, int requested_players, int requested_bots, const int monsters[4]) {
  int r = requested_players;
  int n = clamp_int(r, 1, GAME_MAX_PLAYERS);
  g->play.world.player_count = n;
  // The profile's self-running cheat and the autoplay harness make every player a computer
  // player.
  const int self_running = (profile_cheat_flags(&g->profile) & CHEAT_SELF_RUNNING) != 0;
  const int harness = g->autoplay != nullptr;
  int b = self_running ? n : requested_bots;
  int limit = (self_running || g->play.attract_demo) ? n : n - 1;
  g->play.bot_count = clamp_int(b, 0, limit);
  const uint32_t pads_connected = g_pad_mask;
  for (int k = 0; k < GAME_MAX_PLAYERS; k++) {
    MonsterSlot* slot = &g->play.slots[k];
    slot->host = &g->play.monster_host;  // the game's host record: the monster code never names the GameRecord
    slot->player_index = k;
    slot->monster_index = (k == 0 || r >= k + 1) ? monsters[k] : -1;
    slot->bot = k >= n - g->play.bot_count && (k == 0 || r >= k + 1);
    int forced = slot->bot || harness;
    if (k == 0)
      slot->control_kind = forced ? CONTROL_COMPUTER : CONTROL_KEYBOARD;
    else if (k == 1)
      slot->control_kind = forced ? CONTROL_COMPUTER : CONTROL_KEYBOARD2;
    else
      slot->control_kind = (forced || !(pads_connected & (1u << k))) ? CONTROL_COMPUTER : CONTROL_PAD;
    std::memset(&slot->input, 0, sizeof slot->input);
    slot->x = SESSION_SPAWN_SPACING * (float)k - 8.5f * (float)(n - 1);
    slot->y = SESSION_SPAWN_Y;
    slot->heading = SESSION_SPAWN_HEADING;
    slot->hidden_slot = slot->in_play = 0;
  }
  g->play.world.reveal_slot = -1;
  move_log()->players = n;
  move_log()->bots = g->play.bot_count;
  game_record_wire_play(g);
}

int session_enter_shell(GameRecord* g, const ShellReturnRecord* ret) {
  // The game's world, HUDs, level flow and block modules stay until the next city load.
  session_close_overlay(g);
  snd_track_stop_all();
  game_units_stop_flat_sounds(&g->play);  // the units' looping sounds without a position end with the game
  ShellProfileView view;
  frontend_build_profile_view(g, &view);
  g->frontend_shell = shell_create(&g->play.archive, ret, &view);
  g->card_space_countdown = 0.0f;
  std::memset(&g->frontend_scene, 0, sizeof g->frontend_scene);
  g->frontend_scene.fog_end = 1.0f;  // the renderer clears to the record's black fog colour
  g->frontend_scene.pillarbox = 1;
  g->scene = &g->frontend_scene;
  if (g->frontend_shell && g->renderer) render_bind_world(g->renderer, &g->frontend_scene);
  return g->frontend_shell ? 0 : -1;
}

static int load_city(GameRecord* g, int city_index, int block_index, int block_position, int* missing);
static void end_with_nothing_to_play(GameRecord* g);

// The monster an attract demo plays in place of one the game data lacks: the first monster of
// the shell's roster that the character list holds (its roster index in *roster_index), else
// the first character; -1 without characters.
static int demo_stand_in(const GameRecord* g, int* roster_index) {
  const Shell* shell = g->frontend_shell;
  for (int r = 0; shell && r < shell->monster_count; r++) {
    const char* name = shell_monster_name(shell, r);
    for (uint32_t k = 0; name && name[0] && k < g->play.character_count && k < GAME_MAX_CHARACTERS; k++)
      if (g->play.character_names[k] && names_equal_nocase(g->play.character_names[k], name)) {
        *roster_index = r;
        return (int)k;
      }
  }
  *roster_index = 0;
  return g->play.character_count > 0 ? 0 : -1;
}

// A game seed: bits 8..23 of the next state, drawn again while they are 0.
static uint32_t draw_seed(uint32_t* state) {
  for (;;) {
    uint32_t v = (rng_next_state(state) >> 8) & 0xFFFFu;
    if (v != 0) return v;
  }
}

void session_start_from_shell(GameRecord* g) {
  const GameStartRecord* rec = shell_game_start_record(g->frontend_shell);
  if (!rec) return;
  session_start_game(g, rec);
}

// A start record's 16-byte name field as a terminated text.
static void field_text(char out[GAME_START_NAME_SIZE + 1], const char field[GAME_START_NAME_SIZE]) {
  std::memcpy(out, field, GAME_START_NAME_SIZE);
  out[GAME_START_NAME_SIZE] = 0;
}

void session_start_game(GameRecord* g, const GameStartRecord* rec) {
  GameStartRecord copy = *rec;  // rec may live in the shell that is destroyed below
  int city_count = 7 + g->extra_city_count;
  for (int i = 0; i < city_count && i < 8; i++) {
    char name[GAME_START_NAME_SIZE + 1];
    field_text(name, copy.city_name);
    if (names_equal_nocase(k_city_names[i], name)) g->play.city_index = i;
  }
  g->play.attract_demo = copy.type == GAME_TYPE_ATTRACT;
  g->demo_finished = 0;
  g->play.world.night = copy.night;
  g->play.game_type = copy.type;
  // The game's seeds are kept with the world, where block set-up and the level flow read them;
  // the profile's progress copies keep the seeds they were saved with.
  if (copy.type != GAME_TYPE_ATTRACT) {
    if (g->game_start_seed == 0) g->game_start_seed = 1;
    g->play.world.game_seeds[0] = draw_seed(&g->game_start_seed);
    g->play.world.game_seeds[1] = draw_seed(&g->game_start_seed);
  } else {
    g->play.world.game_seeds[0] = copy.seed_a;
    g->play.world.game_seeds[1] = copy.seed_b;
  }
  std::memset(&g->shell_return, 0, sizeof g->shell_return);
  shell_fill_return_record(g->frontend_shell, &g->shell_return);

  int c = clamp_int(copy.players, 1, GAME_MAX_PLAYERS);
  int indices[4] = {-1, -1, -1, -1};
  for (int j = 0; j < c; j++) {
    char name[GAME_START_NAME_SIZE + 1];
    field_text(name, copy.monster_name[j]);
    for (uint32_t k = 0; k < g->play.character_count && k < GAME_MAX_CHARACTERS; k++)
      if (g->play.character_names[k] && names_equal_nocase(g->play.character_names[k], name)) {
        indices[j] = (int)k;
        break;
      }
  }
  // An attract demo draws its monsters from the shell's roster, which may name monsters the
  // game data lacks: those play the roster's first monster that the game data has.
  char missing_monster[GAME_START_NAME_SIZE + 1] = {};
  int stand_in = -1;
  if (copy.type == GAME_TYPE_ATTRACT)
    for (int j = 0; j < c; j++) {
      if (indices[j] >= 0) continue;
      if (!missing_monster[0]) {
        field_text(missing_monster, copy.monster_name[j]);
        if (!missing_monster[0]) std::strcpy(missing_monster, "?");
      }
      int roster_index = 0;
      indices[j] = stand_in = demo_stand_in(g, &roster_index);
      if (indices[j] < 0) continue;
      copy.monster_index[j] = roster_index;
      std::memset(copy.monster_name[j], 0, GAME_START_NAME_SIZE);
      std::strncpy(copy.monster_name[j], g->play.character_names[indices[j]], GAME_START_NAME_SIZE - 1);
    }
  if (copy.players >= 2)
    for (int j = 1; j < copy.players && j < GAME_MAX_PLAYERS; j++)
      if (indices[j] == -1) indices[j] = indices[0];
  session_setup_players(g, c, copy.bots, indices);

  // A campaign records its monsters and its city in the running game's progress.
  if (copy.type == GAME_TYPE_CAMPAIGN) {
    PlayerProfile* p = &g->profile;
    for (int j = 0; j < c; j++) {
      if (indices[j] < 0 || (uint32_t)indices[j] >= g->play.character_count) continue;
      const int m = profile_find_monster(p, g->play.character_names[indices[j]]);
      if (m >= 0 && p->working_b.monster_slots[j] != m) {
        p->working_b.monster_slots[j] = m;
        p->working_b.changed = 1;
      }
    }
    char city[GAME_START_NAME_SIZE + 1];
    field_text(city, copy.city_name);
    const int slot = profile_find_city(p, city);
    profile_begin_level(p, slot > 0 ? slot : 0, copy.night, 0);
  }

  g->play.debug_clip = -1;
  g->play.game_camera_flag = g->play.world.player_count > 0 && g->play.slots[0].monster_index >= 0;
  g->game_start = copy;
  frontend_close_movie(g);
  frontend_free_caches(g);
  g->profile.prompt_done = shell_profile_prompt_done(g->frontend_shell);
  shell_destroy(g->frontend_shell);
  g->frontend_shell = nullptr;
  g->end_of_game = 0;
  // A start block beyond the city's block list plays block 0 (an attract demo's roll reaches
  // further than the blocks of some data).
  int missing_block = 0;
  if (load_city(g, g->play.city_index, 0, copy.start_block > 0 ? copy.start_block : 0, &missing_block) != 0) {
    // The city's files are not in the game data (a King of the World game's next city, say):
    // the last game's world stays, and its level flow, which has ended, would hold this game
    // in it for good. The game ends, back to the menus, and that flow goes with it so that
    // its outcome does not send the front-end on to this city again.
    std::printf("%s: the city's files are not in the game data: the game ends\n", k_city_names[g->play.city_index]);
    flow_destroy(g->play.world.flow);
    g->play.world.flow = nullptr;
    g->end_of_game = 1;
  } else if (copy.type != GAME_TYPE_ATTRACT && indices[0] < 0) {
    // Player 1's monster is not in the game data: the block is set up without a player, with
    // no level flow to end it. The game ends instead of waiting.
    char name[GAME_START_NAME_SIZE + 1];
    field_text(name, copy.monster_name[0]);
    std::printf("monster %s is not in the game data: player 1 has no monster, the game ends\n", name[0] ? name : "-");
    end_with_nothing_to_play(g);
  }
  // An autoplay game whose monster did not load has nothing to play (the line above said why): the
  // run ends as a start-up failure instead of idling until the harness gives up.
  if (g->autoplay && copy.type != GAME_TYPE_ATTRACT && g->play.world.loaded)
    for (int k = 0; k < c && k < WORLD_MAX_MONSTER_ROWS; k++) {
      if (indices[k] < 0 || g->play.world.scene.monster_rows[k].body >= 0) continue;
      char line[160];
      std::snprintf(line, sizeof line, "--autoplay: player %d's monster %s did not load: nothing to play.", k + 1,
                    g->play.character_names[indices[k]]);
      app_report_problem(line);
      g->script_failed = 1;
      g->nothing_to_play = 1;
      break;
    }
  if (copy.type != GAME_TYPE_ATTRACT) missing_block = 0;
  if (missing_monster[0] || missing_block) {
    const World* w = &g->play.world;
    const char* block = w->current_block >= 0 && (uint32_t)w->current_block < w->block_count
                            ? w->block_names[w->current_block]
                            : "-";
    const char* monster = stand_in >= 0 ? g->play.character_names[stand_in] : "-";
    char what[80] = "", instead[96] = "";
    if (missing_monster[0]) std::snprintf(what, sizeof what, "monster %s%s", missing_monster, missing_block ? " and " : "");
    if (missing_block)
      std::snprintf(what + std::strlen(what), sizeof what - std::strlen(what), "start block %d", copy.start_block);
    if (missing_monster[0]) std::snprintf(instead, sizeof instead, "%s%s", monster, missing_block ? " at " : "");
    if (missing_block)
      std::snprintf(instead + std::strlen(instead), sizeof instead - std::strlen(instead), "the city's block %d, %s",
                    world_block_index(w->files, block), block);
    std::printf("attract demo: %s not in the game data: %s instead\n", what, instead);
  }

  // The start record's monsters, as the record names them.
  char names[4][GAME_START_NAME_SIZE + 1];
  for (int j = 0; j < 4; j++) field_text(names[j], copy.monster_name[j]);
  autoplay_event(g->autoplay,
                 "what=game_start city=%s type=%d players=%d bots=%d start_block=%d night=%d monsters=%s,%s,%s,%s",
                 k_city_names[g->play.city_index], copy.type, copy.players, copy.bots, copy.start_block, copy.night,
                 names[0], copy.players < 2 ? "-" : names[1], copy.players < 3 ? "-" : names[2],
                 copy.players < 4 ? "-" : names[3]);
}

// A player's monster that did not spawn into the city's first block is told, once per city:
// its model bundle is not in the game data, or its bundles do not read (damaged).
static void tell_unspawned_monsters(const GameRecord* g) {
  const World* w = &g->play.world;
  if (!w->loaded) return;
  for (int k = 0; k < w->player_count && k < GAME_MAX_PLAYERS && k < WORLD_MAX_MONSTER_ROWS; k++) {
    const int m = g->play.slots[k].monster_index;
    if (m < 0 || (uint32_t)m >= g->play.character_count || !g->play.character_names[m]) continue;
    if (w->scene.monster_rows[k].body >= 0) continue;
    const char* name = g->play.character_names[m];
    char model[96];
    std::snprintf(model, sizeof model, "%s.cmp", name);
    if (!archive_find(&g->play.archive, model))
      std::printf("monster %s: %s is not in the game data: player %d has no monster\n", name, model, k + 1);
    else
      std::printf("monster %s: its files are damaged (%s or %s_anims.cmp does not read): player %d has no monster\n",
                  name, model, name, k + 1);
  }
}

// A block without a definition cannot be loaded, and a world set up from none holds nothing
// that could end its level: the level starts at the next block of the list that has one (after
// the asked one, then from the list's start). 1 when one has, 0 when none has.
static int start_at_defined_block(GameRecord* g) {
  World* w = &g->play.world;
  const char* city = w->files->city_name;
  const int n = w->block_count < WORLD_MAX_BLOCKS ? (int)w->block_count : WORLD_MAX_BLOCKS;
  const int at = w->current_block;
  for (int k = 0; k < n; k++) {
    const int i = (at + k) % n;
    if (!world_block_definition(w->files->world_data, w->block_names[i]).offset) continue;
    if (k > 0)
      std::printf("%s: block %s has no definition: the level starts at %s\n", city, w->block_names[at], w->block_names[i]);
    w->current_block = i;
    return 1;
  }
  std::printf("%s: no block of the block list has a definition: nothing to play\n", city);
  return 0;
}

// A city with no block to play: the game ends instead of waiting. The front-end gets it back
// as a game quit to the menu; a direct start or an autoplay run ends as a start-up failure.
static void end_with_nothing_to_play(GameRecord* g) {
  g->end_of_game = 1;
  if (g->frontend_mode && !g->autoplay) return;
  g->script_failed = 1;
  g->nothing_to_play = 1;
}

int session_load_city(GameRecord* g, int city_index, int block_index, int block_position) {
  return load_city(g, city_index, block_index, block_position, nullptr);
}

// `missing` (when given) becomes 1 when the block position names no block of the city.
static int load_city(GameRecord* g, int city_index, int block_index, int block_position, int* missing) {
  if (city_index < 0 || city_index >= 8) return -1;
  WorldFiles* files = world_files_open(&g->play.archive, k_city_names[city_index]);
  if (!files) return -1;
  World* w = &g->play.world;
  if (w->exists) {
    world_destroy(&w->scene);
    w->exists = 0;
  }
  world_files_close(w->files);
  w->files = files;
  g->play.city_index = city_index;
  // A new city's generators start standing and are numbered afresh: flags left by an earlier
  // city would show its generators down.
  game_ai_clear_host_words(w);
  w->band_sound_flag = 0;
  // A roster read before is read again from the new city, whose files hold its names; the
  // extra data's roster lives all run.
  if (g->play.city_roster.count > 0 && g->play.wii_roster.count == 0) {
    PropertySet set{};
    world_files_find_set_in(&set, files, "ShellData", "MonsterData");
    roster_load(&g->play.city_roster, set);
  }
  w->block_count = world_block_names(files, w->block_names, WORLD_MAX_BLOCKS);
  const char* wanted = block_position >= 0 ? world_block_name(files, block_position) : nullptr;
  if (wanted && w->block_count > 0)
    for (uint32_t i = 0; i < w->block_count; i++)
      if (names_equal_nocase(w->block_names[i], wanted)) {
        block_index = (int)i;
        break;
      }
  if (!wanted && block_position >= 0 && missing) *missing = 1;
  w->current_block = (uint32_t)block_index < w->block_count ? block_index : 0;
  const int defined = start_at_defined_block(g);
  session_setup_block(g);
  tell_unspawned_monsters(g);
  // A block with a definition that did not load: set-up went on to every other one that has one
  // and none loaded either.
  if (!defined || !w->loaded) end_with_nothing_to_play(g);
  return 0;
}

void session_setup_block(GameRecord* g) {
  game_record_wire_play(g);
  world_setup_block(&g->play);
  // The renderer is bound even when the block did not load: its caches then belong to a
  // city whose files may already be closed, and the cleared scene draws nothing.
  g->scene = &g->play.world.scene.render;
  if (g->renderer) render_bind_world(g->renderer, g->scene);
}

void session_close_overlay(GameRecord* g) {
  if (!g->play.overlay_shell) return;
  frontend_free_caches(g);
  shell_destroy(g->play.overlay_shell);
  g->play.overlay_shell = nullptr;
}

void session_reset_profile_roster(GameRecord* g) {
  profile_init_defaults(&g->profile);
  if (g->play.wii_roster.count > 0) {
    profile_set_lists(&g->profile, g->play.wii_roster.names, g->play.wii_roster.count, g->wii_city_count > 0 ? g->wii_city_names : nullptr,
                      g->wii_city_count);
    profile_reset(&g->profile, nullptr);
  }
}

void session_open_pause_menu(GameRecord* g, int player) {
  const char* city = g->play.city_index >= 0 && g->play.city_index < 8 ? k_city_names[g->play.city_index] : nullptr;
  const char* location[2] = {city, g->play.world.flow ? flow_block_name(g->play.world.flow, 1) : nullptr};
  if (g->play.world.main_hud) pause_open(g->play.world.main_hud, player, location);
}

// A profile name into a start record's 16-byte field: at most 15 characters and a zero.
static void copy_start_name(char dst[GAME_START_NAME_SIZE], const char* src) {
  std::memset(dst, 0, GAME_START_NAME_SIZE);
  if (src) std::strncpy(dst, src, GAME_START_NAME_SIZE - 1);
}

void session_fill_result(GameRecord* g, ShellReturnRecord* record) {
  PlayerProfile* p = &g->profile;
  if (g->demo_finished) record->idle_timer = 120.0f;
  profile_revert_progress(p);
  GameStartRecord* r = &record->game;
  const ProfileProgress* c = &p->working_a;
  if (c->night) r->night = 1;
  int city = c->city_slot >= 0 && c->city_slot < p->city_count && c->city_slot < PROFILE_MAX_CITIES ? c->city_slot : 0;
  r->city_index = city;
  copy_start_name(r->city_name, city < p->city_count ? p->city_names[city] : nullptr);
  r->start_block = c->start_block;
  r->seed_a = p->working_a.seed_a;
  r->seed_b = p->working_a.seed_b;
  for (int k = 0; k < 4; k++) {
    int m = c->monster_slots[k];
    if (m < 0 || m >= p->monster_count || m >= PROFILE_MAX_MONSTERS) m = 0;
    r->monster_index[k] = m;
    copy_start_name(r->monster_name[k], m < p->monster_count ? p->monster_names[m] : nullptr);
  }
  g->play.attract_demo = 0;
  g->demo_finished = 0;
}

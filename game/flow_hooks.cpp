#include "game/flow_hooks.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

#include "audio/music.h"
#include "audio/voices.h"
#include "building/buildings.h"
#include "building/damage_grid.h"
#include "building/wall_mesh.h"
#include "common/trace.h"
#include "game/event_dispatch.h"
#include "game/game.h"
#include "game/game_animate.h"
#include "game/upgrade.h"
#include "hud/hud.h"
#include "hud/hud_challenge.h"
#include "hud/hud_popups.h"
#include "hud/ingame_menu.h"
#include "model/instance.h"
#include "monster/node_clip.h"
#include "monster/reveal_walk.h"
#include "monster/reveals.h"
#include "monster/roster.h"
#include "shell/game_start.h"
#include "shell/profile.h"
#include "shell/profile_progress.h"
#include "street/edibles.h"
#include "street/people.h"
#include "world/block_loader.h"
#include "world/challenge.h"
#include "world/characters.h"
#include "world/flow_director.h"
#include "game/upgrade.h"
#include "world/world.h"
#include "world/world_files.h"

namespace {

const char* city_name_of(const Game* g) {
  return g->city_index >= 0 && g->city_index < WORLD_CITY_NAMES ? k_city_names[g->city_index] : nullptr;
}

// The city's "WorldData" set of its "%s_Props" file; the ".bdg" copy first when asked.
PropertySet city_world_data(Game* g, int bdg_first) {
  PropertySet set{};
  WorldFiles* files = g->world.files;
  if (!files) return set;
  char file[WORLD_FILES_NAME_SIZE + 8];
  std::snprintf(file, sizeof file, "%s_Props", files->city_name);
  if (bdg_first) world_files_find_set_in_bdg_first(&set, files, file, "WorldData");
  else world_files_find_set_in(&set, files, file, "WorldData");
  return set;
}

// Slot h becomes the computer-driven hidden monster, out of play until its walk places it.
void make_hidden_slot(Game* g, int h, int character) {
  MonsterSlot* s = &g->slots[h];
  s->player_index = h;
  s->monster_index = character;
  s->bot = 0;
  s->control_kind = CONTROL_COMPUTER;
  s->x = 0.0f;
  s->y = REVEAL_HIDDEN_Y;
  s->z = 0.0f;
  s->heading = REVEAL_HIDDEN_HEADING;
  std::memset(&s->input, 0, sizeof s->input);
  s->hud = nullptr;
  s->human_form = 0;
  s->respawn_fall = 0;
  s->hidden_slot = 1;
  s->in_play = 0;
}

}  // namespace

void game_flow_level_start(Game* g, GameFlowStart* out) {
  PlayerProfile* p = g->profile;
  *out = GameFlowStart{};
  out->mode = g->attract_demo ? FLOW_MODE_DEMO : g->game_type == 0 ? FLOW_MODE_CAMPAIGN : g->game_type;
  out->bots = g->bot_count;
  const char* city = city_name_of(g);
  out->level_index = city ? profile_find_city(p, city) : 0;
  out->level_count = p->city_count;
  out->cheat_flags = profile_cheat_flags(p);
  if (out->mode == FLOW_MODE_CAMPAIGN) {
    out->saved_block = p->working_a.start_block;
    out->saved_flags = p->working_a.level_word;
    out->saved_total = p->working_a.level_value;
  }
}

void game_flow_set_volumes(Game* g) {
  g->music_volume = g->music_volume2 = profile_music_volume(g->profile) / 0.75f;
  snd_set_volumes(0.75f * g->effects_volume, 0.75f * g->music_volume, 250);
}

void game_flow_reset(Game* g, int slot) {
  MonsterSlot* s = game_slot(g, slot);
  if (!s) return;
  movereq_reset(&s->moves);
  s->scale = 1.0f;
  s->scale_blend[1] = 1.0f;
  s->scale_blend[3] = 0.0f;
  for (float& v : s->velocity) v = 0.0f;
  for (float& v : s->root_motion) v = 0.0f;
  // Normal speed: the energy record's multiplier (the playing speed) and its timer.
  s->energy_state.multiplier = 1.0f;
  s->energy_state.multiplier_time = 0.0f;
  if (!s->dead && s->set_up && s->graph.node_count >= 1) {
    s->holds[HOLD_REQUESTED_NODE] = 1;
    monster_cancel_action(s, &g->world);
  }
  // A foot still planted lets go, also after the pull toward it has forgotten its index.
  if ((s->feet.feet[0].flags | s->feet.feet[1].flags) & FOOT_PLANTED) monster_feet_let_go(s);
  attach_clear(&s->attach);
}

void game_flow_place(Game* g, int slot, const float* at, int relative, int set_heading, float heading) {
  MonsterSlot* s = game_slot(g, slot);
  if (!s) return;
  if (relative) {
    s->x += at[0];
    s->y += at[1];
    s->z += at[2];
    return;
  }
  s->x = at[0];
  s->y = at[1];
  s->z = at[2];
  for (float& v : s->root_motion) v = 0.0f;
  if (set_heading) {
    s->heading = heading;
    for (float& v : s->velocity) v = 0.0f;
  }
}

// Computer control: the planner flag, and the computer behaviour started when asked (or when
// a computer player's slot is handed back to it).
void game_flow_control(Game* g, int slot, int drive, int start) {
  MonsterSlot* s = game_slot(g, slot);
  if (!s) return;
  s->planner_driven = drive ? 1 : s->control_kind == 2;
  if ((start || (!drive && s->control_kind == 2)) && s->set_up) movectl_respawn(&s->moves, &s->graph);
}

int game_flow_anim(Game* g, int slot, const char* node, int replace) {
  MonsterSlot* s = game_slot(g, slot);
  if (!s || !s->next_hops_loaded || !s->set_up) return -1;
  movereq_push_anim(&s->moves, node ? name_list_find(&s->graph, node) : -1, replace);
  return 0;
}

void game_flow_walk(Game* g, int slot, const float* to, const float* then, float radius) {
  MonsterSlot* s = game_slot(g, slot);
  if (!s || !s->next_hops_loaded) return;
  const int r = movereq_push_goto(&s->moves, to, radius, 0);
  if (r >= 0) movereq_add_waypoint(&s->moves, r, then, radius);
}

// Back in play: full health, alive, full size and shown; a human form goes. With reset_energy
// the energy starts again from 0; the HUD's copy follows the energy record either way.
void game_flow_revive(Game* g, int slot, int reset_energy) {
  MonsterSlot* s = game_slot(g, slot);
  if (!s) return;
  const float t3 = s->set_up ? s->graph.tuning[MDATA_TUNING_T3] : 0.0f;
  s->health = t3 > 0.0f ? t3 : MONSTER_DEFAULT_HEALTH;
  s->dead = 0;
  // The two words of the jump in the air: the double jump taken and the spins counted.
  s->double_jump_used = s->spin_count = 0;
  s->scale = 1.0f;
  s->scale_blend[1] = 1.0f;
  WorldScene* scene = &g->world.scene;
  if (slot < scene->monster_row_count && slot < WORLD_MAX_MONSTER_ROWS && scene->monster_rows[slot].body >= 0 &&
      scene->render.models.instances && scene->monster_rows[slot].body < scene->render.models.instance_count)
    scene->render.models.instances[scene->monster_rows[slot].body].hidden = 0;
  if (s->holds[HOLD_HUMAN_FORM] >= 0 && scene->people) people_remove(scene->people, s->holds[HOLD_HUMAN_FORM]);
  s->holds[HOLD_HUMAN_FORM] = -1;
  if (reset_energy == 1) {
    // Blocked while any other player of the game rages or has full energy.
    int blocked = 0;
    for (int i = 0; i < game_player_count(g) && i < GAME_MAX_PLAYERS; i++)
      if (i != slot && (g->slots[i].energy_state.raging || g->slots[i].energy_state.energy >= ENERGY_FULL)) blocked = 1;
    monster_energy_set_capped(&s->energy_state.energy, 0.0f, blocked);
  }
  s->energy = s->energy_state.energy;
}

// The upgrade goes to player 0's monster and profile entry, whichever monster touched it.
void game_take_upgrade(Game* g, int, const float* centre, float radius) {
  World* w = &g->world;
  const int32_t bits = world_take_upgrade(g, centre, radius);
  if (!bits) return;
  if (w->main_hud) {
    hud_hide_banners(w->main_hud);
    hud_show_banner_simple(w->main_hud, w->challenge.text_key, w->challenge.text_colour, 1.0f, "v_upgrade");
  }
  const int c = profile_find_monster(g->profile, game_character_name(g, g->slots[0].monster_index));
  g->slots[0].energy_state.ability_mask |= bits;
  if (c >= 0) profile_set_monster_flags(g->profile, 0, c, (uint8_t)(bits | profile_monster_flags(g->profile, 0, c)));
  if (trace_on(TRACE_ALL)) std::printf("  upgrade taken: %s\n", upgrade_name(bits));
}

void game_huds_set_alpha(Game* g, float alpha) {
  for (int k = 0; k < game_player_count(g); k++)
    if (g->slots[k].hud) hud_set_alpha(g->slots[k].hud, alpha);
}

void game_hud_challenge_text(Game* g, const char* name) { hud_open_challenge_text(g->world.main_hud, name); }

void game_hud_set_challenge(Game* g, const ChallengeInfo* info) {
  const ChallengeHudInfo hud{info->boss, info->name, info->icon ? info->icon : "", info->icon_scale, info->shift_x,
                             (uint32_t)info->offered_upgrade, info->total_required};
  hud_set_challenge(g->world.main_hud, &hud);
}

void game_upgrade_banner(Game* g, int32_t bits) {
  static const float green[4] = {0.0f, 1.0f, 0.0f, 1.0f};
  hud_show_banner(g->world.main_hud, upgrade_text_key(bits), upgrade_hint_key(bits), green, 1.0f, 3.0f, "");
}

void game_results_show(Game* g, int kind) {
  World* w = &g->world;
  const FlowDirector* flow = w->flow;
  ResultsInput in{};
  in.game_type = flow_mode(flow);
  in.player_count = game_player_count(g);
  for (int p = 0; p < in.player_count && p < RESULTS_PLAYERS; p++) {
    for (int c = 0; c < RESULTS_CATEGORIES; c++) {
      in.points[p][c] = flow_player_score(flow, p, c);
      in.counts[p][c] = flow_player_score_count(flow, p, c);
    }
    in.monster_names[p] = game_character_name(g, g->slots[p].monster_index);
    in.block_wins[p] = flow_player_blocks(flow, p);
    in.city_wins[p] = flow_levels_won(flow, p);
  }
  const int saved = flow_saved_block(flow);
  in.revealed_name = saved >= 0 && saved < g->city_roster.count ? g->city_roster.names[saved] : nullptr;
  in.block_winner = flow_ranking(flow, 0);
  in.winner = flow_ranking(flow, 1);
  in.match_winner = flow_ranking(flow, 2);
  in.blocks_to_win = flow_blocks_to_win(flow);
  in.cities_to_win = flow_levels_to_win(flow);
  // A city outside the profile's list has level index -1: the list's first city comes after it (a
  // king of the world match goes on there).
  const int next = flow_level_index(flow) + 1;
  in.next_city_name = next >= 0 && next < g->profile->city_count ? g->profile->city_names[next] : nullptr;
  // The time left, taken when the next block of a timed run is already set up (its limit added),
  // is the total; the next block's limit is the bonus; the count-up shows their difference as
  // the time the player had left. On the level's last block no next block is set up: the total
  // is the time left and the bonus the limit of the block just played.
  in.total_time = flow_time_left(flow);
  in.bonus_time = flow_time_limit(flow);
  in.block_name = flow_block_name(flow, 0);
  in.next_block_name = flow_block_name(flow, 1);
  // The buildings not yet rubble, as the flow counts those left: a boss block shows its own
  // headline only when the boss was beaten while some still stand, and "<block> completely
  // destroyed" once none does (counting the rubble would put each headline on the other case).
  FlowWorldInfo info;
  world_flow_info(g, &info);
  in.destroyed_count = info.buildings_left;
  in.level_complete = flow_level_complete(flow);
  in.city_name = city_name_of(g);
  in.level_score = flow_total_score(flow);
  in.par_score = flow_par_score(flow);
  in.star_bits = (int32_t)(flow_result_flags(flow) | (w->challenge_missed ? 0u : 0x4u));
  in.headline_key = flow_block_string(flow, "ResultsNIText");
  in.reveal = reveal_is_active(&g->reveals);
  in.campaign_finished = flow_campaign_finished(flow);
  in.save_possible = g->profile_in_use ? g->profile->autoload : 0;
  in.save_shown = g->profile->on_file;
  if (w->campaign_results)
    profile_end_level(g->profile, (uint32_t)in.star_bits | 0x80u, in.level_score, flow_current_block(flow),
                      in.level_complete);
  results_open(w->main_hud, kind, &in);
}

// The hidden-monster reveals.

void game_reveal_level_start(Game* g, int players, int load) {
  World* w = &g->world;
  g->reveal_walk = RevealWalk{};
  if (!load) return;
  MonsterRoster* roster = &g->city_roster;
  if (roster->count == 0) {
    if (g->wii_roster.count > 0) {
      *roster = g->wii_roster;
    } else {
      PropertySet set{};
      if (w->files) world_files_find_set_in(&set, w->files, "ShellData", "MonsterData");
      roster_load(roster, set);
    }
    backdrop_set_seed(&g->backdrop, 1);
  }
  int32_t indices[GAME_MAX_PLAYERS] = {-1, -1, -1, -1};
  for (int p = 0; p < players && p < GAME_MAX_PLAYERS; p++)
    indices[p] = roster_find(roster, game_character_name(g, g->slots[p].monster_index));
  for (int k = 0; k < roster->count; k++) roster->flags[k] = profile_monster_flags(g->profile, 0, k);

  const char* first = game_character_name(g, g->slots[0].monster_index);
  const PropertySet data = city_world_data(g, profile_roster_index(first) < 0 && g->wii_roster.count > 0);
  const int campaign = (g->game_type == GAME_TYPE_CAMPAIGN || g->game_type == 0) && !g->attract_demo;
  const int r = reveal_load(&g->reveals, data, campaign, players, indices, roster);
  const char* name = r >= 0 ? roster->names[r] : nullptr;
  if (name) {
    const int h = reveal_hidden_index(&g->reveals, players);
    int f = -1;
    for (uint32_t i = 0; i < g->character_count && i < GAME_MAX_CHARACTERS && f < 0; i++)
      if (g->character_names[i] && strcasecmp(g->character_names[i], name) == 0) f = (int)i;
    if (h >= 0 && h < GAME_MAX_PLAYERS && h == players && f >= 0 && h == w->scene.monster_row_count) {
      make_hidden_slot(g, h, f);
      if (mslot_spawn_character(w->files, &w->scene, name, -1, 0.0f, REVEAL_HIDDEN_Y, REVEAL_HIDDEN_HEADING) == h) {
        // The spawner's pose pass, with the block's objects attached now that they exist.
        instances_update_attached(g);
        game_setup_monster(g, h, 0);
        w->reveal_slot = h;  // block set-up hides its model until the walk places it
      }
    }
  }
  if (trace_on(TRACE_ALL)) std::printf("reveal: %s%s\n", name ? name : "-", w->reveal_slot >= 0 ? " (shown)" : "");
}

int game_reveal_candidates(Game* g, int block, int limit, WorldCryotube* out, int max) {
  RevealPlace places[REVEAL_MAX_PLACES];
  const int n =
      reveal_candidates(&g->reveals, block, limit, places, max < REVEAL_MAX_PLACES ? max : REVEAL_MAX_PLACES);
  for (int i = 0; i < n; i++) out[i] = WorldCryotube{places[i].building, places[i].floor, places[i].cell};
  return n;
}

// A player found the hidden monster: it is revealed in the roster and the profile, and in a
// single-player game its walk starts where it was found.
void game_reveal_found(Game* g, const float* position) {
  World* w = &g->world;
  int32_t slot = -1;
  const int r = reveal_mark_found(&g->reveals, game_player_count(g), &g->city_roster, &slot);
  const char* name = r >= 0 && r < g->city_roster.count ? g->city_roster.names[r] : nullptr;
  if (r >= 0 && r < g->city_roster.count) {
    profile_set_monster_flags(g->profile, 0, r, (uint8_t)g->city_roster.flags[r]);
    if (w->main_hud && name) hud_show_monster_revealed(w->main_hud, name);
  }
  if (trace_on(TRACE_ALL)) std::printf("  revealed: %s\n", name ? name : "-");
  if (r >= 0 && slot >= 0 && slot == w->reveal_slot) revealwalk_start(&g->reveal_walk, slot, position);
  else reveal_take_result(&g->reveals);
}

PropertySet game_block_extra_entry(Game* g, const char* block) {
  if (!block || g->wii_roster.count <= 0) return PropertySet{};
  return world_block_definition(city_world_data(g, 1), block);
}

int game_reveals_done(Game* g) { return reveal_all_done(city_world_data(g, 0), &g->city_roster); }

// The abilities the player's profile gives the monster: its upgrade level as the ability mask,
// the profile's cheats, and the upgrades the player owns for it.
static void profile_abilities(Game* g, MonsterSlot* s) {
  const int c = s->set_up && s->name && g->profile ? profile_find_monster(g->profile, s->name) : -1;
  if (c < 0) return;
  s->energy_state.ability_mask = profile_upgrade_level(g->profile, s->player_index, c);
  s->energy_state.cheat_flags = profile_cheat_flags(g->profile);
  g->world.owned_upgrades[s->monster_index % WORLD_OWNED_UPGRADES] =
      (int32_t)(profile_monster_flags(g->profile, 0, c) & MONSTER_UPGRADES);
}

void game_setup_monster(Game* g, int slot, int continuing) {
  MonsterSlot* s = game_slot(g, slot);
  if (!s) return;
  s->name = game_character_name(g, s->monster_index);
  monster_setup_for_block(s, &g->world, continuing);
  profile_abilities(g, s);
  // While the move graph plays (not a debug clip), the monster starts in its first node's clip.
  if (s->set_up && g->game_camera_flag) monster_start_node_clip(s, &g->world);
}


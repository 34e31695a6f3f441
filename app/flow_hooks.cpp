/*
 * Carries out in the game what the world's flow decides: placing, steering and reviving monsters,
 * feeding the HUD and the results screen, keeping the profile up to date and bringing in hidden
 * monsters. flow_hooks_wire enters the callbacks in the module table, and each takes the
 * GameRecord as its user pointer. For reveals, reveal_level_start must have run with load set
 * first: it fills the city roster and the reveal state that the other reveal callbacks read.
 */
#include "app/flow_hooks.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

#include "app/cmdline.h"
#include "app/game_record.h"
#include "app/menu_consumer.h"
#include "audio/music.h"
#include "building/damage_grid.h"
#include "building/wall_mesh.h"
#include "common/trace.h"
#include "hud/hud.h"
#include "hud/hud_challenge.h"
#include "hud/hud_popups.h"
#include "hud/ingame_menu.h"
#include "monster/reveal_walk.h"
#include "monster/reveals.h"
#include "monster/roster.h"
#include "shell/profile.h"
#include "shell/profile_progress.h"
#include "street/edibles.h"
#include "world/challenge.h"
#include "world/characters.h"
#include "world/flow_director.h"
#include "world/upgrade.h"
#include "world/world.h"
#include "world/world_files.h"

namespace {

GameRecord* game(void* user) { return (GameRecord*)user; }

// Gives null for a slot number outside the table; the callbacks that use it then do nothing.
MonsterSlot* slot_at(void* user, int slot) {
  return slot >= 0 && slot < GAME_MAX_PLAYERS ? &game(user)->slots[slot] : nullptr;
}

// Keeps the count within 0 to GAME_MAX_PLAYERS, so loops over the slots cannot leave the table.
int players_of(const GameRecord* g) {
  const int n = g->world.player_count;
  return n < 0 ? 0 : n > GAME_MAX_PLAYERS ? GAME_MAX_PLAYERS : n;
}

// The index is held against both the number of characters and the size of the name table; -1, no
// monster, gives null.
const char* character_name(const GameRecord* g, int index) {
  return index >= 0 && (uint32_t)index < g->character_count && index < GAME_MAX_CHARACTERS ? g->character_names[index]
                                                                                          : nullptr;
}

void level_start(void* user, WorldFlowStart* out) {
  GameRecord* g = game(user);
  PlayerProfile* p = &g->profile;
  *out = WorldFlowStart{};
  // A demo wins over the game type, and type 0 counts as the campaign; other types pass through as
  // the mode.
  out->mode = g->attract_demo ? FLOW_MODE_DEMO : g->game_type == 0 ? FLOW_MODE_CAMPAIGN : g->game_type;
  out->bots = g->bot_count;
  const char* city = g->city_index >= 0 && g->city_index < 8 ? k_city_names[g->city_index] : nullptr;
  out->level_index = city ? profile_find_city(p, city) : 0;
  out->level_count = p->city_count;
  out->cheat_flags = profile_cheat_flags(p);
  // Only the campaign goes on from saved progress; other modes keep the values of the fresh
  // record.
  if (out->mode == FLOW_MODE_CAMPAIGN) {
    out->saved_block = p->working_a.start_block;
    out->saved_flags = p->working_a.level_word;
    out->saved_total = p->working_a.level_value;
  }
  // Called with 0 as well, so that a cheat switched off since the last level stops working.
  bdmg_set_instant_collapse((out->cheat_flags & CHEAT_ONE_HIT_COLLAPSE) != 0);
  // Dividing here undoes the 0.75 applied in the next call: a profile volume of 0.6 is kept as
  // 0.8, and 0.75 * 0.8 hands 0.6 to the mixer.
  g->music_volume = g->music_volume2 = profile_music_volume(p) / 0.75f;
  snd_set_volumes(0.75f * g->effects_volume, 0.75f * g->music_volume, 250);
}

// A flow placement's reset: the monster's queued moves go, and it stands still at its full
// size and normal speed and starts again from its first node. The cancelled action and the
// feet join with the attacks and the foot planting.
void flow_reset(void* user, int slot) {
  MonsterSlot* s = slot_at(user, slot);
  if (!s) return;
  movereq_reset(&s->moves);
  s->scale = 1.0f;
  s->scale_blend[1] = 1.0f;
  s->scale_blend[3] = 0.0f;
  for (float& v : s->velocity) v = 0.0f;
  for (float& v : s->root_motion) v = 0.0f;
  s->speed = 1.0f;
  // The node is requested only for a living, set-up monster whose graph has at least one node.
  if (!s->dead && s->set_up && s->graph.node_count >= 1) s->holds[HOLD_REQUESTED_NODE] = 1;
  attach_clear(&s->attach);
}

// A relative placement adds an offset and leaves heading and motion alone, ignoring set_heading.
// An absolute one also clears the root motion, so that a leftover step does not carry the monster
// off the spot; the velocity is cleared only along with a new heading.
void flow_place(void* user, int slot, const float* at, int relative, int set_heading, float heading) {
  MonsterSlot* s = slot_at(user, slot);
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
void flow_control(void* user, int slot, int drive, int start) {
  MonsterSlot* s = slot_at(user, slot);
  if (!s) return;
  // Ending the drive does not clear the flag for a slot of control kind 2, which stays
  // planner-driven on its own account.
  s->planner_driven = drive ? 1 : s->control_kind == 2;
  // The restart works on the monster's graph, hence the test for set_up.
  if ((start || (!drive && s->control_kind == 2)) && s->set_up) movectl_respawn(&s->moves, &s->graph);
}

// A node for the planner to play; -1 when the monster has no planner tables.
int flow_anim(void* user, int slot, const char* node, int replace) {
  MonsterSlot* s = slot_at(user, slot);
  if (!s || !s->next_hops_loaded || !s->set_up) return -1;
  // A null node name is queued as node -1.
  movereq_push_anim(&s->moves, node ? name_list_find(&s->graph, node) : -1, replace);
  return 0;
}

void flow_walk(void* user, int slot, const float* to, const float* then, float radius) {
  MonsterSlot* s = slot_at(user, slot);
  if (!s || !s->next_hops_loaded) return;
  // Both legs belong to one request: the goto leads to the first point, and its number r is used
  // to append the second. When the request is refused (r negative) there is nothing to append to.
  const int r = movereq_push_goto(&s->moves, to, radius, 0);
  if (r >= 0) movereq_add_waypoint(&s->moves, r, then, radius);
}

// Back in play: full health, alive, full size and shown; a human form goes (the people module
// removes the person once it can). The energy reset joins with the energy record.
void flow_revive(void* user, int slot, int) {
  GameRecord* g = game(user);
  MonsterSlot* s = slot_at(user, slot);
  if (!s) return;
  // Full health comes from the monster's own tuning value once it is set up; a missing or
  // non-positive value falls back to the default, so nobody revives with zero health.
  const float t3 = s->set_up ? s->graph.tuning[MDATA_TUNING_T3] : 0.0f;
  s->health = t3 > 0.0f ? t3 : MONSTER_DEFAULT_HEALTH;
  s->dead = 0;
  s->scale = 1.0f;
  s->scale_blend[1] = 1.0f;
  WorldScene* scene = &g->world.scene;
  // The row, its body and the instance table are each checked before the model is shown, since a
  // slot may have no row or model; the rest of the revival still counts.
  if (slot < scene->monster_row_count && slot < WORLD_MAX_MONSTER_ROWS && scene->monster_rows[slot].body >= 0 &&
      scene->render.models.instances && scene->monster_rows[slot].body < scene->render.models.instance_count)
    scene->render.models.instances[scene->monster_rows[slot].body].hidden = 0;
  s->holds[HOLD_HUMAN_FORM] = -1;
}

// The upgrade goes to player 0's monster and profile entry, whichever monster touched it.
void take_upgrade(void* user, int, const float* centre, float radius) {
  GameRecord* g = game(user);
  World* w = &g->world;
  // Zero bits mean that nothing was taken within the radius, and then neither banner nor profile
  // changes.
  const int32_t bits = world_take_upgrade(w, centre, radius);
  if (!bits) return;
  if (w->main_hud) {
    hud_hide_banners(w->main_hud);
    hud_show_banner_simple(w->main_hud, w->challenge.text_key, w->challenge.text_colour, 1.0f, "v_upgrade");
  }
  const int c = profile_find_monster(&g->profile, character_name(g, g->slots[0].monster_index));
  // The new bits join those already held, so earlier upgrades stay: 0x01 with 0x04 gives 0x05. The
  // cast keeps the low eight bits only. A monster the profile does not list gets no entry.
  if (c >= 0)
    profile_set_monster_flags(&g->profile, 0, c, (uint8_t)(bits | profile_monster_flags(&g->profile, 0, c)));
  if (trace_on(TRACE_ALL)) std::printf("  upgrade taken: %s\n", upgrade_name(bits));
}

void huds_alpha(void* user, float alpha) {
  GameRecord* g = game(user);
  // Slots without a HUD are passed over, such as the one make_hidden_slot fills.
  for (int k = 0; k < players_of(g); k++)
    if (g->slots[k].hud) hud_set_alpha(g->slots[k].hud, alpha);
}

void challenge_text(void* user, const char* name) { hud_open_challenge_text(game(user)->world.main_hud, name); }

void set_challenge(void* user, const ChallengeInfo* info) {
  // A null icon becomes an empty string. The record lives on the stack and is gone once this
  // callback returns.
  const ChallengeHudInfo hud{info->boss, info->name, info->icon ? info->icon : "", info->icon_scale, info->shift_x,
                             (uint32_t)info->offered_upgrade, info->total_required};
  hud_set_challenge(game(user)->world.main_hud, &hud);
}

void upgrade_banner(void* user, int32_t bits) {
  static const float green[4] = {0.0f, 1.0f, 0.0f, 1.0f};
  hud_show_banner(game(user)->world.main_hud, upgrade_text_key(bits), upgrade_hint_key(bits), green, 1.0f, 3.0f, "");
}

void rage_banner(void* user) {
  if (HudRecord* hud = game(user)->world.main_hud) hud_new_banner(hud);
}

// Collects everything the results screen shows into one record, taken mostly from the flow, with
// names from the game record and the profile. Fields without a valid source stay null or zero.
void show_results(void* user, int kind) {
  GameRecord* g = game(user);
  World* w = &g->world;
  const FlowDirector* flow = w->flow;
  ResultsInput in{};
  in.game_type = flow_mode(flow);
  in.player_count = players_of(g);
  // Bounded by the player count and by the size of the results table.
  for (int p = 0; p < in.player_count && p < RESULTS_PLAYERS; p++) {
    for (int c = 0; c < RESULTS_CATEGORIES; c++) {
      in.points[p][c] = flow_player_score(flow, p, c);
      in.counts[p][c] = flow_player_score_count(flow, p, c);
    }
    in.monster_names[p] = character_name(g, g->slots[p].monster_index);
    in.block_wins[p] = flow_player_blocks(flow, p);
    in.city_wins[p] = flow_levels_won(flow, p);
  }
  const int saved = flow_saved_block(flow);
  in.revealed_name = saved >= 0 && saved < g->wii_roster.count ? g->wii_roster.names[saved] : nullptr;
  in.block_winner = flow_ranking(flow, 0);
  in.winner = flow_ranking(flow, 1);
  in.match_winner = flow_ranking(flow, 2);
  in.blocks_to_win = flow_blocks_to_win(flow);
  in.cities_to_win = flow_levels_to_win(flow);
  // The city after the current level; on the last one, level 7 of 8, next is 8 and the name stays
  // null.
  const int next = flow_level_index(flow) + 1;
  in.next_city_name = next > 0 && next < g->profile.city_count ? g->profile.city_names[next] : nullptr;
  in.bonus_time = flow_time_left(flow);
  in.total_time = flow_time_limit(flow);
  in.block_name = flow_block_name(flow, 0);
  in.next_block_name = flow_block_name(flow, 1);
  in.destroyed_count = game_destroyed_buildings(&w->scene);  // the rubble, not the standing ones
  in.level_complete = flow_level_complete(flow);
  in.city_name = g->city_index >= 0 && g->city_index < 8 ? k_city_names[g->city_index] : nullptr;
  in.level_score = flow_total_score(flow);
  in.par_score = flow_par_score(flow);
  // Bit 0x4 stands for a challenge not missed: flow flags 0x3 become 0x7 then, and stay 0x3
  // otherwise.
  in.star_bits = (int32_t)(flow_result_flags(flow) | (w->challenge_missed ? 0u : 0x4u));
  in.headline_key = flow_block_string(flow, "ResultsNIText");
  in.reveal = reveal_is_active(&g->reveals);
  in.campaign_finished = flow_campaign_finished(flow);
  // Saving is possible only with a profile in use whose autoload is set, while the save line needs
  // just the profile.
  in.save_possible = g->profile_in_use ? g->profile.autoload : 0;
  in.save_shown = g->profile_in_use;
  // Only campaign results are written to the profile, before the screen opens. Bit 0x80 is added
  // for the profile alone: star bits 0x7 go there as 0x87, while the screen gets 0x7.
  if (w->campaign_results)
    profile_end_level(&g->profile, (uint32_t)in.star_bits | 0x80u, in.level_score, flow_current_block(flow),
                      in.level_complete);
  results_open(w->main_hud, kind, &in);
}

// The hidden-monster reveals.

// The city's "WorldData" set of its "%s_Props" file; the ".bdg" copy first when asked.
PropertySet city_world_data(GameRecord* g, int bdg_first) {
  PropertySet set{};
  WorldFiles* files = g->world.files;
  // Without world files the result is an empty set, which callers pass on like any other.
  if (!files) return set;
  // The eight extra bytes take "_Props" and its closing zero, seven in all; snprintf cuts a longer
  // name instead of writing past the end.
  char file[WORLD_FILES_NAME_SIZE + 8];
  std::snprintf(file, sizeof file, "%s_Props", files->city_name);
  if (bdg_first) world_files_find_set_in_bdg_first(&set, files, file, "WorldData");
  else world_files_find_set_in(&set, files, file, "WorldData");
  return set;
}

// Slot h becomes the computer-driven hidden monster, out of play until its walk places it.
void make_hidden_slot(GameRecord* g, int h, int character) {
  MonsterSlot* s = &g->slots[h];
  s->game = g;
  s->player_index = h;
  s->monster_index = character;
  s->bot = 0;
  s->control_kind = CONTROL_COMPUTER;
  s->x = 0.0f;
  s->y = REVEAL_HIDDEN_Y;
  s->z = 0.0f;
  s->heading = REVEAL_HIDDEN_HEADING;
  // Clears input left by whoever used the slot before, so that no old button acts on the hidden
  // monster.
  std::memset(&s->input, 0, sizeof s->input);
  // With no HUD of its own, the slot is skipped by huds_alpha.
  s->hud = nullptr;
  s->human_form = 0;
  s->respawn_fall = 0;
  s->hidden_slot = 1;
  s->in_play = 0;
}

void reveal_level_start(void* user, int players, int load) {
  GameRecord* g = game(user);
  World* w = &g->world;
  // The walk starts afresh on every call; without load, the roster and the reveals stay as they
  // were.
  g->reveal_walk = RevealWalk{};
  if (!load) return;
  MonsterRoster* roster = &g->city_roster;
  // The roster is filled once and then kept. The roster in wii_roster is preferred, and the
  // "MonsterData" set is read only when that one is empty.
  if (roster->count == 0) {
    if (g->wii_roster.count > 0) {
      *roster = g->wii_roster;
    } else {
      PropertySet set{};
      if (w->files) world_files_find_set_in(&set, w->files, "ShellData", "MonsterData");
      roster_load(roster, set);
    }
  }
  // -1 marks a player slot without a roster entry.
  int32_t indices[GAME_MAX_PLAYERS] = {-1, -1, -1, -1};
  for (int p = 0; p < players && p < GAME_MAX_PLAYERS; p++)
    indices[p] = roster_find(roster, character_name(g, g->slots[p].monster_index));
  // The flags are read from the profile each time, so monsters revealed and upgrades won in
  // earlier levels count. Roster and profile must therefore list the monsters in the same order.
  for (int k = 0; k < roster->count; k++) roster->flags[k] = profile_monster_flags(&g->profile, 0, k);

  const char* first = character_name(g, g->slots[0].monster_index);
  // The ".bdg" copy is asked for first when the first player's monster has no profile roster index
  // while wii_roster is filled.
  const PropertySet data = city_world_data(g, profile_roster_index(first) < 0 && g->wii_roster.count > 0);
  // Type 0 counts as the campaign here too, as in level_start, but a demo never does.
  const int campaign = (g->game_type == GAME_TYPE_CAMPAIGN || g->game_type == 0) && !g->attract_demo;
  // Gives the roster index of the monster to hide, or a negative number for none.
  const int r = reveal_load(&g->reveals, data, campaign, players, indices, roster);
  const char* name = r >= 0 ? roster->names[r] : nullptr;
  if (name) {
    const int h = reveal_hidden_index(&g->reveals, players);
    int f = -1;
    // Looks for the character of that name, ignoring case; the test of f ends the loop at the
    // first match.
    for (uint32_t i = 0; i < g->character_count && i < GAME_MAX_CHARACTERS && f < 0; i++)
      if (g->character_names[i] && strcasecmp(g->character_names[i], name) == 0) f = (int)i;
    // The hidden monster must take the slot right after the players, and the scene's next free row
    // must have the same number, because slot and row are used as one index. With one player that
    // is slot 1, while the scene holds only row 0.
    if (h >= 0 && h < GAME_MAX_PLAYERS && h == players && f >= 0 && h == w->scene.monster_row_count) {
      make_hidden_slot(g, h, f);
      // The slot is filled before the spawn and the module set-up, which take it by number. Only a
      // spawn that lands in row h is set up and announced in reveal_slot.
      if (mslot_spawn_character(w->files, &w->scene, name, -1, 0.0f, REVEAL_HIDDEN_Y, REVEAL_HIDDEN_HEADING) == h) {
        w->modules.monster_setup(w->modules.user, h, 0);
        w->reveal_slot = h;  // block set-up hides its model until the walk places it
      }
    }
  }
  if (trace_on(TRACE_ALL)) std::printf("reveal: %s%s\n", name ? name : "-", w->reveal_slot >= 0 ? " (shown)" : "");
}

// The caller's max is cut to the size of the local array, so neither places nor out can overflow;
// the return value tells how many entries were written.
int candidates(void* user, int block, int limit, WorldCryotube* out, int max) {
  RevealPlace places[REVEAL_MAX_PLACES];
  const int n =
      reveal_candidates(&game(user)->reveals, block, limit, places, max < REVEAL_MAX_PLACES ? max : REVEAL_MAX_PLACES);
  for (int i = 0; i < n; i++) out[i] = WorldCryotube{places[i].building, places[i].floor, places[i].cell};
  return n;
}

void run_reveal_commands(void* user) {
  GameRecord* g = game(user);
  // All slots are handed over, not just the players', because the hidden monster sits in the slot
  // after them.
  reveal_run_commands(&g->reveal_walk, &g->reveals, g->slots, GAME_MAX_PLAYERS, &g->world);
}

// A player found the hidden monster: it is revealed in the roster and the profile, and in a
// single-player game its walk starts where it was found.
void reveal_found(void* user, const float* position) {
  GameRecord* g = game(user);
  World* w = &g->world;
  int32_t slot = -1;
  const int r = reveal_mark_found(&g->reveals, players_of(g), &g->city_roster, &slot);
  const char* name = r >= 0 && r < g->city_roster.count ? g->city_roster.names[r] : nullptr;
  if (r >= 0 && r < g->city_roster.count) {
    // Copies the flags just marked in the roster to the profile; otherwise the next loading level
    // would read the old ones back and hide the monster again.
    profile_set_monster_flags(&g->profile, 0, r, (uint8_t)g->city_roster.flags[r]);
    if (w->main_hud && name) hud_show_monster_revealed(w->main_hud, name);
  }
  if (trace_on(TRACE_ALL)) std::printf("  revealed: %s\n", name ? name : "-");
  // The walk needs the very monster that was spawned for it. The test for slot >= 0 matters, since
  // a slot of -1 could equal a reveal_slot that is also negative. In the other cases no walk
  // follows, and the result is taken at once.
  if (r >= 0 && slot >= 0 && slot == w->reveal_slot) revealwalk_start(&g->reveal_walk, slot, position);
  else reveal_take_result(&g->reveals);
}

int reveals_done(void* user) {
  GameRecord* g = game(user);
  // Reads the city's set anew at each call and compares it with the roster flags, so a reveal
  // marked a moment ago already counts.
  return reveal_all_done(city_world_data(g, 0), &g->city_roster);
}

int place_cryotube(void* user, int building, int floor, int cell) {
  return edibles_place_cryotube(game(user)->world.edibles, building, floor, cell);
}

void block_left(void* user) { instances_update_visibility(&game(user)->world.scene); }

void end_game(void* user, int finished, int a, int b) {
  GameRecord* g = game(user);
  // Set in every case; an unfinished game ends here and leaves the data for the next start
  // untouched.
  g->end_of_game = 1;
  if (!finished) return;
  // With a equal to 1, b is the index of the city to start next, from its block 0. Otherwise the
  // city stays, and the next start uses the block saved by the flow.
  if (a == 1 && b >= 0) {
    // The next level of a king-of-the-world game.
    g->game_start.city_index = b;
    g->game_start.city_name[0] = 0;
    g->game_start.start_block = 0;
  } else {
    g->game_start.start_block = flow_saved_block(g->world.flow);
  }
}

}  // namespace

// The callbacks are local to this file and reached only through this table, so a new one must be
// entered here. monster_setup, which reveal_level_start calls through the world's modules, is not
// set here and must be in place before a level starts.
void flow_hooks_wire(WorldModuleOps* m) {
  m->flow_level_start = level_start;
  m->monster_flow_reset = flow_reset;
  m->monster_flow_place = flow_place;
  m->monster_flow_control = flow_control;
  m->monster_flow_anim = flow_anim;
  m->monster_flow_walk = flow_walk;
  m->monster_flow_revive = flow_revive;
  m->monster_take_upgrade = take_upgrade;
  m->huds_set_alpha = huds_alpha;
  m->hud_challenge_text = challenge_text;
  m->hud_set_challenge = set_challenge;
  m->hud_upgrade_banner = upgrade_banner;
  m->hud_rage_banner = rage_banner;
  m->results_show = show_results;
  m->block_left = block_left;
  m->game_end = end_game;
  m->reveal_level_start = reveal_level_start;
  m->reveal_candidates = candidates;
  m->reveal_run_commands = run_reveal_commands;
  m->reveal_found = reveal_found;
  m->reveals_done = reveals_done;
  m->edibles_place_cryotube = place_cryotube;
}

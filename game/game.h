// The running game: the world with its block, the four player slots, the game's characters and
// its hidden-monster reveal, and what the host code of the game reads of the program (the
// profile, the level's settings, the HUDs' bundles). Block set-up, the world step, the event
// dispatcher and the host callbacks take this record and call the monsters, buildings, street
// life, military and HUDs directly. The program embeds one and fills `app` with the few
// operations that belong to it: the in-game menus' requests, the pads and the end of a game.
#pragma once
#include <cstdint>

#include "game/ai_dispatch.h"
#include "game/unit_dispatch.h"
#include "building/backdrop.h"
#include "data/archive.h"
#include "game/rail_dispatch.h"
#include "game/street_events.h"
#include "game/street_step.h"
#include "game/traffic_dispatch.h"
#include "gui/gui.h"
#include "monster/attacks.h"
#include "monster/monster_slot.h"
#include "monster/reveal_walk.h"
#include "monster/reveals.h"
#include "monster/roster.h"
#include "world/module_views.h"
#include "world/world.h"

struct Bundle;
struct PlayerProfile;
struct Shell;

#define GAME_MAX_PLAYERS 4
#define GAME_MAX_CHARACTERS 64
#define GAME_HUD_EXTRA_BUNDLES 3
#define GAME_OVERLAY_ITEMS 8192  // the interface items of a game frame
static_assert(GAME_MAX_PLAYERS == WORLD_MAX_PLAYERS, "the world steps every player slot");

// What belongs to the program above the running game. `user` is the program's record.
struct GameAppOps {
  // The in-game menus' requests of the step (results, pause, options, sounds) carried out, and
  // the in-game overlay shell (the memory-card dialog of a save) run.
  void (*menus_apply)(void* user);
  void (*overlay_tick)(void* user, float dt);
  // Rumbles a player's pad when the pads and their rumble are on.
  void (*pad_rumble)(void* user, int player, float strength, float seconds);
  // 1 when the pads and their rumble are on.
  int (*pads_rumble_usable)(void* user);
  // The pads' rumble switch taken from the profile again, when the first player's HUD is made.
  void (*rumble_from_profile)(void* user);
  // The game ends: at the flow's end state (finished 0), or finished by the flow (a, b).
  void (*game_end)(void* user, int finished, int a, int b);
  void* user;
};

struct Game {
  // The opened game data; first, so that the program's game record, which begins with this
  // record, begins with it: operations that read the archive are handed that address.
  Archive archive;
  World world;                                      // the city, its current block, the modules
  MonsterSlot slots[GAME_MAX_PLAYERS];
  const char* character_names[GAME_MAX_CHARACTERS];  // the monster characters found at start-up
  uint32_t character_count;
  int debug_clip;                                   // -1 none
  int bot_count;
  int game_camera_flag;                             // 1 while the game camera drives the view
  // The level's settings: the city, the game type and whether it is an attract demo.
  int city_index;
  int game_type;
  int attract_demo;
  int language;                                     // -1 until chosen
  float effects_volume;
  float music_volume;
  float music_volume2;
  // The city's roster, the extracted data's roster, this game's hidden-monster reveal and walk.
  MonsterRoster wii_roster;
  MonsterRoster city_roster;
  RevealState reveals;
  // The reveal as it stood before the flow last named a block: a block that cannot be loaded
  // takes back what its naming did to it.
  RevealState reveals_before_naming;
  RevealWalk reveal_walk;
  // The back-row rubble of the block the flow director left, which its victory sequence sets
  // alight; loaded when the flow begins a block.
  Backdrop backdrop;
  // The program's profile; profile_in_use when it is bound to its file.
  PlayerProfile* profile;
  int profile_in_use;
  Shell* overlay_shell;                             // the in-game memory-card dialog, null none
  // The HUDs: their two GUI bundles (null when they did not open), the bundles searched after
  // them, --nohud, and the headless runs' pressing on through results screens.
  Bundle* world_gui_bundle;
  Bundle* common_gui_bundle;
  Bundle* fx_bundle;
  Bundle* hud_extra_bundles[GAME_HUD_EXTRA_BUNDLES];
  int no_hud;
  int results_auto_advance;
  GuiDrawItem overlay_items[GAME_OVERLAY_ITEMS];    // the HUDs' items of the frame
  GameAppOps app;
  MonsterHostOps monster_host;                      // what the slots' monsters tell the game
  // The module runner's views of the step (the modules keep pointing at them until the next
  // step), the unit effects that follow units and shots, and the airstrike a script forced on.
  ModuleMonsterView monster_views[MODULE_MAX_MONSTER_VIEWS];
  float view_spheres[MODULE_MAX_MONSTER_VIEWS][MONSTER_BODY_SPHERES][4];
  int monster_view_count;
  ModuleBuildingView building_views[MODULE_MAX_BUILDING_VIEWS];
  int building_view_count;
  UnitEffectList unit_effects;
  UnitFlatSoundList unit_flat_sounds;              // the units' looping sounds without a position
  TrafficEffectList traffic_effects;               // the effects that follow vehicles
  HiddenVehicleState kept_hidden_vehicle;           // the hidden vehicle's journey from block to block
  RailEffectList rail_effects;                      // the effects and looping sounds that follow
  RailSoundList rail_sounds;                        // rail objects
  BuildingFootprint rail_footprints[RAIL_MAX_FOOTPRINTS];  // what the rail reads of the buildings
  int rail_footprint_count;
  // What the AI module is told of the step, and the boss effects and sounds that follow bosses
  // and monsters.
  AiMonsterInfo ai_monsters[MODULE_MAX_MONSTER_VIEWS];
  AiBuildingInfo ai_buildings[AI_MAX_BUILDINGS];
  BossEffectList boss_effects;
  BossSoundList boss_sounds;
  int32_t airstrike_switch;
  PeopleStepState people_step;                      // the effects that follow people
  StreetEventLists street_lists;                    // the effects that follow parade objects and items
  StreetStepState street_step;                      // street effects and the placed-row maps
};

// Fills what the game hands its own parts once the program has set `app`: the monsters' host
// operations (every slot's host) and the world's object locator.
void game_wire(Game* g);

// What the host code reads of a player's slot; an empty view (monster index -1) outside the four.
struct GameSlotView {
  int monster_index;         // into the game's character list, -1 for an empty slot
  const char* monster_name;  // that character's name, null for an empty slot
  int spawn_clip;            // the body clip the character is spawned with, -1 its idle
  int set_up;                // 1 once the monster's move data is loaded for the block
  int reveal_walking;        // 1 while the slot is a hidden monster placed in the world (stepped)
  float position[3];
  float heading;             // degrees
  float scale;               // the monster's size; 0 or less counts as 1
  float health;
};

// The player count, within 0..GAME_MAX_PLAYERS.
int game_player_count(const Game* g);
// The slot, or null outside the four.
MonsterSlot* game_slot(Game* g, int slot);
GameSlotView game_slot_view(const Game* g, int slot);
// The name of character `index`, null outside the list.
const char* game_character_name(const Game* g, int index);

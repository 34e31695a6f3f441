// Window occupants: people and soldiers lean out of building windows. The table of occupant
// slots lives in the WorldScene: per building a shuffled set of intact front windows that can
// open, each given a civilian or military kind, and one spawn order over all of them. Every few
// seconds one occupant comes to a window: a person through the people module or a window
// soldier through the unit manager, and its window opens. The buildings update moves the
// occupants with their storey and closes their slots when their windows break or their storey
// goes; monsters ask which soldier sits in a window and free its slot when they take it.
#pragma once
#include <cstdint>

#include "model/vec3.h"

struct WorldScene;
struct Building;

#define OCCUPANT_MAX_CANDIDATES 512   // windows one building offers
#define OCCUPANT_EMPTY_KIND_KEY 255   // reserved spawn-order entries sort last
#define OCCUPANT_OPEN_TIME 0.5f       // an opening opens and closes over this long
#define OCCUPANT_HIDE_DEPTH 10.0f     // a building this far in front of a window may hide it

struct OccupantSlot {
  int32_t building;
  int32_t row;          // the damage grid's row of the storey
  int32_t column;       // front column
  int32_t kind;         // into the military kinds when military, else into the civilian kinds
  int32_t military;
  int32_t spawned;      // the soldier's unit id, -1 none
  int32_t half;         // 0 left, 1 right: which openable rectangle the window uses
  int32_t closed;
  float soldier_x;
  float soldier_base;   // the storey's base height when the soldier was last placed
  int32_t order_key;    // an item's actor index hiding in the window, -1 none
};

// Appends n reserved (-1) entries to the spawn order.
void occupants_reserve(WorldScene* scene, int n);
// Building i's slots, appended to the table and the spawn order.
void occupants_build_for_building(WorldScene* scene, int building);
// Soldiers first, then civilians; within a kind higher buildings, rows and columns first;
// reserved entries last.
void occupants_sort_queue(WorldScene* scene);
// Builds the table on its first call (when block set-up has not), then spawns at most one
// occupant per interval.
void occupants_update(WorldScene* scene, float dt);
// The slot's soldier when it still stands in its window, else -1.
int occupant_slot_live(const WorldScene* scene, int slot);
// The live window soldier of that window, -1 none.
int occupants_find(const WorldScene* scene, int building, int row, int column);
// Every military slot holding that live unit closes and forgets it.
void occupants_release_person(WorldScene* scene, int unit);
// Starts closing the window's opening (the slot's half, both halves without a slot): 1 when an
// opening was there.
int occupants_close_window(WorldScene* scene, int building, int storey, int column);
// The window of the building whose front lies within 2.5 units of the point closes: its result,
// 0 when no building matches.
int building_cell_test_at(WorldScene* scene, const Vec3* point);

// What the buildings update does to a building's occupants: they follow its storeys while it
// moves; a lost storey row closes its slots (soldiers removed, people gone); a window broken to
// `level` closes (or re-arms) its slot and lets the people of the rows around it fall.
void occupants_follow_building(WorldScene* scene, int building, float sway);
void occupants_storey_lost(WorldScene* scene, int building, int row);
void occupants_window_broken(WorldScene* scene, int building, int storey, int column, int level);

// The items hidden in a block's buildings: food, hazards, power-ups and cryotubes. An item is an
// entry in a table of window cells until the building's damage breaks its window open; it then
// becomes an actor that sits in the window, follows the building's sway, is taken or set off by
// a monster through the five item script functions, or is knocked out and falls to the street.
// Everything the module wants of the world leaves it as events in its own queue, which the
// event dispatcher drains every step. Types, cells and actors live in growing arrays addressed
// by index; an actor keeps its index for the whole block (a removed one stays in state 3).
#pragma once
#include <cstdint>

#include "data/props.h"
#include "model/math.h"
#include "world/host_ops.h"

struct AttachObject;
struct Building;

#define EDIBLE_MAX_EVENTS 256
#define EDIBLES_TYPES_FIRST 16       // records the arrays hold first; they then double
#define EDIBLES_CELLS_FIRST 64
#define EDIBLES_ACTORS_FIRST 32
#define EDIBLES_MAX_ROWS_READ 64     // "EdibleInstance|" rows of the block's "Edibles" set
#define EDIBLES_MAX_EXPLICIT 32      // "EdibleInstance|" rows of one building
#define EDIBLES_MAX_CANDIDATES 300   // cells one building offers for random items
#define EDIBLES_ROW_LIMIT 101        // storey rows looked at: 1 .. 100
#define EDIBLES_NAME_BUFFER 96       // composed property keys
#define EDIBLE_TEXT_CHARS 64         // a reaction name formatted for its event
#define POWERUP_VARIANT_ROWS 23
#define EDIBLES_OBJECT_FILE "Objects1_Props"
#define EDIBLES_CRYOTUBE "Edible_Cryotube"

enum PowerupState { POWERUP_IN_WINDOW = 0, POWERUP_TAKEN = 1, POWERUP_FALLING = 2, POWERUP_REMOVED = 3 };

enum EdibleEventKind {
  EDIBLE_EVENT_EFFECT_START = 0,
  EDIBLE_EVENT_EFFECT_STOP = 1,
  EDIBLE_EVENT_SOUND = 2,
  EDIBLE_EVENT_REACTION = 3,
  EDIBLE_EVENT_SPEED_FACTOR = 4,
  EDIBLE_EVENT_AWARD = 5,
  EDIBLE_EVENT_SCORE_POPUP = 6,
  EDIBLE_EVENT_MESSAGE = 7,
  EDIBLE_EVENT_MONSTER_FUNCTION = 8,
  EDIBLE_EVENT_LANDED = 9,
  EDIBLE_EVENT_REMOVED = 10,
};

// One item kind.
struct EdibleType {
  const char* name;      // owned by the property data
  PropertySet set;       // its "Objects1_Props" set, empty when not found
  float frequency;       // weight of the random placement; 0 for types added on demand
  int32_t hazard;        // set off by a punch, never released from a collapsing building
};

// One window cell that hides or hid an item.
struct EdibleCell {
  int32_t building;
  int32_t storey_row;    // the damage grid's row of the storey
  int32_t column;        // front column from the left
  int32_t flip;          // the placement draw was 0.5 or more (read by nothing)
  int32_t type;          // -1 once it holds nothing
  int32_t actor;         // -1 until released
};

// One released item.
struct PowerupActor {
  const char* name;
  PropertySet set;       // the type's set, or a monster's variant once taken
  int32_t is_cryotube;
  int32_t state;         // PowerupState
  int32_t cell;          // -1 once detached
  Vec3 position;
  float yaw, pitch, next_pitch;  // radians
  Mat4 world;            // Rz(yaw) Rx(pitch), translation the position
  const char* shape;     // null: an invisible item
  uint64_t look;         // a new attach_new_look at each write of shape
  float age;
  float duration;        // -1 unlimited
  int32_t rotate;
  int32_t effect_serial; // its own looping effect, -1 none
  int32_t pickup_fx_done;
  int32_t award_done;
  float timer;           // counts down; -1 off
  Vec3 path[3];          // the fall out of the window
  int32_t path_count;
  int32_t path_segment;
  float path_t;
};

// A queued event; every record is zeroed before it is filled. A reaction (kind 3) carries its
// formatted name in `text` and `name` points there, in the queue and in every copy the drain
// hands out, so no later reaction overwrites a name that is still waiting.
struct EdibleEvent {
  int32_t kind;          // EdibleEventKind
  int32_t serial;        // kinds 0 and 1: the effect's serial; else -1
  int32_t actor;         // -1 for an effect that belongs to no actor
  int32_t monster;       // player index, -1 none
  int32_t category;      // kind 5: 3 taken, 0 a knocked-out cryotube
  const char* name;
  const char* name2;     // kind 7: the pickup sound
  PropertySet set;       // kind 5: the item's set
  Vec3 position;
  float values[4];       // kind 4: duration; 5: health, energy, points; 6 and 7: colour
  float value;           // kind 4: speed factor; 6: points; 7: display time
  int32_t owns_text;
  char text[EDIBLE_TEXT_CHARS];
};

struct EdiblesManager {
  EdiblesHostOps ops;
  EdibleType* types;
  int32_t type_count, type_capacity;
  EdibleCell* cells;
  int32_t cell_count, cell_capacity;
  PowerupActor* actors;
  int32_t actor_count, actor_capacity;
  EdibleEvent events[EDIBLE_MAX_EVENTS];
  int32_t event_count;
  int32_t next_serial;
  float fill_rate;       // the block's "FillRate"
  float frequency_total;
  EdibleEvent scratch;   // where an event goes when the queue is full
};

// The module for a block with a copy of its host callbacks (null ops: every slot null); null
// when memory is short. edibles_free takes null.
EdiblesManager* edibles_new(const EdiblesHostOps* ops);
void edibles_free(EdiblesManager* m);
// Empties the events, actors, cells and types and the rates; the arrays stay.
void edibles_reset(EdiblesManager* m);
// The item types of the block definition's "Edibles" set: their count.
int edibles_load(EdiblesManager* m, PropertySet block_definition);
// Hides items in the cells of one building (its own placement set and its template): the
// number of cells added.
int edibles_fill_building(EdiblesManager* m, int building, PropertySet own, PropertySet templ, int columns,
                          int storeys);
// Puts the named item into a cell (its type made with frequency 0 when new): the cell index,
// or -1 for a null name or when memory is short.
int edibles_set_cell_item(EdiblesManager* m, int building, int storey_row, int column, const char* name);
// Puts the cryotube into a cell: the cell index or -1.
int edibles_place_cryotube(EdiblesManager* m, int building, int storey_row, int column);
// A type of that name and frequency: its index, or -1 when memory is short.
int edibles_add_type(EdiblesManager* m, const char* name, float frequency);

// What the buildings update tells the module.
void powerup_on_cell_damaged(EdiblesManager* m, int building, int storey_row, int column, int level, int state);
void powerup_on_cell_destroyed(EdiblesManager* m, int building, int destroyed_row, int row_a, int row_b);
// Releases a cell's item into an actor (nothing when it cannot).
void powerup_release(EdiblesManager* m, int cell);

// Copies at most max of the oldest events and moves the rest to the front: how many.
int edibles_pop_events(EdiblesManager* m, EdibleEvent* out, int max);

int edibles_type_count(const EdiblesManager* m);
const EdibleType* edibles_get_type(const EdiblesManager* m, int i);
int edibles_cell_count(const EdiblesManager* m);
const EdibleCell* edibles_get_cell(const EdiblesManager* m, int i);
int edibles_actor_count(const EdiblesManager* m);
const PowerupActor* edibles_get_actor(const EdiblesManager* m, int i);
// What the animation pass reads of actor `index`: 0 with *out filled, -1 past the last.
int edibles_attach_object(const EdiblesManager* m, int index, AttachObject* out);
// The cell index of (building, storey row, column), the first in table order; -1 none.
int edibles_find_cell(const EdiblesManager* m, int building, int storey_row, int column);

// A window cell's position: (box_min.x + 5 column + 2.5, box_min.y + 2.5, box_min.z + base);
// returns the x.
float building_cell_position(const Building* b, int column, float base, Vec3* out);
// 1 when both texts exist and are equal ignoring ASCII case.
int text_equal_nocase(const char* a, const char* b);
// A property's text or number tried bare and then after "Effect|", "Sound|", "Shape|",
// "OTRef|", "Script|" and "Color|": the first non-empty text; the number of the first prefix
// under which the property exists (0 for a type that is no number, or when none), held within
// [lo, hi], each key within what its use can take, or as a whole number within +-WHOLE_DATA_MAX
// (no number 0).
const char* edibles_prop_text(PropertySet set, const char* name);
float edibles_prop_number(PropertySet set, const char* name, float lo, float hi);
int32_t edibles_prop_whole(PropertySet set, const char* name);

// Power-up actors: the step, taking, ending and the item script functions.
void powerup_update(EdiblesManager* m, float dt);
int powerup_script_call(EdiblesManager* m, const char* full_name, int building, int storey_row, int column,
                        int occupied, int monster, const char* move_name);
int powerup_take(EdiblesManager* m, int building, int storey_row, int column, int monster, const char* variant,
                 int consume, const char* move_name);
void powerup_eject(EdiblesManager* m, int actor, int monster);
void powerup_remove(EdiblesManager* m, int actor);
// The monster's own item for a script function and a generic item; null when none.
const char* powerup_variant_find(const char* monster, const char* function, const char* item);
// 1 when the cell's released item sits behind a window the cell query reports below level 2.
int powerup_cell_has_item(const EdiblesManager* m, int building, int storey_row, int column);
// 0: nothing to take (or the window is still shut); 3 a hazard; 2 any other item.
int powerup_cell_class(const EdiblesManager* m, int building, int storey_row, int column);
const char* powerup_cell_item_name(const EdiblesManager* m, int building, int storey_row, int column);

// What the module's files share: queueing an event (the queued record, zeroed, with its kind,
// serial -1, monster -1, the actor and its position; the scratch record when the queue is
// full), a new serial, the actor's matrix, the number of an item property cut to an integer.
EdibleEvent* edibles_queue(EdiblesManager* m, int kind, int actor);
int32_t edibles_new_serial(EdiblesManager* m);
void powerup_build_world(PowerupActor* a);

// Hostile copies of the sample data: every number of one kind of the game's data (a city
// property file, the monster's property file, the move data's nodes, events, helpers or
// spheres, skeletons, clips, cloth, materials, GUI layouts or fonts, water, the lights text)
// set to one hostile value, the rest as the sample writes it.
//
// While a copy is asked for (forge_hostile_set), the fixture writers hand what they are about
// to write to the hooks below, each of which changes only the numbers of its own kind: every
// float the writer writes for that kind takes the value, and for a whole-number value every
// whole word of that kind (a count, a level, a definition or variant number, a colour; not
// the offsets, record counts and indices that lay the file out) takes it too, held at the
// word's own width. Property files: every float property takes the value; integer properties
// take whole-number values only. Texts (mark-up and the lights text): every number written in
// them. Nothing is set, and no hook changes anything, until a copy is asked for.
//
//   ForgeHostileScope copy(FORGE_HOSTILE_MOVE_NODES, forge_hostile_values()[0]);
//   forge_sample_city(&files);          // the city as it is
//   forge_character_files(c, 0, &files);  // the move data's node numbers all NaN
#pragma once
#include "tests/forge/forge_props.h"

#include <cstdint>
#include <string>
#include <vector>

enum ForgeHostileKind {
  FORGE_HOSTILE_NONE = 0,
  FORGE_HOSTILE_CITY,          // "<city>_Props.bdp"
  FORGE_HOSTILE_BUILDINGS,     // "<city>_buildings.bdp"
  FORGE_HOSTILE_OBJECTS,       // "Objects1_Props.bdp", the object templates
  FORGE_HOSTILE_WEAPONS,       // "Weapons.bdp"
  FORGE_HOSTILE_CAMERA,        // "camera.bdp"
  FORGE_HOSTILE_MONSTER,       // "<monster>.bdp"
  FORGE_HOSTILE_MOVE_NODES,    // nodes, animation records, transitions, expressions, T0..T3
  FORGE_HOSTILE_MOVE_EVENTS,   // every event, and one of each numbered type the sample lacks
                               // (a camera shake, the body and collision adjustments, a variant)
  FORGE_HOSTILE_MOVE_HELPERS,  // helper points and named helpers
  FORGE_HOSTILE_MOVE_SPHERES,  // body spheres and the body and collision sizes
  FORGE_HOSTILE_SKELETON,      // skeleton items: rest poses and bind transforms
  FORGE_HOSTILE_CLIPS,         // animation clips: durations, scales and keys
  FORGE_HOSTILE_CLOTH,         // cloth data: pieces, springs, bends and particles
  FORGE_HOSTILE_MATERIALS,     // material items: colours and texture transforms (given to all)
  FORGE_HOSTILE_LAYOUTS,       // GUI mark-up documents
  FORGE_HOSTILE_FONTS,         // GUI fonts: spacings and glyph records
  FORGE_HOSTILE_WATER,         // the city's water objects and their waves
  FORGE_HOSTILE_LIGHTS,        // the lights texts
  FORGE_HOSTILE_KINDS
};

// A kind's name ("city", "move_nodes", ...) and the kind of a name (FORGE_HOSTILE_NONE when
// none).
const char* forge_hostile_kind_name(int kind);
int forge_hostile_kind_of(const std::string& name);

// A hostile value: a float, or a whole number (`whole`), which whole words take as it is and
// floats as the float nearest to it.
struct ForgeHostileValue {
  std::string name;  // "nan", "distance_max", "int32_min", or the number as given
  float number;
  int whole;
  int32_t word;
};
// The values of the sweep: no number, both infinities, both ends of every range the readers
// hold numbers in (distance, seconds, speed, angle, whole numbers, counts), +-1e30, 1e-30, a
// large distance inside the range, and INT32_MAX and INT32_MIN.
const std::vector<ForgeHostileValue>& forge_hostile_values();
// The value of a name of that list, or of a number ("2e5": a float; a whole number written
// without a point or exponent: a whole value). 1 when understood.
int forge_hostile_value_of(const std::string& text, ForgeHostileValue* out);

// Asks for a hostile copy (FORGE_HOSTILE_NONE: none) until the next call.
void forge_hostile_set(int kind, const ForgeHostileValue& value);
int forge_hostile_kind();
// A copy asked for while it lives.
struct ForgeHostileScope {
  ForgeHostileScope(int kind, const ForgeHostileValue& value) { forge_hostile_set(kind, value); }
  ~ForgeHostileScope() { forge_hostile_set(FORGE_HOSTILE_NONE, ForgeHostileValue{}); }
  ForgeHostileScope(const ForgeHostileScope&) = delete;
  ForgeHostileScope& operator=(const ForgeHostileScope&) = delete;
};

// The writers' hooks: each changes its argument only when the copy asked for is of its kind.
struct ForgeMoveGraph;
struct ForgeSkeleton;
struct ForgeQuantClip;
struct ForgeFloatClip;
struct ForgeClothPiece;
struct ForgeMaterial;
struct ForgeFont;
// A property file about to be written under that name.
void forge_hostile_props(const std::string& file, ForgeProps* fp);
void forge_hostile_move_graph(ForgeMoveGraph* g);
void forge_hostile_skeleton(ForgeSkeleton* s);
void forge_hostile_quant_clip(ForgeQuantClip* c);
void forge_hostile_float_clip(ForgeFloatClip* c);
void forge_hostile_cloth(std::vector<ForgeClothPiece>* pieces);
void forge_hostile_material(ForgeMaterial* m);
void forge_hostile_font(ForgeFont* f);
// A text of that kind (FORGE_HOSTILE_LAYOUTS: a mark-up document; FORGE_HOSTILE_LIGHTS: a
// lights text) with every number in it written as the value: decimal numbers as "%g" writes
// the float ("nan", "-inf", "1e+30") or as the whole number, hexadecimal words ("0x20") as
// the whole word in hexadecimal, for whole values only. A digit that continues a name
// ("Hud0") is no number.
std::string forge_hostile_text(int kind, const std::string& text);

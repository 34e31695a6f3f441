/*
 * Overwrites the numbers of one chosen kind of sample data with one chosen value, while the
 * fixture writers are building that data. The choice is held in two file-wide variables:
 * forge_hostile_set stores it, and each hook compares its own kind with it and returns without a
 * change when they differ. Floats take the value converted to float, whole words take it only when
 * it is a whole number, clamped to narrow fields. Structures are edited in place before they are
 * serialized, whereas texts are scanned for number tokens and rebuilt.
 */
#include "tests/forge/forge_hostile.h"

#include "common/whole_number.h"
#include "data/props.h"
#include "tests/forge/forge_cloth.h"
#include "tests/forge/forge_gui.h"
#include "tests/forge/forge_material.h"
#include "tests/forge/forge_move_graph.h"
#include "tests/forge/forge_skeleton.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

// Indexed by ForgeHostileKind, so the order must follow the enum; a kind inserted there needs its
// name at the same place here.
const char* const KIND_NAMES[FORGE_HOSTILE_KINDS] = {
    "none",        "city",     "buildings", "objects",  "weapons",   "camera", "monster",
    "move_nodes",  "move_events", "move_helpers", "move_spheres", "skeleton", "clips", "cloth",
    "materials",   "layouts",  "fonts",     "water",    "lights"};

// The copy asked for, shared by all hooks and not guarded against use from several threads. While
// the kind is FORGE_HOSTILE_NONE the value is not applied.
int g_kind = FORGE_HOSTILE_NONE;
ForgeHostileValue g_value;

bool active(int kind) { return g_kind == kind; }

// A whole value is rounded to the nearest float, so INT32_MAX becomes 2147483648.
float value_float() { return g_value.whole ? (float)g_value.word : g_value.number; }

// Property values, event fields and condition values keep a float as its raw 32 bits; copying the
// bytes keeps NaN and infinity as they are.
uint32_t float_bits(float f) {
  uint32_t u;
  std::memcpy(&u, &f, 4);
  return u;
}

// A whole word held at a narrower field's ends.
int64_t held(int64_t lo, int64_t hi) { return g_value.word < lo ? lo : g_value.word > hi ? hi : g_value.word; }
// Clamping keeps the extreme an extreme where a plain cast would wrap: INT32_MAX gives 32767 here,
// not -1. The unsigned forms turn a negative value into 0.
int16_t word16() { return (int16_t)held(INT16_MIN, INT16_MAX); }
uint16_t uword16() { return (uint16_t)held(0, UINT16_MAX); }
uint8_t uword8() { return (uint8_t)held(0, UINT8_MAX); }

void set_floats(float* v, size_t n) {
  for (size_t i = 0; i < n; i++) v[i] = value_float();
}

// Every float of a property file's sets, and its integers for a whole value.
void set_props(ForgeProps* fp, const std::vector<bool>* only) {
  for (size_t s = 0; s < fp->sets.size(); s++) {
    // The mask runs parallel to the sets, one flag per set; a null mask selects them all.
    if (only && !(*only)[s]) continue;
    for (ForgeProp& p : fp->sets[s].props) {
      if (p.type == FORGE_PROP_FLOAT) p.value = float_bits(value_float());
      if (p.type == FORGE_PROP_INTEGER && g_value.whole) p.value = (uint32_t)g_value.word;
    }
  }
}

// The sets a file's "WaterObject|" references reach, through every reference they hold.
std::vector<bool> water_sets(const ForgeProps& fp) {
  std::vector<bool> reached(fp.sets.size(), false);
  // Targets still to visit; the walk starts from the named references found in any set.
  std::vector<int> todo;
  for (const ForgePropSet& s : fp.sets)
    for (const ForgeProp& p : s.props)
      if (p.type == FORGE_PROP_REFERENCE && p.name.rfind("WaterObject|", 0) == 0) todo.push_back(p.target);
  while (!todo.empty()) {
    const int t = todo.back();
    todo.pop_back();
    // Skipping a set already reached ends the walk when references form a cycle; targets outside
    // the file are ignored.
    if (t < 0 || (size_t)t >= fp.sets.size() || reached[(size_t)t]) continue;
    reached[(size_t)t] = true;
    for (const ForgeProp& p : fp.sets[(size_t)t].props)
      if (p.type == FORGE_PROP_REFERENCE) todo.push_back(p.target);
  }
  return reached;
}

bool ends_with(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// The field of an event at that offset, added (zero) when the event has none.
ForgeMoveField* event_field(ForgeMoveEvent* e, uint32_t offset, uint8_t width) {
  for (ForgeMoveField& f : e->fields)
    if (f.offset == offset) return &f;
  // Adding a field may move the vector's storage, so a pointer returned earlier for the same event
  // must not be used after this.
  e->fields.push_back({offset, width, 0, ""});
  return &e->fields.back();
}

void event_float(ForgeMoveEvent* e, uint32_t offset) { event_field(e, offset, 4)->value = float_bits(value_float()); }

void event_word(ForgeMoveEvent* e, uint32_t offset, uint8_t width) {
  if (!g_value.whole) return;
  ForgeMoveField* f = event_field(e, offset, width);
  // An existing field may have been given another width, so it is set to match the value stored
  // next.
  f->width = width;
  // Narrow values are clamped first and then kept as unsigned bits: INT32_MIN in a two-byte field
  // becomes -32768, stored as 0x8000.
  f->value = width == 4 ? (uint32_t)g_value.word : width == 2 ? (uint16_t)word16() : uword8();
}

// An event's numbers by its type: floats and, for a whole value, its words (the attack's
// definition numbers, their count, its start word and every further word of the record; an
// effect slot's slot, name number and extra value; the mode, toggle and variant values).
void hostile_event(ForgeMoveEvent* e) {
  // The time is a float that events of every type have, so it is set before the type is looked at.
  e->time = value_float();
  switch (e->type) {
    case 0:
      // The last word set below starts at 112 and ends at 116, so a shorter record is left with
      // only its time changed.
      if (e->size < 116) break;
      for (uint32_t at = 44; at <= 56; at += 4) event_float(e, at);
      // Five two-byte words, at 8, 10, 12, 14 and 16; the four-byte words follow from 20 on,
      // around the floats at 44 to 56.
      for (uint32_t at = 8; at <= 16; at += 2) event_word(e, at, 2);
      for (uint32_t at : {20u, 24u, 28u, 32u, 36u, 60u, 100u, 104u, 108u, 112u}) event_word(e, at, 4);
      break;
    case 6: break;  // a sound's name
    case 9: event_float(e, 8); break;
    case 12:
      event_word(e, 8, 2);
      event_word(e, 10, 2);
      event_word(e, 14, 2);
      break;
    case 15:
      for (uint32_t at : {8u, 12u, 16u}) event_float(e, at);
      break;
    case 16:
      for (uint32_t at : {12u, 16u}) event_float(e, at);
      event_word(e, 8, 4);
      break;
    case 21:
      for (uint32_t at : {12u, 16u, 20u, 24u}) event_float(e, at);
      break;
    // Types without a case of their own get one four-byte word at 8, and only for a whole value.
    default: event_word(e, 8, 4); break;
  }
}

// Channels whose condition value is left alone by hostile_nodes, since it is not a float there.
bool boolean_channel(uint32_t channel) { return (channel >= 4 && channel <= 21) || (channel >= 48 && channel <= 57); }

void hostile_nodes(ForgeMoveGraph* g) {
  // Only the first four tuning floats belong to this kind; hostile_spheres sets eight others,
  // starting at the collision radius.
  set_floats(g->tuning, 4);
  for (ForgeMoveNode& n : g->nodes) {
    n.duration = n.rate = n.turn_rate = n.move_speed = n.tail_target = n.blend_in = value_float();
    n.facing_x = n.facing_y = value_float();
    for (ForgeMoveTransition& t : n.transitions) {
      t.input_start = t.input_end = t.switch_start = t.switch_end = value_float();
      for (ForgeMoveCondition& c : t.conditions)
        if (!boolean_channel(c.channel)) c.value = float_bits(value_float());
      // Arguments 0 and 2 hold float bits and 1 and 3 whole words, so a float value leaves the
      // latter two as they were.
      t.args[0] = t.args[2] = float_bits(value_float());
      if (g_value.whole) {
        t.priority = word16();
        t.args[1] = t.args[3] = (uint32_t)g_value.word;
      }
    }
  }
  for (ForgeMoveExpression& x : g->expressions) x.speed = x.blend_time = value_float();
}

void hostile_events(ForgeMoveGraph* g) {
  // The numbered types the sample's moves do not carry (a camera shake, the body and
  // collision adjustments, a variant), given to the first node without events.
  for (ForgeMoveNode& n : g->nodes) {
    // A node that has events keeps them; if every node has some, nothing is added.
    if (n.event_count != 0) continue;
    // The node refers to its events by first index and count, so the four must be appended
    // together, right at the present end of the list.
    n.event_first = (uint16_t)g->events.size();
    n.event_count = 4;
    g->events.push_back(forge_move_event_value(9, 0.0f, float_bits(0.0f)));
    g->events.push_back(forge_move_event_offsets(15, 0.0f, 0.0f, 0.0f, 0.0f));
    g->events.push_back(forge_move_event_offsets(16, 0.0f, 0.0f, 0.0f, 0.0f));
    g->events.push_back(forge_move_event_value(23, 0.0f, 0));
    break;
  }
  // This comes after the additions so that the new events take the value too.
  for (ForgeMoveEvent& e : g->events) hostile_event(&e);
}

void hostile_helpers(ForgeMoveGraph* g) {
  for (ForgeHelperPoint& h : g->helper_points) {
    set_floats(h.transform, 12);
    // These words are signed and keep a negative value down to -32768, whereas a named helper's
    // node is unsigned and takes 0 instead.
    if (g_value.whole) h.node = h.mirror = word16();
  }
  for (ForgeNamedHelper& h : g->named_helpers) {
    set_floats(h.transform, 12);
    if (g_value.whole) {
      h.node = uword16();
      h.mirror = word16();
    }
  }
  if (g_value.whole) g->helper_set = g_value.word;
}

void hostile_spheres(ForgeMoveGraph* g) {
  // Starts inside the tuning array, so the eight floats from the collision radius on must all lie
  // within it.
  set_floats(g->tuning + FORGE_TUNING_COLLISION_RADIUS, 8);
  for (ForgeBodySphere& s : g->spheres) {
    s.x = s.y = s.z = s.w = s.radius = value_float();
    if (g_value.whole) s.node = s.second = word16();
  }
}

// A number token of a text at i: its end, or i when none starts there.
size_t number_end(const std::string& t, size_t i, bool* hex) {
  // A digit after a letter, digit, underscore or point continues something already begun. This
  // also keeps the scan from picking up the rest of a token refused at its start, such as the 2 of
  // "1a2".
  if (i > 0 && (std::isalnum((unsigned char)t[i - 1]) || t[i - 1] == '_' || t[i - 1] == '.')) return i;
  size_t j = i;
  // A sign belongs to the token, so "-60" is replaced whole and no stray minus stays before the
  // new number.
  if (t[j] == '-' || t[j] == '+') j++;
  if (j + 1 < t.size() && t[j] == '0' && (t[j + 1] == 'x' || t[j + 1] == 'X')) {
    size_t k = j + 2;
    while (k < t.size() && std::isxdigit((unsigned char)t[k])) k++;
    *hex = true;
    // "0x" without a hexadecimal digit after it is not a number.
    return k > j + 2 ? k : i;
  }
  size_t k = j;
  while (k < t.size() && (std::isdigit((unsigned char)t[k]) || t[k] == '.')) k++;
  // No digits at all, or a lone point.
  if (k == j || (k == j + 1 && t[j] == '.')) return i;
  if (k < t.size() && (t[k] == 'e' || t[k] == 'E')) {
    // The exponent is taken only when a digit follows: "2e5" is one token, while in "2e" the
    // letter is left over and the name check below refuses it.
    size_t e = k + 1;
    if (e < t.size() && (t[e] == '-' || t[e] == '+')) e++;
    if (e < t.size() && std::isdigit((unsigned char)t[e])) {
      while (e < t.size() && std::isdigit((unsigned char)t[e])) e++;
      k = e;
    }
  }
  if (k < t.size() && (std::isalpha((unsigned char)t[k]) || t[k] == '_')) return i;  // part of a name
  *hex = false;
  return k;
}

}  // namespace

const char* forge_hostile_kind_name(int kind) {
  return kind >= 0 && kind < FORGE_HOSTILE_KINDS ? KIND_NAMES[kind] : "none";
}

int forge_hostile_kind_of(const std::string& name) {
  // Starts past "none", so that name and an unknown one give the same result.
  for (int k = 1; k < FORGE_HOSTILE_KINDS; k++)
    if (name == KIND_NAMES[k]) return k;
  return FORGE_HOSTILE_NONE;
}

const std::vector<ForgeHostileValue>& forge_hostile_values() {
  // Built on the first call and kept, so the returned reference stays valid for the rest of the
  // program.
  static const std::vector<ForgeHostileValue> values = [] {
    const float inf = std::numeric_limits<float>::infinity();
    // f makes float-only values, whose word is 0 and unused; w makes whole ones, which carry both
    // forms.
    auto f = [](const char* name, float v) { return ForgeHostileValue{name, v, 0, 0}; };
    auto w = [](const char* name, int32_t v) { return ForgeHostileValue{name, (float)v, 1, v}; };
    return std::vector<ForgeHostileValue>{
        f("nan", std::numeric_limits<float>::quiet_NaN()),
        f("inf", inf),
        f("-inf", -inf),
        f("distance_max", DATA_DISTANCE_MAX),
        f("-distance_max", -DATA_DISTANCE_MAX),
        f("seconds_max", DATA_SECONDS_MAX),
        f("-seconds_max", -DATA_SECONDS_MAX),
        f("speed_max", DATA_SPEED_MAX),
        f("-speed_max", -DATA_SPEED_MAX),
        f("angle_max", DATA_ANGLE_MAX),
        f("-angle_max", -DATA_ANGLE_MAX),
        f("1e30", 1e30f),
        f("-1e30", -1e30f),
        f("1e-30", 1e-30f),
        // A large distance that the range lets through as it is.
        f("distance_inside", 0.8f * DATA_DISTANCE_MAX),
        w("whole_max", WHOLE_DATA_MAX),
        w("-whole_max", -WHOLE_DATA_MAX),
        w("count_max", DATA_COUNT_MAX),
        w("-count_max", -DATA_COUNT_MAX),
        w("int32_max", INT32_MAX),
        w("int32_min", INT32_MIN),
    };
  }();
  return values;
}

int forge_hostile_value_of(const std::string& text, ForgeHostileValue* out) {
  for (const ForgeHostileValue& v : forge_hostile_values())
    if (v.name == text) {
      *out = v;
      return 1;
    }
  if (text.empty()) return 0;
  char* end = nullptr;
  // A point, an exponent letter or the letters of "nan" and "inf" mark a float. So "100" is whole
  // and "100." is not, and "0x1E" is read as the float 30 because of its E.
  const bool whole = text.find_first_of(".eEnNiI") == std::string::npos;
  if (whole) {
    errno = 0;
    // Base 0 accepts prefixes: "0x10" is 16 and "010" is 8.
    const long long n = std::strtoll(text.c_str(), &end, 0);
    // Trailing characters or a number outside 32 bits are refused, and the output is left
    // untouched.
    if (*end || errno || n < INT32_MIN || n > INT32_MAX) return 0;
    *out = ForgeHostileValue{text, (float)n, 1, (int32_t)n};
    return 1;
  }
  const float f = std::strtof(text.c_str(), &end);
  if (*end) return 0;
  *out = ForgeHostileValue{text, f, 0, 0};
  return 1;
}

void forge_hostile_set(int kind, const ForgeHostileValue& value) {
  // A kind out of range turns hostile copies off instead of matching some hook by chance.
  g_kind = kind > FORGE_HOSTILE_NONE && kind < FORGE_HOSTILE_KINDS ? kind : FORGE_HOSTILE_NONE;
  g_value = value;
}

int forge_hostile_kind() { return g_kind; }

void forge_hostile_props(const std::string& file, ForgeProps* fp) {
  if (g_kind == FORGE_HOSTILE_NONE) return;
  // The object templates' name has the same ending as a city's file, so it is excluded by name.
  const bool city = ends_with(file, "_Props.bdp") && file != "Objects1_Props.bdp";
  // Monster files have no pattern of their own and are recognised by exclusion. A new property
  // file that is not a monster's must be added here, or the monster kind will change it.
  const bool city_file = city || ends_with(file, "_buildings.bdp") || file == "Objects1_Props.bdp" ||
                         file == "Weapons.bdp" || file == "camera.bdp";
  if ((active(FORGE_HOSTILE_CITY) && city) || (active(FORGE_HOSTILE_BUILDINGS) && ends_with(file, "_buildings.bdp")) ||
      (active(FORGE_HOSTILE_OBJECTS) && file == "Objects1_Props.bdp") ||
      (active(FORGE_HOSTILE_WEAPONS) && file == "Weapons.bdp") || (active(FORGE_HOSTILE_CAMERA) && file == "camera.bdp"))
    set_props(fp, nullptr);
  // Every other property file is a monster's ("<monster>.bdp").
  if (active(FORGE_HOSTILE_MONSTER) && !city_file) set_props(fp, nullptr);
  if (active(FORGE_HOSTILE_WATER) && city) {
    // Just the sets reached from water references change; the rest of the city file stays as
    // written.
    const std::vector<bool> water = water_sets(*fp);
    set_props(fp, &water);
  }
}

void forge_hostile_move_graph(ForgeMoveGraph* g) {
  // One kind is active at a time, so at most one of these four runs.
  if (active(FORGE_HOSTILE_MOVE_NODES)) hostile_nodes(g);
  if (active(FORGE_HOSTILE_MOVE_EVENTS)) hostile_events(g);
  if (active(FORGE_HOSTILE_MOVE_HELPERS)) hostile_helpers(g);
  if (active(FORGE_HOSTILE_MOVE_SPHERES)) hostile_spheres(g);
}

void forge_hostile_skeleton(ForgeSkeleton* s) {
  if (!active(FORGE_HOSTILE_SKELETON)) return;
  for (ForgeBone& b : s->bones) {
    set_floats(b.position, 3);
    set_floats(b.rotation, 4);
    set_floats(b.bind, 12);
  }
}

void forge_hostile_quant_clip(ForgeQuantClip* c) {
  if (!active(FORGE_HOSTILE_CLIPS)) return;
  // The duration and scales are floats and take any value; the keys are packed words and change
  // for whole values alone.
  c->duration = value_float();
  for (ForgeQuantPositionTrack& t : c->positions) {
    set_floats(t.scale, 3);
    if (!g_value.whole) continue;
    for (ForgeQuantPositionKey& k : t.keys) {
      k.time_word = uword16();
      // Key values are signed and times unsigned: -5 gives -5 here but 0 as the time.
      k.value[0] = k.value[1] = k.value[2] = word16();
    }
  }
  if (g_value.whole)
    for (std::vector<ForgeQuantRotationKey>& keys : c->rotations)
      for (ForgeQuantRotationKey& k : keys) k.time_word = k.words[0] = k.words[1] = k.words[2] = uword16();
}

void forge_hostile_float_clip(ForgeFloatClip* c) {
  if (!active(FORGE_HOSTILE_CLIPS)) return;
  // Everything here is a float, so a whole value needs no separate treatment.
  c->duration = value_float();
  for (ForgeFloatTrack& t : c->tracks) {
    for (ForgePositionKey& k : t.positions) {
      set_floats(k.value, 3);
      set_floats(k.change, 3);
    }
    for (ForgeRotationKey& k : t.rotations) {
      set_floats(k.q0, 4);
      set_floats(k.q1, 4);
      k.arc = value_float();
    }
  }
}

void forge_hostile_cloth(std::vector<ForgeClothPiece>* pieces) {
  if (!active(FORGE_HOSTILE_CLOTH)) return;
  const float v = value_float();
  for (ForgeClothPiece& p : *pieces) {
    p.gravity = p.drag = p.mass = p.restitution = v;
    p.friction_below = p.friction_above = p.friction_speed = v;
    p.max_substep = p.follow = p.slow_damping = p.jump_speed = p.fade_time = p.slow_threshold = v;
    // Stored unsigned, so a negative whole value becomes a very large count: -1 turns into
    // 4294967295.
    if (g_value.whole) p.stretch_passes = (uint32_t)g_value.word;
    for (ForgeClothSpring& s : p.springs) s.rest_length = s.max_length_sq = s.damping = s.stiffness = v;
    for (ForgeClothBend& b : p.bends) b.rest_angle = b.stiffness = v;
    for (ForgeClothVertex& x : p.vertices) {
      set_floats(x.position, 3);
      set_floats(x.normal, 3);
      x.attraction = v;
      set_floats(x.weights, 4);
    }
  }
}

void forge_hostile_material(ForgeMaterial* m) {
  if (!active(FORGE_HOSTILE_MATERIALS)) return;
  // Every textured material gets the texture-coordinate transform (flag bit 8), which the
  // sample's do not carry, so that its numbers are there to be set.
  if (m->kind >= 2 && m->kind <= 8) m->flags |= 0x100;
  set_floats(m->color, 4);
  set_floats(m->uv_transform, 4);
  if (g_value.whole) m->values[0] = m->values[1] = uword16();
}

void forge_hostile_font(ForgeFont* f) {
  if (!active(FORGE_HOSTILE_FONTS)) return;
  const float v = value_float();
  f->char_spacing = f->line_spacing = f->shadow_x = f->shadow_y = f->slant = v;
  // The row count and colours are full 32-bit words and keep the value's bits unclamped; the glyph
  // code is a byte and is held to 0..255.
  if (g_value.whole) {
    f->rows = (uint32_t)g_value.word;
    f->shadow_color = f->text_color = (uint32_t)g_value.word;
  }
  for (ForgeGlyph& g : f->glyphs) {
    g.u_left = g.u_right = g.v_top = g.v_bottom = v;
    g.left_bearing = g.width = g.right_bearing = g.height = v;
    if (g_value.whole) g.code = uword8();
  }
}

std::string forge_hostile_text(int kind, const std::string& text) {
  // Callers pass the kind of their text, so a mark-up document is untouched while the lights kind
  // is active, and the reverse.
  if (!active(kind) || (kind != FORGE_HOSTILE_LAYOUTS && kind != FORGE_HOSTILE_LIGHTS)) return text;
  char number[48], word[16];
  if (g_value.whole) std::snprintf(number, sizeof number, "%d", g_value.word);
  else std::snprintf(number, sizeof number, "%g", (double)g_value.number);
  // Prepared for any value but used only for a whole one; a float value leaves hexadecimal words
  // as written.
  std::snprintf(word, sizeof word, "0x%08X", (uint32_t)g_value.word);
  std::string out;
  for (size_t i = 0; i < text.size();) {
    bool hex = false;
    const size_t end = number_end(text, i, &hex);
    if (end == i) {
      // No number starts here, so one character is copied and the scan moves on by one.
      out += text[i++];
      continue;
    }
    // With 1e30, "<p>20 40 0</p>" becomes "<p>1e+30 1e+30 1e+30</p>" and "0x20" stays; with
    // INT32_MAX they become 2147483647 and 0x7FFFFFFF.
    out += hex ? (g_value.whole ? std::string(word) : text.substr(i, end - i)) : std::string(number);
    i = end;
  }
  return out;
}

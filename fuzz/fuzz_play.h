// The input of the fuzz targets that play a block (play_fuzz.cpp, step_fuzz.cpp), its decoder,
// its encoder for the seed corpus, and the edits it makes to the sample city's files.
//
// An input is a header of 7 bytes and then edits of 12 bytes each (a shorter tail is left out;
// at most PLAY_MAX_EDITS are taken), numbers little-endian:
//   0  bits 0-1 the players (1 to 4); bits 2-3 how many of them, the first, play by the
//      input's presses (at most all); the others are computer monsters; bit 4 + k the monster
//      of player k: the entry (bit % count) of the archive's characters (Bruntle, Skarn)
//   1  bits 0-4 the block played: % 3 in the city's block list (Downtown, Harbor, Stadium);
//      bits 5-6 the frames played at most (PLAY_LENGTHS: 300, 100, 600, 1200; the target that
//      only steps plays a fifth of them); bit 7 the frames are drawn now and then (into a
//      hidden window of the run's own)
//   2  bit 0 night; bits 1-2 the step (1/30, 1/60, 1/20 or 1/10 s); bits 3, 4, 5 the city's
//      extras: the back-row shop, the adorned shop, the boss tank placed; bits 6-7 the game
//      type (PLAY_GAME_TYPES: campaign, king of the city, king of the world, timed)
//   3  the first game seed (16 bits), 5 the second
//   edit: u8 op, u8 file, u16 set, u16 prop, u16 arg, u32 value
// The file is one of play_files() (file % count): the property files (the city's five and the
// monsters' own), whose edits follow, and the bundles (play_bundles(): the world bundle, the
// monsters' models with their skin, cloth and move data and their clips, and the HUDs' and
// menus' screen layouts), whose edits are words (PLAY_SET only, below). In a property file the
// set is one of its sets (set % count), the property one of the set's (prop % count). What arg
// and value mean depends on the op:
//   PLAY_SET     the property takes a new value of its own type (play_value below)
//   PLAY_ADD     a property named by the key catalogue (prop % count) is added to the set, of
//                the type arg % 4, its value from (arg >> 2) % 4 and value, a list element
//                when arg's bit 4 is set
//   PLAY_REPEAT  the property is written 1 + arg % 64 more times right after itself (a list
//                element or a reference repeated: more rows, more units, more rules)
//   PLAY_REMOVE  the property goes
//   PLAY_RENAME  the set takes a text (play_text) as its name
//   PLAY_FLAGS   the set's "Flags" (added when it has none) become the flag words whose bits
//                value holds (PLAY_FLAG_WORDS)
//   PLAY_PRESS   no edit: from the frame set % PLAY_MAX_STEPS on, the player file % 5 (when it
//                plays by presses) holds the buttons whose channels value's bits name (bit i
//                channel i) and the left stick at arg's low and high bytes (signed, / 127), until
//                its next press record; "player" 4 is the keyboard of the in-game menus (the
//                results screen and the pause menu), which holds the keys of play_menu_keys()
//                whose bits value sets
//   PLAY_NEW_SET a new set, named play_text(arg, value), is added to the file (a top-level one
//                when arg's bit 3 is set) and the set refers to it by a property named by the
//                key catalogue (prop % count), a list element when arg's bit 2 is set; the
//                new sets follow the file's own in the order of the edits (so a later edit
//                picks the first one as set number "the file's set count")
// A new value by type, from arg and value:
//   integer    arg % 2: 0 value as it is, 1 PLAY_INTS[value % count]
//   float      arg % 4: 0 value's bits, 1 PLAY_FLOATS[value % count], 2 the old value times
//              PLAY_FLOATS[value % count], 3 value as a signed integer
//   string     play_text(arg, value)
//   reference  the set value % count of the same file
// A text: arg % 4: 0 the name catalogue's value % count (every set name and text the unedited
// city writes), 1 the flag words of value's bits, 2 value's four bytes up to the first zero,
// 3 the empty text.
// A bundle's edit (PLAY_SET; the other ops leave bundles alone): the item set % count of its
// items other than textures and palettes (directory order), its 32-bit word prop % count of
// the item's header part followed by its bulk part, takes by arg % 4: 0 value's bits,
// 1 PLAY_INTS[value % count], 2 PLAY_FLOATS[value % count], 3 the old word as a float times
// PLAY_FLOATS[value % count]. Offsets, counts, indices and numbers of the records all change
// so, while the bundle itself still opens.
// The key catalogue: every property name the unedited city writes and every name the game's
// sources ask property data for (play_keys.inc, written by cmake/play_keys.cmake), sorted.
#pragma once
#include "app/game_input.h"
#include "data/bundle.h"
#include "tests/forge/forge_bundle.h"
#include "tests/forge/forge_character.h"
#include "tests/forge/forge_city.h"
#include "tests/forge/forge_props.h"
#include "tests/forge/hostile_numbers.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#define PLAY_HEADER_SIZE 7
#define PLAY_EDIT_SIZE 12
#define PLAY_MAX_EDITS 64
#define PLAY_MAX_REPEAT 64

#define PLAY_STEPS 300       // the frames a run plays at most unless its input asks for other
#define PLAY_MAX_STEPS 1200  // the most an input may ask for
#define PLAY_LENGTHS {PLAY_STEPS, 100, 600, PLAY_MAX_STEPS}
#define PLAY_KEYBOARD 4  // the press records' "player" of the in-game menus' keyboard

enum PlayOp : uint8_t {
  PLAY_SET = 0,
  PLAY_ADD,
  PLAY_REPEAT,
  PLAY_REMOVE,
  PLAY_RENAME,
  PLAY_FLAGS,
  PLAY_PRESS,
  PLAY_NEW_SET,
  PLAY_OPS
};
enum PlayText : uint16_t { PLAY_TEXT_NAME = 0, PLAY_TEXT_FLAGS, PLAY_TEXT_BYTES, PLAY_TEXT_EMPTY };
enum PlayType : uint16_t { PLAY_INT = 0, PLAY_FLOAT, PLAY_STRING, PLAY_REF };

// The monsters the archive holds, in the character list's order.
inline const std::vector<std::string>& play_monster_names() {
  static const std::vector<std::string> names = {"Bruntle", FORGE_SAMPLE_HIDDEN_MONSTER};
  return names;
}
// The bundles whose words an edit changes: the files of the archive of these names, and the
// two GUI bundles the game opens beside it ("world GUI", "common GUI").
#define PLAY_WORLD_GUI "world GUI"
#define PLAY_COMMON_GUI "common GUI"
inline const std::vector<std::string>& play_bundles() {
  static const std::vector<std::string> bundles = [] {
    std::vector<std::string> b = {"Chicago.bdp", "common.bdp", PLAY_WORLD_GUI, PLAY_COMMON_GUI};
    for (const std::string& m : play_monster_names()) {
      b.push_back(m + ".cmp");
      b.push_back(m + "_anims.cmp");
    }
    return b;
  }();
  return bundles;
}
// The files an edit's file byte picks, in its order: the city's property files, the monsters'
// property files, then the bundles.
inline const std::vector<std::string>& play_files() {
  static const std::vector<std::string> files = [] {
    std::vector<std::string> f = {"Chicago_Props.bdp", "Chicago_buildings.bdp", "Objects1_Props.bdp", "Weapons.bdp",
                                  "camera.bdp"};
    for (const std::string& m : play_monster_names()) f.push_back(m + ".bdp");
    f.insert(f.end(), play_bundles().begin(), play_bundles().end());
    return f;
  }();
  return files;
}
// The words the object flags are read from, bit i for word i.
inline const std::vector<std::string>& play_flag_words() {
  static const std::vector<std::string> words = {"IsObstacle", "IsBuilding", "PushOutMonsters",
                                                 "OnlyHitWithEffNodes", "Pickupable", "BeingHeld"};
  return words;
}
// The whole numbers and floats an edit sets (PLAY_INTS, PLAY_FLOATS): every-day numbers, then
// the hostile numbers of the forge's tables (the ranges' ends, a large distance, the int32
// range's ends, no number, the infinities, ...) that are not among them, so that one edit sets
// a number to a range's end; a float's table also gives the ranges' ends as whole numbers.
inline const std::vector<int32_t>& play_ints() {
  static const std::vector<int32_t> ints = [] {
    std::vector<int32_t> v = {0, 1, -1, 2, 3, 4, 7, 8, 15, 16, 31, 32, 63, 64, 100, 127, 128, 255,
                              256, 1000, 4096, 65535, 65536, 1000000, INT32_MAX, INT32_MIN};
    std::vector<int32_t> hostile(std::begin(HOSTILE_WHOLES), std::end(HOSTILE_WHOLES));
    for (float f : HOSTILE_FLOATS)
      if (std::isfinite(f) && std::fabs(f) >= 1.0f) hostile.push_back(whole_number(f));
    for (int32_t w : hostile)
      if (std::find(v.begin(), v.end(), w) == v.end()) v.push_back(w);
    return v;
  }();
  return ints;
}
inline const std::vector<float>& play_floats() {
  static const std::vector<float> floats = [] {
    std::vector<float> v = {0.0f,   1.0f,     -1.0f,  0.5f,   2.0f,    3.0f,   10.0f,  64.0f,
                            100.0f, 1000.0f,  1e6f,   1e30f,  -1e30f,  1e-30f, -0.0f,  255.0f,
                            256.0f, 65536.0f, 1e38f,  -10.0f, 0.001f,  4.0f,   33.0f,  5000.0f,
                            __builtin_inff(), -__builtin_inff(), __builtin_nanf("")};
    for (float f : HOSTILE_FLOATS)
      if (std::none_of(v.begin(), v.end(), [f](float g) { return std::memcmp(&f, &g, 4) == 0; })) v.push_back(f);
    return v;
  }();
  return floats;
}

struct PlayEdit {
  uint8_t op, file;
  uint16_t set, prop, arg;
  uint32_t value;
};

struct PlayInput {
  int players = 1;
  int pressing = 0;        // the first this many players play by the presses
  int monsters[4] = {0, 0, 0, 0};  // each player's entry of the character list (% its count)
  int block = 0;
  int draw = 0;            // the run draws frames
  int length = 0;          // index of PLAY_LENGTHS
  int night = 0;
  int step = 0;            // index of the step: 1/30, 1/60, 1/20, 1/10 s
  int back_row_shop = 0, adorned_shop = 0, placed_boss = 0;
  int game_type = 0;       // index of PLAY_GAME_TYPES
  uint16_t seeds[2] = {1, 1};
  std::vector<PlayEdit> edits;
};

// The game types of header bits 6-7 (GAME_TYPE_CAMPAIGN, _KING_CITY, _KING_WORLD, _TIMED).
#define PLAY_GAME_TYPES {2, 3, 4, 5}

inline int play_frames(const PlayInput& in) {
  static const int lengths[4] = PLAY_LENGTHS;
  return lengths[in.length & 3];
}

inline float play_step_seconds(int step) {
  static const float steps[4] = {1.0f / 30.0f, 1.0f / 60.0f, 1.0f / 20.0f, 1.0f / 10.0f};
  return steps[step & 3];
}

inline uint32_t play_read(const uint8_t* p, int bytes) {
  uint32_t v = 0;
  for (int i = 0; i < bytes; i++) v |= (uint32_t)p[i] << (8 * i);
  return v;
}

inline PlayInput play_decode(const uint8_t* data, size_t size) {
  PlayInput in;
  uint8_t head[PLAY_HEADER_SIZE] = {};
  std::memcpy(head, data, std::min(size, (size_t)PLAY_HEADER_SIZE));
  in.players = 1 + (head[0] & 3);
  in.pressing = std::min((head[0] >> 2) & 3, in.players);
  for (int k = 0; k < 4; k++) in.monsters[k] = (head[0] >> (4 + k)) & 1;
  in.block = (head[1] & 0x1F) % 3;
  in.length = (head[1] >> 5) & 3;
  in.draw = head[1] >> 7;
  in.night = head[2] & 1;
  in.step = (head[2] >> 1) & 3;
  in.back_row_shop = (head[2] >> 3) & 1;
  in.adorned_shop = (head[2] >> 4) & 1;
  in.placed_boss = (head[2] >> 5) & 1;
  in.game_type = (head[2] >> 6) & 3;
  in.seeds[0] = (uint16_t)play_read(head + 3, 2);
  in.seeds[1] = (uint16_t)play_read(head + 5, 2);
  for (size_t at = PLAY_HEADER_SIZE; at + PLAY_EDIT_SIZE <= size && in.edits.size() < PLAY_MAX_EDITS;
       at += PLAY_EDIT_SIZE) {
    const uint8_t* e = data + at;
    in.edits.push_back(PlayEdit{e[0], e[1], (uint16_t)play_read(e + 2, 2), (uint16_t)play_read(e + 4, 2),
                                (uint16_t)play_read(e + 6, 2), play_read(e + 8, 4)});
  }
  return in;
}

inline std::vector<uint8_t> play_encode(const PlayInput& in) {
  std::vector<uint8_t> out;
  auto put = [&out](uint32_t v, int bytes) {
    for (int i = 0; i < bytes; i++) out.push_back((uint8_t)(v >> (8 * i)));
  };
  uint32_t monsters = 0;
  for (int k = 0; k < 4; k++) monsters |= (uint32_t)(in.monsters[k] & 1) << (4 + k);
  put((uint32_t)((in.players - 1) | in.pressing << 2) | monsters, 1);
  put((uint32_t)(in.block | in.length << 5 | in.draw << 7), 1);
  put((uint32_t)(in.night | in.step << 1 | in.back_row_shop << 3 | in.adorned_shop << 4 | in.placed_boss << 5 |
                 in.game_type << 6),
      1);
  put(in.seeds[0], 2);
  put(in.seeds[1], 2);
  for (const PlayEdit& e : in.edits) {
    put(e.op, 1);
    put(e.file, 1);
    put(e.set, 2);
    put(e.prop, 2);
    put(e.arg, 2);
    put(e.value, 4);
  }
  return out;
}

// What the unedited city writes: each file's sets, and the catalogues of names (every set name
// and text) and keys (every property name), sorted. Made once.
struct PlayCatalogue {
  std::map<std::string, ForgeProps> files;
  std::vector<std::string> names, keys;
};

inline const PlayCatalogue& play_catalogue() {
  static const PlayCatalogue* catalogue = [] {
    PlayCatalogue* c = new PlayCatalogue;
    std::set<std::string> names, keys = {
#include "play_keys.inc"
    };
    ForgeSampleCityExtras extras;
    extras.edit_props = [&](const std::string& file, ForgeProps* fp) {
      c->files[file] = *fp;
      for (const ForgePropSet& s : fp->sets) {
        names.insert(s.name);
        for (const ForgeProp& p : s.props) {
          keys.insert(p.name);
          if (p.type == FORGE_PROP_STRING) names.insert(p.text);
        }
      }
    };
    std::vector<ForgeArchiveFile> files;
    forge_sample_city(&files, extras);
    for (const std::string& m : play_monster_names()) {
      ForgeCharacter character = forge_sample_character(m);
      extras.edit_props(m + ".bdp", &character.props);
    }
    c->names.assign(names.begin(), names.end());
    c->keys.assign(keys.begin(), keys.end());
    return c;
  }();
  return *catalogue;
}

inline std::string play_flag_text(uint32_t bits) {
  std::string t;
  const std::vector<std::string>& words = play_flag_words();
  for (size_t i = 0; i < words.size(); i++)
    if (bits & (1u << i)) t += (t.empty() ? "" : " ") + words[i];
  return t;
}

inline std::string play_text(uint16_t arg, uint32_t value) {
  const PlayCatalogue& c = play_catalogue();
  switch (arg % 4) {
    case PLAY_TEXT_NAME: return c.names.empty() ? std::string() : c.names[value % c.names.size()];
    case PLAY_TEXT_FLAGS: return play_flag_text(value);
    case PLAY_TEXT_BYTES: {
      std::string t;
      for (int i = 0; i < 4 && (value >> (8 * i)) & 0xFF; i++) t += (char)((value >> (8 * i)) & 0xFF);
      return t;
    }
    default: return std::string();
  }
}

// The property `p` takes a new value of its own type (of the set `set` in `fp`).
inline void play_value(ForgeProps* fp, ForgeProp* p, uint16_t arg, uint32_t value) {
  switch (p->type) {
    case FORGE_PROP_INTEGER:
      p->value = arg % 2 ? (uint32_t)play_ints()[value % play_ints().size()] : value;
      break;
    case FORGE_PROP_FLOAT: {
      const std::vector<float>& floats = play_floats();
      float f;
      std::memcpy(&f, &p->value, 4);
      switch (arg % 4) {
        case 0: std::memcpy(&f, &value, 4); break;
        case 1: f = floats[value % floats.size()]; break;
        case 2: f *= floats[value % floats.size()]; break;
        default: f = (float)(int32_t)value; break;
      }
      std::memcpy(&p->value, &f, 4);
      break;
    }
    case FORGE_PROP_STRING: p->text = play_text(arg, value); break;
    case FORGE_PROP_REFERENCE:
      if (!fp->sets.empty()) p->target = (int)(value % fp->sets.size());
      break;
  }
}

// Applies the edits of `in` that pick `file` to its sets, in their order.
// (PLAY_PRESS records are read by the player; see play_input.)
inline void play_apply(const PlayInput& in, const std::string& file, ForgeProps* fp) {
  const std::vector<std::string>& files = play_files();
  for (const PlayEdit& e : in.edits) {
    if (files[e.file % files.size()] != file || fp->sets.empty()) continue;
    ForgePropSet* s = &fp->sets[e.set % fp->sets.size()];
    const size_t n = s->props.size();
    ForgeProp* p = n ? &s->props[e.prop % n] : nullptr;
    switch (e.op % PLAY_OPS) {
      case PLAY_PRESS: break;
      case PLAY_SET:
        if (p) play_value(fp, p, e.arg, e.value);
        break;
      case PLAY_ADD: {
        const PlayCatalogue& c = play_catalogue();
        ForgeProp added;
        added.kind = 0;
        added.name = c.keys.empty() ? std::string("Flags") : c.keys[e.prop % c.keys.size()];
        added.value = 0;
        added.target = 0;
        const uint16_t type = e.arg % 4;
        added.type = type == PLAY_INT     ? FORGE_PROP_INTEGER
                     : type == PLAY_FLOAT ? FORGE_PROP_FLOAT
                     : type == PLAY_STRING ? FORGE_PROP_STRING
                                           : FORGE_PROP_REFERENCE;
        if ((e.arg >> 4) & 1) added.kind = FORGE_PROP_LIST_ELEMENT;
        play_value(fp, &added, (uint16_t)((e.arg >> 2) % 4), e.value);
        s->props.push_back(added);
        break;
      }
      case PLAY_NEW_SET: {
        const PlayCatalogue& c = play_catalogue();
        const size_t holder = e.set % fp->sets.size();
        ForgePropSet made;
        made.name = play_text(e.arg, e.value);
        made.top_level = (e.arg >> 3) & 1;
        fp->sets.push_back(made);  // s is not used after this
        ForgeProp ref;
        ref.type = FORGE_PROP_REFERENCE;
        ref.kind = (e.arg >> 2) & 1 ? FORGE_PROP_LIST_ELEMENT : 0;
        ref.name = c.keys.empty() ? std::string("Flags") : c.keys[e.prop % c.keys.size()];
        ref.value = 0;
        ref.target = (int)fp->sets.size() - 1;
        fp->sets[holder].props.push_back(ref);
        break;
      }
      case PLAY_REPEAT:
        if (p) {
          const ForgeProp copy = *p;
          s->props.insert(s->props.begin() + (std::ptrdiff_t)(e.prop % n) + 1, 1 + e.arg % PLAY_MAX_REPEAT, copy);
        }
        break;
      case PLAY_REMOVE:
        if (p) s->props.erase(s->props.begin() + (std::ptrdiff_t)(e.prop % n));
        break;
      case PLAY_RENAME: s->name = play_text(e.arg, e.value); break;
      case PLAY_FLAGS: {
        ForgeProp* flags = nullptr;
        for (ForgeProp& q : s->props)
          if (q.name == "Flags" && q.type == FORGE_PROP_STRING) flags = &q;
        if (!flags) {
          s->props.push_back(ForgeProp{FORGE_PROP_STRING, 0, "Flags", 0, "", -1});
          flags = &s->props.back();
        }
        flags->text = play_flag_text(e.value);
        break;
      }
    }
  }
}

// The items of a bundle that its edits pick, in directory order (textures and palettes, whose
// words are pixels, left out): each one's name, type, and header and bulk parts as file
// positions. None when the bytes are no bundle.
struct PlayItem {
  std::string name;
  uint8_t type;
  size_t header_at, header_length, bulk_at, bulk_length;
};
inline std::vector<PlayItem> play_bundle_items(const ForgeBytes& file) {
  std::vector<PlayItem> items;
  Bundle b = {};
  if (forge_bundle_open(&b, file) != 0) return items;
  for (uint32_t i = 0; i < b.item_count; i++) {
    const BundleItem& it = b.items[i];
    if (it.type == BUNDLE_TEXTURE || it.type == BUNDLE_PALETTE) continue;
    const size_t h = it.header_data ? (size_t)(it.header_data - b.file_buffer) : 0;
    const size_t k = it.bulk_data ? (size_t)(it.bulk_data - b.file_buffer) : 0;
    items.push_back(PlayItem{bundle_string(&b, it.name), it.type, h, it.header_length, k, it.bulk_length});
  }
  bundle_close(&b);
  return items;
}

// Whether an edit of `in` other than a press picks `file`.
inline bool play_edits_file(const PlayInput& in, const std::string& file) {
  const std::vector<std::string>& files = play_files();
  for (const PlayEdit& e : in.edits)
    if (e.op % PLAY_OPS != PLAY_PRESS && files[e.file % files.size()] == file) return true;
  return false;
}

// Applies the word edits of `in` that pick the bundle `file` to its bytes, in their order. The
// property files' edits are property edits (play_apply), never words.
inline void play_apply_words(const PlayInput& in, const std::string& file, ForgeBytes* bytes) {
  const std::vector<std::string>& bundles = play_bundles();
  if (std::find(bundles.begin(), bundles.end(), file) == bundles.end()) return;
  const std::vector<std::string>& files = play_files();
  std::vector<PlayItem> items;
  bool listed = false;
  for (const PlayEdit& e : in.edits) {
    if (e.op % PLAY_OPS != PLAY_SET || files[e.file % files.size()] != file) continue;
    if (!listed) items = play_bundle_items(*bytes), listed = true;
    if (items.empty()) return;
    const PlayItem& it = items[e.set % items.size()];
    const size_t header_words = it.header_length / 4, words = header_words + it.bulk_length / 4;
    if (words == 0) continue;
    const size_t w = e.prop % words;
    const size_t at = w < header_words ? it.header_at + 4 * w : it.bulk_at + 4 * (w - header_words);
    uint32_t word;
    std::memcpy(&word, bytes->data() + at, 4);
    const std::vector<float>& floats = play_floats();
    float f;
    switch (e.arg % 4) {
      case 0: word = e.value; break;
      case 1: word = (uint32_t)play_ints()[e.value % play_ints().size()]; break;
      case 2: std::memcpy(&word, &floats[e.value % floats.size()], 4); break;
      default:
        std::memcpy(&f, &word, 4);
        f *= floats[e.value % floats.size()];
        std::memcpy(&word, &f, 4);
        break;
    }
    std::memcpy(bytes->data() + at, &word, 4);
  }
}

// For the seed corpus: the index of the set named `set` in `file` of the unedited city, and of
// its property `prop` (the first of that name); -1 when there is none.
inline int play_set_index(const std::string& file, const std::string& set) {
  const PlayCatalogue& c = play_catalogue();
  auto f = c.files.find(file);
  if (f == c.files.end()) return -1;
  for (size_t i = 0; i < f->second.sets.size(); i++)
    if (f->second.sets[i].name == set) return (int)i;
  return -1;
}
inline int play_prop_index(const std::string& file, const std::string& set, const std::string& prop) {
  const int s = play_set_index(file, set);
  if (s < 0) return -1;
  const std::vector<ForgeProp>& props = play_catalogue().files.at(file).sets[(size_t)s].props;
  for (size_t i = 0; i < props.size(); i++)
    if (props[i].name == prop) return (int)i;
  return -1;
}
inline int play_file_index(const std::string& file) {
  const std::vector<std::string>& files = play_files();
  for (size_t i = 0; i < files.size(); i++)
    if (files[i] == file) return (int)i;
  return -1;
}
inline int play_key_index(const std::string& key) {
  const std::vector<std::string>& keys = play_catalogue().keys;
  auto k = std::lower_bound(keys.begin(), keys.end(), key);
  return k != keys.end() && *k == key ? (int)(k - keys.begin()) : -1;
}
inline int play_name_index(const std::string& name) {
  const std::vector<std::string>& names = play_catalogue().names;
  auto k = std::lower_bound(names.begin(), names.end(), name);
  return k != names.end() && *k == name ? (int)(k - names.begin()) : -1;
}

// The input of a player who plays by presses at world step `step`: the held buttons and the
// stick of the player's last press record at or before the step; pressed are the buttons held
// now and not in the step before.
struct PlayPad {
  uint32_t buttons;
  float stick[2];
};
inline PlayPad play_pad(const PlayInput& in, int player, int step) {
  PlayPad pad = {0, {0.0f, 0.0f}};
  int best = -1;
  for (const PlayEdit& e : in.edits) {
    if (e.op % PLAY_OPS != PLAY_PRESS || e.file % 5 != player) continue;
    const int at = e.set % PLAY_MAX_STEPS;
    if (at > step || at < best) continue;
    best = at;
    pad.buttons = e.value;
    for (int k = 0; k < 2; k++) {
      const float v = (float)(int8_t)(e.arg >> (8 * k)) / 127.0f;
      pad.stick[k] = v < -1.0f ? -1.0f : v;
    }
  }
  return pad;
}

// The keys of the in-game menus that the keyboard's press records hold, bit i for key i: the
// results screen's and the pause menu's keys, and Escape.
inline const std::vector<int>& play_menu_keys() {
  static const std::vector<int> keys = {VK_RETURN, VK_SPACE, VK_BACK, VK_UP, VK_DOWN, VK_LEFT,
                                        VK_RIGHT,  'P',      'C',     'V',   VK_ESCAPE};
  return keys;
}

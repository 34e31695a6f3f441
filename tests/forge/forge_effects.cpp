/*
 * Turns plain effect descriptions into the packed token form and builds a minimal boot executable
 * that holds the words behind the tokens. A token is nothing but a position in the dictionary, so
 * the packed texts and the executable have to come from the same word list. Effects go as items
 * into a bundle under construction, the bundle is built into bytes, and those bytes are opened
 * again beside the executable to load an effect library. The sample holder keeps bundle, library
 * and manager together, each built on the one before and released in the opposite order.
 */
#include "tests/forge/forge_effects.h"
#include "tests/forge/forge_bosses.h"

#include "data/bundle.h"
#include "data/texture.h"
#include "render/fx/effect_library.h"
#include "render/fx/effect_manager.h"
#include "tests/forge/forge_texture.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace {

// The position of a word here is its dictionary index and so decides its token. Inserting or
// removing a word among the first twelve shifts the marks; further down it only changes tokens,
// which stay consistent because text and table are generated from the same list.
const char* const KNOWN_WORDS[] = {
    // 0..11: the table's marks sit at 0, 1, 2 and 11.
    "Text", "EDF", "file", "type", "composite", "camerashake", "{", "}", "edf.name.0", "edf.name.1",
    "edf.name.2", "particle", "edf.name.3", "enum.fxPriority", "High", "Medium", "Low", "flags.fxFlags",
    "val.fxRadius", "val.fxCullDist",
    // curve keys
    "graph.gen_rate", "graph.start_area.x", "graph.start_area.y", "graph.start_area.z",
    "graph.vel_from_start", "graph.em_vel.x", "graph.em_vel.y", "graph.em_vel.z", "graph.em_vel_r.x",
    "graph.em_vel_r.y", "graph.em_vel_r.z", "graph.em_pt_offset.x", "graph.em_pt_offset.y",
    "graph.em_pt_offset.z", "graph.p_lifetime.min", "graph.p_lifetime.max", "graph.p_size.min",
    "graph.p_size.max", "graph.p_vel_mult.x", "graph.p_vel_mult.y", "graph.p_vel_mult.z",
    "graph.em_start_time", "graph.emvc.r", "graph.emvc.g", "graph.emvc.b", "graph.emvc.a",
    "graph.vertex_color.r", "graph.vertex_color.g", "graph.vertex_color.b", "graph.vertex_color.a",
    "graph.vertex_alpha", "graph.size_mul", "graph.tile_advance", "graph.rotation",
    "graph.start_rot_distribution", "graph.orbit_accel_in", "graph.orbit_accel_along",
    // other emitter keys
    "flags.emitter", "flags.particle", "range.cycle_length", "vector.em_pt_offset", "rgb.vertex_color",
    "val.cycle_shutdown_time", "val.grav_multiplier", "val.air_resistance", "val.stretchlength",
    "val.stretch_percent_time", "val.destretch_percent_time", "int.num_tiles.u", "int.num_tiles.v",
    "int.start_tile_step", "int.multiple_render", "int.emitter_to_spawn", "int.forward_axis",
    "enum.particle_type", "enum.particle_mode", "enum.emvc.color_blend", "enum.emvc.alpha_blend",
    "enum.gnd_col_resp", "textures.name", "shapes.name", "enum.sound_loop_2d", "enum.sound_2d",
    // value words
    "const", "reciprocal", "poly", "lininterp", "linearinterpolation", "sin", "+AutoStart", "-AutoStart",
    "+CycleLoops", "-CycleLoops", "+ProvidesCollisionRod", "+EmitterRelativeParticles", "+UseWorldMatrix",
    "+RandomizeEmitterXF", "+EndOfLifeUponShutdown", "+AdditiveAlpha", "Normal", "Stretch", "Shape",
    "Tiles", "Bounce", "Delete", "No Sound",
};

}  // namespace

std::vector<std::string> forge_fx_dictionary() {
  std::vector<std::string> dict;
  for (const char* w : KNOWN_WORDS) dict.push_back(w);
  // Pads the list to exactly 342 words, so that each slot of the address table has a word. A
  // filler carries its own index, so the last one is "word341", which fits the 16-byte buffer.
  while (dict.size() < FORGE_FX_WORDS) {
    char filler[16];
    snprintf(filler, sizeof filler, "word%03zu", dict.size());
    dict.push_back(filler);
  }
  return dict;
}

// Writes the index in base 26 with two digits, 'A' standing for 0. Index 11 gives "AL" and index
// 341 (13 * 26 + 3) gives "ND". From 676 on the first character would leave the range of letters.
std::string forge_fx_token(unsigned index) {
  std::string t;
  t.push_back((char)('A' + index / 26));
  t.push_back((char)('A' + index % 26));
  return t;
}

// Appends the words of `text` to `out`, splitting at white space, so runs of blanks and
// indentation are not kept. The match is exact and case-sensitive, and the first of two equal
// dictionary words wins.
static void pack_words(const std::vector<std::string>& dict, const std::string& text, std::string* out) {
  std::istringstream in(text);
  std::string word;
  while (in >> word) {
    // The word count is one past the last valid index and serves as "not found"; the test after
    // the search relies on it.
    unsigned index = FORGE_FX_WORDS;
    for (unsigned i = 0; i < dict.size() && i < FORGE_FX_WORDS; i++) {
      if (dict[i] == word) {
        index = i;
        break;
      }
    }
    // Looks at the output so far rather than at a word counter, so a value packed after "=" gets
    // its blank as well, while the first word of a line gets none.
    if (!out->empty() && out->back() != '\n') out->push_back(' ');
    if (index < FORGE_FX_WORDS) *out += forge_fx_token(index);
    else *out += "?" + word + "?";
  }
}

// Packs line by line, treating key and value separately so that "=" stays a plain character
// between them. With the standard dictionary "type = particle" becomes "AD = AL" and
// "val.air_resistance = 0.5" keeps its number as "?0.5?". Each line ends in a line feed, even a
// last one that came without.
std::string forge_fx_pack(const std::vector<std::string>& dict, const std::string& plain) {
  std::string out;
  std::istringstream lines(plain);
  std::string line;
  while (std::getline(lines, line)) {
    // Only the first "=" divides the line. A later one stays inside its word of the value.
    size_t eq = line.find('=');
    if (eq == std::string::npos) {
      pack_words(dict, line, &out);
    } else {
      pack_words(dict, line.substr(0, eq), &out);
      // The blank before "=" is left out when nothing has been written on this line, which happens
      // when the key is empty.
      out += out.empty() || out.back() == '\n' ? "=" : " =";
      pack_words(dict, line.substr(eq + 1), &out);
    }
    out.push_back('\n');
  }
  return out;
}

// Works out the whole file layout first, then writes header, program headers and segment contents
// in rising file order, filling the gaps with zeros. With the default table address 0x3B1C10 the
// data segment starts at 0x3B1000 and file offset 0x2000, the table lies at 0x2C10 and the words
// begin at 0x4000.
ForgeBytes forge_fx_boot_elf(const std::vector<std::string>& dict, uint32_t table_vaddr, ForgeBootElfLayout* layout) {
  const uint32_t page = 0x1000;
  const uint32_t phoff = 52, phnum = 3, phentsize = 32;
  const uint32_t code_offset = page, code_vaddr = 0x100000, code_size = 0x100;
  // The segment starts at the page below the table. Address and file offset are then both
  // multiples of the page size, which the ELF rules for loadable segments ask for, and the table
  // keeps its distance from the segment start in both.
  const uint32_t data_vaddr = table_vaddr & ~(page - 1);
  const uint32_t data_offset = 2 * page;
  const uint32_t table_offset = data_offset + (table_vaddr - data_vaddr);
  const uint32_t data_size = (table_vaddr - data_vaddr) + FORGE_FX_WORDS * 4;
  // Adding a full page before masking moves to the first page boundary beyond the table's end:
  // 0x3168 becomes 0x4000. The words therefore never overlap the table in the file.
  const uint32_t strings_offset = (table_offset + FORGE_FX_WORDS * 4 + page) & ~(page - 1);
  // This address is fixed, as is the code's, so a caller's `table_vaddr` must keep the data
  // segment clear of both.
  const uint32_t strings_vaddr = 0x600000;

  std::string strings;
  std::vector<uint32_t> addresses;
  for (unsigned i = 0; i < FORGE_FX_WORDS; i++) {
    // The address is taken before the word is appended, so it points at its first letter. "Text"
    // lies at 0x600000, "EDF" at 0x600005 and "file" at 0x600009, each step being the word's
    // length plus its NUL. A dictionary that is too short yields empty words, one that is too long
    // is cut at 342.
    addresses.push_back(strings_vaddr + (uint32_t)strings.size());
    strings += i < dict.size() ? dict[i] : std::string();
    strings.push_back('\0');
  }
  const uint32_t strings_size = (uint32_t)strings.size();

  ForgeBytes f;
  // ELF32 header: class 1 (32-bit), data 1 (little-endian), version 1.
  const uint8_t ident[16] = {0x7F, 'E', 'L', 'F', 1, 1, 1, 0};
  // The fields from here to the section counts add up to 52 bytes, which is the value of `phoff`.
  // A field added or dropped would put the program headers where no reader looks for them.
  forge_put_bytes(&f, ident, sizeof ident);
  forge_put_u16(&f, 2, 0);           // executable
  forge_put_u16(&f, 8, 0);           // MIPS
  forge_put_u32(&f, 1, 0);           // version
  forge_put_u32(&f, code_vaddr, 0);  // entry
  forge_put_u32(&f, phoff, 0);
  forge_put_u32(&f, 0, 0);           // no section headers
  forge_put_u32(&f, 0, 0);           // flags
  forge_put_u16(&f, 52, 0);
  forge_put_u16(&f, (uint16_t)phentsize, 0);
  forge_put_u16(&f, (uint16_t)phnum, 0);
  forge_put_u16(&f, 40, 0);
  forge_put_u16(&f, 0, 0);
  forge_put_u16(&f, 0, 0);
  // The flags are the ELF permission bits: 5 is read and execute for code, 6 read and write for
  // data, 4 read only for the words.
  struct Segment {
    uint32_t offset, vaddr, size, flags;
  } const segments[3] = {
      {code_offset, code_vaddr, code_size, 5},
      {data_offset, data_vaddr, data_size, 6},
      {strings_offset, strings_vaddr, strings_size, 4},
  };
  for (const Segment& s : segments) {
    // Addresses and sizes are written in pairs. Virtual and physical address are equal, and so are
    // file and memory size, so no segment has a zero-filled tail beyond its file contents.
    forge_put_u32(&f, 1, 0);  // loadable
    forge_put_u32(&f, s.offset, 0);
    forge_put_u32(&f, s.vaddr, 0);
    forge_put_u32(&f, s.vaddr, 0);
    forge_put_u32(&f, s.size, 0);
    forge_put_u32(&f, s.size, 0);
    forge_put_u32(&f, s.flags, 0);
    forge_put_u32(&f, page, 0);
  }
  // Each resize only grows the file, because the headers end at byte 148 and the offsets rise from
  // there. The code segment is 0x100 zero bytes; the table and the words must be appended right
  // after their own resize to land on the computed offsets.
  f.resize(code_offset + code_size, 0);
  f.resize(table_offset, 0);
  for (uint32_t a : addresses) forge_put_u32(&f, a, 0);
  f.resize(strings_offset, 0);
  forge_put_bytes(&f, strings.data(), strings.size());
  if (layout) {
    layout->table_vaddr = table_vaddr;
    layout->table_offset = table_offset;
    layout->strings_vaddr = strings_vaddr;
    layout->strings_offset = strings_offset;
    layout->phoff = phoff;
  }
  return f;
}

size_t forge_fx_add_effect(ForgeBundle* fb, const std::vector<std::string>& dict, const std::string& name,
                           const std::string& plain) {
  std::string packed = forge_fx_pack(dict, plain);
  ForgeBytes text(packed.begin(), packed.end());
  // The packed text has no terminator of its own, so a zero byte is stored with it.
  text.push_back(0);
  return forge_bundle_add(fb, name, FORGE_FX_EFFECT_TEXT, text);
}

void forge_fx_add_sample_effects(ForgeBundle* fb, const std::vector<std::string>& dict,
                                 const std::string& smoke_lines) {
  // `smoke_lines` is joined directly to the closing brace, so it must be empty or end in a line
  // feed. Otherwise the brace would stick to the last value, be packed as part of an unknown word,
  // and leave the emitter block open.
  forge_fx_add_effect(fb, dict, "smoke_puff",
                      "type = particle\n"
                      "enum.fxPriority = Low\n"
                      "{\n"
                      "flags.emitter = +AutoStart -CycleLoops\n"
                      "range.cycle_length = 1.5\n"
                      "graph.gen_rate = const 40\n"
                      "graph.start_area.x = const 2\n"
                      "graph.start_area.y = const 2\n"
                      "graph.em_vel.z = const 6\n"
                      "graph.em_vel_r.x = const 2\n"
                      "graph.em_vel_r.y = const 2\n"
                      "graph.p_lifetime.min = const 0.8\n"
                      "graph.p_lifetime.max = const 1.6\n"
                      "graph.p_size.min = const 2\n"
                      "graph.p_size.max = const 4\n"
                      "graph.size_mul = lininterp 3 0 0.5 0.3 1 1 1.5\n"
                      "graph.vertex_color.a = lininterp 2 0 1 1 0\n"
                      "rgb.vertex_color = 160 150 140\n"
                      "val.air_resistance = 0.5\n" +
                          smoke_lines + "}\n");
  forge_fx_add_effect(fb, dict, "camshake_small", "type = camerashake\n");
  forge_fx_add_effect(fb, dict, "dust_burst",
                      "type = composite\n"
                      "enum.fxPriority = Medium\n"
                      "edf.name.0 = smoke_puff.edf\n"
                      "edf.name.1 = camshake_small\n");
  // A building starting to fall: dust and the collapse's own camera shake.
  forge_fx_add_effect(fb, dict, "camshake_collapse", "type = camerashake\n");
  forge_fx_add_effect(fb, dict, "Building_Pre_Collapse",
                      "type = composite\n"
                      "enum.fxPriority = High\n"
                      "edf.name.0 = smoke_puff.edf\n"
                      "edf.name.1 = camshake_collapse\n");
}

void forge_fx_add_looping_effect(ForgeBundle* fb, const std::vector<std::string>& dict) {
  forge_fx_add_effect(fb, dict, FORGE_FX_LOOPING,
                      "type = particle\n"
                      "enum.fxPriority = High\n"
                      "{\n"
                      "flags.emitter = +AutoStart +CycleLoops\n"
                      "range.cycle_length = 0.5\n"
                      "graph.gen_rate = const 4\n"
                      "graph.em_vel.z = const 3\n"
                      "graph.p_lifetime.min = const 0.5\n"
                      "graph.p_lifetime.max = const 0.5\n"
                      "graph.p_size.min = const 1\n"
                      "graph.p_size.max = const 1\n"
                      "rgb.vertex_color = 160 150 140\n"
                      "}\n");
}

// Each row holds the name, the cycle length and the particle lifetime. Just one of the two times
// is long in each row, so a test can tell a lasting emitter from lasting particles. The lifetime
// goes into both min and max, which leaves no spread.
void forge_fx_add_lasting_effects(ForgeBundle* fb, const std::vector<std::string>& dict) {
  const char* const effects[2][3] = {{FORGE_FX_LASTING_CYCLE, "100000", "0.5"},
                                     {FORGE_FX_LASTING_PARTICLES, "0.5", "100000"}};
  for (const auto& e : effects)
    forge_fx_add_effect(fb, dict, e[0],
                        std::string("type = particle\n"
                                    "enum.fxPriority = High\n"
                                    "{\n"
                                    "flags.emitter = +AutoStart\n"
                                    "range.cycle_length = ") +
                            e[1] +
                            "\n"
                            "graph.gen_rate = const 4\n"
                            "graph.em_vel.z = const 3\n"
                            "graph.p_lifetime.min = const " +
                            e[2] + "\ngraph.p_lifetime.max = const " + e[2] +
                            "\n"
                            "graph.p_size.min = const 1\n"
                            "graph.p_size.max = const 1\n"
                            "rgb.vertex_color = 160 150 140\n"
                            "}\n");
}

EffectLibrary* forge_sample_fx_library(const ForgeBytes& bank, Bundle* bundle) {
  uint8_t* buffer = forge_bundle_malloc(bank);
  // A bank that does not open leaves its buffer with this function, which frees it. After a
  // successful open the buffer must stay, since the bundle reads from it.
  if (bundle_open(bundle, buffer, (uint32_t)bank.size()) != 0) {
    free(buffer);
    return nullptr;
  }
  // The boot bytes are local and end with this call, while `bundle` belongs to the caller and has
  // to outlive the returned library.
  const ForgeBytes boot = forge_fx_boot_elf(forge_fx_dictionary());
  const Bundle* banks[1] = {bundle};
  return fxlib_load_boot(boot.data(), boot.size(), banks, 1);
}

// Builds the bank in memory and opens it as a real one. A failing step leaves the later members
// null, so a test should check `manager` before using it.
ForgeSampleEffects::ForgeSampleEffects(const std::string& smoke_lines) {
  std::vector<std::string> dict = forge_fx_dictionary();
  ForgeBundle fb;
  forge_bundle_init(&fb, 0);
  forge_fx_add_sample_effects(&fb, dict, smoke_lines);
  forge_fx_add_looping_effect(&fb, dict);
  forge_fx_add_lasting_effects(&fb, dict);
  ForgeBytes file = forge_bundle_build(&fb);
  uint8_t* buf = forge_bundle_malloc(file);
  if (bundle_open(&bundle, buf, (uint32_t)file.size()) != 0) {
    free(buf);
    return;
  }
  // Must be the dictionary that packed the effects above; another word order would make the same
  // tokens stand for other words.
  ForgeBytes elf = forge_fx_boot_elf(dict);
  const Bundle* list[1] = {&bundle};
  lib = fxlib_load_boot(elf.data(), elf.size(), list, 1);
  manager = lib ? fx_runtime_new(lib) : nullptr;
}

// Scans all instance slots and returns an empty list when there is no manager.
std::vector<EffectHandle> ForgeSampleEffects::looping() const {
  std::vector<EffectHandle> out;
  if (!manager) return out;
  for (int i = 0; i < FX_MAX_INSTANCES; i++) {
    const EffectInstance* in = &manager->instances[i];
    // Rebuilds the handle from the slot number in the low 8 bits and the generation above them:
    // slot 3 in generation 2 gives 0x203. The slot number must stay below 256, or it would run
    // into the generation.
    const EffectHandle h = (EffectHandle)((uint32_t)i | (in->generation << 8));
    if (in->live && fx_is_looping(manager, h)) out.push_back(h);
  }
  return out;
}

ForgeSampleEffects::~ForgeSampleEffects() {
  // Order matters: the manager was created from the library, and the library reads the bundle, so
  // the user goes before what it uses.
  fx_free(manager);
  fxlib_free(lib);
  bundle_close(&bundle);
}

void forge_fx_add_shadow_textures(ForgeBundle* fb) {
  const int size = 32;
  for (int square = 0; square < 2; square++) {
    ForgeBytes pixels;
    for (int y = 0; y < size; y++)
      for (int x = 0; x < size; x++) {
        // Maps pixel centres to -1..1. Columns 0 and 31 give -0.96875 and 0.96875, so the shape is
        // symmetric about the texture's middle.
        float dx = ((float)x + 0.5f) / (float)size * 2.0f - 1.0f, dy = ((float)y + 0.5f) / (float)size * 2.0f - 1.0f;
        // The larger of the two distances has square contours, the Euclidean distance round ones;
        // the same falloff then serves both shapes.
        float d = square ? std::fmax(std::fabs(dx), std::fabs(dy)) : std::sqrt(dx * dx + dy * dy);
        // Opaque up to 0.7, then linear down to zero at 1. A distance of 0.85 gives 0.5, stored as
        // alpha 64. The outermost pixels of the square lie at 0.96875 and still get alpha 13.
        float a = d < 0.7f ? 1.0f : d < 1.0f ? (1.0f - d) / 0.3f : 0.0f;
        for (int k = 0; k < 3; k++) forge_put_u8(&pixels, 255);
        forge_put_u8(&pixels, (uint8_t)std::lround(a * 128.0f));  // PS2 alpha: 128 is opaque
      }
    forge_bundle_add(fb, square ? "shadow_square" : "shadow_blob", BUNDLE_TEXTURE,
                     forge_texture_ps2_header(TEXTURE_PS2_RGBA32, 0, size, size, 0), pixels);
  }
}

// The dictionary is rebuilt for each call but always comes out the same, so all tokens in the bank
// agree with an executable made from it. The lasting effects are not part of this bank.
ForgeBytes forge_sample_fx_bank() {
  ForgeBundle fb;
  forge_bundle_init(&fb, 0);
  forge_fx_add_sample_effects(&fb, forge_fx_dictionary());
  forge_boss_sample_effects(&fb, forge_fx_dictionary());
  forge_fx_add_looping_effect(&fb, forge_fx_dictionary());
  forge_fx_add_shadow_textures(&fb);
  return forge_bundle_build(&fb);
}

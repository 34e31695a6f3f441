/*
 * Packs effect texts and a small boot executable in memory, loads them through the effect library,
 * and checks the definitions, emitters, curves and lookups that come out. Texts and executable are
 * built from one shared word list, because a packed text names its words by their position in the
 * executable's table. The usual path is source text, packed bundle, opened bundle,
 * fxlib_load_boot, then a lookup by name. A library keeps pointers into its bundles, so it is
 * freed before they are closed. The large-input tests at the end also hold the running time to a
 * bound taken from the input's size.
 */
#include "render/fx/effect_library.h"

#include "common/data_field.h"
#include "common/whole_number.h"
#include "data/bundle.h"
#include "render/fx/boot_dictionary.h"
#include "tests/forge/forge_bundle.h"
#include "tests/forge/forge_effects.h"
#include "tests/forge/forge_testing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

// Built at the first call and shared by reference afterwards. The position of a word here is its
// token number, so texts packed with this list can be read only by a library whose executable
// holds the same words in the same order.
const std::vector<std::string>& dict() {
  static std::vector<std::string> d = forge_fx_dictionary();
  return d;
}

// The executable made from dict(), also built once. Tests that need altered words or another table
// address build their own instead of changing this one.
const ForgeBytes& boot() {
  static ForgeBytes b = forge_fx_boot_elf(dict());
  return b;
}

// Owns one opened bundle. Copying is deleted because two copies would both close the same bundle
// in their destructors.
struct OpenBundle {
  Bundle b = {};
  OpenBundle() = default;
  explicit OpenBundle(const ForgeBundle& fb) {
    ForgeBytes file = forge_bundle_build(&fb);
    uint8_t* buf = forge_bundle_malloc(file);
    // A successful open leaves the buffer with the bundle, to be released by bundle_close; after a
    // failed open it is still this constructor's to free.
    if (bundle_open(&b, buf, (uint32_t)file.size()) != 0) free(buf);
  }
  ~OpenBundle() { bundle_close(&b); }
  OpenBundle(const OpenBundle&) = delete;
  OpenBundle& operator=(const OpenBundle&) = delete;
};

// One bundle of effect texts loaded into a library.
struct Loaded {
  // The destructor body frees the library first and the bundle member is destroyed after it. That
  // order matters because loaded textures and shapes point back at this bundle.
  OpenBundle bundle;
  EffectLibrary* lib = nullptr;
  // A refused load leaves lib null without failing the test. def() then answers null as well,
  // since fxlib_find gives -1 for a null library, so callers assert on lib or on the definition
  // they get.
  Loaded(const ForgeBundle& fb) : bundle(fb) {
    const Bundle* list[1] = {&bundle.b};
    lib = fxlib_load_boot(boot().data(), boot().size(), list, 1);
  }
  ~Loaded() { fxlib_free(lib); }
  // Turns the index from fxlib_find into a pointer into the library's own array, valid as long as
  // this object lives. An unknown name gives null.
  const EffectDef* def(const char* name) const {
    int i = fxlib_find(lib, name);
    return i < 0 ? nullptr : &lib->definitions[i];
  }
};

// Items go into the bundle in the order of the list, which decides the winner when two effects
// share a name: the first one is kept.
ForgeBundle texts(const std::vector<std::pair<std::string, std::string>>& effects) {
  ForgeBundle fb;
  forge_bundle_init(&fb, 0);
  for (const auto& e : effects) forge_fx_add_effect(&fb, dict(), e.first, e.second);
  return fb;
}

// An effect of one emitter whose block holds `body`.
const EmitterDef* one_emitter(Loaded& l) {
  // Expects the effect to be called "e" and to hold exactly one emitter. A missing effect, or a
  // text that opened no block or several, gives null, which the tests assert on.
  const EffectDef* d = l.def("e");
  if (!d || d->emitter_count != 1) return nullptr;
  return &d->emitters[0];
}

// The newline after the body puts the closing brace on a line of its own, so callers can leave the
// last key unterminated.
std::string emitter_text(const std::string& body) { return "type = particle\n{\n" + body + "\n}\n"; }

// Finds the word by its exact spelling, case included, and returns the token for its position. The
// scan is linear, which is why the large tests mostly build a line once and repeat it.
std::string tok(const char* word) {
  for (unsigned i = 0; i < dict().size(); i++)
    if (dict()[i] == word) return forge_fx_token(i);
  return "";
}

}  // namespace

// Checks the forged executable with readelf instead of the library's own loader, so a mistake
// shared by the forge and the loader would still show. Skipped where the tool is absent.
TEST(EffectBootDictionary, ForgedExecutableHasTheTableWhereItIsRead) {
  if (!forge_have_tool("readelf")) GTEST_SKIP() << "readelf missing";
  std::string dir = forge_temp_dir("fxelf");
  ASSERT_EQ(forge_write_file(dir + "/GORVATH.ELF", boot().data(), boot().size()), 0);
  ForgeRunResult r = forge_run_program({"readelf", "-l", "-W", dir + "/GORVATH.ELF"}, dir, {});
  // Removed before the result is checked, because a failing ASSERT returns from the test at once
  // and would leave the directory behind.
  forge_remove_tree(dir);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("Elf file type is EXEC"), std::string::npos) << r.out;
  // The data segment starts on the page of the table and reaches past its 342 words.
  EXPECT_NE(r.out.find("LOAD           0x002000 0x003b1000 0x003b1000 0x01168 0x01168"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("There are 3 program headers"), std::string::npos) << r.out;
}

TEST(EffectBootDictionary, ReadsTheWordsAtTheAddressOrByScanning) {
  // The first address is the one the loader looks at directly; at the second the table can be
  // found only by scanning for its words. Both loads pass no bundles, which still gives a library
  // with a full dictionary.
  for (uint32_t vaddr : {(uint32_t)FORGE_FX_TABLE_VADDR, 0x401010u}) {
    ForgeBytes elf = forge_fx_boot_elf(dict(), vaddr);
    EffectLibrary* lib = fxlib_load_boot(elf.data(), elf.size(), nullptr, 0);
    ASSERT_NE(lib, nullptr) << std::hex << vaddr;
    EXPECT_STREQ(lib->dictionary[0], "Text");
    EXPECT_STREQ(lib->dictionary[11], "particle");
    EXPECT_STREQ(lib->dictionary[341], dict()[341].c_str());
    fxlib_free(lib);
  }
}

// Truncated and corrupted boot executables never load past the file and never crash.
TEST(EffectBootDictionary, RefusesDamagedExecutables) {
  // lay receives where the forge put the program headers, the table and the words, so that the
  // rows below can damage a chosen field.
  ForgeBootElfLayout lay;
  ForgeBytes good = forge_fx_boot_elf(dict(), FORGE_FX_TABLE_VADDR, &lay);
  // One kind of damage and whether a library must still come out of it. The second write comes
  // last and has defaults, so the rows with a single write can leave it out.
  struct Case {
    const char* what;
    size_t offset;  // where to write, or SIZE_MAX: truncate to `value` bytes
    uint32_t value;
    int width;      // 1, 2 or 4 bytes
    bool loads;
    size_t offset2 = 0;  // optional second 32-bit write (0: none)
    uint32_t value2 = 0;
  };
  const size_t TRUNC = SIZE_MAX;
  // In a 32-bit ELF header the program header offset is at 28, the entry size at 42 and the count
  // at 44. Each program header takes 32 bytes, with its file offset at +4 and its file size at
  // +16, so phoff + 32 + 4 is the second header's offset and phoff + 64 + 16 the third header's
  // size. The table is 342 addresses of 4 bytes, 1368 in all, so 1367 bytes cannot hold it.
  const Case cases[] = {
      {"empty", TRUNC, 0, 0, false},
      {"shorter than the table", TRUNC, 1367, 0, false},
      {"header only", TRUNC, 52, 0, false},
      {"cut inside the program headers", TRUNC, 60, 0, false},
      {"cut inside the table", TRUNC, lay.table_offset + 100, 0, false},
      {"cut inside the words", TRUNC, lay.strings_offset + 40, 0, false},
      {"cut inside the last word (read to the end)", TRUNC, (uint32_t)good.size() - 3, 0, true},
      {"bad magic", 1, 'X', 1, false},
      {"program headers beyond the file", 28, 0xFFFFFFF0u, 4, false},
      {"program headers overflow", 28, (uint32_t)good.size() - 40, 4, false},
      {"entry size below 32", 42, 16, 2, false},
      {"no program headers", 44, 0, 2, false},
      {"many program headers", 44, 0xFFFF, 2, false},
      {"data segment offset beyond the file (found by the scan)", lay.phoff + 32 + 4, 0xFFFFFF00u, 4, true},
      {"data segment swallows the words' addresses", lay.phoff + 32 + 16, 0xFFFFFFFFu, 4, false},
      {"word pointer outside every segment", lay.table_offset + 4 * 20, 0x7FFFFFF0u, 4, false},
      {"words segment larger than the file", lay.phoff + 64 + 16, 0x7FFFFFFFu, 4, true},
      {"word pointer past the file", lay.phoff + 64 + 16, 0x7FFFFFFFu, 4, false, lay.table_offset + 4 * 20,
       lay.strings_vaddr + 0x100000},
      {"words segment points beyond the file", lay.phoff + 64 + 4, 0x7FFFFFF0u, 4, false},
      {"first mark wrong", lay.table_offset, lay.strings_vaddr + 5, 4, false},
  };
  for (const Case& c : cases) {
    ForgeBytes f = good;
    if (c.offset == TRUNC) {
      f.resize(c.value);
    } else if (c.width == 1) {
      f[c.offset] = (uint8_t)c.value;
    } else if (c.width == 2) {
      // Low byte first, as the file is little-endian.
      f[c.offset] = (uint8_t)c.value;
      f[c.offset + 1] = (uint8_t)(c.value >> 8);
    } else {
      forge_set_u32(&f, c.offset, c.value, 0);
    }
    // The row with two writes needs both: the third header claims a huge size, so the word's new
    // address falls inside its range, yet no byte of the file stands behind that address.
    if (c.offset2) forge_set_u32(&f, c.offset2, c.value2, 0);
    // An exact-size heap copy so the sanitizer sees any read past the end.
    uint8_t* copy = (uint8_t*)malloc(f.size() ? f.size() : 1);
    // An empty input still gets a one-byte block, and the copy is skipped because the source
    // pointer of an empty buffer may be null.
    if (!f.empty()) memcpy(copy, f.data(), f.size());
    EffectLibrary* lib = fxlib_load_boot(copy, f.size(), nullptr, 0);
    EXPECT_EQ(lib != nullptr, c.loads) << c.what;
    // Rows that refuse the file pass null here, so fxlib_free has to accept it.
    fxlib_free(lib);
    free(copy);
  }
}

TEST(EffectText, TokensLiteralsAndBlockLines) {
  // AA is word 0, NC word 340, ZZ (675) an empty word; "?{?" opens a block, "??" is ignored.
  std::string nc = forge_fx_token(340);
  // Tokens are two letters counted in base 26: NC is 13 * 26 + 2 = 340 and ZZ is 25 * 26 + 25 =
  // 675. Text between question marks is taken literally. The lines mix both forms and both line
  // endings, and the result must be the same as for plain text.
  std::string text = tok("type") + " = ?particle?\n" + "??\n" + "?{?\r\n" + tok("graph.gen_rate") + " = " + tok("const") + " ?7?\r\n" +
                     "?}?\n" + "?edf.name.0? = AA " + nc + " ZZ ?x?\n";
  ForgeBundle fb;
  forge_bundle_init(&fb, 0);
  ForgeBytes bytes(text.begin(), text.end());
  bytes.push_back(0);
  bytes.push_back(0);
  forge_bundle_add(&fb, "tok", FORGE_FX_EFFECT_TEXT, bytes);
  Loaded l(fb);
  ASSERT_NE(l.lib, nullptr);
  const EffectDef* d = l.def("tok");
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->type, FX_TYPE_PARTICLE);
  ASSERT_EQ(d->emitter_count, 1);
  EXPECT_EQ(d->emitters[0].curves[FX_CURVE_GEN_RATE].kind, CURVE_CONSTANT);
  EXPECT_FLOAT_EQ(d->emitters[0].curves[FX_CURVE_GEN_RATE].params[0], 7.0f);
  // Values are joined with single spaces. The empty word ZZ adds no letters but keeps the space on
  // either side of it, hence the two spaces before x.
  EXPECT_STREQ(d->child_names[0], ("Text " + dict()[340] + "  x").c_str());
}

// "comp" names a child that comes later in the bundle, so children can be resolved only after the
// texts have been read. The flag given first with + and then with - must end up cleared, as the
// signs apply from left to right.
TEST(EffectText, EffectKeys) {
  Loaded l(texts({
      {"comp", "type = Composite\nedf.name.2 = child.EDF\nenum.fxPriority = High\n"
               "flags.fxFlags = +SupposedToBeLarge+DeleteWhenNotVisible -SupposedToBeLarge\n"
               "val.fxRadius = 12.5\nval.fxCullDist = 300\n"},
      {"child", "type = camerashake\nenum.fxPriority = Lowest\n"},
      {"odd", "type = sparkle\nedf.name.7 = child\n"},
  }));
  ASSERT_NE(l.lib, nullptr);
  const EffectDef* comp = l.def("comp");
  ASSERT_NE(comp, nullptr);
  EXPECT_EQ(comp->type, FX_TYPE_COMPOSITE);
  EXPECT_EQ(comp->priority, FX_PRIORITY_HIGH);
  // The child list is as long as the highest index used plus one: edf.name.2 alone gives three
  // entries, and the two that were not named hold -1.
  EXPECT_EQ(comp->child_count, 3);
  EXPECT_EQ(comp->children[0], -1);
  EXPECT_EQ(comp->children[1], -1);
  EXPECT_EQ(comp->children[2], fxlib_find(l.lib, "child"));
  EXPECT_EQ(comp->effect_flags, (uint32_t)FX_EFFECT_DELETE_WHEN_NOT_VISIBLE);
  EXPECT_FLOAT_EQ(comp->radius, 12.5f);
  EXPECT_FLOAT_EQ(comp->cull_distance, 300.0f);
  EXPECT_EQ(l.def("child")->type, FX_TYPE_CAMERASHAKE);
  // "Lowest" is not taken for Low although it begins with it; the priority ends as medium.
  EXPECT_EQ(l.def("child")->priority, FX_PRIORITY_MEDIUM);
  EXPECT_EQ(l.def("odd")->type, FX_TYPE_UNKNOWN);
  // Neither the unknown type nor the child key of index 7 makes the load fail: the effect exists,
  // with an unknown type and no children.
  EXPECT_EQ(l.def("odd")->child_count, 0);
}

// The body sets one key, so everything else checked here is a default or was filled in when the
// block closed. Completion gives the size multiplier a constant curve but leaves the generation
// rate and the velocity multiplier without one.
TEST(EffectText, EmitterDefaultsAndCompletion) {
  Loaded l(texts({{"e", emitter_text("vector.em_pt_offset = 1 2")}}));
  const EmitterDef* em = one_emitter(l);
  ASSERT_NE(em, nullptr);
  EXPECT_EQ(em->emitter_flags, 0x221u);
  EXPECT_EQ(em->emitter_normalisation, 0x3ffu);
  EXPECT_EQ(em->particle_flags, 0x4001u);
  EXPECT_EQ(em->particle_normalisation, 0x3fu);
  EXPECT_EQ(em->emitter_to_spawn, -1);
  EXPECT_EQ(em->forward_axis, 2);
  EXPECT_FLOAT_EQ(em->stretch_percent_time, 0.3f);
  EXPECT_FLOAT_EQ(em->destretch_percent_time, 0.7f);
  EXPECT_FLOAT_EQ(fx_curve_eval(l.lib, &em->curves[FX_CURVE_EM_PT_OFFSET_X], 0.5f), 1.0f);
  EXPECT_FLOAT_EQ(fx_curve_eval(l.lib, &em->curves[FX_CURVE_EM_PT_OFFSET_Y], 0.5f), 2.0f);
  // The vector was given two numbers; the missing third counts as 0.
  EXPECT_FLOAT_EQ(fx_curve_eval(l.lib, &em->curves[FX_CURVE_EM_PT_OFFSET_Z], 0.5f), 0.0f);
  EXPECT_EQ(em->curves[FX_CURVE_SIZE_MUL].kind, CURVE_CONSTANT);
  EXPECT_EQ(em->curves[FX_CURVE_GEN_RATE].kind, CURVE_NONE);
  EXPECT_EQ(em->curves[FX_CURVE_P_VEL_MULT_X].kind, CURVE_NONE);
  EXPECT_TRUE(em->vertex_color_constant);
  EXPECT_TRUE(em->vertex_alpha_constant);
}

TEST(EffectText, EmitterKeys) {
  Loaded l(texts({{"e", emitter_text("flags.emitter = +AutoStartNow -CycleLoops Loops +EmitEmitters -AutoStart\n"
                                     "flags.particle = +UsesTinyParticles +AdditiveAlpha +StretchEmissions "
                                     "-TestZBuffer\n"
                                     "range.cycle_length = 2\n"
                                     "rgb.vertex_color = 128\n"
                                     "graph.vertex_alpha = sin 2\n"
                                     "int.num_tiles.u = -3\nint.num_tiles.v = 0\nint.start_tile_step = -2\n"
                                     "int.multiple_render = -1\nint.emitter_to_spawn = 0\n"
                                     "enum.particle_mode = TilesNoRotationPlease\n"
                                     "enum.gnd_col_resp = DeleteCheckEntire\n"
                                     "enum.emvc.color_blend = Wobble\n"
                                     "enum.sound_loop_2d = Bank|engine_loop\n"
                                     "enum.sound_2d = no sound\n"
                                     "val.grav_multiplier = 0.25")}}));
  const EmitterDef* em = one_emitter(l);
  ASSERT_NE(em, nullptr);
  // AutoStart and CycleLoops are both off at the end, since the later -AutoStart undoes whatever
  // +AutoStartNow set. EmitEmitters survives because emitter_to_spawn is 0 here; with a negative
  // one it would be cleared.
  EXPECT_EQ(em->emitter_flags, (uint32_t)(FX_EM_BREAKS_RELATIVITY_UPON_SHUTDOWN | FX_EM_USES_PERCENT_STRETCH_LENGTH |
                                          FX_EM_EMIT_EMITTERS));
  EXPECT_EQ(em->particle_flags, (uint32_t)(FX_PA_ADDITIVE_ALPHA | FX_PA_USE_DISCRETE_ROTATION));
  // Stretching is recorded in the particle type, not in the flags, and it is the type that remains
  // although tiny particles were also asked for.
  EXPECT_EQ(em->particle_type, FX_PARTICLE_STRETCH);
  // A range given as one number has the same minimum and maximum.
  EXPECT_FLOAT_EQ(em->cycle_length_min, 2.0f);
  EXPECT_FLOAT_EQ(em->cycle_length_max, 2.0f);
  // The colour was given as one number out of 255. It sets red to 128 / 255, and the missing green
  // and blue become full, not zero.
  EXPECT_FLOAT_EQ(em->curves[FX_CURVE_VERTEX_COLOR_R].params[0], 128.0f / 255.0f);
  EXPECT_FLOAT_EQ(em->curves[FX_CURVE_VERTEX_COLOR_G].params[0], 1.0f);
  EXPECT_FLOAT_EQ(em->curves[FX_CURVE_VERTEX_COLOR_B].params[0], 1.0f);
  EXPECT_TRUE(em->vertex_color_constant);
  // The flag needs a constant curve, and alpha is a sine; the three colour curves are constants,
  // so theirs is set.
  EXPECT_FALSE(em->vertex_alpha_constant);
  // Completion brings the whole numbers into range: -3 tiles across becomes 3, 0 tiles down
  // becomes 1, a start step of -2 becomes 1, and a multiple render of -1 becomes 0.
  EXPECT_EQ(em->tiles_across, 3);
  EXPECT_EQ(em->tiles_down, 1);
  EXPECT_EQ(em->start_tile_step, 1);
  EXPECT_EQ(em->multiple_render, 0);
  // The value is no exact name, so it falls back to a name it begins with. It must give 4 and not
  // 6, the number of plain Tiles, which it also begins with.
  EXPECT_EQ(em->particle_mode, 4);
  EXPECT_EQ(em->ground_response, 8);
  // A value that matches no name at all gives 0.
  EXPECT_EQ(em->color_blend, 0);
  // The part before the bar is dropped and the sound's own name is kept, while "no sound" is
  // stored as no name.
  EXPECT_STREQ(em->loop_sound, "engine_loop");
  EXPECT_STREQ(em->one_shot_sound, "");
  EXPECT_FLOAT_EQ(em->grav_multiplier, 0.25f);
}

// The text leaves int.emitter_to_spawn at its default of -1, so the flag has no emitter to refer
// to and is removed when the block is completed.
TEST(EffectText, EmitToSpawnBelowZeroClearsEmitEmitters) {
  Loaded l(texts({{"e", emitter_text("flags.emitter = +EmitEmitters")}}));
  const EmitterDef* em = one_emitter(l);
  ASSERT_NE(em, nullptr);
  EXPECT_EQ(em->emitter_flags & FX_EM_EMIT_EMITTERS, 0u);
}

// A block opened inside another starts a second emitter, and the closing brace completes the one
// opened last. The outer emitter therefore keeps its unfilled curves, which is how the test tells
// a completed emitter from an uncompleted one.
TEST(EffectText, BlocksOpenAndCloseAsWritten) {
  Loaded l(texts({
      {"nested", "type = particle\n{\n{\ngraph.gen_rate = const 3\n}\n}\nint.multiple_render = 4\n"},
      {"open", "type = particle\n{\nint.multiple_render = -5"},
      {"empty", ""},
  }));
  ForgeBundle nodata = texts({});
  forge_bundle_add(&nodata, "nodata", FORGE_FX_EFFECT_TEXT, ForgeBytes());
  Loaded none(nodata);
  EXPECT_EQ(none.def("nodata"), nullptr);  // an item without data is no effect
  const EffectDef* n = l.def("nested");
  ASSERT_NE(n, nullptr);
  ASSERT_EQ(n->emitter_count, 2);
  EXPECT_EQ(n->emitters[0].curves[FX_CURVE_SIZE_MUL].kind, CURVE_NONE);  // never completed
  EXPECT_EQ(n->emitters[1].curves[FX_CURVE_SIZE_MUL].kind, CURVE_CONSTANT);
  EXPECT_EQ(n->emitters[1].multiple_render, 1);  // the key after the block is an effect key
  const EffectDef* o = l.def("open");
  ASSERT_EQ(o->emitter_count, 1);
  EXPECT_EQ(o->emitters[0].multiple_render, 0);  // completed at the end of the text
  ASSERT_NE(l.def("empty"), nullptr);
  EXPECT_EQ(l.def("empty")->emitter_count, 0);
}

TEST(EffectCurves, DescriptionsAndValues) {
  // A curve's text, the kind it must be read as, and its value at x.
  struct Case {
    const char* value;
    uint8_t kind;
    float x, expect;
  };
  // The polynomial's first number is its degree-like count: "poly 2 1 0.5" at 2 is 1 + 0.5 * 2 =
  // 2. Counts out of range, such as 6, -2 or 256 points, give a constant 0. The linear curve from
  // (0, 0) to (1, 10) gives 2.5 at 0.25 and holds its end values outside. A sine's numbers are
  // amplitude, frequency, phase and offset: at 4.712389 the sine is -1, so 5 - 2 = 3.
  const Case cases[] = {
      {"const 2.5", CURVE_CONSTANT, 9, 2.5f},
      {"const", CURVE_CONSTANT, 0, 0},
      {"reciprocal 4", CURVE_CONSTANT, 1, 0},
      {"poly 2 1 0.5", CURVE_POLYNOMIAL, 2, 2.0f},
      {"poly 0 3", CURVE_CONSTANT, 5, 3.0f},
      {"poly 6 1 1", CURVE_CONSTANT, 5, 0},
      {"poly -2 1 1", CURVE_CONSTANT, 5, 0},
      {"poly", CURVE_CONSTANT, 5, 0},
      {"lininterp 0", CURVE_CONSTANT, 1, 0},
      {"lininterp 256 0 1", CURVE_CONSTANT, 1, 0},
      {"lininterp 2 0 0 1 10", CURVE_LINEAR, 0.25f, 2.5f},
      {"linearinterpolation 2 0 0 1 10", CURVE_LINEAR, -1, 0},
      {"xlin lininterp 1 0 5", CURVE_LINEAR, 3, 5},  // the count follows the first word beginning "lin"
      {"xlininterp 1 0 5", CURVE_CONSTANT, 3, 0},    // no word begins "lin": no count
      {"lininterp 2 0 0 1 10", CURVE_LINEAR, 7, 10},
      {"sin 2 3", CURVE_SINE, 0, 0},
      {"sin 1 1 1.5707964", CURVE_SINE, 0, 1.0f},
      {"sin 2 1 0 5", CURVE_SINE, 4.712389f, 3.0f},
      {"wobble 3", CURVE_NONE, 0, 0},
      {"sin 1 1e38", CURVE_SINE, 1e10f, 0},
  };
  for (const Case& c : cases) {
    Loaded l(texts({{"e", emitter_text(std::string("graph.gen_rate = ") + c.value)}}));
    const EmitterDef* em = one_emitter(l);
    ASSERT_NE(em, nullptr) << c.value;
    const EffectCurve* curve = &em->curves[FX_CURVE_GEN_RATE];
    EXPECT_EQ(curve->kind, c.kind) << c.value;
    EXPECT_NEAR(fx_curve_eval(l.lib, curve, c.x), c.expect, 1e-4f) << c.value;
  }
}

// An effect text's numbers at hostile spellings: beyond a float they are held within
// +-DATA_DISTANCE_MAX, whole numbers beyond an int within its range; an infinity, NaN or
// hexadecimal spelling is no number. Each is told as the effect text's field, held.
TEST(EffectCurves, HostileNumbersAreHeldAndTold) {
  struct Case {
    const char* value;
    float expect;  // the gen rate's constant
  };
  // The last row's 99999999999 is a count, not a value. Held within an int it is still far above
  // what a polynomial may have, so the curve becomes the constant 0.
  const Case cases[] = {{"const 1e39", DATA_DISTANCE_MAX}, {"const -1e39", -DATA_DISTANCE_MAX},
                        {"const 50000", DATA_DISTANCE_MAX}, {"const -50001", -DATA_DISTANCE_MAX},
                        {"const 1e-39", 1e-39f},            {"const inf", 0.0f},
                        {"const nan", 0.0f},                {"const 0x20", 0.0f},
                        {"poly 0 1e30", DATA_DISTANCE_MAX}, {"poly 99999999999 1", 0.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    // The key and mode of each number reported while the effects are read.
    std::vector<std::pair<std::string, int>> told;
    // The listener is a plain function pointer, so the lambda captures nothing and reaches the
    // list through its user argument. Reads of other kinds of data are passed over.
    data_field_listen(
        [](void* user, const DataFieldRead* r) {
          if (r->kind && std::string(r->kind) == "effects")
            static_cast<std::vector<std::pair<std::string, int>>*>(user)->push_back({r->key, r->mode});
        },
        &told);
    Loaded l(texts({{"e", emitter_text(std::string("graph.gen_rate = ") + c.value + "\nint.num_tiles.u = 99999999999")}}));
    // Taken off before the assertions: a failing ASSERT would otherwise leave a listener that
    // writes into a list that no longer exists.
    data_field_listen(nullptr, nullptr);
    const EmitterDef* em = one_emitter(l);
    ASSERT_NE(em, nullptr);
    EXPECT_EQ(fx_curve_eval(l.lib, &em->curves[FX_CURVE_GEN_RATE], 1.0f), c.expect);
    // 99999999999 is beyond an int and stops at its maximum, which completion then leaves alone.
    EXPECT_EQ(em->tiles_across, INT32_MAX);
    bool rate = false, tiles = false;
    for (const auto& [key, mode] : told) {
      EXPECT_EQ(mode, DATA_FIELD_HELD) << key;
      rate = rate || key == "graph.gen_rate";
      tiles = tiles || key == "int.num_tiles.u";
    }
    EXPECT_TRUE(tiles);
    // Rows that expect 0 make no demand on the report for the rate, as a spelling that is no
    // number need not be told. The others must be reported, including 1e-39, which is too small
    // for a normal float.
    if (c.expect != 0.0f) {
      EXPECT_TRUE(rate);
    }
  }
}

TEST(EffectCurves, MissingPointsAndSineDefaults) {
  Loaded l(texts({{"e", emitter_text("graph.gen_rate = lininterp 3 0 1 1\n"
                                     "graph.size_mul = sin 2\n"
                                     "graph.rotation = sin 2 3\n"
                                     "graph.emvc.r = poly 2 1 0.5")}}));
  const EmitterDef* em = one_emitter(l);
  ASSERT_NE(em, nullptr);
  const EffectCurve* lin = &em->curves[FX_CURVE_GEN_RATE];
  ASSERT_EQ(lin->count, 3);
  const float* p = l.lib->float_pool + lin->pool_index;
  // Three floats per point: its x, one over the gap from the x before it, and its value. The text
  // gives a whole first point and just the x of the second, whose value becomes 1. The absent
  // third is placed 0.1 further on, at 1.1, so its middle number is 1 / 0.1 = 10.
  const float want[9] = {0, 0.001f, 1, 1, 1, 1, 1.1f, 10, 1};
  for (int i = 0; i < 9; i++) EXPECT_NEAR(p[i], want[i], 1e-3f) << i;
  // A sine with one number does not keep it: amplitude and frequency are both 1. With two numbers,
  // as in the rotation curve below, both are kept and phase and offset are 0.
  const EffectCurve* s1 = &em->curves[FX_CURVE_SIZE_MUL];
  EXPECT_FLOAT_EQ(s1->params[0], 1);
  EXPECT_FLOAT_EQ(s1->params[1], 1);
  const EffectCurve* s2 = &em->curves[FX_CURVE_ROTATION];
  EXPECT_FLOAT_EQ(s2->params[0], 2);
  EXPECT_FLOAT_EQ(s2->params[1], 3);
  EXPECT_FLOAT_EQ(s2->params[2], 0);
  EXPECT_FLOAT_EQ(s2->params[3], 0);
  const EffectCurve* poly = &em->curves[FX_CURVE_EMVC_R];
  EXPECT_EQ(poly->count, 2);
  EXPECT_FLOAT_EQ(poly->params[2], 0);
  // 1 + 0.5 * 4 = 3.
  EXPECT_FLOAT_EQ(fx_curve_eval(l.lib, poly, 4), 3.0f);
}

TEST(EffectLibraryLookups, NamesDuplicatesAndOrder) {
  ForgeBundle first = texts({{"Spark", "type = camerashake"}, {"spark", "type = composite"}});
  ForgeBundle second = texts({{"SPARK", "type = particle"}, {"Glow", "type = particle"}});
  // Both bundles outlive the library, which is freed by hand at the end of the test.
  OpenBundle a(first), b(second);
  const Bundle* list[2] = {&a.b, &b.b};
  EffectLibrary* lib = fxlib_load_boot(boot().data(), boot().size(), list, 2);
  ASSERT_NE(lib, nullptr);
  // Four texts but two names: Spark, spark and SPARK are one name across both bundles, so the only
  // other definition is Glow.
  EXPECT_EQ(fxlib_def_count(lib), 2);
  EXPECT_EQ(fxlib_find(lib, "spark.EDF"), 0);
  EXPECT_EQ(lib->definitions[0].type, FX_TYPE_CAMERASHAKE);  // the first text of a name wins
  EXPECT_EQ(fxlib_find(lib, "glow.edf"), 1);
  EXPECT_EQ(fxlib_find(lib, ".edf"), -1);
  EXPECT_EQ(fxlib_find(lib, nullptr), -1);
  EXPECT_EQ(fxlib_find(nullptr, "glow"), -1);
  // An index past the end gives a definition with an empty name, not null, so the result can be
  // read without a check.
  EXPECT_STREQ(fxlib_def_at(lib, 5)->name, "");
  fxlib_free(lib);
}

TEST(EffectLibraryLookups, TexturesAndShapes) {
  ForgeBundle fb;
  forge_bundle_init(&fb, 0);
  ForgeBytes blob(32, 0);
  forge_bundle_add(&fb, "Smoke", 9, blob);
  forge_bundle_add(&fb, "rock.qmk", 16, blob);
  forge_bundle_add(&fb, "Rock|a", 0, blob);
  // Shares its first letters with the shape but not the whole name before the bar, so it must not
  // be listed among the parts of "Rock".
  forge_bundle_add(&fb, "rockslide|a", 0, blob);
  forge_bundle_add(&fb, "ROCK|b", 0, blob);
  forge_fx_add_effect(&fb, dict(), "e",
                      emitter_text("textures.name = smoke missing\nshapes.name = Rock pebble rock\n"));
  Loaded l(fb);
  const EmitterDef* em = one_emitter(l);
  ASSERT_NE(em, nullptr);
  // A texture that no bundle holds keeps its place in the list with a null bundle, so the
  // positions of the others do not shift.
  ASSERT_EQ(em->texture_count, 2);
  EXPECT_EQ(em->textures[0].bundle, &l.bundle.b);
  EXPECT_STREQ(bundle_string(&l.bundle.b, (uint32_t)em->textures[0].name_index), "Smoke");
  EXPECT_EQ(em->textures[1].bundle, nullptr);
  ASSERT_EQ(em->shape_count, 3);
  // Shapes are numbered across the library without regard to case, so both spellings of rock share
  // number 0. Pebble gets a number as well, although no bundle has it.
  EXPECT_EQ(em->shapes[0], 0);
  EXPECT_EQ(em->shapes[1], 1);
  EXPECT_EQ(em->shapes[2], 0);
  EXPECT_EQ(fxlib_shape_count(l.lib), 2);
  EXPECT_EQ(fxlib_shape_bundle(l.lib, 0), &l.bundle.b);
  EXPECT_EQ(fxlib_shape_bundle(l.lib, 1), nullptr);
  const BundleItem* parts[8];
  ASSERT_EQ(fxlib_shape_parts(l.lib, 0, parts, 8), 2);
  EXPECT_STREQ(bundle_string(&l.bundle.b, parts[0]->name), "Rock|a");
  EXPECT_STREQ(bundle_string(&l.bundle.b, parts[1]->name), "ROCK|b");
  // The capacity limits the answer, and an unknown shape number has no parts; both give 0 with
  // nothing written.
  EXPECT_EQ(fxlib_shape_parts(l.lib, 0, parts, 0), 0);
  EXPECT_EQ(fxlib_shape_parts(l.lib, 9, parts, 8), 0);
}

TEST(EffectLibraryLookups, SampleEffectsLoad) {
  ForgeBundle fb;
  forge_bundle_init(&fb, 0);
  forge_fx_add_sample_effects(&fb, dict());
  Loaded l(fb);
  ASSERT_NE(l.lib, nullptr);
  const EffectDef* burst = l.def("dust_burst");
  ASSERT_NE(burst, nullptr);
  // Children are compared with looked-up indices, not fixed ones, so the order of the sample
  // effects may change.
  EXPECT_EQ(burst->children[0], fxlib_find(l.lib, "smoke_puff"));
  EXPECT_EQ(burst->children[1], fxlib_find(l.lib, "camshake_small"));
  const EffectDef* smoke = l.def("smoke_puff");
  ASSERT_EQ(smoke->emitter_count, 1);
  EXPECT_EQ(smoke->priority, FX_PRIORITY_LOW);
  EXPECT_NEAR(fx_curve_eval(l.lib, &smoke->emitters[0].curves[FX_CURVE_SIZE_MUL], 0.15f), 0.75f, 1e-4f);
}

// Damaged effect texts: bad tokens, unterminated literals and blocks, cut-off texts. Each is
// an exact-size heap copy so the sanitizers catch a read past its end.
TEST(EffectText, DamagedTextsAreReadWithinTheirLength) {
  std::string good = forge_fx_pack(dict(), emitter_text("graph.gen_rate = lininterp 3 0 1 1 2 2 3\n"
                                                        "textures.name = a b c d e f g h i j\n"
                                                        "enum.sound_2d = x|" + std::string(80, 'y')));
  std::vector<std::string> cases = {
      "Z", "?", "?abc", "AD =", "=", "{", "{\n{\n{", "}", "ZZZZ = ZZ", "AD = ?particle\n?{",
      std::string(2000, 'A'), std::string(1500, '?') + "=" + std::string(3000, 'B'),
  };
  // Cuts the packed text every 7 bytes, so that it ends within tokens, literals, numbers and
  // blocks alike.
  for (size_t cut = 0; cut < good.size(); cut += 7) cases.push_back(good.substr(0, cut));
  for (size_t i = 0; i < good.size(); i += 13) {
    std::string bad = good;
    // The byte always has its top bit set, so it can be neither a token letter nor a question
    // mark. At position 13 it becomes 0x8D.
    bad[i] = (char)(0x80 | (i & 0x7F));
    cases.push_back(bad);
  }
  // One library without bundles supplies the dictionary for all rows. The definitions are read
  // outside it, so each row starts from an empty one.
  EffectLibrary* lib = fxlib_load_boot(boot().data(), boot().size(), nullptr, 0);
  ASSERT_NE(lib, nullptr);
  for (const std::string& c : cases) {
    uint8_t* copy = (uint8_t*)malloc(c.size() + 1);
    memcpy(copy, c.data(), c.size());
    EffectDef def = {};
    // Damage is not an error for the reader: it returns 0 and keeps what it could make out.
    EXPECT_EQ(fxlib_read_text(lib, &def, copy, c.size()), 0);
    // Three is reached by the row that opens three blocks and closes none.
    EXPECT_LE(def.emitter_count, 3);
    // A definition read directly belongs to the caller, so its emitters are freed here and not by
    // fxlib_free.
    free(def.emitters);
    free(copy);
  }
  fxlib_free(lib);
}

TEST(EffectLibraryLoad, ReadsTheBootExecutableBesideTheArchive) {
  std::string dir = forge_temp_dir("fxload");
  std::string vol = dir + "/GORVATH.VOL";
  ASSERT_EQ(forge_write_text(vol, "QVOL"), 0);
  // The path given is the archive's; the executable is looked for in the same directory. Four
  // bytes are enough for the archive here, as the effects come from the bundle list.
  EXPECT_EQ(fxlib_load(vol.c_str(), nullptr, 0), nullptr);  // no boot executable yet
  ASSERT_EQ(forge_write_file(dir + "/GORVATH.ELF", boot().data(), boot().size()), 0);
  ForgeBundle fb = texts({{"spark", "type = particle\n{\n}\n"}});
  OpenBundle b(fb);
  const Bundle* list[1] = {&b.b};
  EffectLibrary* lib = fxlib_load(vol.c_str(), list, 1);
  ASSERT_NE(lib, nullptr);
  EXPECT_EQ(fxlib_find(lib, "spark"), 0);
  fxlib_free(lib);
  // 1000 bytes are fewer than the 1368 of the word table, so this executable is refused although a
  // good one loaded from the same place.
  ForgeBytes small(boot().begin(), boot().begin() + 1000);
  ASSERT_EQ(forge_write_file(dir + "/GORVATH.ELF", small.data(), small.size()), 0);
  EXPECT_EQ(fxlib_load(vol.c_str(), list, 1), nullptr);
  EXPECT_EQ(fxlib_load(nullptr, list, 1), nullptr);
  forge_remove_tree(dir);
}

// A name that begins with a shorter name of the table is still its own value: the whole name is
// matched first, and only other values fall back to the first name they begin with.
TEST(EffectText, EnumerationsAndFlagsMatchTheWholeNameFirst) {
  struct Case {
    const char* value;
    int32_t ground;
  };
  // "BounceAgeHalfway" is no whole name. It begins with both Bounce and BounceAgeHalf and must
  // give 1, the number of Bounce, not 13: the fallback takes the first such name in the table, not
  // the longest.
  const Case cases[] = {
      {"Bounce", 1},           {"BounceAgeHalf", 13},         {"bounceagequarter", 14},
      {"BounceAgeHalfEnd", 15}, {"HalfBounce", 2},            {"HalfBounceAgeQuarterEnd", 20},
      {"QuarterBounceAgeHalf", 21}, {"AgeHalf", 9},           {"Delete", 6},
      {"DeleteCheckCenter", 7}, {"BounceAgeHalfway", 1},      {"Stopping", 5},
  };
  for (const Case& c : cases) {
    Loaded l(texts({{"e", emitter_text(std::string("enum.gnd_col_resp = ") + c.value)}}));
    const EmitterDef* em = one_emitter(l);
    ASSERT_NE(em, nullptr) << c.value;
    EXPECT_EQ(em->ground_response, c.ground) << c.value;
  }
  Loaded l(texts({{"e", emitter_text("flags.emitter = -NormalizedAll +NormalizedEmVelocityRandom\n"
                                     "enum.particle_mode = Tiles")}}));
  const EmitterDef* em = one_emitter(l);
  ASSERT_NE(em, nullptr);
  // The default has all ten bits set, 0x3ff. The first flag clears them and the second sets its
  // own bit again, so reading them in the other order would leave 0.
  EXPECT_EQ(em->emitter_normalisation, 0x10u);
  EXPECT_EQ(em->particle_mode, 6);
}

// An effect text item named with the extension is found with or without it, and a second item
// of the same name is a duplicate.
TEST(EffectLibraryLookups, ItemNamesWithTheExtension) {
  Loaded l(texts({{"ring.edf", "type = particle"},
                  {"ring", "type = camerashake"},
                  {"holder", "type = composite\nedf.name.0 = RING.EDF\nedf.name.1 = ring"}}));
  ASSERT_NE(l.lib, nullptr);
  // "ring.edf" and "ring" are one name, so the three texts make two definitions, and the first
  // text decides the type.
  EXPECT_EQ(fxlib_def_count(l.lib), 2);
  EXPECT_EQ(fxlib_find(l.lib, "ring"), 0);
  EXPECT_EQ(fxlib_find(l.lib, "Ring.Edf"), 0);
  EXPECT_EQ(l.lib->definitions[0].type, FX_TYPE_PARTICLE);
  const EffectDef* holder = l.def("holder");
  ASSERT_NE(holder, nullptr);
  EXPECT_EQ(holder->children[0], 0);
  EXPECT_EQ(holder->children[1], 0);
}

namespace {

// A bundle of effect texts opened and loaded; the caller deletes the bundle after the library.
EffectLibrary* load(const ForgeBundle& fb, ForgeOpenBundle** opened) {
  *opened = new ForgeOpenBundle(fb);
  // The array ends with this call, so only the bundle it points at has to outlive the library. The
  // bundle is handed out before loading, so the caller can delete it even when the load fails.
  const Bundle* list[1] = {&(*opened)->b};
  return fxlib_load_boot(boot().data(), boot().size(), list, 1);
}

}  // namespace

// Big, well-formed-looking inputs: the boot executable's dictionary and the effect texts keep
// their work and memory in proportion to the input.

// Every word address may point at one long run of bytes: each word is copied only up to its
// bound, so a 4 MB executable stays a dictionary of a few hundred kilobytes.
TEST(EffectLargeInput, DictionaryWordsAreBounded) {
  const size_t run = 4u << 20;
  std::vector<std::string> words = dict();
  words[341] = std::string(run, 'w');
  ForgeBootElfLayout lay;
  ForgeBytes elf = forge_fx_boot_elf(words, FORGE_FX_TABLE_VADDR, &lay);
  uint32_t long_word = 0;
  // Reads the address stored in the table's last entry, 4 bytes per entry, so that the other
  // entries can be pointed at the same long word.
  std::memcpy(&long_word, &elf[lay.table_offset + 4 * 341], 4);
  // Entries 0 to 2 and 11 keep their own words, because the loader recognises the table by them.
  for (int i = 3; i < 341; i++)
    if (i != 11) forge_set_u32(&elf, lay.table_offset + 4 * (size_t)i, long_word, 0);
  EffectLibrary* lib = nullptr;
  double s = forge_seconds([&] { lib = fxlib_load_boot(elf.data(), elf.size(), nullptr, 0); });
  ASSERT_NE(lib, nullptr);
  EXPECT_STREQ(lib->dictionary[11], "particle");
  for (int i = 3; i < FX_DICTIONARY_WORDS; i++)
    ASSERT_EQ(std::strlen(lib->dictionary[i]), i == 11 ? 8u : (size_t)FX_DICTIONARY_WORD_MAX) << i;
  EXPECT_LT(s, forge_time_bound(elf.size()));
  fxlib_free(lib);
}

// A value line of a million tokens of one long word: once the value is full a token adds
// nothing and costs nothing.
TEST(EffectLargeInput, TokensCostWhatTheyAdd) {
  std::vector<std::string> words = dict();
  words[300] = std::string(1u << 20, 'v');
  ForgeBytes elf = forge_fx_boot_elf(words);
  std::string text = tok("type") + " = " + tok("particle") + "\n" + tok("edf.name.0") + " = ";
  // Two letters per token make about 2.4 MB of text, each token standing for a word the dictionary
  // has already cut to its bound.
  for (int i = 0; i < 1200000; i++) text += forge_fx_token(300);
  text += "\n";
  EffectLibrary* lib = fxlib_load_boot(elf.data(), elf.size(), nullptr, 0);
  ASSERT_NE(lib, nullptr);
  EffectDef def = {};
  double s = forge_seconds([&] { fxlib_read_text(lib, &def, (const uint8_t*)text.data(), text.size()); });
  EXPECT_EQ(def.type, FX_TYPE_PARTICLE);
  // The name stops one short of its size to leave room for the closing zero.
  EXPECT_EQ(std::strlen(def.child_names[0]), (size_t)FX_NAME_SIZE - 1);
  EXPECT_LT(s, forge_time_bound(text.size()));
  free(def.emitters);
  fxlib_free(lib);
}

// A 4 MB text of block openings: one effect never holds more emitters than the effect manager
// can run, and the refusal is said once.
TEST(EffectLargeInput, EmittersPerDefinitionAreBounded) {
  // An opening takes three bytes, a two-letter token and a newline, so 4 MB hold about 1.4 million
  // of them against a limit of 1024.
  std::string text = tok("type") + " = " + tok("particle") + "\n";
  while (text.size() < (4u << 20)) text += tok("{") + "\n";
  ForgeBundle fb;
  forge_bundle_init(&fb, 0);
  forge_bundle_add(&fb, "blocks", FORGE_FX_EFFECT_TEXT, ForgeBytes(text.begin(), text.end()));
  ForgeOpenBundle* opened = nullptr;
  EffectLibrary* lib = nullptr;
  // The captured output is compared as a whole, so a message repeated for each refused block would
  // fail the test.
  testing::internal::CaptureStdout();
  double s = forge_seconds([&] { lib = load(fb, &opened); });
  std::string out = testing::internal::GetCapturedStdout();
  ASSERT_NE(lib, nullptr);
  ASSERT_EQ(fxlib_def_count(lib), 1);
  EXPECT_EQ(fxlib_def_at(lib, 0)->emitter_count, FX_MAX_DEF_EMITTERS);
  EXPECT_EQ(out, "fx: effect blocks: more than 1024 emitters, the rest of its text is skipped\n");
  EXPECT_LT(s, forge_time_bound(text.size()));
  fxlib_free(lib);
  delete opened;
}

TEST(EffectLargeInput, EmittersPerLibraryAreBounded) {
  std::string text = tok("type") + " = " + tok("particle") + "\n";
  // Exactly as many blocks as one definition may hold, so that the limit of the library is met and
  // not the limit of a single effect.
  for (int i = 0; i < FX_MAX_DEF_EMITTERS; i++) text += tok("{") + "\n" + tok("}") + "\n";
  ForgeBundle fb;
  forge_bundle_init(&fb, 0);
  // 16384 / 1024 = 16 texts fill the library, and three more find no room. Those three still count
  // as definitions, with no emitters.
  const int texts = FX_MAX_LIBRARY_EMITTERS / FX_MAX_DEF_EMITTERS + 3;
  for (int i = 0; i < texts; i++)
    forge_bundle_add(&fb, forge_numbered("e", (unsigned)i), FORGE_FX_EFFECT_TEXT, ForgeBytes(text.begin(), text.end()));
  ForgeOpenBundle* opened = nullptr;
  testing::internal::CaptureStdout();
  EffectLibrary* lib = load(fb, &opened);
  std::string out = testing::internal::GetCapturedStdout();
  ASSERT_NE(lib, nullptr);
  ASSERT_EQ(fxlib_def_count(lib), texts);
  int total = 0;
  for (int i = 0; i < texts; i++) total += fxlib_def_at(lib, i)->emitter_count;
  EXPECT_EQ(total, FX_MAX_LIBRARY_EMITTERS);
  EXPECT_EQ(fxlib_def_at(lib, texts - 1)->emitter_count, 0);
  EXPECT_EQ(out, "fx: more than 16384 emitters in the effect texts, the rest are skipped\n");
  fxlib_free(lib);
  delete opened;
}

// 65,535 effects, each a composite of the next ones: duplicates and children are found through
// the name index, not by comparing every name with every other.
TEST(EffectLargeInput, ManyEffectsResolveTheirChildren) {
  const int n = 65535;
  ForgeBundle fb;
  forge_bundle_init(&fb, 0);
  for (int i = 0; i < n; i++) {
    // Effect i names i + 1 and i + 7, wrapping at the end, in different case and with and without
    // the extension, so each lookup has to fold both.
    std::string text = tok("type") + " = " + tok("composite") + "\n" + tok("edf.name.0") + " = ?fx" +
                       std::to_string((i + 1) % n) + ".EDF?\n" + tok("edf.name.1") + " = ?FX" +
                       std::to_string((i + 7) % n) + "?\n";
    // every tenth item repeats the name of the one before: the first text of a name wins
    std::string name = "fx" + std::to_string(i % 10 == 9 ? i - 1 : i);
    uint32_t index = forge_bundle_append_string(&fb, name);
    forge_bundle_add_indexed(&fb, index, FORGE_FX_EFFECT_TEXT, ForgeBytes(text.begin(), text.end()));
  }
  ForgeBytes file = forge_bundle_build(&fb);
  ForgeOpenBundle* opened = nullptr;
  EffectLibrary* lib = nullptr;
  double s = forge_seconds([&] { lib = load(fb, &opened); });
  ASSERT_NE(lib, nullptr);
  // The numbers ending in 9 below 65535 are 65535 / 10 = 6553, and each of those items repeats a
  // name, leaving 58982 definitions.
  EXPECT_EQ(fxlib_def_count(lib), n - n / 10);
  int f5 = fxlib_find(lib, "fx5.edf");
  ASSERT_GE(f5, 0);
  EXPECT_EQ(fxlib_def_at(lib, fxlib_def_at(lib, f5)->children[0])->name, std::string("fx6"));
  EXPECT_EQ(fxlib_def_at(lib, fxlib_def_at(lib, f5)->children[1])->name, std::string("fx12"));
  EXPECT_EQ(fxlib_def_at(lib, fxlib_find(lib, "fx8"))->children[0], -1);  // fx9 is only a repeat of fx8
  EXPECT_LT(s, forge_time_bound(file.size()));
  fxlib_free(lib);
  delete opened;
}

// 200,000 distinct shape names in one text: each new name is found absent through the index.
TEST(EffectLargeInput, ManyShapeNames) {
  std::string text = tok("type") + " = " + tok("particle") + "\n" + tok("{") + "\n";
  int names = 0;
  // The check comes after a whole line of names, so the total may pass 200000 slightly. The count
  // below is compared with what was really written.
  while (names < 200000) {
    text += tok("shapes.name") + " =";
    for (int k = 0; k < FX_EMITTER_MAX_SHAPES; k++) text += " ?s" + std::to_string(names++) + "?";
    text += "\n";
  }
  ForgeBundle fb;
  forge_bundle_init(&fb, 0);
  forge_bundle_add(&fb, "shapes", FORGE_FX_EFFECT_TEXT, ForgeBytes(text.begin(), text.end()));
  ForgeOpenBundle* opened = nullptr;
  EffectLibrary* lib = nullptr;
  double s = forge_seconds([&] { lib = load(fb, &opened); });
  ASSERT_NE(lib, nullptr);
  // The names pile up in one emitter far beyond what it can hold, yet each is still numbered in
  // the library.
  EXPECT_EQ(fxlib_shape_count(lib), names);
  // Adding a known name returns its number, in order of first appearance and without regard to
  // case, and makes no new shape.
  EXPECT_EQ(fxlib_add_shape(lib, "S123"), 123);
  EXPECT_LT(s, forge_time_bound(text.size()));
  fxlib_free(lib);
  delete opened;
}

// A 4 MB executable with thousands of program headers whose table marks repeat every 16 bytes,
// each place a word short of a whole table until the last: the scan maps every word once.
TEST(EffectLargeInput, DictionaryScanOfALargeExecutable) {
  // The header table ends at 52 + 32 * 4000 = 128052, below the words at 200000 and the table at
  // 300000, so the parts do not overlap.
  const uint32_t headers = 4000, base = 0x100000, size = 4u << 20;
  ForgeBytes elf(size, 0);
  const uint8_t ident[16] = {0x7F, 'E', 'L', 'F', 1, 1, 1, 0};
  std::memcpy(elf.data(), ident, sizeof ident);
  forge_set_u32(&elf, 28, 52, 0);  // program headers right after the file header
  elf[42] = 32;                    // entry size
  elf[44] = (uint8_t)headers;
  elf[45] = (uint8_t)(headers >> 8);
  for (uint32_t i = 0; i < headers; i++) {
    size_t ph = 52 + 32 * (size_t)i;
    bool last = i == headers - 1;
    forge_set_u32(&elf, ph, last ? 1 : (i % 2 ? 1 : 0), 0);       // every other one loadable
    forge_set_u32(&elf, ph + 4, 0, 0);                             // file offset
    forge_set_u32(&elf, ph + 8, last ? base : 16 * i, 0);         // tiny ranges below the file
    // The last header maps the whole file at base, so address base + n is byte n of the file. The
    // others cover 4 bytes each and hold no word, but a lookup that walked them all for each word
    // would be slow.
    forge_set_u32(&elf, ph + 16, last ? size : 4, 0);
  }
  const uint32_t strings = 200000;
  const char marks[] = "Text\0EDF\0file\0particle";
  std::memcpy(&elf[strings], marks, sizeof marks);
  // The four words start at 0, 5, 9 and 14 within the marks, each after the closing zero of the
  // one before.
  const uint32_t addr[4] = {base + strings, base + strings + 5, base + strings + 9, base + strings + 14};
  const uint32_t body = 300000;
  for (uint32_t at = body, k = 0; at + 4 <= size; at += 4, k++) {
    // Repeating the four addresses puts the right words at entries 0, 1, 2 and 11 (11 % 4 = 3) of
    // a table starting at any multiple of 16 bytes from body. A zero at each 320th word spoils
    // them all, since a table spans 342 words, until the last 8000 bytes, where 2000 words run
    // without a hole.
    bool hole = (k % 320) == 319 && at + 8000 < size;  // the last 8000 bytes hold a whole table
    forge_set_u32(&elf, at, hole ? 0 : addr[k % 4], 0);
  }
  EffectLibrary* lib = nullptr;
  double s = forge_seconds([&] { lib = fxlib_load_boot(elf.data(), elf.size(), nullptr, 0); });
  ASSERT_NE(lib, nullptr);
  EXPECT_STREQ(lib->dictionary[0], "Text");
  EXPECT_STREQ(lib->dictionary[11], "particle");
  EXPECT_LT(s, forge_time_bound(elf.size()));
  fxlib_free(lib);
}

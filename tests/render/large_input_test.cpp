// Big, well-formed-looking inputs for the effect readers: the boot executable's dictionary and
// the effect texts. Work and memory stay in proportion to the input.
#include "render/fx/effect_library.h"

#include "data/bundle.h"
#include "tests/forge/forge_effects.h"
#include "tests/forge/forge_testing.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

const std::vector<std::string>& dict() {
  static std::vector<std::string> d = forge_fx_dictionary();
  return d;
}

const ForgeBytes& boot() {
  static ForgeBytes b = forge_fx_boot_elf(dict());
  return b;
}

std::string tok(const char* word) {
  for (unsigned i = 0; i < dict().size(); i++)
    if (dict()[i] == word) return forge_fx_token(i);
  return "";
}

EffectLibrary* load(const ForgeBundle& fb, ForgeOpenBundle** opened) {
  *opened = new ForgeOpenBundle(fb);
  const Bundle* list[1] = {&(*opened)->b};
  return fxlib_load_boot(boot().data(), boot().size(), list, 1);
}

}  // namespace

// Every word address may point at one long run of bytes: each word is copied only up to its
// bound, so a 4 MB executable stays a dictionary of a few hundred kilobytes.
TEST(EffectLargeInput, DictionaryWordsAreBounded) {
  const size_t run = 4u << 20;
  std::vector<std::string> words = dict();
  words[341] = std::string(run, 'w');
  ForgeBootElfLayout lay;
  ForgeBytes elf = forge_fx_boot_elf(words, FORGE_FX_TABLE_VADDR, &lay);
  uint32_t long_word = 0;
  std::memcpy(&long_word, &elf[lay.table_offset + 4 * 341], 4);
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
  for (int i = 0; i < 1200000; i++) text += forge_fx_token(300);
  text += "\n";
  EffectLibrary* lib = fxlib_load_boot(elf.data(), elf.size(), nullptr, 0);
  ASSERT_NE(lib, nullptr);
  EffectDef def = {};
  double s = forge_seconds([&] { fxlib_read_text(lib, &def, (const uint8_t*)text.data(), text.size()); });
  EXPECT_EQ(def.type, FX_TYPE_PARTICLE);
  EXPECT_EQ(std::strlen(def.child_names[0]), (size_t)FX_NAME_SIZE - 1);
  EXPECT_LT(s, forge_time_bound(text.size()));
  free(def.emitters);
  fxlib_free(lib);
}

// A 4 MB text of block openings: one effect never holds more emitters than the effect manager
// can run, and the refusal is said once.
TEST(EffectLargeInput, EmittersPerDefinitionAreBounded) {
  std::string text = tok("type") + " = " + tok("particle") + "\n";
  while (text.size() < (4u << 20)) text += tok("{") + "\n";
  ForgeBundle fb;
  forge_bundle_init(&fb, 0);
  forge_bundle_add(&fb, "blocks", FORGE_FX_EFFECT_TEXT, ForgeBytes(text.begin(), text.end()));
  ForgeOpenBundle* opened = nullptr;
  EffectLibrary* lib = nullptr;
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
  for (int i = 0; i < FX_MAX_DEF_EMITTERS; i++) text += tok("{") + "\n" + tok("}") + "\n";
  ForgeBundle fb;
  forge_bundle_init(&fb, 0);
  const int texts = FX_MAX_LIBRARY_EMITTERS / FX_MAX_DEF_EMITTERS + 3;
  for (int i = 0; i < texts; i++)
    forge_bundle_add(&fb, "e" + std::to_string(i), FORGE_FX_EFFECT_TEXT, ForgeBytes(text.begin(), text.end()));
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
  EXPECT_EQ(fxlib_shape_count(lib), names);
  EXPECT_EQ(fxlib_add_shape(lib, "S123"), 123);
  EXPECT_LT(s, forge_time_bound(text.size()));
  fxlib_free(lib);
  delete opened;
}

// A 4 MB executable with thousands of program headers whose table marks repeat every 16 bytes,
// each place a word short of a whole table until the last: the scan maps every word once.
TEST(EffectLargeInput, DictionaryScanOfALargeExecutable) {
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
    forge_set_u32(&elf, ph + 16, last ? size : 4, 0);
  }
  const uint32_t strings = 200000;
  const char marks[] = "Text\0EDF\0file\0particle";
  std::memcpy(&elf[strings], marks, sizeof marks);
  const uint32_t addr[4] = {base + strings, base + strings + 5, base + strings + 9, base + strings + 14};
  const uint32_t body = 300000;
  for (uint32_t at = body, k = 0; at + 4 <= size; at += 4, k++) {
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

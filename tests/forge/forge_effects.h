// Effect texts and the boot executable that carries their token dictionary.
//
// An effect text is written as plain lines ("key = value", "{", "}") and packed here: every
// word found in the dictionary becomes its two-letter token (index = first * 26 + second,
// letters counted from 'A'), any other word is written between question marks.
//
//   std::vector<std::string> dict = forge_fx_dictionary();
//   ForgeBundle fb;  forge_bundle_init(&fb, 0);
//   forge_fx_add_sample_effects(&fb, dict);                 // or forge_fx_add_effect(...)
//   ForgeBytes fx_bdp = forge_bundle_build(&fb);
//   ForgeBytes elf = forge_fx_boot_elf(dict);               // beside SYSTEM.CNF on the disc
#pragma once
#include "data/bundle.h"
#include "tests/forge/forge_bundle.h"
#include "tests/forge/forge_io.h"

#include <string>
#include <vector>

enum : uint32_t {
  FORGE_FX_WORDS = 342,
  FORGE_FX_TABLE_VADDR = 0x3B1C10,  // where the executable keeps the table of word addresses
  FORGE_FX_EFFECT_TEXT = 20,        // bundle item type of an effect text
};

// A dictionary of 342 words holding every key and keyword the effect texts use. Word 0 is
// "Text", 1 "EDF", 2 "file", 11 "particle" (the marks the table is recognised by).
std::vector<std::string> forge_fx_dictionary();

// The two-letter token of dictionary word `index` (0..675).
std::string forge_fx_token(unsigned index);

// Packs plain effect-text lines with the dictionary (line feeds kept).
std::string forge_fx_pack(const std::vector<std::string>& dict, const std::string& plain);

// Layout of the boot executable written by forge_fx_boot_elf.
struct ForgeBootElfLayout {
  uint32_t table_vaddr;     // virtual address of the table of 342 word addresses
  uint32_t table_offset;    // its file position
  uint32_t strings_vaddr;   // the words, each NUL-terminated, in a segment of their own
  uint32_t strings_offset;
  uint32_t phoff;           // program headers: 3 loadable segments, 32 bytes each
};

// A small 32-bit little-endian ELF executable: a code segment, a data segment holding the
// table at `table_vaddr` and a segment holding the words. `layout` (optional) receives where
// things went.
ForgeBytes forge_fx_boot_elf(const std::vector<std::string>& dict, uint32_t table_vaddr = FORGE_FX_TABLE_VADDR,
                             ForgeBootElfLayout* layout = nullptr);

// Adds an effect text item (type 20, the packed text in the header part) named `name`.
size_t forge_fx_add_effect(ForgeBundle* fb, const std::vector<std::string>& dict, const std::string& name,
                           const std::string& plain);

// A few effects for the sample data: "smoke_puff" (particle), "camshake_small" (camera shake),
// "dust_burst" (composite of both), "camshake_collapse" (camera shake) and
// "Building_Pre_Collapse" (composite of the smoke and the collapse shake). `smoke_lines` are
// added at the end of the smoke's emitter, where they take the place of its own lines of the
// same keys.
void forge_fx_add_sample_effects(ForgeBundle* fb, const std::vector<std::string>& dict,
                                 const std::string& smoke_lines = "");
// "smoke_plume": a thin smoke whose emitter cycles for ever, so the effect never ends unless it
// is stopped; of high priority, so that the effect budget never refuses it.
#define FORGE_FX_LOOPING "smoke_plume"
void forge_fx_add_looping_effect(ForgeBundle* fb, const std::vector<std::string>& dict);
// Two effects that do not loop but last as long as the data lets a time be (1e5 s), longer than
// any attempt: "smoke_column", whose emitter's one cycle lasts that long, and "smoke_haze", whose
// particles live that long. Of high priority, as the looping one.
#define FORGE_FX_LASTING_CYCLE "smoke_column"
#define FORGE_FX_LASTING_PARTICLES "smoke_haze"
void forge_fx_add_lasting_effects(ForgeBundle* fb, const std::vector<std::string>& dict);
// The effect bank's shadow textures (PS2 RGBA32, 32 x 32, white with the shape in alpha):
// "shadow_blob", a round blob fading to its rim, and "shadow_square", a square with soft edges.
void forge_fx_add_shadow_textures(ForgeBundle* fb);
// The sample data's effect bank "fx.bdp": the sample effects, the bosses' effects and the shadow
// textures.
ForgeBytes forge_sample_fx_bank();

struct EffectLibrary;
struct EffectManager;

// The sample effects, the looping one and the lasting ones loaded into a real effect manager
// (null when they did not load), freed on scope exit.
// The effect library of the sample's effect bank (forge_sample_fx_bank) as the game loads it:
// the bank opened into `bundle` (which the library then reads) and the boot file's names; null
// when either fails.
EffectLibrary* forge_sample_fx_library(const ForgeBytes& bank, Bundle* bundle);

struct ForgeSampleEffects {
  Bundle bundle = {};
  EffectLibrary* lib = nullptr;
  EffectManager* manager = nullptr;
  explicit ForgeSampleEffects(const std::string& smoke_lines = "");
  ~ForgeSampleEffects();
  ForgeSampleEffects(const ForgeSampleEffects&) = delete;
  ForgeSampleEffects& operator=(const ForgeSampleEffects&) = delete;
  // The handles (EffectHandle) of the live effects that loop.
  std::vector<int32_t> looping() const;
};

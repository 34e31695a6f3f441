// Writes the sample data set into OUTDIR: the archive GORVATH.VOL with the disc's SYSTEM.CNF and
// boot executable beside it. Each add_* function contributes the archive files of one part of
// the game; later parts add theirs by adding a function to the list in main.
//
//   make_sample [--missing-block | --missing-names | --hostile KIND VALUE] OUTDIR
//   make_sample --hostile-cases
//
// --missing-block writes a copy whose cities' block lists name, as their third entry, a block
// that has no definition ("StadiumZz"); --missing-names a copy whose city files also name a
// building template, a weapon, a sound, an effect and a model that do not exist. Both are for
// runs that show the game going on past what its data names and lacks. --hostile writes a copy
// with every number of one kind of data set to one hostile value (tests/forge/forge_hostile.h:
// KIND is "city", "move_nodes", "fonts", ...; VALUE a name of its list such as "nan",
// "seconds_max" or "int32_min", or a number such as 2e5), for the sweep of hostile data;
// --hostile-cases lists the sweep's cases, "KIND VALUE" a line, and writes nothing.
#include "tests/forge/forge_archive.h"
#include "tests/forge/forge_bundle.h"
#include "tests/forge/forge_character.h"
#include "tests/forge/forge_city.h"
#include "tests/forge/forge_props.h"
#include "tests/forge/forge_bosses.h"
#include "tests/forge/forge_effects.h"
#include "tests/forge/forge_hostile.h"
#include "tests/forge/forge_hud.h"
#include "tests/forge/forge_sound.h"
#include "tests/forge/forge_movie.h"
#include "tests/forge/forge_shell.h"
#include "audio/sound_bank.h"
#include "audio/sound_program.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <vector>

typedef std::vector<ForgeArchiveFile> SampleFiles;

// The sample cities' extras: the sample's own, or a copy naming what does not exist.
static ForgeSampleCityExtras g_city_extras;

// The block that the copies' block lists name and no file defines.
#define SAMPLE_MISSING_BLOCK "StadiumZz"

static const char* BOOT_NAME = "GVEU_100.00";
static const char* VERSION = "1.00";

// Appends one archive file; the add_* functions use it.
static void add_file(SampleFiles* files, const std::string& name, const ForgeBytes& data) {
  files->push_back(ForgeArchiveFile{name, data});
}

// The parts of the sample, in archive order. The archive holds no game content yet: each part of
// the game that reads the archive adds its add_* function here.
typedef void (*SampleAddFn)(SampleFiles* files);

// The game's effect bank "fx.bdp" with a few effects and the shadow textures.
static void add_effects(SampleFiles* files) { add_file(files, "fx.bdp", forge_sample_fx_bank()); }

// The game's sound bank "Gorvath.uber" / "Gorvath.samp": one positional roar and one beep, and
// the bosses' voices.
static void add_sounds(SampleFiles* files) {
  ForgeBytes uber, samp;
  forge_sample_sound_bank(&uber, &samp);
  add_file(files, "Gorvath.uber", uber);
  add_file(files, "Gorvath.samp", samp);
}

// The sample city "Chicago": its world bundle, property files, camera tuning and lights.
static void add_city(SampleFiles* files) { forge_sample_city(files, g_city_extras); }

// The soak city (FORGE_SOAK_CITY): the sample city's blocks again and again, for the hour-long
// autoplay run of four computer monsters. The front-end does not list it; a direct start names it.
static void add_soak_city(SampleFiles* files) { forge_soak_city(files, g_city_extras); }

// The front-end: "Shell.bdp" with the attract-mode and main-menu screens, "ShellData.bdp" with the
// monster and city lists, "Loading.bdp" with the loading screen, "VShell.bdp" with the victory
// screen, and Chicago's own loading screen "Loading_Chicago.bdp".
static void add_shell(SampleFiles* files) {
  forge_shell_files(files, forge_sample_roster(), {"Chicago"});
  add_file(files, "Loading_Chicago.bdp", forge_shell_city_loading_bundle("CHICAGO"));
}

// The in-game GUI: "WorldGui.bdp" with the HUD's screens, fonts, texts and the head of the
// default monster, and "CommonGUI.bdp" with a challenge icon.
static void add_gui(SampleFiles* files) {
  add_file(files, "WorldGui.bdp", forge_hud_world_gui_bundle());
  add_file(files, "CommonGUI.bdp", forge_hud_common_gui_bundle());
}

// The attract sequence's movies, in the order it plays them: the three logo movies and "intro".
// Each is one second of ffmpeg's moving test picture at 128 x 96 with a stereo tone. ffmpeg makes
// the MPEG-2 video; without it the sample has no movies.
static void add_movies(SampleFiles* files) {
  if (!forge_have_tool("ffmpeg")) {
    std::fprintf(stderr, "make_sample: ffmpeg not found, the sample has no movie\n");
    return;
  }
  const std::string dir = forge_temp_dir("make_sample_movie");
  ForgeBytes video;
  if (forge_ffmpeg_m2v(dir, 128, 96, 30, {"-g", "12", "-bf", "2", "-qscale:v", "5"}, &video) != 0) {
    std::fprintf(stderr, "make_sample: ffmpeg could not make the movie, the sample has none\n");
    forge_remove_tree(dir);
    return;
  }
  forge_remove_tree(dir);
  const size_t samples = 24000;
  ForgeMovieSound sound = forge_movie_sound({forge_tone(samples, 60, 6000, 1), forge_tone(samples, 45, 6000, 2)}, 24000, 256);
  const ForgeBytes pss = forge_pss(video, &sound, forge_pss_default_options());
  for (const char* name : {"tarsel", "quillmark", "digital", "intro"}) add_file(files, std::string(name) + ".PSS", pss);
}

// The monster character "Bruntle": its model bundle (with its move data) and its clips.
static void add_monster(SampleFiles* files) { forge_character_files(forge_sample_character("Bruntle"), 0, files); }

// The city's hidden monster: a second character that a single player of a campaign can find
// in Downtown and watch walk off the block.
static void add_hidden_monster(SampleFiles* files) {
  forge_character_files(forge_sample_character(FORGE_SAMPLE_HIDDEN_MONSTER), 0, files);
}

// The --missing-names copy: names in the city's files that name nothing. Besides the block
// list's third block: Harbor's building template, the occupants' person template, the crate's
// model, every sound and effect the city's property file names, and every weapon the units'
// templates name, each with "Zz" after it.
static void name_missing_things(const std::string& file, ForgeProps* props) {
  const bool city = file.size() > 10 && file.compare(file.size() - 10, 10, "_Props.bdp") == 0 &&
                    file != "Objects1_Props.bdp";
  for (ForgePropSet& set : props->sets)
    for (ForgeProp& p : set.props) {
      if (p.type != FORGE_PROP_STRING) continue;
      const bool named =
          (city && (p.name.rfind("Sound|", 0) == 0 || p.name.rfind("Effect|", 0) == 0 ||
                    (set.name == "HarborTower" && p.name == "TemplateName") ||
                    (p.name == "OTRef|Name" && p.text == "Civilian") ||
                    (set.name == "SampleCrate" && p.name == "Shape|Shape"))) ||
          (file == "Objects1_Props.bdp" && p.name == "WeaponName");
      if (named) p.text += "Zz";
    }
}

static const std::vector<SampleAddFn> SAMPLE_PARTS = {add_effects, add_sounds,  add_city,    add_soak_city,
                                                      add_shell,   add_gui,     add_movies,  add_monster,
                                                      add_hidden_monster};

static int write_or_report(const std::string& path, const void* data, size_t size) {
  if (forge_write_file(path, data, size) == 0) return 0;
  std::fprintf(stderr, "make_sample: cannot write %s\n", path.c_str());
  return -1;
}

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--hostile-cases") == 0) {
    for (int k = 1; k < FORGE_HOSTILE_KINDS; k++)
      for (const ForgeHostileValue& v : forge_hostile_values()) std::printf("%s %s\n", forge_hostile_kind_name(k), v.name.c_str());
    return 0;
  }
  const char* variant = argc == 3 || argc == 5 ? argv[1] : "";
  const bool missing_block = argc == 3 && std::strcmp(variant, "--missing-block") == 0;
  const bool missing_names = argc == 3 && std::strcmp(variant, "--missing-names") == 0;
  const bool hostile = argc == 5 && std::strcmp(variant, "--hostile") == 0;
  int hostile_kind = FORGE_HOSTILE_NONE;
  ForgeHostileValue hostile_value;
  if (hostile) {
    hostile_kind = forge_hostile_kind_of(argv[2]);
    if (hostile_kind == FORGE_HOSTILE_NONE || !forge_hostile_value_of(argv[3], &hostile_value)) {
      std::fprintf(stderr, "make_sample: unknown kind or value: %s %s\nkinds:", argv[2], argv[3]);
      for (int k = 1; k < FORGE_HOSTILE_KINDS; k++) std::fprintf(stderr, " %s", forge_hostile_kind_name(k));
      std::fprintf(stderr, "\nvalues:");
      for (const ForgeHostileValue& v : forge_hostile_values()) std::fprintf(stderr, " %s", v.name.c_str());
      std::fprintf(stderr, " or a number\n");
      return 2;
    }
  }
  if (!(argc == 2 || missing_block || missing_names || hostile)) {
    std::fprintf(stderr,
                 "usage: make_sample [--missing-block | --missing-names | --hostile KIND VALUE] OUTDIR\n"
                 "       make_sample --hostile-cases\n");
    return 2;
  }
  ForgeHostileScope copy(hostile_kind, hostile_value);
  if (missing_block || missing_names) g_city_extras.third_block = SAMPLE_MISSING_BLOCK;
  if (missing_names) g_city_extras.edit_props = name_missing_things;
  std::string out = argv[argc - 1];
  mkdir(out.c_str(), 0755);
  SampleFiles files;
  for (SampleAddFn add : SAMPLE_PARTS) add(&files);

  ForgeBytes archive = forge_archive(files);
  std::string cnf = forge_system_cnf(BOOT_NAME, VERSION);
  ForgeBytes boot = forge_fx_boot_elf(forge_fx_dictionary());  // carries the effect texts' dictionary
  if (write_or_report(out + "/GORVATH.VOL", archive.data(), archive.size()) != 0) return 1;
  if (write_or_report(out + "/SYSTEM.CNF", cnf.data(), cnf.size()) != 0) return 1;
  if (write_or_report(out + "/" + BOOT_NAME, boot.data(), boot.size()) != 0) return 1;
  return 0;
}

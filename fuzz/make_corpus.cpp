// Writes the seed corpus of every fuzz target into OUTDIR/<target>/ with the forge's writers:
// small well-formed inputs of each format, in both byte orders where a format has two, so that
// fuzzing starts from inputs that reach deep into the readers; and each target's dictionary
// of hostile numbers into DICTDIR/<target>.dict.
#include "fuzz/fuzz_parts.h"
#include "fuzz/fuzz_play.h"
#include "shell/profile_file.h"
#include "tests/forge/forge_archive.h"
#include "tests/forge/forge_bundle.h"
#include "tests/forge/forge_city.h"
#include "tests/forge/forge_cloth.h"
#include "tests/forge/forge_containers.h"
#include "tests/forge/forge_effects.h"
#include "tests/forge/forge_gui.h"
#include "tests/forge/forge_hud.h"
#include "tests/forge/forge_material.h"
#include "tests/forge/forge_move_graph.h"
#include "tests/forge/forge_movie.h"
#include "tests/forge/forge_profile.h"
#include "tests/forge/forge_props.h"
#include "tests/forge/forge_shape.h"
#include "tests/forge/forge_sound.h"
#include "tests/forge/forge_texture.h"
#include "tests/forge/forge_world_bundle.h"
#include "tests/forge/hostile_numbers.h"
#include "tests/model/model_items.h"
#include "audio/sound_program.h"
#include "data/material.h"
#include "military/ai_props.h"
#include "military/weapons.h"
#include "monster/move_graph.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

namespace {

std::string g_out;
int g_failed = 0;

void seed(const char* target, const std::string& name, const ForgeBytes& bytes) {
  std::string dir = g_out + "/" + target;
  std::filesystem::create_directories(dir);
  if (forge_write_file(dir + "/" + name, bytes.data(), bytes.size()) != 0) {
    std::fprintf(stderr, "make_corpus: cannot write %s/%s\n", dir.c_str(), name.c_str());
    g_failed = 1;
  }
}

ForgeBytes text_bytes(const std::string& text) { return ForgeBytes(text.begin(), text.end()); }

std::vector<ForgeArchiveFile> sample_city() {
  std::vector<ForgeArchiveFile> files;
  forge_sample_city(&files);
  return files;
}

// ---- archives and containers ------------------------------------------------------------

void archive_seeds() {
  std::string cnf = forge_system_cnf("GVEU_100.00", "1.00");
  ForgeBytes boot = forge_boot_elf(ForgeBytes(64, 0x11));
  std::vector<ForgeArchiveFile> small = {{"a.txt", text_bytes("first")}, {"world.bdg", text_bytes("twin")}};
  seed("archive", "small.vol", forge_archive(small));
  seed("archive", "system.cnf", text_bytes(cnf));
  // A disc image and a ZIP holding the archive and the boot files, when the tools are here.
  std::string dir = forge_temp_dir("corpus");
  std::filesystem::create_directories(dir + "/disc");
  ForgeBytes vol = forge_archive(small);
  forge_write_file(dir + "/disc/GORVATH.VOL", vol.data(), vol.size());
  forge_write_file(dir + "/disc/SYSTEM.CNF", cnf.data(), cnf.size());
  forge_write_file(dir + "/disc/GVEU_100.00", boot.data(), boot.size());
  ForgeBytes made;
  if (forge_have_iso_tool() && forge_make_iso(dir + "/disc", dir + "/disc.iso") == 0 &&
      forge_read_file(dir + "/disc.iso", &made) == 0)
    seed("archive", "disc.iso", made);
  if (forge_have_tool("zip")) {
    std::filesystem::create_directories(dir + "/z/assets");
    std::filesystem::create_directories(dir + "/z/wii/Game");
    forge_write_file(dir + "/z/assets/GORVATH.VOL", vol.data(), vol.size());
    forge_write_file(dir + "/z/assets/SYSTEM.CNF", cnf.data(), cnf.size());
    forge_write_file(dir + "/z/wii/Game/extra.bdp", "wii", 3);
    if (forge_zip_add(dir + "/z", dir + "/game.zip", {"assets/GORVATH.VOL", "assets/SYSTEM.CNF", "wii/Game/extra.bdp"},
                      1) == 0 &&
        forge_read_file(dir + "/game.zip", &made) == 0)
      seed("archive", "game.zip", made);
  }
  forge_remove_tree(dir);
}

// ---- bundles and their typed items ----------------------------------------------------

ForgeBundle textures_and_shapes(int be) {
  ForgeBundle fb;
  forge_bundle_init(&fb, be);
  if (!be) {
    std::vector<uint16_t> px16;
    for (int i = 0; i < 16; i++) px16.push_back(forge_ps2_rgba16((uint8_t)i, 3, 7, i & 1));
    forge_bundle_add(&fb, "rgba16", 9, forge_texture_ps2_header(2, 0, 4, 4, 0), forge_ps2_pixels16(px16));
    std::vector<uint8_t> linear(16 * 4);
    for (size_t i = 0; i < linear.size(); i++) linear[i] = (uint8_t)i;
    std::vector<uint8_t> palette(1024);
    for (size_t i = 0; i < palette.size(); i++) palette[i] = (uint8_t)(i * 7);
    uint32_t pal = forge_bundle_string(&fb, "pal");
    forge_bundle_add(&fb, "pal", 13, ForgeBytes(), forge_ps2_palette(palette));
    forge_bundle_add(&fb, "indexed", 9, forge_texture_ps2_header(19, 0x40, 16, 4, pal),
                     forge_ps2_swizzle8(linear, 16, 4));
    ForgePs2Submesh sub = {};
    sub.material = (uint16_t)forge_bundle_string(&fb, "mat");
    sub.stream_flags = FORGE_PS2_NORMALS | FORGE_PS2_COLORS | FORGE_PS2_TEXCOORDS;
    for (int i = 0; i < 4; i++) {
      ForgePs2Vertex v = {};
      v.pos[0] = (float)(i & 1);
      v.pos[1] = (float)(i >> 1);
      v.fourth = i >= 2 ? 1.0f : 0.0f;
      v.normal[2] = 127;
      v.color[0] = v.color[3] = 128;
      v.uv[0] = (int16_t)(i * 1024);
      sub.vertices.push_back(v);
    }
    ForgeBytes header, bulk;
    forge_shape_ps2(0, {sub}, &header, &bulk);
    forge_bundle_add(&fb, "box|Shape", 0, header, bulk);
    for (ForgePs2Vertex& v : sub.vertices) {
      v.weight = 4096;
      v.bone_bytes[0] = 4;
      v.normal[3] = 1;
    }
    forge_shape_ps2(1, {sub}, &header, &bulk);
    forge_bundle_add(&fb, "box|Skin", 17, header, bulk);
  } else {
    std::vector<uint32_t> values(16);
    for (size_t i = 0; i < values.size(); i++) values[i] = (uint32_t)(i * 0x01020304u);
    forge_bundle_add(&fb, "rgba8", 9, forge_texture_wii_header(6, 4, 4, 1), forge_wii_pixels(6, 4, 4, values));
    forge_bundle_add(&fb, "i4", 9, forge_texture_wii_header(0, 8, 8, 1),
                     forge_wii_pixels(0, 8, 8, std::vector<uint32_t>(64, 9)));
    ForgeCmprBlock block = {forge_rgb565(31, 63, 0), forge_rgb565(0, 0, 31), {0x1B, 0xE4, 0x1B, 0xE4}};
    forge_bundle_add(&fb, "cmpr", 9, forge_texture_wii_header(14, 8, 8, 1),
                     forge_wii_cmpr(8, 8, std::vector<ForgeCmprBlock>(4, block)));
    ForgeWiiSubmesh sub = {};
    sub.material = (uint16_t)forge_bundle_string(&fb, "mat");
    sub.texture = 1;
    sub.attributes = FORGE_WII_NORMAL | FORGE_WII_COLOR;
    sub.indices_per_vertex = 1;
    for (int i = 0; i < 4; i++) {
      ForgeWiiVertex v = {};
      v.pos[0] = (float)(i & 1);
      v.pos[1] = (float)(i >> 1);
      v.normal[2] = 1;
      v.color[3] = 255;
      sub.vertices.push_back(v);
    }
    forge_gx_command(&sub.display_list, FORGE_GX_STRIP, {0, 1, 2, 3}, 0, 1);
    ForgeBytes header, bulk;
    forge_shape_wii(0, {sub}, &header, &bulk);
    forge_bundle_add(&fb, "box|Shape", 0, header, bulk);
  }
  ForgeMaterial m = {};
  m.kind = 6;
  m.flags = 0x100;
  m.color[0] = m.color[3] = 1;
  m.texture_name = (uint16_t)forge_bundle_string(&fb, "rgba16");
  m.values[0] = 3;
  m.uv_transform[0] = m.uv_transform[3] = 1;
  forge_bundle_add(&fb, "mat", 6, forge_material(m, be));
  return fb;
}

void bundle_seeds() {
  for (int be = 0; be < 2; be++) {
    ForgeBundle fb = textures_and_shapes(be);
    seed("bundle", be ? "items_be.bdp" : "items_le.bdp", forge_bundle_build(&fb));
  }
  seed("bundle", "world.bdp", forge_sample_world_bundle());
}

// ---- property sets ---------------------------------------------------------------------

ForgeBytes props_bundle(int be) {
  ForgeProps fp;
  int base = forge_props_add_set(&fp, "Base");
  forge_props_float(&fp, base, "Speed", 2.5f);
  forge_props_int(&fp, base, "Count", 3);
  forge_props_string(&fp, base, "Shape|Shape", "crate");
  int child = forge_props_add_set(&fp, "Child");
  forge_props_parent(&fp, child, "Base:props");
  int nested = forge_props_add_set(&fp, "Nested", 0);
  forge_props_int(&fp, nested, "Deep", 7);
  forge_props_ref(&fp, child, "Inner", nested);
  int list = forge_props_add_set(&fp, "BlockList", 0);
  for (const char* n : {"A", "B", "A"}) forge_props_string(&fp, list, "Block", n, FORGE_PROP_LIST_ELEMENT);
  forge_props_ref(&fp, child, "BlockList", list);
  int loop = forge_props_add_set(&fp, "Loop");
  forge_props_parent(&fp, loop, "Loop:props");
  forge_props_ref(&fp, loop, "Self", loop);
  return forge_props_file(fp, be);
}

void props_seeds() {
  seed("props", "props_le.bdp", props_bundle(0));
  seed("props", "props_be.bdp", props_bundle(1));
}

// ---- model items -------------------------------------------------------------------------

void model_seeds() {
  for (int be = 0; be < 2; be++) {
    ForgeBundle fb = hero_bundle(be);
    ForgeClothPiece piece;
    for (int i = 0; i < 4; i++) {
      ForgeClothVertex v = {};
      v.position[0] = (float)(i & 1);
      v.position[2] = (float)(i >> 1);
      v.weights[0] = 1;
      v.influence_count = 1;
      v.flags = i < 2 ? 1 : 0;
      piece.vertices.push_back(v);
    }
    piece.springs.push_back(ForgeClothSpring{0, 2, 1, 2, 0.1f, 1});
    piece.springs.push_back(ForgeClothSpring{1, 3, 1, 2, 0.1f, 1});
    piece.triangles = {0, 1, 2, 1, 3, 2};
    forge_bundle_add(&fb, "flag|cloth", 25, forge_cloth_item({piece}, {}, be));
    if (!be) {
      ForgeClothStrip strip = {};
      strip.flags = 0x100;
      strip.indices = {0, 1, 2, 3};
      strip.fourth = {0, 0, 1, 1};
      strip.uv = {0, 0, 4096, 0, 0, 4096, 4096, 4096};
      ForgeBytes header, data;
      forge_cloth_shape({strip}, &header, &data);
      forge_bundle_add(&fb, "flag|", 0, header, data);
    }
    seed("model", be ? "hero_be.cmp" : "hero_le.cmp", forge_bundle_build(&fb));
  }
}

// ---- effects -------------------------------------------------------------------------------

void effects_seeds() {
  std::vector<std::string> dict = forge_fx_dictionary();
  ForgeBundle fb;
  forge_bundle_init(&fb, 0);
  forge_fx_add_sample_effects(&fb, dict);
  forge_fx_add_effect(&fb, dict, "sparks.edf",
                      "type = particle\n"
                      "enum.fxPriority = High\n"
                      "flags.fxFlags = +SupposedToBeLarge\n"
                      "{\n"
                      "flags.emitter = +AutoStart +CycleLoops +ProvidesCollisionRod +EmitEmitters\n"
                      "flags.particle = +AdditiveAlpha +StretchEmissions\n"
                      "range.cycle_length = 0.5 1\n"
                      "graph.gen_rate = poly 2 10 5 1\n"
                      "graph.em_vel.x = sin 2 3 0.5 1\n"
                      "graph.p_lifetime.max = lininterp 3 0 1 0.5 2 1 0.5\n"
                      "graph.p_size.max = reciprocal\n"
                      "enum.particle_mode = Tiles\n"
                      "enum.gnd_col_resp = BounceAgeHalf\n"
                      "int.num_tiles.u = 2\nint.emitter_to_spawn = 0\n"
                      "textures.name = Smoke\nshapes.name = rock\n"
                      "enum.sound_loop_2d = Bank|loop\n"
                      "}\n");
  ForgeBytes blob(32, 0);
  forge_bundle_add(&fb, "Smoke", 9, blob);
  forge_bundle_add(&fb, "rock.qmk", 16, blob);
  forge_bundle_add(&fb, "rock|a", 0, blob);
  ForgeBytes bundle = forge_bundle_build(&fb);
  seed("effects", "fx_at_address", fuzz_join({forge_fx_boot_elf(dict), bundle}));
  seed("effects", "fx_scanned", fuzz_join({forge_fx_boot_elf(dict, 0x401010), bundle}));
}

// ---- sound banks and music ---------------------------------------------------------------

void audio_seeds() {
  for (int be = 0; be < 2; be++) {
    ForgeSoundBank bank = forge_sound_bank_new(be);
    std::vector<int16_t> tone = forge_tone(560, 40, 8000);
    bank.samples.push_back(be ? forge_sample_dsp(tone, 24000, 1) : forge_sample_ps(tone, 24000, 1, 2));
    bank.samples.push_back(be ? forge_sample_dsp(tone, 12000) : forge_sample_ps(tone, 12000));
    ForgeBytes program;
    forge_op_play(&program, 1);
    forge_op_wait(&program, 1, 1, 1, 200);
    forge_op(&program, SND_OP_END);
    bank.programs.push_back(program);
    bank.sounds.push_back(ForgeSoundRow{"Roar", 1.0f, 1, 0, 1, 8});
    bank.sounds.push_back(ForgeSoundRow{"Beep", 0.5f, 2, 0, 2, 2});
    ForgeBytes uber, samp;
    forge_sound_bank_write(bank, &uber, &samp);
    std::vector<int16_t> left = forge_tone(280, 30, 6000), right = forge_tone(280, 50, 6000, 1);
    ForgeBytes mic = forge_mic_stream({left, right}, 32000, 256);
    seed("audio", be ? "bank_be" : "bank_le", fuzz_join({uber, samp, mic}));
  }
}

// ---- GUI documents, fonts and string tables ----------------------------------------------

void gui_seeds() {
  for (int be = 0; be < 2; be++) {
    ForgeBundle fb;
    forge_bundle_init(&fb, be);
    forge_gui_add_texture(&fb, "Panel", 64, 64, 60, 30);
    forge_gui_add_texture(&fb, "Glyphs", 64, 64, 0, 0);
    ForgeFont font;
    font.texture_path = "C:\\fonts\\Glyphs.tga";
    font.aliases = text_bytes("aA");
    font.glyphs.push_back(ForgeGlyph{0, 0.5f, 0, 0.5f, 1, 8, 1, 10, 'A'});
    font.glyphs.push_back(ForgeGlyph{0.5f, 1, 0, 0.5f, 0, 6, 2, 10, 'B'});
    forge_gui_add_font(&fb, "Body", font);
    forge_gui_add_string_table(&fb, "Strings", {"Start", "Quit"},
                               {{"Press start", "Quit"}, {"Appuyez", "Quitter"}});
    forge_gui_add_document(&fb, "Main.ifc",
                           "<?xml version=\"1.0\"?>\n"
                           "<o n=\"Main\"><p>10 20 30</p><d>320 240</d>\n"
                           "  <q n=\"Pic\"><b>Panel</b><F>0x21</F><c>0xFF8040C0</c></q>\n"
                           "  <t n=\"Label\"><L>Start</L><g c=\"3\" j=\"center\">Body</g></t>\n"
                           "  <lb n=\"List\"><a>1</a><sp>4</sp><growth>0 1.2 4 16</growth></lb>\n"
                           "  <l n=\"Line\"><ep>2 0 0 0 10 10 0</ep><width>2</width></l>\n"
                           "  <sz n=\"Sizer\"><sflags>3</sflags><si s=\"2\">1 2</si><t n=\"In\"/></sz>\n"
                           "  <X n=\"Xf\"><x>1 0 0 0 1 0 0 0 1 5 6 7</x><e edf=\"smoke_puff\" auto=\"true\"/></X>\n"
                           "  <F><o n=\"Hidden\"/></F>\n"
                           "</o>\n");
    seed("gui", be ? "gui_be.bdp" : "gui_le.bdp", forge_bundle_build(&fb));
  }
}

// ---- the profile and its sidecar -----------------------------------------------------------

void profile_seeds() {
  ForgeProfileFile f;
  f.crc_mode = 0;  // an unchecked CRC, so that mutations reach past it
  f.name = "Ann";
  f.city_slot = 3;
  f.start_block = 2;
  f.monster_flags[29] = 0x9F;
  f.city_flags[3] = 0x81;
  f.city_resume[3] = 2;
  ForgeSidecar side;
  side.crc = 0;
  side.records.push_back({"Extra", SIDECAR_MONSTER_FLAGS, 0x81});
  side.records.push_back({"Extra", SIDECAR_MONSTER_SLOT, 1});
  side.records.push_back({"Elsewhere", SIDECAR_CITY, 0x80, 1});
  side.records.push_back({"Elsewhere", SIDECAR_CURRENT_CITY, 1, 0x84, 2});
  seed("profile", "with_sidecar", fuzz_join({forge_profile_file(f), forge_profile_sidecar(side)}));
  f.city_slot = 0x7FFFFFFF;
  for (uint32_t& flags : f.city_flags) flags = 0x81;
  seed("profile", "all_cities", fuzz_join({forge_profile_file(f), ForgeBytes()}));
}

// ---- settings ------------------------------------------------------------------------------

void settings_seeds() {
  seed("settings", "gorvath.cfg",
       text_bytes("# graphics\nwidth=1280\nheight=720\nfullscreen=0\nvsync=1\nao=1\nao_radius=1.5\n"
                  "aniso=16\nmips=1\nsmaa=2\nmsaa=4\nprofile_autoload=1\nlanguage=3\nfour_players=0\n"
                  "wii_data=/games/wii # extracted\r\n"));
  seed("settings", "odd.cfg", text_bytes("width = -5\nunknown=1\n=\nsmaa=ultra\nmsaa=3\nao_radius=nan\n"));
}

// ---- move logs -----------------------------------------------------------------------------

void movelog_seeds() {
  seed("movelog", "run.log",
       text_bytes("R 1 pm 2545f491 lf 12 0 00000000\n"
                  "F 1 dt 0.016667 sp 1.0000 st 0 t 0.000000 pick -1 wait 0 btn 4000 lx 1.000000 ly 0.000000 "
                  "hp 200.000 en 0.000 mode 0 mir 0 pos 0.0000 -10.0000 0.0000 rot 1.0000 0.0000 -0.0000 1.0000 "
                  "vel 0.000 0.000 0.000 np 2 nb 0 ai 0 frm 1.000000 0.000000 0.000000 1.000000\n"
                  "B 1 p 1 n 1 st 0 t 0.000000 pick -1 wait 0 hp 200.000 en 0.000 mode 0 mir 0 "
                  "pos 17.0000 -10.0000 0.0000 rot 1.0000 0.0000 -0.0000 1.0000 ai 0\n"));
  seed("movelog", "odd.log", text_bytes("R 2 seed 1a2b 3c4d\nF 2 dt 1e999 btn zz lx nan ly -7 frm 1 2\nF 3 dt 0.2\r\n"));
}

// ---- world files and block definitions -------------------------------------------------------

void world_seeds() { seed("world", "chicago.vol", forge_archive(sample_city())); }

// ---- monster move data ----------------------------------------------------------------------

void movegraph_seeds() {
  for (int be = 0; be < 2; be++) {
    ForgeBundle fb;
    forge_bundle_init(&fb, be);
    ForgeMoveGraph g = forge_sample_move_graph(be);
    forge_move_graph_add(&fb, &g, "Sample_MONSTER_DATA");
    seed("movegraph", be ? "sample_be.bdp" : "sample_le.bdp", forge_bundle_build(&fb));
  }
}

// ---- movies ----------------------------------------------------------------------------------

// Short program streams of ffmpeg's test picture (with and without a sound track), when ffmpeg
// is here; the target puts each into an archive.
void movie_seeds() {
  std::filesystem::create_directories(g_out + "/movie");
  if (!forge_have_tool("ffmpeg")) return;
  std::string dir = forge_temp_dir("corpus_movie");
  ForgeBytes video;
  if (forge_ffmpeg_m2v(dir, 48, 32, 8, {"-g", "4", "-bf", "1", "-qscale:v", "8"}, &video) == 0) {
    ForgeMovieSound sound = forge_movie_sound({forge_tone(4000, 60, 6000, 1), forge_tone(4000, 45, 6000, 2)}, 24000, 256);
    seed("movie", "with_sound.pss", forge_pss(video, &sound, forge_pss_default_options()));
    ForgePssOptions mpeg1 = forge_pss_default_options();
    mpeg1.mpeg1_packs = 1;
    mpeg1.system_header = 1;
    seed("movie", "mpeg1_packs.pss", forge_pss(video, nullptr, mpeg1));
  }
  forge_remove_tree(dir);
}

// ---- a block played ---------------------------------------------------------------------

// An edit of the unedited city's property `prop` of the set `set` in `file` (or of the set
// itself when prop is empty); a name that is not there fails the corpus.
PlayEdit play_edit(PlayOp op, const std::string& file, const std::string& set, const std::string& prop, uint16_t arg,
                   uint32_t value) {
  const int f = play_file_index(file), s = play_set_index(file, set);
  const int p = prop.empty() ? 0 : play_prop_index(file, set, prop);
  if (f < 0 || s < 0 || p < 0) {
    std::fprintf(stderr, "make_corpus: the sample city has no %s %s %s\n", file.c_str(), set.c_str(), prop.c_str());
    g_failed = 1;
  }
  return PlayEdit{(uint8_t)op, (uint8_t)f, (uint16_t)s, (uint16_t)p, arg, value};
}

// An edit of word `word` of the first item of `type` (named `name` when not empty) of the
// bundle `file` whose unedited bytes are `bytes`; a bundle without one fails the corpus.
PlayEdit play_word(const std::string& file, const ForgeBytes& bytes, uint8_t type, const std::string& name,
                   uint16_t word, uint16_t arg, uint32_t value) {
  const std::vector<PlayItem> items = play_bundle_items(bytes);
  size_t k = 0;
  while (k < items.size() && (items[k].type != type || (!name.empty() && items[k].name != name))) k++;
  if (k == items.size() || play_file_index(file) < 0) {
    std::fprintf(stderr, "make_corpus: the bundle %s has no item %s of type %d\n", file.c_str(), name.c_str(), type);
    g_failed = 1;
  }
  return PlayEdit{PLAY_SET, (uint8_t)play_file_index(file), (uint16_t)k, word, arg, value};
}

// The index of `f` in play_floats().
uint32_t play_float_index(float f) {
  const std::vector<float>& floats = play_floats();
  for (size_t i = 0; i < floats.size(); i++)
    if (std::memcmp(&floats[i], &f, 4) == 0) return (uint32_t)i;
  std::fprintf(stderr, "make_corpus: %g is no float of the edits\n", (double)f);
  g_failed = 1;
  return 0;
}

// A press record: from `step` on the player holds the buttons of the channels given.
PlayEdit play_press(int player, int step, std::initializer_list<int> channels, float stick_x = 0.0f,
                    float stick_y = 0.0f) {
  uint32_t buttons = 0;
  for (int c : channels) buttons |= 1u << c;
  const uint16_t stick = (uint16_t)((uint8_t)(int8_t)(stick_x * 127.0f) | (uint8_t)(int8_t)(stick_y * 127.0f) << 8);
  return PlayEdit{PLAY_PRESS, (uint8_t)player, (uint16_t)step, 0, stick, buttons};
}

// The location list element `k` of an object instance set (its "Location" set is named after
// it) set to the whole number v.
PlayEdit play_place(const std::string& instance, int k, int v) {
  PlayEdit e = play_edit(PLAY_SET, "Chicago_Props.bdp", instance + "Location", "Value", 3, (uint32_t)(int32_t)v);
  e.prop = (uint16_t)k;
  return e;
}

// The index of a key of the key catalogue or a name of the name catalogue; one that is not
// there fails the corpus.
uint16_t play_key(const std::string& key) {
  const int k = play_key_index(key);
  if (k < 0) {
    std::fprintf(stderr, "make_corpus: the key catalogue has no %s\n", key.c_str());
    g_failed = 1;
  }
  return (uint16_t)(k < 0 ? 0 : k);
}
uint32_t play_name(const std::string& name) {
  const int k = play_name_index(name);
  if (k < 0) {
    std::fprintf(stderr, "make_corpus: the name catalogue has no %s\n", name.c_str());
    g_failed = 1;
  }
  return (uint32_t)(k < 0 ? 0 : k);
}

// A new set that the set `set` of `file` refers to by `key` (a list element when `element`),
// named by the name catalogue's `name`; it is set number play_new_set_index(file, n) for the
// n-th new set of the file.
PlayEdit play_new_set(const std::string& file, const std::string& set, const std::string& key, bool element,
                      const std::string& name) {
  PlayEdit e = play_edit(PLAY_NEW_SET, file, set, "", (uint16_t)(PLAY_TEXT_NAME | (element ? 4 : 0)), play_name(name));
  e.prop = play_key(key);
  return e;
}
// The same under the set number `holder` (a new set).
PlayEdit play_new_set(const std::string& file, uint16_t holder, const std::string& key, bool element,
                      const std::string& name) {
  PlayEdit e = play_new_set(file, play_catalogue().files.at(file).sets[0].name, key, element, name);
  e.set = holder;
  return e;
}
uint16_t play_new_set_index(const std::string& file, int n) {
  return (uint16_t)(play_catalogue().files.at(file).sets.size() + (size_t)n);
}
// A property `key` added to the set number `set` of `file`: of the type and value play_value
// makes of `arg` and `value`, a list element when `element`.
PlayEdit play_add(const std::string& file, uint16_t set, const std::string& key, PlayType type, uint16_t arg,
                  uint32_t value, bool element = false) {
  return PlayEdit{PLAY_ADD, (uint8_t)play_file_index(file), set, play_key(key),
                  (uint16_t)(type | arg << 2 | (element ? 16 : 0)), value};
}
// A keyboard press record of the in-game menus: from `step` on the keys (indices of
// play_menu_keys) are held.
PlayEdit play_keys(int step, std::initializer_list<int> keys) {
  uint32_t bits = 0;
  for (int k : keys) bits |= 1u << k;
  return PlayEdit{PLAY_PRESS, PLAY_KEYBOARD, (uint16_t)step, 0, 0, bits};
}

// A seed of the targets that play: the one that plays the whole frame and the one that steps.
void play_seed(const std::string& name, const ForgeBytes& bytes) {
  seed("play", name, bytes);
  seed("step", name, bytes);
}

void play_seeds() {
  const std::string props = "Chicago_Props.bdp";
  // The sample as it is: one to four computer monsters on each block, by day and by night.
  for (int block = 0; block < 3; block++)
    for (int players : {1, 4}) {
      PlayInput in;
      in.players = players;
      in.block = block;
      in.night = block == 1;
      play_seed("sample_block" + std::to_string(block) + "_" + std::to_string(players), play_encode(in));
    }
  PlayInput extras;
  extras.players = 2;
  extras.back_row_shop = extras.adorned_shop = extras.placed_boss = 1;
  extras.step = 3;
  extras.game_type = 2;
  play_seed("sample_extras", play_encode(extras));

  // A player who walks to the fountain and punches it, grabs and throws, with the fountain's
  // geyser and the water tower's slip object (both made in play) flagged as obstacles.
  const int SQUARE = 16, R2 = 10, L2 = 11, L1 = 13, CROSS = 14;
  PlayInput made;
  made.players = 2;
  made.pressing = 1;
  made.edits = {play_edit(PLAY_FLAGS, props, "SampleFountainGeyser", "", 0, 1),
                play_edit(PLAY_FLAGS, props, "SampleWaterTowerSlip", "", 0, 1),
                play_place("DowntownFountain", 0, -8), play_place("DowntownFountain", 1, -9)};
  for (int t = 0; t < 240; t += 20) {
    made.edits.push_back(play_press(0, t, {SQUARE}));
    made.edits.push_back(play_press(0, t + 10, {}));
  }
  made.edits.push_back(play_press(0, 240, {R2}));
  made.edits.push_back(play_press(0, 250, {}, 0.0f, 1.0f));
  made.edits.push_back(play_press(0, 270, {L2}));
  made.edits.push_back(play_press(0, 280, {L1, CROSS}));
  play_seed("made_obstacles", play_encode(made));

  // A fountain broken off by a shot: the fountain set in the line of the window soldier's
  // first shot at the monster, its geyser (made in play) given a model and flagged an obstacle.
  const int street_prop = play_name_index("street_prop"), radius_key = play_key_index("CollisionRadius");
  if (street_prop < 0 || radius_key < 0) {
    std::fprintf(stderr, "make_corpus: the sample city has no street_prop or CollisionRadius\n");
    g_failed = 1;
  }
  PlayInput shot;
  shot.edits = {play_place("DowntownFountain", 0, 3), play_place("DowntownFountain", 1, -1),
                play_place("DowntownFountain", 2, 9),
                play_edit(PLAY_SET, props, "SampleFountainGeyser", "Shape|Shape", PLAY_TEXT_NAME, (uint32_t)street_prop),
                play_edit(PLAY_FLAGS, props, "SampleFountainGeyser", "", 0, 1)};
  play_seed("shot_fountain", play_encode(shot));

  // The same broken-off fountain flies into the water tower, set beside it on the street; the
  // fountain's row gets a "CollisionRadius" of 2 (a float from a whole number), since a flying
  // box meets no box. The tower's slip object (made in play) is flagged an obstacle and
  // pickupable.
  PlayInput tower;
  PlayEdit round = play_edit(PLAY_ADD, props, "DowntownFountain", "", PLAY_FLOAT | 3 << 2, 2);
  round.prop = (uint16_t)radius_key;
  tower.edits = {shot.edits[0], shot.edits[1], shot.edits[2], round,
                 play_place("DowntownWaterTower", 0, -2), play_place("DowntownWaterTower", 1, -1),
                 play_place("DowntownWaterTower", 2, 0),
                 play_edit(PLAY_FLAGS, props, "SampleWaterTowerSlip", "", 0, 1 | 16)};
  play_seed("tower_slip", play_encode(tower));

  // Many units: the sample block's gun post and tank spawner repeated, the spawner's limits
  // raised, the window soldiers' rate up.
  PlayInput units;
  units.players = 3;
  units.edits = {play_edit(PLAY_REPEAT, props, "BlockDef|Downtown", "AttackObjectInstance|", 40, 0),
                 play_edit(PLAY_REPEAT, props, "BlockDef|DowntownAIDef", "AIInstance", 63, 0),
                 play_edit(PLAY_SET, props, "DowntownTankSpawner", "MaxOccurances", 1, 11),
                 play_edit(PLAY_SET, props, "DowntownTankSpawner", "MinDelay", 1, 0),
                 play_edit(PLAY_SET, props, "DowntownTankSpawner", "OffsetDelay", 1, 0),
                 play_edit(PLAY_SET, props, "DowntownOccupants", "MilitaryStartRate", 1, 1)};
  play_seed("many_units", play_encode(units));

  // Odd AI rules: the boss block's rule with no delay, repeated, named after another template,
  // its counts at their ends; the tank's numbers not numbers.
  PlayInput rules;
  rules.players = 4;
  rules.block = 2;
  rules.edits = {play_edit(PLAY_REPEAT, props, "BlockDef|StadiumAIDef", "AIInstance", 20, 0),
                 play_edit(PLAY_SET, props, "StadiumBossTank", "MaxOccurances", 1, 18),
                 play_edit(PLAY_SET, props, "StadiumBossTank", "MinDelay", 1, 2),
                 play_edit(PLAY_SET, props, "StadiumBossTank", "Name", PLAY_TEXT_NAME, (uint32_t)play_name_index("Tank")),
                 play_edit(PLAY_SET, "Objects1_Props.bdp", "Tank", "HitPoints", 1, 26),
                 play_edit(PLAY_SET, "Objects1_Props.bdp", "SampleBossTank", "MaxVelocity", 1, 11)};
  play_seed("odd_ai_rules", play_encode(rules));

  // The sample's second monster and the first on one block, drawn now and then; four of them
  // by night on the next block, drawn too (100 frames each).
  PlayInput skarn;
  skarn.players = 2;
  skarn.monsters[0] = 1;
  skarn.draw = 1;
  skarn.length = 1;
  play_seed("second_monster_drawn", play_encode(skarn));
  PlayInput night;
  night.players = 4;
  night.monsters[1] = night.monsters[2] = 1;
  night.block = 1;
  night.night = 1;
  night.draw = 1;
  night.length = 1;
  play_seed("four_monsters_night_drawn", play_encode(night));

  // A timed game whose block gives it 2 seconds ("TimedRun" with "TimeLimit", a set the sample
  // lacks): the time runs out, the game-over screen opens and the self-running cheat answers
  // it with a retry, again and again (for 100 frames).
  const int RETURN = 0, DOWN = 4, P = 7;
  PlayInput timed;
  timed.players = 2;
  timed.step = 3;
  timed.game_type = 3;
  timed.length = 1;
  timed.edits = {play_new_set(props, "DowntownTimeBonus", "TimedRun", false, "DowntownTimeBonus"),
                 play_add(props, play_new_set_index(props, 0), "TimeLimit", PLAY_FLOAT, 3, 2)};
  play_seed("timed_retries", play_encode(timed));

  // The same game with a player who plays by presses: the game-over screen waits for the
  // keyboard, which goes down to its quit and confirms it, and the game ends.
  PlayInput answered = timed;
  answered.players = 1;
  answered.pressing = 1;
  int t = 40;
  for (int key : {DOWN, DOWN, RETURN, DOWN, RETURN}) {
    answered.edits.push_back(play_keys(t, {key}));
    answered.edits.push_back(play_keys(t + 5, {}));
    t += 10;
  }
  play_seed("timed_end_answered", play_encode(answered));

  // A player who opens the pause menu, goes down to its quit and confirms it: the game ends.
  PlayInput quit;
  quit.pressing = 1;
  quit.edits = {play_keys(20, {P}), play_keys(25, {}), play_keys(40, {DOWN}), play_keys(45, {}),
                play_keys(50, {DOWN}), play_keys(55, {}), play_keys(60, {RETURN}), play_keys(65, {}),
                play_keys(80, {DOWN}), play_keys(85, {}), play_keys(90, {RETURN}), play_keys(95, {})};
  play_seed("pause_quit", play_encode(quit));

  // A campaign block with a challenge (a "ChallengeDef" the sample lacks): eat two civilians,
  // and wreck fewer than one car (100 frames).
  PlayInput challenge;
  challenge.players = 2;
  challenge.length = 1;
  const uint16_t def = play_new_set_index(props, 0), eat = play_new_set_index(props, 1),
                 spare = play_new_set_index(props, 2);
  challenge.edits = {play_new_set(props, "BlockDef|Downtown", "ChallengeDef", false, "Downtown"),
                     play_add(props, def, "Name", PLAY_STRING, PLAY_TEXT_NAME, play_name("Downtown")),
                     play_new_set(props, def, "Goal", true, "Civilian"),
                     play_new_set(props, def, "Goal", true, "SampleCar"),
                     play_add(props, eat, "Required", PLAY_INT, 0, 2),
                     play_add(props, eat, "Name", PLAY_STRING, PLAY_TEXT_NAME, play_name("Civilian"), true),
                     play_add(props, spare, "Required", PLAY_INT, 0, (uint32_t)-1),
                     play_add(props, spare, "Name", PLAY_STRING, PLAY_TEXT_NAME, play_name("SampleCar"), true)};
  play_seed("challenge", play_encode(challenge));

  // The monster's own property file: an infinite knockback of its weapons and a root smoothing
  // that is not a number; two monsters, one of them pressing punches (300 frames).
  PlayInput monster;
  monster.players = 2;
  monster.pressing = 1;
  const std::string bruntle = "Bruntle.bdp";
  const uint32_t nan = play_float_index(__builtin_nanf("")), inf = play_float_index(__builtin_inff());
  monster.edits = {play_edit(PLAY_SET, bruntle, "MiscData", "RTWSmoothFactor", 1, nan)};
  for (const ForgePropSet& set : play_catalogue().files.at(bruntle).sets)
    for (const ForgeProp& p : set.props)
      if (p.name == "HorizontalKnockback" || p.name == "VerticalKnockback")
        monster.edits.push_back(play_edit(PLAY_SET, bruntle, set.name, p.name, 1, inf));
  for (int t = 10; t < 290; t += 20) {
    monster.edits.push_back(play_press(0, t, {SQUARE}, 0.0f, 1.0f));
    monster.edits.push_back(play_press(0, t + 10, {}));
  }
  play_seed("monster_props", play_encode(monster));

  // The words of the drawn records: the move data, the cape's cloth and the skinned body of
  // the first monster, the materials of the world bundle and the HUDs' screens, each taking
  // numbers that are not numbers, huge or negative, in a run that draws (100 frames).
  const ForgeBytes model = forge_character_model(forge_sample_character("Bruntle"), 0);
  const ForgeBytes world_bundle = forge_sample_world_bundle(), hud = forge_hud_world_gui_bundle();
  struct WordSeed {
    const char* name;
    std::string file;
    const ForgeBytes* bytes;
    uint8_t type;
    std::string item;
  };
  const WordSeed words[] = {
      {"move_data_words", "Bruntle.cmp", &model, BUNDLE_RAW, "Bruntle_MONSTER_DATA"},
      {"cloth_words", "Bruntle.cmp", &model, BUNDLE_SKIN_DATA, ""},
      {"skin_words", "Bruntle.cmp", &model, BUNDLE_SKINNED_SHAPE, ""},
      {"material_words", "Chicago.bdp", &world_bundle, BUNDLE_MATERIAL, ""},
      {"layout_words", PLAY_WORLD_GUI, &hud, BUNDLE_GUI_SCREEN, ""},
  };
  for (const WordSeed& w : words) {
    PlayInput edited;
    edited.players = 2;
    edited.draw = 1;
    edited.length = 1;
    for (uint16_t k = 0; k < 6; k++) {
      edited.edits.push_back(play_word(w.file, *w.bytes, w.type, w.item, (uint16_t)(3 + 7 * k), 2, k % 2 ? inf : nan));
      edited.edits.push_back(play_word(w.file, *w.bytes, w.type, w.item, (uint16_t)(5 + 11 * k), 1, 24 + k % 2));
    }
    play_seed(w.name, play_encode(edited));
  }
}

// ---- dictionaries ----------------------------------------------------------------------------

// How a target's readers meet numbers: whole words and floats, in either byte order, and
// numbers written as text; and which readers' own narrower ranges its data reaches: the move
// data's, the military's, the materials'.
enum DictForm {
  DICT_WHOLES = 1,
  DICT_FLOATS = 2,
  DICT_LE = 4,
  DICT_BE = 8,
  DICT_TEXT = 16,
  DICT_MOVE = 32,
  DICT_MILITARY = 64,
  DICT_MATERIAL = 128
};
const int DICT_READERS = DICT_MOVE | DICT_MILITARY | DICT_MATERIAL;

struct DictTarget {
  const char* target;
  int forms;
};
const DictTarget DICT_TARGETS[] = {
    {"archive", DICT_WHOLES | DICT_LE | DICT_BE},  // the disc image's numbers are in both orders
    {"audio", DICT_WHOLES | DICT_FLOATS | DICT_LE | DICT_BE},
    {"bundle", DICT_WHOLES | DICT_FLOATS | DICT_LE | DICT_BE | DICT_MATERIAL},
    {"effects", DICT_WHOLES | DICT_FLOATS | DICT_LE | DICT_BE | DICT_TEXT},
    {"gui", DICT_WHOLES | DICT_FLOATS | DICT_LE | DICT_BE | DICT_TEXT},
    {"model", DICT_WHOLES | DICT_FLOATS | DICT_LE | DICT_BE | DICT_MATERIAL},
    {"movegraph", DICT_WHOLES | DICT_FLOATS | DICT_LE | DICT_BE | DICT_MOVE},
    {"movelog", DICT_TEXT},
    {"movie", DICT_WHOLES | DICT_BE},
    {"play", DICT_WHOLES | DICT_FLOATS | DICT_LE | DICT_READERS},
    {"profile", DICT_WHOLES | DICT_FLOATS | DICT_LE},
    {"props", DICT_WHOLES | DICT_FLOATS | DICT_LE | DICT_BE | DICT_MILITARY},
    {"settings", DICT_TEXT},
    {"step", DICT_WHOLES | DICT_FLOATS | DICT_LE | DICT_READERS},
    {"world", DICT_WHOLES | DICT_FLOATS | DICT_LE | DICT_BE | DICT_MATERIAL},
};

// One dictionary entry in libFuzzer's syntax: the bytes quoted, those that are not plain
// printable characters escaped.
std::string dict_entry(const std::string& bytes) {
  std::string out = "\"";
  for (unsigned char c : bytes) {
    if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') {
      out += (char)c;
    } else {
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    }
  }
  return out + "\"";
}

std::string dict_word(uint32_t word, bool be) {
  std::string out;
  for (int i = 0; i < 4; i++) out += (char)(word >> (8 * (be ? 3 - i : i)));
  return out;
}

// The ends of the narrower ranges the readers of `forms` hold their numbers in.
std::vector<float> dict_reader_ends(int forms) {
  std::vector<float> ends;
  if (forms & DICT_MOVE)
    ends.insert(ends.end(), {MDATA_BLEND_MAX, MDATA_BODY_REACH, MDATA_RATE_MAX, MDATA_SHAKE_MAX, MDATA_HIT_POINTS_MAX,
                             MDATA_SCALE_MAX, MDATA_SPEED_MAX});
  if (forms & DICT_MILITARY)
    ends.insert(ends.end(), {MILITARY_HIT_POINTS_MAX, (float)MILITARY_HITS_MAX, AI_SECONDS_MAX});
  if (forms & DICT_MATERIAL) ends.push_back(MAT_UV_MAX);
  const size_t n = ends.size();
  for (size_t i = 0; i < n; i++) ends.push_back(-ends[i]);
  return ends;
}

// The dictionary of each target into DIR/<target>.dict: the hostile numbers of the forge's
// tables (the ranges' ends, a large distance, the int32 range's ends, no number, the
// infinities, values far beyond any real one and next to zero) and the ends of the narrower
// ranges of the readers its data reaches, taken from the ranges' constants, as the target's
// readers meet them; the range ends and the large distances also as whole words, where whole
// words are read.
void dictionaries(const std::string& dir) {
  std::filesystem::create_directories(dir);
  for (const DictTarget& t : DICT_TARGETS) {
    std::vector<float> floats(std::begin(HOSTILE_FLOATS), std::end(HOSTILE_FLOATS));
    const std::vector<float> own = dict_reader_ends(t.forms);
    floats.insert(floats.end(), own.begin(), own.end());
    std::vector<int32_t> wholes(std::begin(HOSTILE_WHOLES), std::end(HOSTILE_WHOLES));
    for (float f : floats)
      if (std::isfinite(f) && std::fabs(f) >= 1.0f) {
        const int32_t w = whole_number(f);
        if (std::find(wholes.begin(), wholes.end(), w) == wholes.end()) wholes.push_back(w);
      }
    std::vector<std::pair<std::string, std::string>> entries;  // (comment, bytes)
    auto add = [&entries](const std::string& what, const std::string& bytes) {
      for (const auto& e : entries)
        if (e.second == bytes) return;
      entries.push_back({what, bytes});
    };
    for (int be = 0; be < 2; be++) {
      if (!(t.forms & (be ? DICT_BE : DICT_LE))) continue;
      const char* order = be ? "big-endian" : "little-endian";
      if (t.forms & DICT_FLOATS)
        for (float f : floats) {
          uint32_t bits;
          std::memcpy(&bits, &f, 4);
          char what[64];
          std::snprintf(what, sizeof what, "%.9g, a %s float", (double)f, order);
          add(what, dict_word(bits, be));
        }
      if (t.forms & DICT_WHOLES)
        for (int32_t w : wholes) add(std::to_string(w) + ", a " + order + " whole word", dict_word((uint32_t)w, be));
    }
    if (t.forms & DICT_TEXT) {
      for (float f : floats) {
        char text[32];
        std::snprintf(text, sizeof text, "%.9g", (double)f);
        add("a number as text", text);
      }
      for (int32_t w : wholes) add("a whole number as text", std::to_string(w));
    }
    std::string out;
    for (const auto& e : entries) out += "# " + e.first + "\n" + dict_entry(e.second) + "\n";
    if (forge_write_file(dir + "/" + t.target + ".dict", out.data(), out.size()) != 0) {
      std::fprintf(stderr, "make_corpus: cannot write %s/%s.dict\n", dir.c_str(), t.target);
      g_failed = 1;
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: make_corpus OUTDIR DICTDIR\n");
    return 2;
  }
  g_out = argv[1];
  archive_seeds();
  bundle_seeds();
  props_seeds();
  model_seeds();
  effects_seeds();
  audio_seeds();
  gui_seeds();
  profile_seeds();
  settings_seeds();
  world_seeds();
  movegraph_seeds();
  movie_seeds();
  movelog_seeds();
  play_seeds();
  dictionaries(argv[2]);
  return g_failed;
}

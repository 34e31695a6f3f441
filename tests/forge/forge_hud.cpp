/*
 * Makes the sample's HUD: a glyph texture with two fonts over it, mark-up screens, monster head
 * icons, solid textures and a string table, gathered into two GUI bundles. The forge_hud_add_
 * functions each append entries to a bundle the caller has initialised, and the two bundle
 * functions at the end do the whole sequence and return the built bytes. The mark-up, fonts and
 * strings refer to each other by name, so a renamed font or string key has to be changed in the
 * screens as well.
 */
#include "tests/forge/forge_hud.h"

#include "data/bundle.h"
#include "data/texture.h"
#include "tests/forge/forge_glyph_bitmaps.h"
#include "tests/forge/forge_gui.h"
#include "tests/forge/forge_menus.h"
#include "tests/forge/forge_texture.h"

#include <cstdio>

// Where each of the four HUD screens puts its group, as x and y; the index is also the number in
// the screen's name.
const ForgeHudLayout FORGE_HUD_LAYOUTS[4] = {{0, 0}, {380, 0}, {0, 380}, {380, 380}};

namespace {

// Alpha 128 is full opacity in the PS2 texture format, where it corresponds to 1.0.
const unsigned char WHITE[4] = {255, 255, 255, 128};

// The position goes on the outer group alone and the elements inside have fixed places, so one
// mark-up serves all four layouts.
std::string layout_screen(const ForgeHudLayout& at) {
  char group[64];
  std::snprintf(group, sizeof group, "<p>%g %g 0</p>", at.x, at.y);
  std::string blocks;
  for (int i = 0; i < 5; i++) {
    char b[96];
    // The five blocks stand at x 28, 42, 56, 70 and 84: 12 units wide with 2 between them.
    std::snprintf(b, sizeof b, "<q><p>%d 6 0</p><d>12 12</d></q>", 28 + 14 * i);
    blocks += b;
  }
  return "<?xml version=\"1.0\"?>\n"
         "<o n=\"hud\">\n"
         " <o n=\"group\">" + std::string(group) + "\n"
         "  <o n=\"health\"><p>20 20 0</p>"
         "<sl n=\"slider\"><p>80 8 0</p><d>160 16</d><barColor>0x30E040FF</barColor></sl></o>\n"
         "  <o n=\"rage\"><p>20 40 0</p>"
         "<sl n=\"slider\"><p>80 6 0</p><d>160 12</d><hasMaskBar>1</hasMaskBar>"
         "<barColor>0xFF8040FF</barColor><maskColor>0x202020C0</maskColor></sl></o>\n"
         "  <t n=\"score\"><p>20 60 0</p><g j=\"left\" o=\"top\">HudFont</g><c>0xFFFF40FF</c></t>\n"
         "  <q n=\"heads\"><p>200 20 0</p><d>24 24</d><F>0x20</F>"
         "<t n=\"numText\"><p>28 4 0</p><g>HudFont</g><c>0xFFFFFFFF</c></t></q>\n"
         "  <q n=\"blocks\"><p>200 20 0</p><d>24 24</d><F>0x20</F>" + blocks + "</q>\n"
         "  <t n=\"blockText\"><p>200 48 0</p><g>HudFont</g><c>0xFFFFFFFF</c></t>\n"
         " </o>\n"
         "</o>\n";
}

// One text element per digit, 10 units apart. Only the colon has its text written in; the digits
// start without any.
const char* CLOCK_SCREEN =
    "<o n=\"clockroot\">\n"
    " <o n=\"clock\"><p>320 8 0</p>\n"
    "  <t n=\"ten_minute\"><p>-30 0 0</p><g>HudFont</g><c>0xFFFFFFFF</c></t>\n"
    "  <t n=\"one_minute\"><p>-20 0 0</p><g>HudFont</g><c>0xFFFFFFFF</c></t>\n"
    "  <t n=\"colon\"><p>-10 0 0</p><g>HudFont</g><c>0xFFFFFFFF</c><v>:</v></t>\n"
    "  <t n=\"ten_second\"><p>0 0 0</p><g>HudFont</g><c>0xFFFFFFFF</c></t>\n"
    "  <t n=\"one_second\"><p>10 0 0</p><g>HudFont</g><c>0xFFFFFFFF</c></t>\n"
    " </o>\n"
    "</o>\n";

// Challenge and boss parts are separate groups under one panel. The challenge icon holds a second,
// smaller element that is also named "icon", so a search by name has to mind the level.
const char* CHALLENGE_STATUS_SCREEN =
    "<o n=\"panel\"><p>320 456 0</p>\n"
    " <o n=\"challenge_group\">\n"
    "  <q n=\"icon\"><p>-60 -12 0</p><d>24 24</d><F>0x20</F><q n=\"icon\"><p>4 4 0</p><d>16 16</d><F>0x20</F></q></q>\n"
    "  <t n=\"status\"><p>0 0 0</p><g j=\"center\" o=\"middle\">HudFont</g><c>0xFFFFFFFF</c></t>\n"
    " </o>\n"
    " <o n=\"boss_group\">\n"
    "  <q n=\"icon\"><p>-110 -12 0</p><d>24 24</d><F>0x20</F></q>\n"
    "  <sl n=\"bossHealth\"><p>0 0 0</p><d>160 10</d><barColor>0xE02020FF</barColor></sl>\n"
    " </o>\n"
    "</o>\n";

const char* CHALLENGE_BOSS2_SCREEN =
    "<o n=\"panel2\"><p>320 436 0</p>\n"
    " <o n=\"boss_group\">\n"
    "  <sl n=\"bossHealth\"><p>0 0 0</p><d>160 10</d><barColor>0xE0A020FF</barColor></sl>\n"
    " </o>\n"
    "</o>\n";

// The challenge and boss texts share the same background area, each under its own group; some
// elements carry no colour of their own.
const char* CHALLENGE_TEXT_SCREEN =
    "<o n=\"ct\"><p>120 140 0</p>\n"
    " <r n=\"ctRect\"><d>400 115</d><bkgdColor>0x000000A0</bkgdColor></r>\n"
    " <q n=\"icon1\"><p>45 60 0</p><d>32 32</d><F>0x20</F><Q>6</Q></q>\n"
    " <o n=\"challenge\">\n"
    "  <t n=\"title\"><p>200 16 0</p><g j=\"center\">HudFont</g><c>0xFFD040FF</c></t>\n"
    "  <t n=\"message\"><p>200 48 0</p><g j=\"center\" w=\"360\">HudFont</g></t>\n"
    "  <t n=\"reward\"><p>200 84 0</p><g j=\"center\">HudFont</g></t>\n"
    " </o>\n"
    " <o n=\"boss\">\n"
    "  <t n=\"boss_title\"><p>200 16 0</p><g j=\"center\">HudFont</g><c>0xFF4040FF</c></t>\n"
    "  <t n=\"boss_message\"><p>20 40 0</p><g w=\"360\">HudFont</g></t>\n"
    "  <t n=\"boss_objectives\"><g w=\"360\">HudFont</g></t>\n"
    "  <t n=\"boss_hint\"><p>60 0 0</p><g w=\"360\">HudFont</g></t>\n"
    " </o>\n"
    "</o>\n";

const char* RAGE_SCREEN =
    "<o n=\"banner\">\n"
    " <t n=\"Rage\"><p>320 240 0</p><g j=\"center\" o=\"middle\">HudFont</g>"
    "<t n=\"line2\"><p>0 20 0</p><F>1</F><g j=\"center\" o=\"middle\">HudFont</g></t></t>\n"
    " <q n=\"Head\"><p>320 180 0</p><d>16 16</d><F>0x20</F></q>\n"
    "</o>\n";

// The label names the key "PressStart", which forge_hud_add_strings puts in the string table.
const char* ATTRACT_SCREEN =
    "<o n=\"attract\">\n"
    " <q n=\"Video\"><d>640 480</d><c>0x000000FF</c></q>\n"
    " <t n=\"PressStart\"><p>320 420 0</p><g j=\"center\">HudFont</g><L>PressStart</L></t>\n"
    "</o>\n";

// Describes the texture that add_glyph_texture draws: the same characters in the same order, each
// an equal share of the width.
ForgeFont glyph_font() {
  ForgeFont f;
  f.texture_path = "C:\\art\\hud\\HudGlyphs.tga";
  f.rows = 1;
  f.text_color = 0xFFFFFFFFu;
  for (int c = FORGE_HUD_FIRST_GLYPH; c < FORGE_HUD_FIRST_GLYPH + FORGE_HUD_GLYPHS; c++) {
    const float u = (float)(c - FORGE_HUD_FIRST_GLYPH) / (float)FORGE_HUD_GLYPHS;
    // The glyph covers its cell's full height, 0 to 1. Bearings of 1 on both sides of a width of 8
    // add up to 10 units per character, and the height is 12.
    f.glyphs.push_back(ForgeGlyph{u, u + 1.0f / (float)FORGE_HUD_GLYPHS, 0, 1, 1, 8, 1, 12, (uint8_t)c});
  }
  return f;
}

}  // namespace

// Finds a character from its left edge, the reverse of the division in glyph_font. Adding a half
// before the cut guards against float error: an index that comes back as 2.9999 still gives 3.
char forge_hud_glyph_char(float u_left) {
  return (char)(FORGE_HUD_FIRST_GLYPH + (int)(u_left * (float)FORGE_HUD_GLYPHS + 0.5f));
}

// Writes width times height texels of four bytes each, all the same colour, so rgba must have four
// elements; 32 x 32 makes 4096 bytes.
void forge_hud_add_solid_texture(ForgeBundle* fb, const std::string& name, int width, int height,
                                 const unsigned char rgba[4]) {
  ForgeBytes pixels;
  for (int i = 0; i < width * height; i++)
    for (int k = 0; k < 4; k++) forge_put_u8(&pixels, rgba[k]);
  forge_bundle_add(fb, name, BUNDLE_TEXTURE,
                   forge_texture_ps2_header(TEXTURE_PS2_RGBA32, 0, (uint16_t)width, (uint16_t)height, 0), pixels);
}

// The glyph texture: one cell of FORGE_HUD_CELL_W x FORGE_HUD_CELL_H texels per character, left
// to right in code order; each cell holds the character's 5 x 7 bitmap at twice its size, one
// texel in from the cell's edges, white and opaque on white and clear, so that filtering never
// reaches into the next cell's pixels. The texture's height is the fonts' 16-unit line.
static void add_glyph_texture(ForgeBundle* fb) {
  const int width = FORGE_HUD_GLYPHS * FORGE_HUD_CELL_W, height = FORGE_HUD_CELL_H;
  std::vector<unsigned char> rgba((size_t)width * height * 4, 255);
  // Clears the alpha bytes only. The colour stays white everywhere, so filtering at a glyph's edge
  // fades it without darkening it.
  for (size_t i = 3; i < rgba.size(); i += 4) rgba[i] = 0;
  for (int g = 0; g < FORGE_HUD_GLYPHS; g++) {
    const uint8_t* rows = forge_glyph_bitmap(FORGE_HUD_FIRST_GLYPH + g);
    // Halving x and y draws each bitmap pixel as a 2 x 2 block: columns 0 and 1 test bit 4,
    // columns 8 and 9 test bit 0.
    for (int y = 0; y < 2 * FORGE_GLYPH_BITMAP_H; y++)
      for (int x = 0; x < 2 * FORGE_GLYPH_BITMAP_W; x++)
        if (rows[y / 2] & (0x10 >> (x / 2))) {
          // The added ones are the margin, so a glyph fills columns 1 to 10 and rows 1 to 14 of
          // its cell.
          const size_t at = (size_t)(1 + y) * width + (size_t)(g * FORGE_HUD_CELL_W + 1 + x);
          rgba[at * 4 + 3] = WHITE[3];
        }
  }
  ForgeBytes pixels(rgba.begin(), rgba.end());
  // The entry's name equals the file name, without folder and extension, in the font's texture
  // path.
  forge_bundle_add(fb, "HudGlyphs", BUNDLE_TEXTURE,
                   forge_texture_ps2_header(TEXTURE_PS2_RGBA32, 0, (uint16_t)width, (uint16_t)height, 0), pixels);
}

// Both fonts have the same description and share the one texture; only their names differ.
void forge_hud_add_fonts(ForgeBundle* fb) {
  add_glyph_texture(fb);
  ForgeFont f = glyph_font();
  forge_gui_add_font(fb, "HudFont", f);
  forge_gui_add_font(fb, "PointsBanner", f);
}

void forge_hud_add_screens(ForgeBundle* fb) {
  for (int i = 0; i < 4; i++) {
    char name[32];
    std::snprintf(name, sizeof name, "Hud%d.ifc", i);
    // Documents go through the hostile text hook on their way in, so an active layouts copy
    // changes these screens.
    forge_gui_add_document(fb, name, layout_screen(FORGE_HUD_LAYOUTS[i]));
  }
  forge_gui_add_document(fb, "Clock.ifc", CLOCK_SCREEN);
  forge_gui_add_document(fb, "ChallengeStatus.ifc", CHALLENGE_STATUS_SCREEN);
  forge_gui_add_document(fb, "ChallengeBoss2.ifc", CHALLENGE_BOSS2_SCREEN);
  forge_gui_add_document(fb, "ChallengeText.ifc", CHALLENGE_TEXT_SCREEN);
  forge_gui_add_document(fb, "Rage.ifc", RAGE_SCREEN);
  forge_gui_add_document(fb, "AttractMode.ifc", ATTRACT_SCREEN);
}

// Every monster gets the same plain colour; the name tells them apart, as in "Hud_Bruntle_Head".
void forge_hud_add_head_icons(ForgeBundle* fb, const std::vector<std::string>& monsters) {
  const unsigned char color[4] = {200, 120, 40, 128};
  for (const std::string& m : monsters) forge_hud_add_solid_texture(fb, "Hud_" + m + "_Head", 32, 32, color);
}

void forge_hud_add_strings(ForgeBundle* fb) {
  // Keys and texts are matched by position, so an entry added to one list needs its partner at the
  // same place in the other.
  std::vector<std::string> keys = {"Challenge_Met",      "ChallengeReward", "Reward",
                                   "MonsterRevealed",    "CT_Challenge",    "CT_Challenge_Upgrade",
                                   "ChallengeBossTitle", "ChallengeBoss",   "ChallengeBossObjectives",
                                   "ChallengeBossHint",  "PressStart",      "Gorvath"};
  std::vector<std::string> texts = {"Challenge met!",  "Bonus points",   "Reward:",
                                    "%s revealed!",    "Challenge",      "Upgrade challenge",
                                    "Boss",            "Defeat the boss", "Wreck every part of it",
                                    "Aim for the top", "PRESS START",    "GORVATH!"};
  // The upgrade banner's texts: the upgrade's name and how to use it, for each upgrade bit and
  // for 0 (any other value), and the banner's title.
  for (int bit = 0; bit <= 16; bit = bit ? bit * 2 : 1) {
    // The loop visits 0, 1, 2, 4, 8 and 16, stepping from 0 to 1 by hand because doubling 0 would
    // stay there. Two entries each make 12.
    char key[32], text[48];
    std::snprintf(key, sizeof key, "Upgrade%d", bit);
    std::snprintf(text, sizeof text, "Upgrade %d", bit);
    keys.push_back(key);
    texts.push_back(text);
    std::snprintf(key, sizeof key, "Inst_Upgrade%d", bit);
    std::snprintf(text, sizeof text, "How to use upgrade %d", bit);
    keys.push_back(key);
    texts.push_back(text);
  }
  keys.push_back("MonsterUpgrade");
  texts.push_back("Monster upgrade!");
  // All nine languages get the same texts, so the sample reads alike whichever is selected.
  forge_gui_add_string_table(fb, "HudText", keys, std::vector<std::vector<std::string>>(9, texts));
}

// Each call builds the bundle afresh, so a hostile copy of the fonts or layouts takes effect if it
// is active during the call.
ForgeBytes forge_hud_world_gui_bundle() {
  ForgeBundle fb;
  forge_bundle_init(&fb, 0);
  forge_bundle_string(&fb, "WorldGui");  // string 0 names the bundle, never a texture the overlay draws
  forge_hud_add_fonts(&fb);
  forge_hud_add_screens(&fb);
  forge_hud_add_head_icons(&fb, {"Bruntle"});
  forge_hud_add_strings(&fb);
  forge_menus_add_screens(&fb);
  forge_menus_add_strings(&fb);
  forge_menus_add_textures(&fb);
  return forge_bundle_build(&fb);
}

ForgeBytes forge_hud_common_gui_bundle() {
  ForgeBundle fb;
  forge_bundle_init(&fb, 0);
  // The bundle's name goes in first here too, ahead of the strings the texture entry may add.
  forge_bundle_string(&fb, "CommonGUI");
  const unsigned char color[4] = {40, 160, 220, 128};
  forge_hud_add_solid_texture(&fb, "ChallengeIcon", 32, 32, color);
  return forge_bundle_build(&fb);
}

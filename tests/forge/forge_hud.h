// The HUD's GUI data: its screens ("Hud0.ifc".."Hud3.ifc", "Clock.ifc", "ChallengeStatus.ifc",
// "ChallengeBoss2.ifc", "ChallengeText.ifc", "Rage.ifc", "AttractMode.ifc"), the fonts "HudFont"
// and "PointsBanner" on a white glyph texture, head icons and the HUD's string table.
//
// The two fonts hold the printable ASCII characters on one glyph texture, a row of 12 x 16 texel
// cells each holding the character's 5 x 7 bitmap (tests/forge/forge_glyph_bitmaps.h) in white:
// each glyph is 1 + 8 + 1 units wide and 12 high on 16-unit lines, so a drawn text reads as
// words in its colour; glyph c spans u from (c - 32) / 95 to (c - 31) / 95, so a drawn item can
// be read back as its character.
#pragma once
#include "tests/forge/forge_bundle.h"

#include <string>
#include <vector>

enum : int { FORGE_HUD_FIRST_GLYPH = 32, FORGE_HUD_GLYPHS = 95, FORGE_HUD_CELL_W = 12, FORGE_HUD_CELL_H = 16 };

// The character of a glyph item drawn in these fonts, from its left texture coordinate.
char forge_hud_glyph_char(float u_left);

// Positions of the layout screens, for tests and the sample's pixel checks.
struct ForgeHudLayout {
  float x, y;  // of the view's "group"
};
// The four layout screens' group positions: top-left, top-right, bottom-left, bottom-right.
extern const ForgeHudLayout FORGE_HUD_LAYOUTS[4];
// Within a group: the health bar is 160 x 16 centred at (80, 28); the rage bar 160 x 12
// centred at (80, 46); the score text starts at (20, 60), left and top aligned.
enum : int {
  FORGE_HUD_HEALTH_X = 100,
  FORGE_HUD_HEALTH_Y = 28,
  FORGE_HUD_BAR_WIDTH = 160,
  FORGE_HUD_HEALTH_HEIGHT = 16,
  FORGE_HUD_RAGE_Y = 46,
  FORGE_HUD_RAGE_HEIGHT = 12,
  FORGE_HUD_SCORE_X = 20,
  FORGE_HUD_SCORE_Y = 60,
};
// Colours (0xRRGGBBAA) of the bars and texts.
enum : unsigned {
  FORGE_HUD_HEALTH_COLOR = 0x30E040FFu,
  FORGE_HUD_RAGE_MASK_COLOR = 0x202020C0u,
  FORGE_HUD_SCORE_COLOR = 0xFFFF40FFu,
};

// A texture entry with pixels: width x height of one RGBA colour (alpha 0..128), used size the
// full size.
void forge_hud_add_solid_texture(ForgeBundle* fb, const std::string& name, int width, int height,
                                 const unsigned char rgba[4]);
// The two fonts and their glyph texture "HudGlyphs".
void forge_hud_add_fonts(ForgeBundle* fb);
// The HUD's screens.
void forge_hud_add_screens(ForgeBundle* fb);
// "Hud_<monster>_Head" icons, 32 x 32.
void forge_hud_add_head_icons(ForgeBundle* fb, const std::vector<std::string>& monsters);
// The HUD's texts (English in every language column).
void forge_hud_add_strings(ForgeBundle* fb);

// The world GUI bundle of the sample: fonts, screens, the texts and the head of "Bruntle", with
// the in-game menus' screens, texts and button images (tests/forge/forge_menus.h).
ForgeBytes forge_hud_world_gui_bundle();
// The common GUI bundle of the sample: a challenge icon.
ForgeBytes forge_hud_common_gui_bundle();

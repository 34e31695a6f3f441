/*
 * Writes the main menu and the monster select screen as mark-up strings and packs them into one
 * bundle with the fonts, textures, models and texts they use. Small local functions each return
 * one widget's mark-up, and nested widgets are passed in as the trailing `extra` string, so a
 * screen is built purely by joining strings. Widgets name their texts by key and their pictures by
 * texture name, so a renamed key or texture has to change in the mark-up and in the bundle
 * function alike. The bundle function gathers all texts in two parallel lists before it writes the
 * string table, and builds the bundle last.
 */
#include "tests/forge/forge_shell_screens.h"

#include "tests/forge/forge_frontend_model.h"
#include "tests/forge/forge_gui.h"
#include "tests/forge/forge_hud.h"
#include "tests/forge/forge_shell.h"
#include "tests/forge/forge_shell_pictures.h"
#include "tests/forge/forge_shell_sheet.h"

#include <cstdio>

namespace {

// %g drops trailing zeros, so 60.0f is written as 60, and keeps six significant digits. Two such
// numbers and the tags fit the 64-byte buffer.
std::string pos(float x, float y) {
  char b[64];
  std::snprintf(b, sizeof b, "<p>%g %g 0</p>", x, y);
  return b;
}

std::string size(float w, float h) {
  char b[64];
  std::snprintf(b, sizeof b, "<d>%g %g</d>", w, h);
  return b;
}

// An empty key leaves the <L> element out altogether; such a widget takes its words from a <v> in
// `extra`, or starts without any. `extra` goes inside the element, so it can also hold child
// widgets.
std::string text(const std::string& name, float x, float y, const std::string& key, const std::string& extra = "") {
  return "<t n=\"" + name + "\">" + pos(x, y) + "<g j=\"center\">HudFont</g>" + (key.empty() ? "" : "<L>" + key + "</L>") +
         extra + "</t>";
}

std::string rect(const std::string& name, float x, float y, float w, float h, const std::string& color,
                 const std::string& extra = "") {
  return "<q n=\"" + name + "\">" + pos(x, y) + size(w, h) + "<c>" + color + "</c>" + extra + "</q>";
}

// `y` counts from the list's own position, not the screen's. The value is written out as literal
// text in <v>, not as a string-table key, and the element is there even when the value is empty.
std::string list_entry(const std::string& name, float y, const std::string& value, const std::string& extra = "") {
  return "<t n=\"" + name + "\">" + pos(0, y) + "<g j=\"center\">HudFont</g><v>" + value + "</v>" + extra + "</t>";
}

// One seat's card, 120 x 160, with its front ("monster") and back ("backside") laid over the same
// area. Both highlights start 4 pixels outside the card and are 8 larger each way, which leaves a
// 4-pixel border all round.
std::string card(int seat, float x, float y) {
  const std::string n = std::to_string(seat);
  std::string s = "<o n=\"Player" + n + "\">" + pos(x, y);
  s += "<o n=\"monster\">" + rect("frontHighlight", -4, -4, 128, 168, "0xFFFFFFFF") +
       "<q n=\"base\">" + size(120, 160) + "</q><e n=\"card_effect\" auto=\"false\"></e>" +
       "<q n=\"head\">" + pos(20, 16) + size(80, 80) + "</q>" + "<s n=\"card_model\" mesh=\"" + FORGE_CARD_MODEL +
       "\">" + pos(FORGE_CARD_MODEL_X, FORGE_CARD_MODEL_Y) + "</s>" + text("name", 60, 104, "") + "<o n=\"front_upgrades\">";
  // Squares start at x 14, 34, 54, 74 and 94; the last ends at 106, so the row keeps 14 pixels
  // free on both sides of the card.
  for (int i = 0; i < 5; i++) s += rect("up" + std::to_string(i), 14 + 20 * (float)i, 136, 12, 12, "0xE0C020FF");
  s += "</o></o>";
  // The back carries the <F>1</F> mark that the retro panels use to stay hidden until opened, so a
  // card starts with its front showing.
  s += "<o n=\"backside\"><F>1</F>" + rect("backHighlight", -4, -4, 128, 168, "0xFFFFFFFF") +
       rect("back_base", 0, 0, 120, 160, "0x202838FF") + text("card_back_name", 60, 6, "") +
       "<q n=\"card_back_face\">" + pos(36, 24) + size(48, 48) + "</q>";
  // The sliders lie at y 80, 92 and 104. The last ends at 110, just above the mutation line at
  // 118, so a fourth would run into it.
  for (int i = 0; i < 3; i++)
    s += "<o n=\"ability" + std::to_string(i) + "\">" + pos(10, 80 + 12 * (float)i) + "<sl n=\"slider\">" +
         size(100, 6) + "<barColor>0x40C0E0FF</barColor></sl></o>";
  s += text("mutation", 60, 118, "") + "<o n=\"back_upgrades\">";
  // Same columns as the front's squares. Each holds an 8-pixel star set in by 2, which centres it
  // in the 12-pixel square.
  for (int i = 0; i < 5; i++)
    s += "<q n=\"upgrade" + std::to_string(i) + "\">" + pos(14 + 20 * (float)i, 140) + size(12, 12) +
         rect("star_flat", 2, 2, 8, 8, "0xFFFFFFFF") + "</q>";
  return s + "</o></o></o>";
}

// A button hint: its word centred on x (`letters` long in the glyph font, 10 pixels each) with the
// pad symbol of its button to the left of the word.
std::string hint(const std::string& name, float x, float y, const std::string& key, int letters,
                 const std::string& symbol) {
  // The symbol's x is half the word's width, its own 16 pixels and a gap of 4, all to the left of
  // the word's centre. For SELECT, 6 letters, that is -50: the symbol ends at -34 and the word
  // starts at -30. `letters` counts the displayed text, not the key, so it must follow any change
  // to that text in the bundle's string list.
  return text(name, x, y, key, forge_pad_icon(symbol, -5.0f * (float)letters - 20.0f, 0));
}

// A hint whose word starts at x, its symbol before it, so that hints stacked at one x have their
// symbols in one column (the main menu places the select and profile hints itself: both words
// start where the wider of the two must start to end at x 590).
std::string hint_left(const std::string& name, float x, float y, const std::string& key, const std::string& symbol) {
  // Without the centring attribute x is the word's left edge, so no letter count is needed; -20 is
  // again the 16-pixel symbol and a gap of 4.
  return "<t n=\"" + name + "\">" + pos(x, y) + "<g>HudFont</g><L>" + key + "</L>" + forge_pad_icon(symbol, -20, 0) +
         "</t>";
}

// The select and back hints at the bottom of a panel whose widgets are named with `prefix`.
std::string select_back(const std::string& prefix) {
  // The 6 and 4 are the lengths of SELECT and BACK, the texts behind these two keys.
  return hint(prefix + "_select", 560, 440, "MM_Select", 6, FORGE_PAD_CROSS) +
         hint(prefix + "_back", 80, 440, "MM_Back", 4, FORGE_PAD_CIRCLE);
}

// A play mode's picture centred on (x, 230), tinted by the menu, with the mode's name under it.
std::string mode_icon(const std::string& name, float x, const char* picture, const std::string& key) {
  // The label is a child of the picture, 28 below its centre: half the picture's height is 24,
  // which leaves 4 pixels between them.
  return "<q n=\"" + name + "\">" + pos(x, 230) + size(FORGE_MODE_PICTURE_W, FORGE_MODE_PICTURE_H) + "<Q>6</Q><b>" +
         picture + "</b><t n=\"label\">" + pos(0, 28) + "<g j=\"center\" s=\"0.6\">HudFont</g><c>0xE0E0E0FF</c><L>" +
         key + "</L></t></q>";
}

}  // namespace

// Any ability other than 0 and 1 gives 50, and `monster` is not range checked. Monster 2 gets 60,
// 50 and 50.
float forge_shell_ability(int monster, int ability) {
  return ability == 0 ? 40.0f + 10.0f * (float)monster : ability == 1 ? 60.0f - 5.0f * (float)monster : 50.0f;
}

std::string forge_shell_menu_screen() {
  std::string s = "<o n=\"MainMenu\">\n <DD n=\"frame\">\n";
  s += rect("Title", 120, 40, 400, 60, "0x2060E0FF") + text("Heading", 320, 60, "MainMenu") +
       text("playmode", 320, 130, "PlayMode_Campaign") +
       text("versionInfo", 320, 460, "", "<v>SAMPLE</v><F>1</F>") + "\n";
  // The play modes' panel: the four modes' pictures with their names, then the button hints of
  // that level, which go with it when another panel opens (each panel has its own at the
  // bottom). The menu places "btn_select" and "btn_profile" itself, on their holder's line and
  // one line above. Each hint's first child is its button's symbol; the options screen takes
  // those of "btn_options" and "btn_retro" for its graphics button.
  s += "<o n=\"icons\">" + mode_icon("campaign", 140, FORGE_MODE_CAMPAIGN, "PlayMode_Campaign") +
       mode_icon("kingofcity", 260, FORGE_MODE_KING_CITY, "PlayMode_KingOfTheCity") +
       mode_icon("kingofworld", 380, FORGE_MODE_KING_WORLD, "PlayMode_KingOfTheWorld") +
       mode_icon("timedrun", 500, FORGE_MODE_TIMED_RUN, "PlayMode_TimedRun") + "<o n=\"mm_hints\">" + pos(0, 440) +
       hint_left("btn_select", 0, 0, "MM_Select", FORGE_PAD_CROSS) +
       hint_left("btn_profile", 0, -20, "MM_Profile", FORGE_PAD_CIRCLE) + "</o>" +
       hint_left("btn_retro", 45, 440, "MM_Retro", FORGE_PAD_SQUARE) +
       hint_left("btn_options", 45, 420, "MM_Options", FORGE_PAD_TRIANGLE) + "</o>\n";
  // The entries' y values step by 24, the same as the list's <sp>, so change both together. The 3
  // and 4 player entries start hidden. The entry names are also the names of the seat layouts on
  // the monster select screen.
  s += "<o n=\"NumPlayers\">" + text("np_title", 320, 170, "MainMenu_Players") +
       "<lb n=\"np_selection\">" + pos(320, 210) + "<sp>24</sp><c highlight=\"1\">0xFFFF40FF</c><c normal=\"1\">0xFFFFFFFF</c>" +
       list_entry("1 Player", 0, "1 PLAYER") + list_entry("2 Player", 24, "2 PLAYERS") +
       list_entry("3 Player", 48, "3 PLAYERS", "<F>1</F>") + list_entry("4 Player", 72, "4 PLAYERS", "<F>1</F>") +
       "</lb>" + select_back("np") + "</o>\n";
  s += "<o n=\"NumBots\">" + text("nb_title", 320, 170, "") + "<lb n=\"nb_selection\">" + pos(320, 210) +
       "<sp>24</sp><c highlight=\"1\">0xFFFF40FF</c><c normal=\"1\">0xFFFFFFFF</c>";
  // The entries' own values are empty; the words belong in the "computer" child, 60 pixels to the
  // right.
  for (int k = 0; k < 4; k++)
    s += list_entry("bots" + std::to_string(k), 24 * (float)k, "", "<t n=\"computer\">" + pos(60, 0) + "<g>HudFont</g></t>");
  s += "</lb>" + select_back("nb") + "</o>\n";
  // Both panels name their hints with the "nb" prefix that the NumBots panel also uses, so these
  // names are unique only within a panel. The picture groups of a panel all cover the same area.
  for (int ntsc = 0; ntsc < 2; ntsc++) {
    // Hidden until opened: the menu uses one of the two and never touches the other.
    s += std::string("<o n=\"") + (ntsc ? "RetroGamesNTSC" : "RetroGames") + "\"><F>1</F>" +
         text("rg_title", 320, 170, "MM_RetroGames") +
         "<o n=\"rg_gorvath1\">" + rect("rg1", 220, 220, 200, 100, "0xA04040FF") + "</o>" +
         "<o n=\"rg_gorvath2\">" + rect("rg2", 220, 220, 200, 100, "0x40A040FF") + "</o>";
    if (ntsc) s += "<o n=\"Tipoffs_Vaultix_logo\">" + rect("rg3", 220, 220, 200, 100, "0x4040A0FF") + "</o>";
    s += select_back("nb") + "</o>\n";
  }
  s += "<o n=\"CheatMenu\">";
  // Each wheel stacks its ten digits on one spot. The greys alternate with odd and even, so
  // neighbouring digits differ, including 9 and 0 where the wheel wraps.
  for (int w = 0; w < 6; w++) {
    s += "<o n=\"wheel" + std::to_string(w) + "\">" + pos(170 + 50 * (float)w, 220);
    for (int d = 0; d < 10; d++) s += rect("digit" + std::to_string(d), 0, 0, 40, 50, d % 2 ? "0x606060FF" : "0x909090FF");
    s += "</o>";
  }
  // The selector starts around the first wheel, 2 pixels larger on every side. The numbers are
  // centred on the wheels: 170 + 20 = 190 for the first, then 50 further for each.
  s += rect("cheat_selector", 168, 218, 44, 54, "0xFFFF4080") + "<o n=\"cmNumbers\">";
  for (int w = 0; w < 6; w++) s += text("num" + std::to_string(w), 190 + 50 * (float)w, 236, "", "<v>0</v>");
  s += "</o>" + select_back("cb") + "</o>\n";
  return s + " </DD>\n</o>\n";
}

std::string forge_shell_monster_select_screen() {
  std::string s = "<o n=\"MonsterSelect\">\n <DD n=\"frame\">\n";
  s += text("play_mode", 320, 20, "PlayMode_Campaign") + text("nb_select", 560, 440, "MS_Select") +
       text("nb_back", 80, 440, "MS_Back") + text("nb_flip", 240, 440, "MS_Flip") +
       text("nb_cardsheet", 400, 440, "MS_Sheet") + text("nb_loadmonsters", 320, 460, "MS_LoadMonsters") + "\n";
  s += "<o n=\"P1Load\">" + rect("p1_rect", 160, 180, 320, 80, "0x000000C0") + text("p1_text", 320, 210, "MS_P1_Profile") +
       "</o>\n";
  for (int p = 1; p <= 4; p++) {
    s += "<o n=\"" + std::to_string(p) + " Player\">" + text("np_title", 320, 44, "");
    // Four cards need the tighter spacing: at 170 the first would start at x 5 and its left arrow
    // at -9, off the screen. At 150 it starts at 35 and the last card ends at 605.
    const float spacing = p == 4 ? 150.0f : 170.0f;
    for (int k = 0; k < p; k++) {
      // Offsets from the middle seat keep the row centred on 320, and the 60 turns a card's centre
      // into its left edge. Two players give 175 and 345.
      const float x = 320.0f + ((float)k - (float)(p - 1) / 2.0f) * spacing - 60.0f;
      // Cards and player ids are numbered from 0, arrows and layouts from 1. The arrows are
      // siblings of the card, so they use screen coordinates; each starts or ends where the card's
      // 4-pixel highlight does.
      s += card(k, x, 130) + "<o n=\"P" + std::to_string(k + 1) + "_Arrows\">" + rect("left", x - 14, 200, 10, 20, "0xFFFFFFFF") +
           rect("right", x + 124, 200, 10, 20, "0xFFFFFFFF") + "</o>" + text("playerId" + std::to_string(k), x + 60, 300, "");
    }
    s += "</o>\n";
  }
  return s + " </DD>\n</o>\n";
}

ForgeBytes forge_shell_screens_bundle(const std::vector<std::string>& monsters,
                                      const std::vector<ForgeShellDocument>& more,
                                      const std::vector<ForgeShellCity>& globe_cities, void (*add)(ForgeBundle*)) {
  ForgeBundle fb;
  forge_bundle_init(&fb, 0);
  forge_bundle_string(&fb, "Shell");
  forge_hud_add_fonts(&fb);
  const unsigned char white[4] = {255, 255, 255, 128};
  forge_hud_add_solid_texture(&fb, "ShellWhite", 8, 8, white);
  // Splits 0xRRGGBBAA from the top byte down by shifting, so the result does not depend on the
  // machine's byte order: 0x304878FF gives 30, 48, 78, FF.
  auto rgba = [](unsigned c, unsigned char out[4]) {
    for (int k = 0; k < 4; k++) out[k] = (unsigned char)(c >> (24 - 8 * k));
  };
  unsigned char color[4];
  rgba(FORGE_CARD_BASE_COLOR, color);
  for (int seat = 0; seat < 4; seat++) forge_hud_add_solid_texture(&fb, "Card_base_" + std::to_string(seat), 16, 16, color);
  // The cards' 3-D model (PS2 colour bytes: 128 is full) and the city select's globe.
  rgba(FORGE_CARD_MODEL_COLOR, color);
  // Halving maps the 0-255 range to that scale: D0, 40, C0 becomes 104, 32, 96. Alpha is set
  // directly, as half of 255 would round down to 127.
  const unsigned char model_color[4] = {(unsigned char)(color[0] / 2), (unsigned char)(color[1] / 2),
                                        (unsigned char)(color[2] / 2), 128};
  forge_frontend_card_model(&fb, FORGE_CARD_MODEL, FORGE_CARD_MODEL_HALF, FORGE_CARD_MODEL_DEPTH, model_color);
  // Names and places are matched by index. Without cities no globe goes into the bundle.
  if (!globe_cities.empty()) {
    std::vector<std::string> names;
    std::vector<std::vector<float>> places;
    for (const ForgeShellCity& c : globe_cities) {
      names.push_back(c.name);
      places.push_back(c.globe);
    }
    forge_frontend_globe(&fb, FORGE_GLOBE_MODEL, names, places);
  }
  // Key i takes its text from value i, so an entry added or removed here must change at the same
  // position in both lists, or all later texts shift.
  std::vector<std::string> keys = {"PressStart", "MainMenu", "Loading", "PlayMode_Campaign", "PlayMode_KingOfTheCity",
                                   "PlayMode_KingOfTheWorld", "PlayMode_TimedRun", "MainMenu_Players", "MainMenu_2Player",
                                   "MainMenu_3Player", "MainMenu_4Player", "MM_Select", "MM_Back", "MM_Profile",
                                   "MM_Retro", "MM_Options", "MM_RetroGames", "MS_Select", "MS_Back", "MS_Flip", "MS_Sheet",
                                   "MS_LoadMonsters", "MS_P1_Profile", "MS_P1_Profile_NoProfile", "MS_MUTATION:"};
  std::vector<std::string> values = {"PRESS START", "MAIN MENU", "LOADING", "CAMPAIGN", "KING OF THE CITY",
                                     "KING OF THE WORLD", "TIMED RUN", "HOW MANY PLAYERS?", "2 PLAYERS: PEOPLE",
                                     "3 PLAYERS: PEOPLE", "4 PLAYERS: PEOPLE", "SELECT", "BACK", "PROFILE", "RETRO",
                                     "OPTIONS", "RETRO GAMES", "SELECT", "BACK", "FLIP", "SHEET", "LOAD MONSTERS",
                                     "P1 PROFILE", "P1 NO PROFILE", "MUTATION:"};
  // The monster's plain name serves as the key of its displayed name, and the same name is the
  // stem of its two textures and its mutation key.
  for (const std::string& m : monsters) {
    rgba(FORGE_CARD_BODY_COLOR, color);
    forge_hud_add_solid_texture(&fb, m + "_Body", 16, 16, color);
    rgba(FORGE_CARD_HEAD_COLOR, color);
    forge_hud_add_solid_texture(&fb, m + "_Head", 16, 16, color);
    std::string upper;
    // Only a to z change; digits, spaces and other bytes pass through as they are, whatever the
    // locale.
    for (char c : m) upper += (char)(c >= 'a' && c <= 'z' ? c - 32 : c);
    keys.push_back(m);
    values.push_back(upper);
    keys.push_back("MS_MUTATION_" + m);
    values.push_back("STONE SKIN");
  }
  forge_shell_city_strings(&keys, &values, globe_cities);
  forge_shell_sheet_strings(&keys, &values);
  forge_shell_sheet_add_textures(&fb);
  forge_shell_add_pictures(&fb);
  // The lists must be complete by now, since texts appended later would not reach the table. The
  // same values are given nine times over, so each of the nine lists reads alike.
  forge_gui_add_string_table(&fb, "ShellText", keys, std::vector<std::vector<std::string>>(9, values));
  forge_gui_add_document(&fb, "AttractMode.ifc", forge_shell_attract_screen());
  forge_gui_add_document(&fb, "MainMenu.ifc", forge_shell_menu_screen());
  forge_gui_add_document(&fb, "MonsterSelect.ifc", forge_shell_monster_select_screen());
  for (const ForgeShellDocument& d : more) forge_gui_add_document(&fb, d.first, d.second);
  // Runs after all the other items and before the build, so that what it adds is still included.
  if (add) add(&fb);
  return forge_bundle_build(&fb);
}

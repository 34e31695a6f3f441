/*
 * Builds the bundles of the game's shell: menu, loading, victory and memory card screens, and the
 * monster and city data. The screen functions return markup text, which forge_shell_bundle packs
 * with the fonts, a white texture and a string table. In the markup a v element holds the text
 * itself and an L element a key of that table, so each key must be built in or passed in as an
 * extra string. forge_shell_files puts the results together as archive files.
 */
#include "tests/forge/forge_shell.h"

#include "data/bundle.h"
#include "data/texture.h"
#include "tests/forge/forge_gui.h"
#include "tests/forge/forge_hud.h"
#include "tests/forge/forge_props.h"
#include "tests/forge/forge_shell_city.h"
#include "tests/forge/forge_shell_options.h"
#include "tests/forge/forge_shell_screens.h"
#include "tests/forge/forge_shell_sheet.h"
#include "tests/forge/forge_texture.h"

namespace {

// Alpha is on the PS2 scale, where 128 is opaque.
const unsigned char WHITE[4] = {255, 255, 255, 128};

// A monster's abilities are forge_shell_ability's, or all `rating` when it is given.
void add_list(ForgeProps* fp, const std::string& set_name, const std::string& kind, const std::string& key,
              const std::vector<std::string>& names, const float* rating = nullptr) {
  // The list is a top-level set, while its entries are nested sets that are reached through the
  // references added below.
  int list = forge_props_add_set(fp, set_name);
  for (size_t i = 0; i < names.size(); i++) {
    const std::string entry = kind + std::to_string(i);
    int set = forge_props_add_set(fp, entry, 0);
    forge_props_string(fp, set, key, names[i]);
    // Only monsters carry abilities. A given rating is used for all three; otherwise each comes
    // from the monster's place in the list.
    if (kind == "Monster")
      for (int a = 0; a < 3; a++)
        forge_props_float(fp, set, a == 0 ? "Climb" : a == 1 ? "Jump" : "Run",
                          rating ? *rating : forge_shell_ability((int)i, a));
    // For kind "Monster" the first entry's set is "Monster0" and the reference to it
    // "Monster|Monster0".
    forge_props_ref(fp, list, kind + "|" + entry, set);
  }
  // The count is stored under this key whatever the kind is. An empty list still gets its set,
  // with a count of 0.
  forge_props_int(fp, list, "NumMonsters", (int32_t)names.size());
}

}  // namespace

ForgeBytes forge_shell_data(const std::vector<std::string>& monsters, const std::vector<std::string>& cities,
                            int big_endian) {
  std::vector<ForgeShellCity> places;
  // The place in the list is passed along with the name, so reordering the cities can change their
  // descriptions.
  for (size_t i = 0; i < cities.size(); i++) places.push_back(forge_shell_city(cities[i], (int)i));
  return forge_shell_data_places(monsters, places, big_endian);
}

ForgeBytes forge_shell_data_places(const std::vector<std::string>& monsters, const std::vector<ForgeShellCity>& cities,
                                   int big_endian, const float* rating) {
  ForgeProps fp;
  add_list(&fp, "MonsterData", "Monster", "Name", monsters, rating);
  // Without cities there is no "CityData" set at all, while "MonsterData" is written even when it
  // is empty.
  if (!cities.empty()) {
    const int list = forge_props_add_set(&fp, "CityData");
    for (size_t i = 0; i < cities.size(); i++) forge_shell_add_city(&fp, list, (int)i, cities[i]);
  }
  ForgeBundle fb;
  forge_bundle_init(&fb, big_endian);
  forge_props_add_to_bundle(&fb, &fp, "props");
  return forge_bundle_build(&fb);
}

ForgeBytes forge_shell_bundle(const std::vector<ForgeShellDocument>& documents, int big_endian,
                              const std::vector<ForgeShellDocument>& strings) {
  ForgeBundle fb;
  forge_bundle_init(&fb, big_endian);
  forge_bundle_string(&fb, "Shell");
  forge_hud_add_fonts(&fb);
  forge_hud_add_solid_texture(&fb, "ShellWhite", 8, 8, WHITE);
  for (const ForgeShellDocument& d : documents) forge_gui_add_document(&fb, d.first, d.second);
  // The two lists run in parallel: the text of keys[i] is values[i]. Anything added to one needs
  // its partner in the other.
  std::vector<std::string> keys = {"PressStart", "MainMenu", "Loading"};
  std::vector<std::string> values = {"PRESS START", "MAIN MENU", "LOADING"};
  forge_shell_city_strings(&keys, &values);
  // Extra strings go behind the built-in ones. A key that is already there is not replaced but
  // added a second time.
  for (const ForgeShellDocument& kv : strings) {
    keys.push_back(kv.first);
    values.push_back(kv.second);
  }
  // The table gets nine equal copies of the texts, so whichever of the nine is read gives the same
  // words.
  forge_gui_add_string_table(&fb, "ShellText", keys, std::vector<std::vector<std::string>>(9, values));
  return forge_bundle_build(&fb);
}

// The "Video" quad lies 4 units inside its frame on every side: the frame spans x 108 to 532 and
// the video 112 to 528, both centred on 320. Its size of 416 x 312 has the 4:3 shape of the 640 x
// 480 screen. Move or resize the two together.
std::string forge_shell_attract_screen() {
  // The title over the movie screen: the movies play in the framed "Video" below it, which is
  // black between them, and "PRESS START" sits under the frame.
  return "<o n=\"AttractMode\">\n"
         " <DD n=\"frame\">\n"
         "  <t n=\"Title\"><p>320 14 0</p><m>2.5</m><g j=\"center\">HudFont</g><c>0xE08020FF</c><v>WRECKHOLD</v></t>\n"
         "  <t n=\"Subtitle\"><p>320 62 0</p><g j=\"center\">HudFont</g><v>THE SAMPLE GAME</v></t>\n"
         "  <q n=\"VideoFrame\"><p>108 92 0</p><d>424 320</d><c>0x505868FF</c></q>\n"
         "  <q n=\"Video\"><p>112 96 0</p><d>416 312</d><c>0x000000FF</c></q>\n"
         "  <t n=\"PressStart\"><p>320 430 0</p><g j=\"center\">HudFont</g><L>PressStart</L></t>\n"
         " </DD>\n"
         "</o>\n";
}

std::string forge_shell_main_menu_screen() {
  // Both quads are centred on x 320, as the heading is: 120 + 400 / 2 and 200 + 240 / 2.
  return "<o n=\"MainMenu\">\n"
         " <DD n=\"frame\">\n"
         "  <q n=\"Title\"><p>120 40 0</p><d>400 60</d><c>0x2060E0FF</c></q>\n"
         "  <t n=\"Heading\"><p>320 60 0</p><g j=\"center\">HudFont</g><L>MainMenu</L></t>\n"
         "  <q n=\"campaign\"><p>200 200 0</p><d>240 30</d><c>0x808080FF</c></q>\n"
         " </DD>\n"
         "</o>\n";
}

std::string forge_shell_loading_screen(int no_intro) {
  // A non-zero no_intro adds an empty "bNoIntro" object inside the frame; its presence is the
  // whole message. The brackets around the choice are needed because + binds tighter than ?:, and
  // the leading std::string lets the pieces be joined with +.
  return std::string("<o n=\"Loading\">\n"
                     " <DD n=\"frame\">\n"
                     "  <q n=\"loading_fill\"><d>640 480</d><c>0x101010FF</c></q>\n"
                     "  <q n=\"loading_image\"><d>64 48</d><Q>6</Q><c>0x30C050FF</c></q>\n"
                     "  <t n=\"loading_text\"><p>320 440 0</p><g j=\"center\">HudFont</g><L>Loading</L></t>\n"
                     "  <t n=\"DotsText\"><p>400 440 0</p><g>HudFont</g></t>\n") +
         (no_intro ? "  <o n=\"bNoIntro\"></o>\n" : "") +
         " </DD>\n"
         "</o>\n";
}

// The name is put into the markup as written, so it must not contain characters that the markup
// uses, such as an opening angle bracket. FORGE_SHELL_LOADING_PICTURE is joined to the text around
// it by the compiler and so has to remain a string literal macro.
std::string forge_shell_city_loading_screen(const std::string& shown_name) {
  // The city's name over its picture, which slides and turns in to the middle at twice its size.
  return "<o n=\"Loading\">\n"
         " <DD n=\"frame\">\n"
         "  <q n=\"loading_fill\"><d>640 480</d><c>0x101010FF</c></q>\n"
         "  <t n=\"CityName\"><p>320 40 0</p><m>2.5</m><g j=\"center\">HudFont</g><c>0xE08020FF</c><v>" +
         shown_name + "</v></t>\n"
         "  <q n=\"loading_image\"><d>120 90</d><Q>6</Q><b>" FORGE_SHELL_LOADING_PICTURE "</b><c>0xFFFFFFFF</c></q>\n"
         "  <t n=\"loading_text\"><p>320 440 0</p><g j=\"center\">HudFont</g><L>Loading</L></t>\n"
         "  <t n=\"DotsText\"><p>400 440 0</p><g>HudFont</g></t>\n"
         " </DD>\n"
         "</o>\n";
}

// Unlike forge_shell_bundle, this adds no fonts or string table of its own, only the picture and
// the screen that shows it.
ForgeBytes forge_shell_city_loading_bundle(const std::string& shown_name) {
  ForgeBundle fb;
  forge_bundle_init(&fb, 0);
  forge_bundle_string(&fb, "Shell");
  // A skyline at dusk, 64 x 48: towers of several heights with rows of lit windows.
  const int w = 64, h = 48;
  // One entry for each 8 columns of the picture: 64 / 8 = 8. A wider picture needs more entries,
  // or tower would run past the end. Rows count from the top, so a smaller number is a taller
  // tower.
  const int tops[8] = {30, 18, 24, 10, 22, 14, 28, 20};  // each tower's top row, 8 columns wide
  ForgeBytes pixels;
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      const int tower = x / 8, in = x % 8;
      // The sky before any tower is drawn over it: it goes from (40, 40, 110) in the top row to
      // (134, 63, 63) in row 47. With 48 rows each channel stays within a byte.
      unsigned char c[4] = {(unsigned char)(40 + 2 * y), (unsigned char)(40 + y / 2), (unsigned char)(110 - y), 128};
      // Column 0 of each tower keeps the sky colour, which leaves a gap one pixel wide between
      // neighbours.
      if (in > 0 && y >= tops[tower]) {
        // Windows lie in odd columns of every third row, starting at least two rows below the
        // tower's top; the last test leaves some of them dark. In the first tower, with its top at
        // 30, x 1 and y 34 is lit (7 + 102 = 109, remainder 4), while x 7 and y 37 is dark (49 +
        // 111 = 160, remainder 0).
        const int lit = in % 2 == 1 && y % 3 == 1 && y > tops[tower] + 1 && (x * 7 + y * 3) % 5 != 0;
        const unsigned char tower_rgb[3] = {30, 32, 44}, window_rgb[3] = {230, 200, 90};
        for (int k = 0; k < 3; k++) c[k] = lit ? window_rgb[k] : tower_rgb[k];
      }
      // Four bytes a pixel, row by row from the top, make 64 * 48 * 4 = 12288 bytes, which has to
      // agree with the size and format in the texture header below.
      for (unsigned char v : c) forge_put_u8(&pixels, v);
    }
  // The item's name is the one the screen's "loading_image" refers to, so both use the same macro.
  forge_bundle_add(&fb, FORGE_SHELL_LOADING_PICTURE, BUNDLE_TEXTURE,
                   forge_texture_ps2_header(TEXTURE_PS2_RGBA32, 0, (uint16_t)w, (uint16_t)h, 0), pixels);
  forge_gui_add_document(&fb, "loading.ifc", forge_shell_city_loading_screen(shown_name));
  return forge_bundle_build(&fb);
}

std::string forge_shell_victory_screen() {
  // Here "Video" covers the whole 640 x 480 frame, unlike the framed one of the attract screen.
  return "<o n=\"Victory\">\n"
         " <DD n=\"frame\">\n"
         "  <q n=\"Video\"><d>640 480</d><c>0x000000FF</c></q>\n"
         "  <t n=\"PressStart\"><p>320 420 0</p><g j=\"center\">HudFont</g><L>PressStart</L></t>\n"
         " </DD>\n"
         "</o>\n";
}

// The message box spans x 100 to 540 and y 180 to 300, so its middle is at 320, 240; the positions
// of the texts in it count from its corner. Title, message and button texts are left blank here.
// The one key used, "mcNewProfile", is not built into forge_shell_bundle, so this screen needs
// forge_shell_memory_card_strings beside it.
std::string forge_shell_memory_card_screen() {
  // Everything sits in a 640 x 480 frame; the boxes are centred on the screen.
  return "<o n=\"MemoryCard\">\n"
         " <DD n=\"frame\">\n"
         "  <q n=\"background_quad\"><d>640 480</d><c>0x000000FF</c></q>\n"
         "  <e n=\"SaveIcon\" edf=\"SaveIcon\" auto=\"false\"><p>560 400 0</p></e>\n"
         "  <e n=\"AutoSaveIcon\" edf=\"SaveIcon\" auto=\"false\"><p>560 400 0</p></e>\n"
         "  <o n=\"profiles\">\n"
         "   <t n=\"profile_id\"><p>80 100 0</p><g>HudFont</g></t>\n"
         "   <t n=\"profile_name\"><p>120 100 0</p><g>HudFont</g></t>\n"
         "   <q n=\"profile_bar\"><d>300 20</d><c>0x3050C0FF</c></q>\n"
         "   <DD n=\"profile_list\">\n"
         "    <t n=\"new\"><p>100 140 0</p><g>HudFont</g><L>mcNewProfile</L></t>\n"
         "    <t n=\"entry1\"><p>100 160 0</p><g>HudFont</g><t n=\"loc\"><g>HudFont</g></t></t>\n"
         "   </DD>\n"
         "   <q n=\"profile_arrow_up\"><p>400 130 0</p><d>16 8</d><c>0xFFFFFFFF</c></q>\n"
         "   <q n=\"profile_arrow_down\"><p>400 300 0</p><d>16 8</d><c>0xFFFFFFFF</c></q>\n"
         "  </o>\n"
         "  <o n=\"keyboard\">\n"
         "   <t n=\"profile_id\"><p>80 100 0</p><g>HudFont</g></t>\n"
         "   <t n=\"profile_name\"><p>120 100 0</p><g>HudFont</g></t>\n"
         "   <q n=\"caret\"><d>2 16</d><c>0xFFFFFFFF</c></q>\n"
         "  </o>\n"
         "  <o n=\"messages\">\n"
         "   <q n=\"message_rect\"><p>100 180 0</p><d>440 120</d><c>0x202020FF</c>\n"
         "    <t n=\"message_title\"><p>20 10 0</p><g>HudFont</g></t>\n"
         "    <t n=\"message_text\"><p>20 40 0</p><g>HudFont</g></t>\n"
         "    <q n=\"bottom_bar\"><d>440 4</d><c>0xFFFFFFFF</c></q>\n"
         "    <o n=\"button_group\">\n"
         "     <t n=\"btn_select\"><p>20 10 0</p><g>HudFont</g></t>\n"
         "     <t n=\"btn_cancel\"><p>160 10 0</p><g>HudFont</g></t>\n"
         "     <t n=\"btn_button0\"><p>300 10 0</p><g>HudFont</g></t>\n"
         "    </o>\n"
         "   </q>\n"
         "  </o>\n"
         " </DD>\n"
         "</o>\n";
}

std::vector<ForgeShellDocument> forge_shell_memory_card_strings() {
  // Each pair is a key and its text. The "(NoProfile)" ending is part of the key, which makes
  // those separate entries beside the plain ones. The %d in "mcNoSpace" is the place for a number,
  // so a new wording has to keep it.
  return {{"mcNewProfile", "NEW PROFILE"},
          {"mcWarnContinueTitle", "AUTOSAVE"},
          {"mcWarnAutosave", "THE GAME SAVES YOUR PROGRESS BY ITSELF."},
          {"mcWarnContinue", "PROGRESS SINCE THE SAVE WILL BE LOST."},
          {"mcWarnContinueTitle (NoProfile)", "NO PROFILE"},
          {"mcWarnContinue (NoProfile)", "WITHOUT A PROFILE NOTHING IS SAVED."},
          {"mcLoadingTitle", "LOADING"},
          {"mcLoading", "LOADING THE PROFILE..."},
          {"mcCheckingTitle", "CHECKING"},
          {"mcChecking", "CHECKING THE MEMORY CARD..."},
          {"mcSavingTitle", "SAVING"},
          {"mcSaving", "SAVING THE PROFILE..."},
          {"mcErrorTitle", "MEMORY CARD ERROR"},
          {"mcRemovedOnLoad", "THE CARD WAS REMOVED WHILE LOADING."},
          {"mcGeneralIOError", "THE PROFILE COULD NOT BE WRITTEN."},
          {"mcNoSpace", "NO ROOM: A PROFILE NEEDS %d KB."},
          {"mcCorruptTitle", "DAMAGED PROFILE"},
          {"mcCorrupt", "THE SAVED PROFILE IS DAMAGED."},
          {"mcDuplicate", "A PROFILE OF THIS NAME EXISTS."},
          {"mcConfirmOverwriteTitle", "OVERWRITE"},
          {"mcConfirmOverwrite", "REPLACE THE SAVED PROFILE?"},
          {"MC_BUTTON_RETRY", "RETRY"},
          {"MC_BUTTON_DONTSAVE", "DON'T SAVE"},
          {"MC_BUTTON_CONTINUE", "CONTINUE"},
          {"MC_BUTTON_CANCEL", "CANCEL"},
          {"MC_BUTTON_OVERWRITE", "OVERWRITE"},
          {"MC_BUTTON_BACK", "BACK"},
          {"MC_BUTTON_NO", "NO"},
          {"MC_BUTTON_YES", "YES"}};
}

// Appends five files and leaves those already in the list alone. The add_to_shell callback is
// handed on for "Shell.bdp" only.
void forge_shell_files(std::vector<ForgeArchiveFile>* files, const std::vector<std::string>& monsters,
                       const std::vector<std::string>& cities, void (*add_to_shell)(ForgeBundle*)) {
  std::vector<ForgeShellCity> places;
  // The same names and places in the list are used by forge_shell_data below, so the city
  // descriptions in "Shell.bdp" and "ShellData.bdp" agree. A change to how they are made here must
  // be made there too.
  for (size_t i = 0; i < cities.size(); i++) places.push_back(forge_shell_city(cities[i], (int)i));
  files->push_back({"Shell.bdp", forge_shell_screens_bundle(monsters,
                                                            {{"CitySelect.ifc", forge_shell_city_select_screen(cities)},
                                                             {"Options.ifc", forge_shell_options_screen()},
                                                             {"MonsterSheet.ifc", forge_shell_monster_sheet_screen()}},
                                                            places, add_to_shell)});
  files->push_back({"ShellData.bdp", forge_shell_data(monsters, cities)});
  files->push_back({"Loading.bdp", forge_shell_bundle({{"loading_shell.ifc", forge_shell_loading_screen(0)}})});
  files->push_back({"VShell.bdp", forge_shell_bundle({{"Victory.ifc", forge_shell_victory_screen()}})});
  // The 0 keeps the bundle little-endian and is spelled out only to reach the strings parameter
  // behind it.
  files->push_back({"MemoryCard.bdp", forge_shell_bundle({{"MemoryCard.ifc", forge_shell_memory_card_screen()}}, 0,
                                                         forge_shell_memory_card_strings())});
}

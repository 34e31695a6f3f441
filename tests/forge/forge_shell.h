// The front-end shell's game data: "ShellData.bdp" with the monster and city lists, "Shell.bdp"
// with the screen documents, "Loading.bdp" with the fallback loading screen, a city's own
// "Loading_<city>.bdp", and "VShell.bdp" with the victory screen. The documents draw in the HUD's
// glyph font ("HudFont", tests/forge/forge_hud.h) and put their widgets in pixels inside a
// backdrop at (0, 0).
#pragma once
#include "tests/forge/forge_archive.h"
#include "tests/forge/forge_bundle.h"
#include "tests/forge/forge_shell_city.h"

#include <string>
#include <utility>
#include <vector>

// Colours (0xRRGGBBAA) and places of the sample screens, for pixel checks.
enum : unsigned {
  FORGE_SHELL_ATTRACT_TITLE_COLOR = 0xE08020FFu,  // "Title": its text, centred on x 320 from y 14
  FORGE_SHELL_MENU_TITLE_COLOR = 0x2060E0FFu,     // "Title": 400 x 60 at (120, 40)
  FORGE_SHELL_LOADING_COLOR = 0x30C050FFu,        // "loading_image": 64 x 48, centred
};

// A document's name and mark-up.
typedef std::pair<std::string, std::string> ForgeShellDocument;

// "ShellData": "MonsterData" with "Monster|Monster%d" sets named by "Name" with the abilities
// "Climb", "Jump" and "Run" (forge_shell_ability), "CityData" with
// "City|City%d" sets named by "City" (none without cities).
ForgeBytes forge_shell_data(const std::vector<std::string>& monsters, const std::vector<std::string>& cities,
                            int big_endian = 0);
// The same with each city's globe place and campaign night given, and with every monster's
// "Climb", "Jump" and "Run" all `rating` when it is given.
ForgeBytes forge_shell_data_places(const std::vector<std::string>& monsters, const std::vector<ForgeShellCity>& cities,
                                   int big_endian = 0, const float* rating = nullptr);
// A shell bundle holding the glyph font, a white texture "ShellWhite", the documents and a string
// table with the common texts and the given (key, text) pairs.
ForgeBytes forge_shell_bundle(const std::vector<ForgeShellDocument>& documents, int big_endian = 0,
                              const std::vector<ForgeShellDocument>& strings = {});

// The sample screens' mark-up.
std::string forge_shell_attract_screen();
std::string forge_shell_main_menu_screen();
// A loading screen; with `no_intro` it holds the "bNoIntro" widget.
std::string forge_shell_loading_screen(int no_intro);
std::string forge_shell_victory_screen();
// A city's own loading screen: its name at the top in the title's orange (scaled 2.5 from y 40)
// and its picture ("loading_image", 120 x 90, the texture FORGE_SHELL_LOADING_PICTURE).
#define FORGE_SHELL_LOADING_PICTURE "LoadingPicture"
std::string forge_shell_city_loading_screen(const std::string& shown_name);
// "Loading_<city>.bdp" of that screen: "loading.ifc" and the picture, a skyline at dusk.
ForgeBytes forge_shell_city_loading_bundle(const std::string& shown_name);
// The memory-card dialog: list, keyboard and message panels with the widgets the dialog looks up.
std::string forge_shell_memory_card_screen();
// The memory-card dialog's texts (titles, messages and buttons), as (key, text) pairs.
std::vector<ForgeShellDocument> forge_shell_memory_card_strings();

// The shell files of the sample: "Shell.bdp" (tests/forge/forge_shell_screens.h), "ShellData.bdp"
// (the monsters and cities given), "Loading.bdp" and "VShell.bdp". "CommonGUI.bdp" is the
// HUD's (tests/forge/forge_hud.h). `add_to_shell` (when given) puts more items into "Shell.bdp".
void forge_shell_files(std::vector<ForgeArchiveFile>* files, const std::vector<std::string>& monsters,
                       const std::vector<std::string>& cities, void (*add_to_shell)(ForgeBundle*) = nullptr);

// The in-game menus' GUI data: the pause screen "Pause.ifc", the eight results screens
// ("GameOver.ifc", "Results.ifc", "LevelResults.ifc", "WorldResults.ifc", "KingBlockResults.ifc",
// "KingCityResults.ifc", "KingWorldResults.ifc", "TimedRunResults.ifc"), the two controller
// button images, the results' orange band and the menus' texts, all in the HUD's font "HudFont".
#pragma once
#include "hud/ingame_menu.h"
#include "tests/forge/forge_bundle.h"

#include <string>

// The results screens' file names by results type 0..7.
extern const char* const FORGE_RESULTS_SCREENS[8];

void forge_menus_add_screens(ForgeBundle* fb);
void forge_menus_add_strings(ForgeBundle* fb);
// The results screens' band picture: plain orange (0xE08020).
#define FORGE_MENUS_BAND "BandOrange"
// "Controller_B0", "Controller_B1" and the band.
void forge_menus_add_textures(ForgeBundle* fb);
// One results screen's mark-up (by results type), for tests that change it.
std::string forge_results_screen(int type);
std::string forge_pause_screen();
// What a campaign block's results screen is opened with: one player (Bruntle) in Chicago's
// "Block1", the next block "Block2", no winner.
ResultsInput forge_results_block_input();

// The front-end's menu screens in the sample: the main menu with its play-mode icons, player and
// computer-player lists, retro-games panels and cheat wheels; the monster select screen with its
// four seat layouts of monster cards; and the shell bundle that carries them with the monsters'
// card pictures and the menus' texts.
#pragma once
#include "tests/forge/forge_bundle.h"

#include <string>
#include <vector>

// Colours (0xRRGGBBAA) of the sample's card pictures, for pixel checks.
enum : unsigned {
  FORGE_CARD_BASE_COLOR = 0x304878FFu,   // "Card_base_%d"
  FORGE_CARD_BODY_COLOR = 0x60B040FFu,   // "<monster>_Body"
  FORGE_CARD_HEAD_COLOR = 0xC06030FFu,   // "<monster>_Head"
};

// Ability values the sample gives monster i (0-based): Climb 40 + 10 i, Jump 60 - 5 i, Run 50.
float forge_shell_ability(int monster, int ability);

std::string forge_shell_menu_screen();
std::string forge_shell_monster_select_screen();
// "Shell.bdp": fonts, the card pictures of the monsters, the texts, and the attract-mode, main-menu
// and monster-select documents.
ForgeBytes forge_shell_screens_bundle(const std::vector<std::string>& monsters);

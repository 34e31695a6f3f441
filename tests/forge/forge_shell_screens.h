// The front-end's menu screens in the sample: the main menu with its play-mode pictures, button
// hints with their buttons' symbols, player and computer-player lists, retro-games panels and
// cheat wheels; the monster select screen with its four seat layouts of monster cards; and the
// shell bundle that carries them with the monsters' card pictures, the symbols and play-mode
// pictures (tests/forge/forge_shell_pictures.h) and the menus' texts.
#pragma once
#include "tests/forge/forge_bundle.h"
#include "tests/forge/forge_shell.h"

#include <string>
#include <vector>

// Colours (0xRRGGBBAA) of the sample's card pictures, for pixel checks.
enum : unsigned {
  FORGE_CARD_BASE_COLOR = 0x304878FFu,   // "Card_base_%d"
  FORGE_CARD_BODY_COLOR = 0x60B040FFu,   // "<monster>_Body"
  FORGE_CARD_HEAD_COLOR = 0xC06030FFu,   // "<monster>_Head"
  FORGE_CARD_MODEL_COLOR = 0xD040C0FFu,  // the cards' 3-D model
};

// The 3-D model on each card's front ("card_model"): a flat plate FORGE_CARD_MODEL_HALF pixels
// either side of its place in the card, FORGE_CARD_MODEL_DEPTH units behind the screen plane.
#define FORGE_CARD_MODEL "CardModel"
constexpr float FORGE_CARD_MODEL_X = 100.0f;
constexpr float FORGE_CARD_MODEL_Y = 22.0f;
constexpr float FORGE_CARD_MODEL_HALF = 12.0f;
constexpr float FORGE_CARD_MODEL_DEPTH = 4.0f;

// Ability values the sample gives monster i (0-based): Climb 40 + 10 i, Jump 60 - 5 i, Run 50.
float forge_shell_ability(int monster, int ability);

std::string forge_shell_menu_screen();
std::string forge_shell_monster_select_screen();
// "Shell.bdp": fonts, the card pictures of the monsters, the cards' 3-D model, the buttons'
// symbols and the play modes' pictures, the texts, and the attract-mode, main-menu and
// monster-select documents, then the `more` documents (with the city select's and monster
// sheet's texts); with `globe_cities`, the globe model with their markers; `add` (when given)
// puts more items into the bundle.
ForgeBytes forge_shell_screens_bundle(const std::vector<std::string>& monsters,
                                      const std::vector<ForgeShellDocument>& more = {},
                                      const std::vector<ForgeShellCity>& globe_cities = {},
                                      void (*add)(ForgeBundle*) = nullptr);

// The monster sheet's mark-up "MonsterSheet.ifc": the grid panel "cards" with the scrolled
// "offset" holding "row0", "row1" and the frame "selectRect"; the "card_template" that each grid
// cell copies (placed off screen); the blow-up card with its front and back; the scroll arrows
// and the button hints. Also its texts and the empty card's picture.
#pragma once
#include "tests/forge/forge_bundle.h"

#include <string>
#include <vector>

enum : unsigned { FORGE_CARD_EMPTY_COLOR = 0x505050FFu };  // "card_empty"

std::string forge_shell_monster_sheet_screen();
void forge_shell_sheet_strings(std::vector<std::string>* keys, std::vector<std::string>* values);
void forge_shell_sheet_add_textures(ForgeBundle* fb);

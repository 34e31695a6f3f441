// Small pictures the sample's front-end draws with: the four face-button symbols that the menus'
// button hints carry beside their words, and the main menu's four play-mode pictures. They are
// drawn here shape by shape (edges smoothed by 4 x 4 samples per texel) into RGBA textures.
#pragma once
#include "tests/forge/forge_bundle.h"

#include <string>

// The face buttons, 16 x 16: a dark disc holding the symbol in its colour (the cross's in the
// first player's colour, the circle's in the second's, the square's in the third's, the
// triangle's in the fourth's).
#define FORGE_PAD_CROSS "PadCross"
#define FORGE_PAD_CIRCLE "PadCircle"
#define FORGE_PAD_SQUARE "PadSquare"
#define FORGE_PAD_TRIANGLE "PadTriangle"
enum : int { FORGE_PAD_ICON_SIZE = 16 };

// The play modes' pictures, FORGE_MODE_PICTURE_W x FORGE_MODE_PICTURE_H, white on clear so that
// the menu's green and red tint them: a flag (campaign), a crown over a tower (king of the city),
// a crown over a globe (king of the world) and a stopwatch (timed run).
#define FORGE_MODE_CAMPAIGN "ModeCampaign"
#define FORGE_MODE_KING_CITY "ModeKingCity"
#define FORGE_MODE_KING_WORLD "ModeKingWorld"
#define FORGE_MODE_TIMED_RUN "ModeTimedRun"
enum : int { FORGE_MODE_PICTURE_W = 64, FORGE_MODE_PICTURE_H = 48 };

// Adds the eight pictures to a bundle.
void forge_shell_add_pictures(ForgeBundle* fb);

// An image widget of a button hint's symbol, 16 x 16 at (x, y) in its text's frame.
std::string forge_pad_icon(const std::string& texture, float x, float y);

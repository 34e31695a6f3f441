// The autoplay menu driver: in front-end frames of an autoplay run it presses one shell button
// every 0.4 s, chosen by the shown screen and the shell's snapshot, so that the front-end walks
// from the attract sequence through the menus into the wanted game.
#pragma once

struct GameRecord;
struct PlayerProfile;
struct Shell;
struct ShellSnapshot;

#define AUTOPLAY_DRIVER_PERIOD 0.4f
#define AUTOPLAY_CARD_NAME "AUTOPLAY"  // typed into the card dialog's name entry

// The wanted values that start-up gives the driver, and its timer.
struct AutoplayDriver {
  float timer;
  int game_type;   // --play type; 0 means the campaign
  int players;     // --players
  int bots;        // --bots
  int city;        // profile city index, -1 for a free choice
  int demos;       // --ap-demos: with demos to watch nothing is pressed on the attract and main menu
};

// One press: a shell button (0 none) from a pad, or the card name typed and entered.
struct AutoplayPress {
  int button;
  int pad;
  int type_name;
};

// Which press the screen asks for. humans: the players that are not bots in the shell's start
// record (1 without a shell); four_players: the settings value "four_players"; cities: the
// number of cities the city select shows (0: as many as the profile lists).
AutoplayPress autoplay_driver_choose(const AutoplayDriver* d, const char* screen, const ShellSnapshot* snap, int humans,
                                     int four_players, const PlayerProfile* profile, int cities = 0);
// The press the memory-card dialog asks for (the front-end's, and the one over a game that saves
// the profile): the card name typed on the keyboard, else accept, but after a failed save the
// answers that go on without saving.
AutoplayPress autoplay_card_press(const ShellSnapshot* snap);
// Runs the timer down by dt and makes the press when it runs out.
void autoplay_driver_step(AutoplayDriver* d, GameRecord* g, float dt);
// Makes the press on the shell.
void autoplay_make_press(Shell* shell, const AutoplayPress& p);

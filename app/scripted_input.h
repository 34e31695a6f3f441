// Scripted input of headless runs: the --do script drives the front-end (shell presses, typed
// names, waits for screens) and a running game (timed buttons and sticks of the selected
// player, move-log replays and debug actions), advancing the shell or the world itself at
// 1/60 s per step. Each driver returns the rest of the script when the game starts or ends.
#pragma once
#include <cstdint>

struct GameRecord;

#define SCRIPT_STEP (1.0f / 60.0f)      // one scripted step of the shell or the world
#define SCRIPT_WORD_SIZE 32             // command words hold at most 31 characters
#define SCRIPT_NAME_SIZE 64             // name arguments of in-game commands, at most 63
#define SCRIPT_MENU_NAME_SIZE 16        // the "menu" word's argument, at most 15
#define SCRIPT_UNTIL_STEPS 7200         // "until" gives up after two minutes of shell steps
#define SCRIPT_STRIKE_SERIAL 0x7F000000 // first serial of the scripted street-object strikes
#define SCRIPT_BOSS_SERIAL 0x40000000   // first serial of the scripted boss hits
#define SCRIPT_STRIKE_RADIUS 0.5f       // the scripted strike's sphere and damage
#define SCRIPT_STRIKE_DAMAGE 20.0f
#define SCRIPT_MAX_COORDINATE 1.0e6     // positions and amounts a script gives are kept within this
// The hit-class thresholds of "hurt" for a monster without move data: below the first the
// weakest class (4), then 0 and 1 below the next two, else 2.
constexpr float SCRIPT_HURT_THRESHOLDS[3] = {3.0f, 15.0f, 30.0f};

// Checks a script before the run: 0 when each command word is one of the front-end's or the
// game's, each "menu" word names a menu action and each number a command takes is one; else 1
// for a word that is no command, 2 for a "menu" word that names no action, with that word in
// bad (cap bytes), and 3 for a number that is none, with the command, its word and what is
// wrong in bad ("wait abc: abc is no number").
int script_check(const char* script, char* bad, int cap);
// The menu words, joined by ", ", for the line that refuses another.
const char* script_menu_words();

// Runs the script against the front-end shell. The rest after a game start request (or when
// the shell went away), null when the script was used up.
const char* script_run_shell(GameRecord* g, const char* script);
// Runs the script in the running game; aspect is the view's height over width. The rest from
// the next command when the game ended, null when the script was used up.
const char* script_run_game(GameRecord* g, const char* script, float aspect);

// One scripted or replayed world step with the work that follows it in the main loop: the
// monsters' clip times, the animation pass and the attacks, and a pending block change.
void script_world_step(GameRecord* g, float dt, float aspect);


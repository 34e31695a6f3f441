// The monster select screen and its monster cards: every seated player, person or computer
// player, browses the monsters available to it on a card, flips the card to its back, confirms
// it or opens the monster sheet; when every card is confirmed the chosen monsters go into the
// game start record and the front-end moves on to the city choice or the loading screen.
#pragma once
#include <cstdint>

#include "data/props.h"
#include "gui/gui_tree.h"

struct Shell;

enum : int32_t {
  SHELL_CARD_COUNT = 4,
  SHELL_CARD_MAX_MONSTERS = 40,
};

// Flip states of a card: 0 front at rest, 1 front shrinking, 2 back growing, 3 back at rest,
// 4 back shrinking, 5 front growing, 6 front at rest after a flip.
enum : int32_t {
  CARD_FRONT = 0,
  CARD_FRONT_SHRINKING = 1,
  CARD_BACK_GROWING = 2,
  CARD_BACK = 3,
  CARD_BACK_SHRINKING = 4,
  CARD_FRONT_GROWING = 5,
  CARD_FRONT_FLIPPED = 6,
};

constexpr float CARD_FLIP_RATE = 8.0f;   // timer units per second
constexpr float CARD_FLIP_MIN = 0.05f;

struct ShellCard {
  int32_t position;                        // index into `available`
  GuiNode* widget;                         // "Player%d" in the seat layout
  int32_t flip_state;
  float flip_timer;
  float scale;
  int32_t available[SHELL_CARD_MAX_MONSTERS];
  int32_t count;                           // at least 1
  int32_t confirmed;
};

struct ShellMonsterSelect {
  GuiNode* layout;                         // "%d Player"
  GuiNode* profile_panel;                  // "P1Load"
  int32_t initialised;
  int32_t seated;
  int32_t bots;
  int32_t profile_state;                   // 0 hidden, 1 shown, 2 fading out
  float highlight_clock;
  GuiFadeList fades;
  int32_t sheet_card;
  int32_t sheet_seat;
  int32_t sheet_pad;
};

void monster_select_screen_message(Shell* shell, int32_t message, int32_t argument, int32_t pad, float dt);

// A monster's number property: its entry's, else (when the entry has no number of that name) the
// fallback list's entry of the same monster name. 1 with it in *out, else 0.
int shell_monster_property(const Shell* shell, int32_t monster, const char* name, Property* out);
// A monster's yes/no switch found that way: 1 for any number but 0; NaN and none found give 0.
int shell_monster_flag(const Shell* shell, int32_t monster, const char* name);
// A monster's rating ("Climb", "Jump", "Run") as its slider shows it: that property held within
// 0 .. 100, no number as none.
float shell_monster_rating(const Shell* shell, int32_t monster, const char* name);
int shell_monster_available(const Shell* shell, int32_t seat, int32_t monster);
void shell_fill_card(Shell* shell, const char* monster_name, int32_t seat);
void shell_rebuild_cards(Shell* shell, int32_t seat);
void shell_seat_players(Shell* shell);
int32_t shell_pad0_target_card(const Shell* shell, int button);
void shell_card_flip_step(int32_t* state, float* timer, GuiNode* card, float scale, float dt);
void shell_card_flip(Shell* shell, int32_t seat);
void shell_card_confirm(Shell* shell, int32_t seat, int32_t confirmed);
void shell_card_highlight(Shell* shell, float dt);
void shell_card_take_monster(Shell* shell, const char* monster_name);
// The monster a card shows: its list entry at the card's position, 0 outside the list.
int32_t shell_card_monster(const Shell* shell, int32_t seat);

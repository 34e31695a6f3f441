// The attract sequence: the front-end's screen while nobody plays. At the first start the card
// warning, a title pause, the logo movies and the intro movie; then in a loop a self-playing
// demo game, the title and the movies again; and on request one movie by index. Ten steps, each
// a small state machine driven by enter, leave, tick and start.
#pragma once
#include <cstdint>

struct Shell;

enum : int32_t {
  ATTRACT_STEP_COUNT = 10,
  ATTRACT_TITLE_FRAMES = 116,      // frames of 1/60 s
  ATTRACT_MOVIE_STEP = 9,
  ATTRACT_MOVIE_FLAG = 0x80,       // a step base with this bit plays movie (base & 0x7F)
  ATTRACT_DEMO_COUNTER_START = 3,
  ATTRACT_DEMO_COUNTER_MAX = 64,
  ATTRACT_PRESS_START_HIDDEN = 10, // the movie index that plays without "PressStart"
};

// Seconds a movie step waits for the program to report its start in the attract loop (phase 2);
// at the first start it waits no tick longer.
constexpr float ATTRACT_LOOP_MOVIE_SECONDS = 5.0f;

void attract_screen_message(Shell* shell, int32_t message, int32_t argument, int32_t pad, float dt);

// Sends enter, leave, tick, start or init (step 5 only) to one step.
void shell_attract_step(Shell* shell, int32_t step, int32_t message);
// Leaves the current step and starts the next one.
void shell_attract_advance(Shell* shell);
void shell_attract_movie_step(Shell* shell, int32_t message, const char* movie);
void shell_attract_finish(Shell* shell);
// The movie of step 9 by index ("intro", "victory", "credits", "tipoffs").
const char* shell_attract_movie_name(int32_t index, int32_t region);

// The demo counter lives for the whole program run; tests put it back to its start value.
void shell_attract_reset_demo_counter();
int32_t shell_attract_demo_counter();

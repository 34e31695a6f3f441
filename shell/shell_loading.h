// The two short sequences that end or interrupt the menus: the loading screen, which animates the
// chosen city's loading picture and then asks for the game start, and the victory sequence after a
// finished campaign ("Victory", then "Credits"); and the shell's movie timing, which the program
// follows while it plays a front-end movie.
#pragma once

struct Shell;

// Loading-screen animation.
constexpr float LOADING_START_X = 610.0f;
constexpr float LOADING_START_Y = 17.0f;
constexpr float LOADING_END_X = 320.0f;
constexpr float LOADING_END_Y = 240.0f;
constexpr float LOADING_START_SCALE = 0.1f;
constexpr float LOADING_END_SCALE = 2.0f;
constexpr float LOADING_TURN = -13.03761f;  // radians: -747 degrees
constexpr float LOADING_SLIDE_SECONDS = 0.5f;
constexpr float LOADING_TEXT_FADE_SECONDS = 0.1f;
constexpr float LOADING_DOT_SECONDS = 0.25f;
constexpr int LOADING_MAX_DOTS = 6;

// Shows the loading screen; nothing when it is already up.
void shell_show_loading(Shell* shell);
// Hides the current screen at once, then shows the loading screen.
void shell_enter_loading(Shell* shell);
// The loading screen's part of the tick: animation, the start event, button sounds and dots.
void shell_loading_tick(Shell* shell, float dt);

// Starts the victory sequence (at shell creation after a finished campaign).
void shell_victory_start(Shell* shell);
// Advances the victory sequence by one step.
void shell_victory_step(Shell* shell);
// The victory sequence's tick: its movie timing only.
void shell_victory_tick(Shell* shell, float dt);

// The program reports a front-end movie's start (it then runs until reported over) and its end.
void shell_movie_started(Shell* shell);
void shell_movie_over(Shell* shell);
// Seconds since the current shell movie started; -1 when none runs or for a null shell.
float shell_movie_clock(const Shell* shell);
// Whether a movie picture is available for the video widgets.
void shell_set_movie_picture(Shell* shell, int flag);

// The front-end's outside side: the profile view the shells work from and the card operations
// that the memory-card dialog asks for (load, create, save of the profile file).
#pragma once
#include <cstdint>

struct GameRecord;
struct Shell;
struct ShellEvent;
struct ShellProfileView;

// Card errors reported back to the dialog.
enum CardError : int32_t {
  CARD_ERROR_NONE = 0,
  CARD_ERROR_NOT_FOUND = 6,
  CARD_ERROR_WRITE = 7,
  CARD_ERROR_NO_SPACE = 11,
  CARD_ERROR_CORRUPT = 18,
};

// Fills the view from the profile and the program state (zero-filled first).
void frontend_build_profile_view(const GameRecord* g, ShellProfileView* view);
// Performs a load (12), create (13) or save (14) request on the profile; any other kind does
// nothing and is returned unchanged. The shell (may be null) gets a fresh view and the result.
// Returns the CardError, 0 on success, or the kind for other requests.
int frontend_card_operation(GameRecord* g, Shell* shell, const ShellEvent* request);
// Performs up to 32 queued events of the front-end shell per take; 1 when a start-game event was
// performed in this call.
int frontend_handle_events(GameRecord* g);
// Hands the settings' graphics choices to the shell and to the game's HUD.
void frontend_push_display(GameRecord* g);
// Keeps the free card space of the front-end shell, or in a game of the overlay shell, up to
// date (the --card-free-kb value, or the disk asked once a second).
void frontend_update_card_space(GameRecord* g, float step);
// The open front-end movie's sound track as the mixer's outside stream.
int frontend_movie_audio(void* context, int16_t* buffer, int frames);
// Closes the front-end movie, if one is open: its sound, its picture and the shell's flag.
void frontend_close_movie(GameRecord* g);
// Wall clock in milliseconds since 1970.
uint64_t frontend_now_ms();

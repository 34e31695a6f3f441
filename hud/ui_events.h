// The two queues through which the in-game menus and the HUD ask the game for work: UiEvents
// for settings and game actions, UiSoundEvents for interface sounds. Both live in the first
// view's HudRecord; the game drains them once per world step.
#pragma once
#include <cstdint>

struct HudRecord;

enum : int32_t {
  UI_EVENT_MAX = 48,
  UI_SOUND_EVENT_MAX = 32,
  UI_SOUND_NAME_SIZE = 32,  // 31 characters kept
};

enum UiEventKind : int32_t {
  UI_EV_MUSIC_VOLUME = 0,     // value: volume 0..0.75; parameter: fade time in ms
  UI_EV_SFX_VOLUME = 1,       // value: volume 0..0.75
  UI_EV_RUMBLE = 2,           // value: non-zero on; parameter: non-zero also store in the profile
  UI_EV_RUMBLE_TEST = 3,      // parameter: duration in ms
  UI_EV_MUSIC_START = 4,
  UI_EV_APPLY_OPTIONS = 5,
  UI_EV_QUIT_MARK = 6,        // parameter 65536
  UI_EV_SAVE_PROFILE = 7,     // parameter: non-zero advance the campaign first
  UI_EV_PROFILE_AUTOLOAD = 8, // value 1
  UI_EV_GRAPHICS = 9,         // parameter: non-zero also write the settings file
  UI_EV_LANGUAGE = 10,        // parameter: language index 0..7
};

struct UiEvent {
  int32_t kind;  // UiEventKind
  float value;
  int32_t parameter;
};

struct UiSoundEvent {
  char name[UI_SOUND_NAME_SIZE];
  int32_t value;  // 0 plays the sound, any other value stops every instance of that name
};

// Queues an event: one of the same kind as the last queued one is replaced instead; a full
// queue drops it; a music start is queued only when none is waiting anywhere in the queue.
void ui_queue_event(HudRecord* hud, int32_t kind, float value, int32_t parameter);
// Queues a sound by name (31 characters kept); a null or empty name or a full queue drops it.
void ui_queue_sound_event(HudRecord* hud, const char* name, int32_t value);
// Moves the oldest min(n, queued) events into `buffer`; the number moved.
int32_t ui_take_events(HudRecord* hud, UiEvent* buffer, int32_t n);
int32_t ui_take_sound_events(HudRecord* hud, UiSoundEvent* buffer, int32_t n);

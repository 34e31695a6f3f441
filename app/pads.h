// Game pads: DualShock 4 and DualSense pads read as raw HID reports (USB or Bluetooth) and
// Xbox controllers in the XInput role, turned into one PadState per player once per frame,
// with a small per-player rumble schedule and the light bar and player LEDs in the player's
// colour. Devices are reached through the platform layer (app/platform/platform_pad.h).
#pragma once
#include <cstdint>

#define PAD_MAX_PLAYERS 4
#define PAD_MAX_HID 4             // HID pad slots
#define PAD_MAX_XINPUT 4          // XInput controller indexes
#define PAD_RUMBLE_ENTRIES 8      // timed rumble entries per player
#define PAD_REPORT_MAX 1024       // longest input, output or feature report
#define PAD_PATH_MAX 300          // device paths are kept up to 299 characters
#define PAD_READS_PER_POLL 64     // input reports taken from one pad per poll at most
#define PAD_FEATURE_WAIT_MS 500   // longest wait for one feature report at open
#define PAD_DEAD_ZONE 0.35f       // stick travel that counts as centred
#define PAD_DEAD_ZONE_SPAN 0.65f  // travel beyond it

enum PadKind { PAD_KIND_NONE = 0, PAD_KIND_XBOX = 1, PAD_KIND_DUALSHOCK4 = 2, PAD_KIND_DUALSENSE = 3 };

enum PadButtons : uint32_t {
  PAD_CROSS = 0x1,
  PAD_CIRCLE = 0x2,
  PAD_SQUARE = 0x4,
  PAD_TRIANGLE = 0x8,
  PAD_L1 = 0x10,
  PAD_R1 = 0x20,
  PAD_L2 = 0x40,
  PAD_R2 = 0x80,
  PAD_SHARE = 0x100,
  PAD_OPTIONS = 0x200,
  PAD_L3 = 0x400,
  PAD_R3 = 0x800,
  PAD_UP = 0x1000,
  PAD_DOWN = 0x2000,
  PAD_LEFT = 0x4000,
  PAD_RIGHT = 0x8000,
  PAD_PS = 0x10000,
  PAD_TOUCHPAD = 0x20000,
};

enum PadMenuBits : uint32_t {
  PAD_MENU_UP = 0x1,
  PAD_MENU_DOWN = 0x2,
  PAD_MENU_LEFT = 0x4,
  PAD_MENU_RIGHT = 0x8,
  PAD_MENU_OPTIONS = 0x10,
  PAD_MENU_SHARE = 0x20,
  PAD_MENU_R2 = 0x40,
  PAD_MENU_L2 = 0x80,
  PAD_MENU_R1 = 0x100,
  PAD_MENU_L1 = 0x200,
  PAD_MENU_CROSS = 0x400,
  PAD_MENU_CIRCLE = 0x800,
  PAD_MENU_SQUARE = 0x1000,
  PAD_MENU_TRIANGLE = 0x2000,
  PAD_MENU_R3 = 0x10000,
  PAD_MENU_L3 = 0x20000,
};

// One player's pad for this frame.
struct PadState {
  int32_t kind;      // PadKind; non-zero means connected
  uint32_t buttons;  // PadButtons bits
  float lx, ly;      // left stick, -1..1, x positive right, y positive down
  float rx, ry;      // right stick
  float l2, r2;      // triggers, 0..1
};

// The four current and four previous pad records, the pads-enabled flag (set by start-up
// when the run has a window), the last mask from pad_poll and the rumble-enabled flag
// (the profile's vibration option) that the main loop turns into the rumble scale.
extern PadState g_pads[PAD_MAX_PLAYERS];
extern PadState g_pads_previous[PAD_MAX_PLAYERS];
extern int pads_enabled;
extern uint32_t g_pad_mask;
extern int g_pad_rumble_enabled;

// Reads every pad into the four records (cleared first; without the focus only the kinds are
// set and every motor is stopped), rescans 0.5 s and 2 s after a device-change count change.
// Returns the mask of players that have a pad (bit p for player p).
uint32_t pad_poll(PadState* states, int has_focus, int device_changes);
// Schedules rumble for player 0..3 (others ignored): strength 0..1 for the given seconds.
void pad_rumble(int player, float strength, float seconds);
void pad_set_rumble_scale(float scale);  // clamped to 0..1
// Stops rumble, releases the lights and closes every pad; registered at exit by the first poll.
void pad_shutdown();
// The first player's pad as PadMenuBits; 0 when pads are off or player 1 has no pad.
uint32_t pad1_menu_buttons();
// The first player's left stick x past a 0.35 dead zone, rescaled to -1..1; 0 as above.
float pad1_stick_x();
// One stick axis past the dead zone, rescaled to -1..1: (a - 0.35) / 0.65 above 0.35,
// (a + 0.35) / 0.65 below -0.35, else 0.
float pad_dead_zone(float a);

// The output level 0..255 of a player's rumble schedule at time `now` (0 for a negative player).
int pad_rumble_level(int player, double now);
// The reflected CRC-32 (0xEDB88320) of one seed byte followed by `length` bytes.
uint32_t pad_crc32(uint8_t seed, const uint8_t* data, int length);

// Closes every pad and returns all pad state to its start (rumble, scale, timers, XInput);
// for tests that run several sessions in one process.
void pad_reset();

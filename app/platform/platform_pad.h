// The platform layer's game-pad services: raw HID devices (listing, open, non-blocking
// reads, output and feature reports) for the pads whose reports the portable code parses
// itself, and XInput-style controllers (a button word, two trigger bytes, four 16-bit stick
// values with y positive up, two motor speeds). The real backend is hidapi (hidraw) for HID
// and SDL2 game controllers for the XInput role (platform_pad_sdl.cpp); tests swap in the
// fake one (platform_pad_fake.h).
#pragma once
#include <cstdint>

#define PLATFORM_HID_PATH_MAX 512     // longest device path the listing hands back (with its NUL)
#define PLATFORM_HID_MAX_DEVICES 32   // devices listed by one enumeration at most
#define PLATFORM_XINPUT_MAX 4         // controller indexes 0..3

// One listed HID device.
struct PlatformHidInfo {
  char path[PLATFORM_HID_PATH_MAX];
  uint16_t vendor_id;
  uint16_t product_id;
};

// What an open device tells about itself: attributes and capabilities.
struct PlatformHidCaps {
  uint16_t vendor_id;
  uint16_t product_id;
  uint16_t usage_page;
  uint16_t usage;
  int input_length;    // longest input report in bytes, with the report id
  int output_length;   // longest output report
  int feature_length;  // longest feature report
};

// One XInput-style controller state.
struct PlatformXInputState {
  uint16_t buttons;  // XInput button word (0x0400 the guide button)
  uint8_t left_trigger;
  uint8_t right_trigger;
  int16_t thumb_lx;
  int16_t thumb_ly;  // positive up
  int16_t thumb_rx;
  int16_t thumb_ry;
};

struct PlatformPadOps {
  // Lists the present HID devices of the given vendor (0 for all); the count listed.
  int (*hid_enumerate)(uint16_t vendor_id, PlatformHidInfo* out, int cap);
  // Opens a device for reading and writing; fills its attributes and capabilities. Null on failure.
  void* (*hid_open)(const char* path, PlatformHidCaps* caps);
  // Takes one input report without waiting: the bytes read (report id first), 0 when none is
  // waiting, -1 when the device failed (unplugged).
  int (*hid_read)(void* device, uint8_t* buf, int cap);
  // Writes one output report (report id first): 1 when written or under way, else a negative
  // system error code. May block until the device takes it or the system gives up; callers go
  // through platform_hid.h, which runs it apart.
  int (*hid_write)(void* device, const uint8_t* data, int length);
  // For a write that returned under way: its result without waiting, 1 done, 0 still running,
  // -1 failed.
  int (*hid_write_poll)(void* device);
  // Reads a feature report; buf[0] holds the report id. The bytes read or -1. Blocks until the
  // device answers or the system gives up; callers go through platform_hid.h, which bounds it.
  int (*hid_get_feature)(void* device, uint8_t* buf, int length);
  void (*hid_close)(void* device);
  // Makes the XInput-style controllers available: 0, or -1 when there is none to use.
  int (*xinput_load)(void);
  // The state of controller index 0..3: 0, or -1 when no controller is connected there.
  int (*xinput_get_state)(int index, PlatformXInputState* out);
  // Motor speeds 0..65535 (left low-frequency, right high-frequency): 0 or -1.
  int (*xinput_set_vibration)(int index, uint16_t left, uint16_t right);
  void (*sleep_ms)(int ms);
};

void platform_set_pad_ops(const PlatformPadOps* ops);  // null restores the real backend
const PlatformPadOps* platform_pad_ops();
const PlatformPadOps* platform_real_pad_ops();

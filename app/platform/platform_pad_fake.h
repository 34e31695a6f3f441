// The fake pad backend for unit tests: scripted HID devices (listing, capabilities, feature
// reports and writes that may come late or not at all, a queue of input reports, failures on
// demand) that record every output report, and scripted XInput-style controllers that record
// their motor speeds. Feature requests and writes run on the helper threads of platform_hid.h;
// installing or uninstalling the fake first lets every outstanding one return.
#pragma once
#include <cstdint>

#include "app/platform/platform_pad.h"

#define FAKE_HID_MAX_DEVICES 8
#define FAKE_HID_MAX_INPUTS 96     // queued input reports per device
#define FAKE_HID_MAX_OUTPUTS 64    // recorded output reports per device
#define FAKE_HID_MAX_FEATURES 4    // scripted feature reports per device
#define FAKE_HID_MAX_REPORT 1024
#define FAKE_HID_GIVE_UP_MS 10000  // an unanswered request or write fails after this, as the kernel's do

struct FakeHidReport {
  uint8_t data[FAKE_HID_MAX_REPORT];
  int length;
};

struct FakeHidDevice {
  int present;           // listed by enumeration
  char path[PLATFORM_HID_PATH_MAX];
  uint16_t listed_vendor;  // what the listing says (usually the same as caps.vendor_id)
  PlatformHidCaps caps;  // what an open device tells
  int fail_open;         // open answers null
  int open;              // 1 while open
  int open_count;
  int close_count;
  int read_fail;         // reads answer -1 (unplugged)
  int read_count;        // reads that returned a report
  FakeHidReport inputs[FAKE_HID_MAX_INPUTS];
  int input_head;
  int input_count;
  int write_error;       // non-zero: writes fail with this system error code
  int write_busy;        // write_poll answers 0 while set
  int write_unanswered;  // writes are not taken until released (or given up: ETIMEDOUT)
  int write_count;       // writes started, taken or not (written by the write's helper)
  FakeHidReport outputs[FAKE_HID_MAX_OUTPUTS];
  int output_count;      // writes recorded (beyond the capacity only counted)
  FakeHidReport features[FAKE_HID_MAX_FEATURES];  // answered by report id (data[0])
  int feature_count;
  int feature_delay_ms;  // feature requests are answered after this many milliseconds
  int feature_unanswered;  // feature requests get no answer until released (or given up)
  uint8_t feature_requests[16];  // written by the request's helper thread
  int feature_request_count;
};

struct FakeXInputPad {
  int connected;
  PlatformXInputState state;
  int get_count;      // state requests
  uint16_t left;      // last motor speeds set
  uint16_t right;
  int set_count;      // successful vibration calls
};

struct FakePads {
  FakeHidDevice devices[FAKE_HID_MAX_DEVICES];
  int enumerate_count;
  int xinput_missing;  // xinput_load fails
  int xinput_load_count;
  FakeXInputPad xinput[PLATFORM_XINPUT_MAX];
  int sleeps;
};

// Installs the fake backend with a zeroed state and returns it; uninstall restores the real one.
FakePads* platform_pad_fake_install();
void platform_pad_fake_uninstall();
FakePads* platform_pad_fake_state();
// Adds a present device and returns it: Generic Desktop game pad, the given report lengths
// (output 0 = written at each report's own size, feature 64).
FakeHidDevice* platform_pad_fake_add(const char* path, uint16_t product_id, int input_length);
// Queues one input report on a device; 0, or -1 when the queue is full or the report too long.
int platform_pad_fake_push_input(FakeHidDevice* dev, const uint8_t* data, int length);
// Sets the answer to a feature-report request (data[0] is the report id).
void platform_pad_fake_set_feature(FakeHidDevice* dev, const uint8_t* data, int length);
// Lets every unanswered feature request answer now.
void platform_pad_fake_release_features();
// Lets every unanswered write be taken now.
void platform_pad_fake_release_writes();
// Waits until no feature request or write is outstanding (a bounded wait); 1 when none is left.
int platform_pad_fake_wait_helpers();
// Waits until every outstanding request and write has either returned or is held unanswered
// (a bounded wait), so what the running ones record can be read; 1 when settled.
int platform_pad_fake_settle();

// An open HID device of the pad backend (platform_pad.h) whose feature requests and output
// reports never keep the caller waiting past a bound. The backend's calls block until the
// device answers and cannot be cancelled (hidraw's get-feature ioctl and write), so each
// request and each write runs on a helper thread of its own: a feature request is waited for
// up to the time its caller gives, a write not at all (its result is polled). While a request
// or a write is outstanding the device is held by its helper: reads take nothing, writes are
// not started, further feature requests are not sent, and a close is done by the helper when
// the call returns. So the device is never used from two threads at once.
#pragma once
#include <cstdint>

#include "app/platform/platform_pad.h"

#define PLATFORM_HID_REPORT_MAX 1024  // longest feature or output report handed to a helper

struct PlatformHid;

// Opens a device through the current pad backend (kept for every later call on it); fills its
// attributes and capabilities. Null on failure.
PlatformHid* platform_hid_open(const char* path, PlatformHidCaps* caps);
// One input report without waiting: the bytes read, 0 when none is waiting (also while held),
// -1 when the device failed.
int platform_hid_read(PlatformHid* hid, uint8_t* buf, int cap);
// Starts one output report (`length` 1..PLATFORM_HID_REPORT_MAX) on a helper and returns at
// once: 1 when under way, 0 when not started because the device is held, else a negative
// system error code.
int platform_hid_write(PlatformHid* hid, const uint8_t* data, int length);
// The last write without waiting: 1 done (or none started), 0 still running (or the device
// held by a feature request), else the negative system error code it failed with.
int platform_hid_write_poll(PlatformHid* hid);
// Asks for a feature report (buf[0] holds the id, `length` 1..PLATFORM_HID_REPORT_MAX) and
// waits at most `wait_ms`: the backend's answer (the bytes read into buf, or -1), or 0 when
// it did not answer in time or the device is held (buf untouched).
int platform_hid_get_feature(PlatformHid* hid, uint8_t* buf, int length, int wait_ms);
// Closes the device; while it is held, its helper closes it when the call returns.
void platform_hid_close(PlatformHid* hid);
// Feature requests and writes whose helper has not finished yet, over all devices (tests wait
// for 0 before they change the backend).
int platform_hid_outstanding();

// An open HID device of the pad backend (platform_pad.h) whose feature-report requests wait a
// bounded time. The backend's request blocks until the device answers and cannot be cancelled
// (hidraw's get-feature ioctl), so each request runs on a helper thread of its own: the caller
// waits up to the time it gives and then goes on without the report. While a request is
// outstanding the device is held by its helper: reads take nothing, writes are not started,
// further feature requests are not sent, and a close is done by the helper when the request
// returns. So the device is never used from two threads at once.
#pragma once
#include <cstdint>

#include "app/platform/platform_pad.h"

#define PLATFORM_HID_FEATURE_MAX 1024  // longest feature report asked for

struct PlatformHid;

// Opens a device through the current pad backend (kept for every later call on it); fills its
// attributes and capabilities. Null on failure.
PlatformHid* platform_hid_open(const char* path, PlatformHidCaps* caps);
// One input report without waiting: the bytes read, 0 when none is waiting (also while held),
// -1 when the device failed.
int platform_hid_read(PlatformHid* hid, uint8_t* buf, int cap);
// Starts one output report: 1 when written or under way, 0 when not started because a feature
// request holds the device, else a negative system error code.
int platform_hid_write(PlatformHid* hid, const uint8_t* data, int length);
// The last write without waiting: 1 done, 0 still running (or the device held), -1 failed.
int platform_hid_write_poll(PlatformHid* hid);
// Asks for a feature report (buf[0] holds the id, `length` 1..PLATFORM_HID_FEATURE_MAX) and
// waits at most `wait_ms`: the backend's answer (the bytes read into buf, or -1), or 0 when
// it did not answer in time or an earlier request still holds the device (buf untouched).
int platform_hid_get_feature(PlatformHid* hid, uint8_t* buf, int length, int wait_ms);
// Closes the device; while it is held, its helper closes it when the request returns.
void platform_hid_close(PlatformHid* hid);
// Feature requests whose helper has not finished yet, over all devices (tests wait for 0
// before they change the backend).
int platform_hid_requests_outstanding();

/*
 * Simulates HID devices and XInput-style controllers for tests from one static state, which the
 * test edits and the backend calls read and update. Writes and feature requests arrive on the
 * helper threads of platform_hid.cpp and can be held unanswered until the test releases them or a
 * time limit passes. Installing and uninstalling first release and await such helpers, because
 * these still use device records inside the shared state.
 */
#include "app/platform/platform_pad_fake.h"

#include "app/platform/platform_hid.h"

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>

static FakePads g_fake_pads;

// Feature requests and writes come from helper threads: what they record, and the release of
// unanswered ones, goes under this lock.
enum { STALL_FEATURES, STALL_WRITES };
static std::mutex g_stall_lock;
static std::condition_variable g_stall_released;
// Counters rather than flags: a release ends the stalls already waiting, while a call that comes
// later stalls anew.
static unsigned g_release_count[2] = {0, 0};
static int g_stalled[2] = {0, 0};  // helpers held unanswered and not released yet

// Holds a helper unanswered until its kind of call is released (1) or the give-up time passes (0).
static int stall(std::unique_lock<std::mutex>& g, int which) {
  // The count is noted under the lock, so a release cannot slip in before the wait starts. Waiting
  // gives the lock up, which lets other helpers stall and the test release them; a spurious
  // wake-up finds the count unchanged and waits on.
  const unsigned released = g_release_count[which];
  g_stalled[which]++;
  const bool answered = g_stall_released.wait_for(g, std::chrono::milliseconds(FAKE_HID_GIVE_UP_MS),
                                                  [which, released] { return g_release_count[which] != released; });
  if (!answered) g_stalled[which]--;  // given up (a release counts the released ones out itself)
  return answered ? 1 : 0;
}

static int fake_hid_enumerate(uint16_t vendor_id, PlatformHidInfo* out, int cap) {
  g_fake_pads.enumerate_count++;
  int count = 0;
  for (FakeHidDevice& d : g_fake_pads.devices) {
    if (!d.present || count >= cap) continue;
    // The listed vendor is kept apart from the one in `caps`, so a test can make the listing
    // differ from what the opened device reports.
    if (vendor_id && d.listed_vendor != vendor_id) continue;
    std::snprintf(out[count].path, PLATFORM_HID_PATH_MAX, "%s", d.path);
    out[count].vendor_id = d.listed_vendor;
    out[count].product_id = d.caps.product_id;
    count++;
  }
  return count;
}

static void* fake_hid_open(const char* path, PlatformHidCaps* caps) {
  for (FakeHidDevice& d : g_fake_pads.devices) {
    if (!d.present || std::strcmp(d.path, path) != 0) continue;
    // A second open of the same device fails until it is closed, as does one the test has marked
    // to fail.
    if (d.fail_open || d.open) return nullptr;
    d.open = 1;
    d.open_count++;
    *caps = d.caps;
    // The handle is the device's slot in the static state, so nothing is allocated and closing
    // frees nothing.
    return &d;
  }
  return nullptr;
}

static int fake_hid_read(void* device, uint8_t* buf, int cap) {
  FakeHidDevice* d = (FakeHidDevice*)device;
  // A failure set by the test wins over reports still queued.
  if (d->read_fail) return -1;
  if (d->input_count == 0) return 0;
  FakeHidReport* r = &d->inputs[d->input_head];
  // The head wraps from the last slot to 0. A report longer than `cap` is cut and its rest is
  // lost, since the whole slot is taken.
  d->input_head = (d->input_head + 1) % FAKE_HID_MAX_INPUTS;
  d->input_count--;
  int n = r->length < cap ? r->length : cap;
  std::memcpy(buf, r->data, (size_t)n);
  d->read_count++;
  return n;
}

static int fake_hid_write(void* device, const uint8_t* data, int length) {
  FakeHidDevice* d = (FakeHidDevice*)device;
  {
    std::unique_lock<std::mutex> g(g_stall_lock);
    d->write_count++;
    // A stall that is given up ends the write with a timeout and records no report; a released one
    // goes on to the checks below.
    if (d->write_unanswered && !stall(g, STALL_WRITES)) return -ETIMEDOUT;
  }
  if (d->write_error) return -d->write_error;
  // Only the first FAKE_HID_MAX_OUTPUTS reports are stored, but the count goes on, so it may
  // exceed the number of stored reports.
  if (d->output_count < FAKE_HID_MAX_OUTPUTS) {
    FakeHidReport* r = &d->outputs[d->output_count];
    int n = length < FAKE_HID_MAX_REPORT ? length : FAKE_HID_MAX_REPORT;
    std::memcpy(r->data, data, (size_t)n);
    r->length = length;
  }
  d->output_count++;
  return 1;
}

static int fake_hid_write_poll(void* device) { return ((FakeHidDevice*)device)->write_busy ? 0 : 1; }

static int fake_hid_get_feature(void* device, uint8_t* buf, int length) {
  FakeHidDevice* d = (FakeHidDevice*)device;
  {
    std::unique_lock<std::mutex> g(g_stall_lock);
    // The id is noted before any stall, so a test can see a request that is still unanswered.
    if (d->feature_request_count < 16) d->feature_requests[d->feature_request_count++] = buf[0];
    if (d->feature_unanswered && !stall(g, STALL_FEATURES)) return -1;
  }
  // The delay runs outside the lock, so it does not block other helpers. Such a helper is
  // outstanding but not stalled, so platform_pad_fake_settle keeps waiting for it.
  if (d->feature_delay_ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(d->feature_delay_ms));
  for (int i = 0; i < d->feature_count; i++) {
    FakeHidReport* f = &d->features[i];
    // Byte 0 of a stored report is its id and must match the one asked for; without a match the
    // request fails with -1.
    if (f->length > 0 && f->data[0] == buf[0]) {
      int n = f->length < length ? f->length : length;
      std::memcpy(buf, f->data, (size_t)n);
      return n;
    }
  }
  return -1;
}

static void fake_hid_close(void* device) {
  FakeHidDevice* d = (FakeHidDevice*)device;
  d->open = 0;
  d->close_count++;
}

static int fake_xinput_load() {
  g_fake_pads.xinput_load_count++;
  return g_fake_pads.xinput_missing ? -1 : 0;
}

static int fake_xinput_get_state(int index, PlatformXInputState* out) {
  if (index < 0 || index >= PLATFORM_XINPUT_MAX) return -1;
  FakeXInputPad* x = &g_fake_pads.xinput[index];
  // Polls of an unconnected controller are counted too.
  x->get_count++;
  if (!x->connected) return -1;
  *out = x->state;
  return 0;
}

static int fake_xinput_set_vibration(int index, uint16_t left, uint16_t right) {
  if (index < 0 || index >= PLATFORM_XINPUT_MAX) return -1;
  FakeXInputPad* x = &g_fake_pads.xinput[index];
  if (!x->connected) return -1;
  x->left = left;
  x->right = right;
  x->set_count++;
  return 0;
}

// Returns at once and only counts, so waits in the tested code cost no time.
static void fake_sleep_ms(int) { g_fake_pads.sleeps++; }

static const PlatformPadOps k_fake_pad_ops = {
    fake_hid_enumerate,    fake_hid_open,         fake_hid_read,         fake_hid_write,
    fake_hid_write_poll,   fake_hid_get_feature,  fake_hid_close,        fake_xinput_load,
    fake_xinput_get_state, fake_xinput_set_vibration, fake_sleep_ms,
};

static void release(int which) {
  std::lock_guard<std::mutex> g(g_stall_lock);
  // The count and the stalled number change under one lock, so platform_pad_fake_settle never sees
  // released helpers still counted as held.
  g_release_count[which]++;
  g_stalled[which] = 0;
  g_stall_released.notify_all();
}

void platform_pad_fake_release_features() { release(STALL_FEATURES); }

void platform_pad_fake_release_writes() { release(STALL_WRITES); }

int platform_pad_fake_wait_helpers() {
  // Twice the give-up time leaves a helper that has just stalled room to give up and end by
  // itself. The result is 1 when none is left, 0 when time ran out.
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(FAKE_HID_GIVE_UP_MS * 2);
  while (platform_hid_outstanding() > 0 && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return platform_hid_outstanding() == 0;
}

int platform_pad_fake_settle() {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(FAKE_HID_GIVE_UP_MS * 2);
  for (;;) {
    {
      // A helper counts as outstanding from its start to its very end and as held from its
      // stall to its release, so equal counts mean that every running one is held.
      std::lock_guard<std::mutex> g(g_stall_lock);
      // With two helpers running and one stalled, 2 against 1 keeps the loop going; no helpers at
      // all also counts as settled. The lock is dropped between tries because a helper needs it to
      // reach its stall.
      if (platform_hid_outstanding() == g_stalled[0] + g_stalled[1]) return 1;
    }
    if (std::chrono::steady_clock::now() >= until) return 0;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
}

// Lets the calls still outstanding on the fake devices return before their state changes.
static void finish_helpers() {
  // Both kinds are released before the wait, or a stalled helper would hold it up until its own
  // time limit.
  platform_pad_fake_release_features();
  platform_pad_fake_release_writes();
  platform_pad_fake_wait_helpers();
}

FakePads* platform_pad_fake_install() {
  // This must precede the memset: a running helper holds a pointer to a device in the state being
  // cleared.
  finish_helpers();
  std::memset(&g_fake_pads, 0, sizeof g_fake_pads);
  platform_set_pad_ops(&k_fake_pad_ops);
  return &g_fake_pads;
}

void platform_pad_fake_uninstall() {
  finish_helpers();
  platform_set_pad_ops(nullptr);
}

FakePads* platform_pad_fake_state() { return &g_fake_pads; }

FakeHidDevice* platform_pad_fake_add(const char* path, uint16_t product_id, int input_length) {
  for (FakeHidDevice& d : g_fake_pads.devices) {
    // An unplugged device that is still open keeps its slot, because its handle points there. A
    // reused slot is cleared, so old counters and reports do not carry over.
    if (d.present || d.open) continue;
    std::memset(&d, 0, sizeof d);
    d.present = 1;
    std::snprintf(d.path, sizeof d.path, "%s", path);
    d.listed_vendor = 0x054C;
    d.caps.vendor_id = 0x054C;
    d.caps.product_id = product_id;
    d.caps.usage_page = 1;
    d.caps.usage = 5;
    d.caps.input_length = input_length;
    d.caps.output_length = 0;
    d.caps.feature_length = 64;
    return &d;
  }
  return nullptr;
}

int platform_pad_fake_push_input(FakeHidDevice* dev, const uint8_t* data, int length) {
  if (dev->input_count >= FAKE_HID_MAX_INPUTS || length < 0 || length > FAKE_HID_MAX_REPORT) return -1;
  // The free slot follows the queued reports and wraps: in a ring of 4 with head 3 and 2 queued,
  // (3 + 2) % 4 gives slot 1. The queue has no lock, since platform_hid_read runs on its caller's
  // thread, so push from that same thread.
  int tail = (dev->input_head + dev->input_count) % FAKE_HID_MAX_INPUTS;
  std::memcpy(dev->inputs[tail].data, data, (size_t)length);
  dev->inputs[tail].length = length;
  dev->input_count++;
  return 0;
}

void platform_pad_fake_set_feature(FakeHidDevice* dev, const uint8_t* data, int length) {
  if (length <= 0 || length > FAKE_HID_MAX_REPORT) return;
  // A report whose first byte is already stored replaces the old one, which keeps one answer per
  // id. A new id is dropped when the table is full.
  for (int i = 0; i < dev->feature_count; i++) {
    if (dev->features[i].data[0] == data[0]) {
      std::memcpy(dev->features[i].data, data, (size_t)length);
      dev->features[i].length = length;
      return;
    }
  }
  if (dev->feature_count >= FAKE_HID_MAX_FEATURES) return;
  std::memcpy(dev->features[dev->feature_count].data, data, (size_t)length);
  dev->features[dev->feature_count].length = length;
  dev->feature_count++;
}

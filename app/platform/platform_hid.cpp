#include "app/platform/platform_hid.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <pthread.h>

enum HidJob { HID_JOB_FEATURE, HID_JOB_WRITE };

struct PlatformHid {
  const PlatformPadOps* ops;  // the backend that opened the device
  void* device;
  std::mutex lock;
  std::condition_variable answered_cv;
  // Under `lock`:
  int held;          // a helper is using the device
  int job;           // what it does: HidJob
  int answered;      // the current feature request returned
  int result;        // and what it returned
  int write_result;  // the last write: 1 done, 0 running, or a negative system error code
  int close_wanted;  // closed by its owner while held: the helper closes it
  int owners;        // the opener until it closes, and a running helper
  int length;
  uint8_t buffer[PLATFORM_HID_REPORT_MAX];  // the helper's copy of the report
};

static std::atomic<int> g_outstanding{0};

PlatformHid* platform_hid_open(const char* path, PlatformHidCaps* caps) {
  const PlatformPadOps* ops = platform_pad_ops();
  void* device = ops->hid_open(path, caps);
  if (!device) return nullptr;
  PlatformHid* hid = new PlatformHid();
  hid->ops = ops;
  hid->device = device;
  hid->owners = 1;
  hid->write_result = 1;
  return hid;
}

// Only the owner's thread starts helpers, so a device found free stays free until the owner
// itself starts one: the check and the call that follows need no lock held across them.
static int is_held(PlatformHid* hid) {
  std::lock_guard<std::mutex> g(hid->lock);
  return hid->held;
}

int platform_hid_read(PlatformHid* hid, uint8_t* buf, int cap) {
  if (is_held(hid)) return 0;
  return hid->ops->hid_read(hid->device, buf, cap);
}

static void* hid_helper(void* arg) {
  PlatformHid* hid = (PlatformHid*)arg;
  const int n = hid->job == HID_JOB_WRITE ? hid->ops->hid_write(hid->device, hid->buffer, hid->length)
                                          : hid->ops->hid_get_feature(hid->device, hid->buffer, hid->length);
  int close_now, last;
  {
    std::lock_guard<std::mutex> g(hid->lock);
    if (hid->job == HID_JOB_WRITE) {
      hid->write_result = n > 0 ? 1 : n < 0 ? n : -EIO;
    } else {
      hid->result = n;
      hid->answered = 1;
    }
    hid->held = 0;
    close_now = hid->close_wanted;
    last = --hid->owners == 0;
    hid->answered_cv.notify_all();
  }
  // Past this point the owner may close and free a record it still owns: only a record given
  // up by its owner is touched here.
  if (close_now) hid->ops->hid_close(hid->device);
  if (last) delete hid;
  g_outstanding.fetch_sub(1);
  return nullptr;
}

// Hands the report in hid->buffer to a new detached helper; called with the lock held on a
// device that is not held. 0, or the error number of a helper that could not be started
// (the device is then left as it was).
static int start_helper(PlatformHid* hid, int job, int length) {
  hid->job = job;
  hid->length = length;
  hid->held = 1;
  hid->owners++;
  g_outstanding.fetch_add(1);
  pthread_attr_t attr;
  pthread_t thread;
  int err = pthread_attr_init(&attr);
  if (err == 0) {
    err = pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    if (err == 0) err = pthread_create(&thread, &attr, hid_helper, hid);
    pthread_attr_destroy(&attr);
  }
  if (err != 0) {
    hid->held = 0;
    hid->owners--;
    g_outstanding.fetch_sub(1);
  }
  return err;
}

int platform_hid_write(PlatformHid* hid, const uint8_t* data, int length) {
  if (length < 1 || length > PLATFORM_HID_REPORT_MAX) return -EINVAL;
  std::lock_guard<std::mutex> g(hid->lock);
  if (hid->held) return 0;
  std::memcpy(hid->buffer, data, (size_t)length);
  const int err = start_helper(hid, HID_JOB_WRITE, length);
  if (err != 0) return -err;
  hid->write_result = 0;
  return 1;
}

int platform_hid_write_poll(PlatformHid* hid) {
  {
    std::lock_guard<std::mutex> g(hid->lock);
    if (hid->held) return 0;
    if (hid->write_result != 1) return hid->write_result;
  }
  // The write returned; a backend whose writes finish later tells it here.
  const int r = hid->ops->hid_write_poll(hid->device);
  return r > 0 ? 1 : r == 0 ? 0 : -EIO;
}

int platform_hid_get_feature(PlatformHid* hid, uint8_t* buf, int length, int wait_ms) {
  if (!hid || length < 1 || length > PLATFORM_HID_REPORT_MAX) return 0;
  std::unique_lock<std::mutex> g(hid->lock);
  if (hid->held) return 0;
  std::memcpy(hid->buffer, buf, (size_t)length);
  hid->answered = 0;
  // No helper: the request is not sent, as if the device had not answered.
  if (start_helper(hid, HID_JOB_FEATURE, length) != 0) return 0;
  if (!hid->answered_cv.wait_for(g, std::chrono::milliseconds(wait_ms > 0 ? wait_ms : 0),
                                 [hid] { return hid->answered != 0; }))
    return 0;
  std::memcpy(buf, hid->buffer, (size_t)length);
  return hid->result;
}

void platform_hid_close(PlatformHid* hid) {
  if (!hid) return;
  {
    std::lock_guard<std::mutex> g(hid->lock);
    hid->owners--;
    if (hid->held) {
      hid->close_wanted = 1;
      return;
    }
  }
  hid->ops->hid_close(hid->device);
  delete hid;
}

int platform_hid_outstanding() { return g_outstanding.load(); }

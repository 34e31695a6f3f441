#include "app/platform/platform_hid.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <pthread.h>

struct PlatformHid {
  const PlatformPadOps* ops;  // the backend that opened the device
  void* device;
  std::mutex lock;
  std::condition_variable answered_cv;
  // Under `lock`:
  int held;          // a feature request is outstanding: its helper uses the device
  int answered;      // the current request returned
  int result;        // and what it returned
  int close_wanted;  // closed by its owner while held: the helper closes it
  int owners;        // the opener until it closes, and a running helper
  int length;
  uint8_t request[PLATFORM_HID_FEATURE_MAX];  // the helper's buffer, copied out when in time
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
  return hid;
}

// Only the owner's thread starts requests, so a device found free stays free until the owner
// itself asks again: the check and the call that follows need no lock held across them.
static int is_held(PlatformHid* hid) {
  std::lock_guard<std::mutex> g(hid->lock);
  return hid->held;
}

int platform_hid_read(PlatformHid* hid, uint8_t* buf, int cap) {
  if (is_held(hid)) return 0;
  return hid->ops->hid_read(hid->device, buf, cap);
}

int platform_hid_write(PlatformHid* hid, const uint8_t* data, int length) {
  if (is_held(hid)) return 0;
  return hid->ops->hid_write(hid->device, data, length);
}

int platform_hid_write_poll(PlatformHid* hid) {
  if (is_held(hid)) return 0;
  return hid->ops->hid_write_poll(hid->device);
}

static void* feature_helper(void* arg) {
  PlatformHid* hid = (PlatformHid*)arg;
  const int n = hid->ops->hid_get_feature(hid->device, hid->request, hid->length);
  int close_now, last;
  {
    std::lock_guard<std::mutex> g(hid->lock);
    hid->result = n;
    hid->answered = 1;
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

int platform_hid_get_feature(PlatformHid* hid, uint8_t* buf, int length, int wait_ms) {
  if (!hid || length < 1 || length > PLATFORM_HID_FEATURE_MAX) return 0;
  std::unique_lock<std::mutex> g(hid->lock);
  if (hid->held) return 0;
  std::memcpy(hid->request, buf, (size_t)length);
  hid->length = length;
  hid->answered = 0;
  hid->held = 1;
  hid->owners++;
  g_outstanding.fetch_add(1);
  pthread_attr_t attr;
  pthread_t thread;
  int started = pthread_attr_init(&attr) == 0;
  if (started) {
    started = pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED) == 0 &&
              pthread_create(&thread, &attr, feature_helper, hid) == 0;
    pthread_attr_destroy(&attr);
  }
  if (!started) {
    // No helper: the request is not sent, as if the device had not answered.
    hid->held = 0;
    hid->owners--;
    g_outstanding.fetch_sub(1);
    return 0;
  }
  if (!hid->answered_cv.wait_for(g, std::chrono::milliseconds(wait_ms > 0 ? wait_ms : 0),
                                 [hid] { return hid->answered != 0; }))
    return 0;
  std::memcpy(buf, hid->request, (size_t)length);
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

int platform_hid_requests_outstanding() { return g_outstanding.load(); }

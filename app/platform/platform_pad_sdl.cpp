// The real pad backend. HID pads go through hidapi's hidraw backend: reads are taken with a
// zero timeout, so nothing waits. Writes and feature requests are plain hidraw calls that
// cannot be cancelled: the kernel hands a report to a pad that takes it at once, but over USB
// it waits for a pad that does not answer, up to its own time-out (5 s). The pad code calls
// them through platform_hid.h, which runs each on a helper thread: a write costs its caller
// nothing, a feature request at most the wait it gives. The kernel's hidraw lock is shared by
// all devices, so while such a call is stuck, opening or closing another device here can wait
// for it, up to that same time-out.
// The XInput role is played by SDL game controllers other than the Sony pads (those are read
// as raw HID), mapped to the XInput button word and ranges.
#include "app/platform/platform_pad.h"

#include <SDL2/SDL.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <time.h>

#ifdef WRECKHOLD_HAVE_HIDAPI
#include <hidapi/hidapi.h>
#endif

static const PlatformPadOps* g_pad_ops = nullptr;

void platform_set_pad_ops(const PlatformPadOps* ops) { g_pad_ops = ops; }

const PlatformPadOps* platform_pad_ops() { return g_pad_ops ? g_pad_ops : platform_real_pad_ops(); }

// Report lengths by bus: hidraw gives no capability block, and the pads use 64-byte input
// reports over USB and 78-byte extended reports over Bluetooth. Output reports are written at
// their own size (0 here), feature reports are asked for with a 64-byte buffer.
#define REAL_HID_USB_INPUT 64
#define REAL_HID_BT_INPUT 78
#define REAL_HID_FEATURE 64

#ifdef WRECKHOLD_HAVE_HIDAPI
static int g_hid_ready = 0;

static int hid_ready() {
  if (!g_hid_ready) g_hid_ready = hid_init() == 0 ? 1 : -1;
  return g_hid_ready == 1;
}
#endif

static int real_hid_enumerate(uint16_t vendor_id, PlatformHidInfo* out, int cap) {
#ifdef WRECKHOLD_HAVE_HIDAPI
  if (!hid_ready()) return 0;
  hid_device_info* list = hid_enumerate(vendor_id, 0);
  int count = 0;
  for (hid_device_info* d = list; d && count < cap; d = d->next) {
    if (!d->path || std::strlen(d->path) >= PLATFORM_HID_PATH_MAX) continue;
    std::snprintf(out[count].path, PLATFORM_HID_PATH_MAX, "%s", d->path);
    out[count].vendor_id = d->vendor_id;
    out[count].product_id = d->product_id;
    count++;
  }
  hid_free_enumeration(list);
  return count;
#else
  (void)vendor_id;
  (void)out;
  (void)cap;
  return 0;
#endif
}

static void* real_hid_open(const char* path, PlatformHidCaps* caps) {
#ifdef WRECKHOLD_HAVE_HIDAPI
  if (!hid_ready()) return nullptr;
  hid_device* dev = hid_open_path(path);
  if (!dev) return nullptr;
  hid_device_info* info = hid_get_device_info(dev);
  if (!info) {
    hid_close(dev);
    return nullptr;
  }
  std::memset(caps, 0, sizeof *caps);
  caps->vendor_id = info->vendor_id;
  caps->product_id = info->product_id;
  caps->usage_page = info->usage_page;
  caps->usage = info->usage;
  caps->input_length = info->bus_type == HID_API_BUS_BLUETOOTH ? REAL_HID_BT_INPUT : REAL_HID_USB_INPUT;
  caps->output_length = 0;
  caps->feature_length = REAL_HID_FEATURE;
  return dev;
#else
  (void)path;
  (void)caps;
  return nullptr;
#endif
}

static int real_hid_read(void* device, uint8_t* buf, int cap) {
#ifdef WRECKHOLD_HAVE_HIDAPI
  int n = hid_read_timeout((hid_device*)device, buf, (size_t)cap, 0);
  return n < 0 ? -1 : n;
#else
  (void)device;
  (void)buf;
  (void)cap;
  return -1;
#endif
}

static int real_hid_write(void* device, const uint8_t* data, int length) {
#ifdef WRECKHOLD_HAVE_HIDAPI
  errno = 0;
  int n = hid_write((hid_device*)device, data, (size_t)length);
  if (n >= 0) return 1;
  return errno > 0 ? -errno : -EIO;
#else
  (void)device;
  (void)data;
  (void)length;
  return -EIO;
#endif
}

// hidraw writes complete inside the write call (on the caller's helper thread).
static int real_hid_write_poll(void*) { return 1; }

static int real_hid_get_feature(void* device, uint8_t* buf, int length) {
#ifdef WRECKHOLD_HAVE_HIDAPI
  int n = hid_get_feature_report((hid_device*)device, buf, (size_t)length);
  return n < 0 ? -1 : n;
#else
  (void)device;
  (void)buf;
  (void)length;
  return -1;
#endif
}

static void real_hid_close(void* device) {
#ifdef WRECKHOLD_HAVE_HIDAPI
  if (device) hid_close((hid_device*)device);
#else
  (void)device;
#endif
}

// The XInput role: four controller indexes, each holding one SDL game controller.
static SDL_GameController* g_xinput[PLATFORM_XINPUT_MAX];
static int g_xinput_ready = 0;

static int real_xinput_load() {
  if (g_xinput_ready) return g_xinput_ready == 1 ? 0 : -1;
  // The Sony pads stay with the raw HID reader.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_SetHint("SDL_JOYSTICK_HIDAPI_PS4", "0");
  SDL_SetHint("SDL_JOYSTICK_HIDAPI_PS5", "0");
  g_xinput_ready = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0 ? 1 : -1;
  return g_xinput_ready == 1 ? 0 : -1;
}

// Drops controllers that went away and gives new ones (not Sony) the lowest free index,
// as the XInput service keeps a controller on its index while it stays connected.
static void xinput_refresh() {
  for (int i = 0; i < PLATFORM_XINPUT_MAX; i++) {
    if (g_xinput[i] && !SDL_GameControllerGetAttached(g_xinput[i])) {
      SDL_GameControllerClose(g_xinput[i]);
      g_xinput[i] = nullptr;
    }
  }
  int count = SDL_NumJoysticks();
  for (int j = 0; j < count; j++) {
    if (!SDL_IsGameController(j) || SDL_JoystickGetDeviceVendor(j) == 0x054C) continue;
    SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(j);
    int known = 0, free_index = -1;
    for (int i = 0; i < PLATFORM_XINPUT_MAX; i++) {
      if (g_xinput[i] && SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(g_xinput[i])) == id) known = 1;
      if (!g_xinput[i] && free_index < 0) free_index = i;
    }
    if (known || free_index < 0) continue;
    g_xinput[free_index] = SDL_GameControllerOpen(j);
  }
}

// After SDL has shut its controllers down (at program exit) the held ones are gone.
static int xinput_alive() {
  if (g_xinput_ready != 1) return 0;
  if (!SDL_WasInit(SDL_INIT_GAMECONTROLLER)) {
    for (SDL_GameController*& c : g_xinput) c = nullptr;
    g_xinput_ready = 0;
    return 0;
  }
  return 1;
}

static int real_xinput_get_state(int index, PlatformXInputState* out) {
  if (!xinput_alive() || index < 0 || index >= PLATFORM_XINPUT_MAX) return -1;
  xinput_refresh();
  SDL_GameController* c = g_xinput[index];
  if (!c) return -1;
  static const struct {
    SDL_GameControllerButton button;
    uint16_t bit;
  } k_map[] = {
      {SDL_CONTROLLER_BUTTON_DPAD_UP, 0x0001},       {SDL_CONTROLLER_BUTTON_DPAD_DOWN, 0x0002},
      {SDL_CONTROLLER_BUTTON_DPAD_LEFT, 0x0004},     {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, 0x0008},
      {SDL_CONTROLLER_BUTTON_START, 0x0010},         {SDL_CONTROLLER_BUTTON_BACK, 0x0020},
      {SDL_CONTROLLER_BUTTON_LEFTSTICK, 0x0040},     {SDL_CONTROLLER_BUTTON_RIGHTSTICK, 0x0080},
      {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, 0x0100},  {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, 0x0200},
      {SDL_CONTROLLER_BUTTON_GUIDE, 0x0400},         {SDL_CONTROLLER_BUTTON_A, 0x1000},
      {SDL_CONTROLLER_BUTTON_B, 0x2000},             {SDL_CONTROLLER_BUTTON_X, 0x4000},
      {SDL_CONTROLLER_BUTTON_Y, 0x8000},
  };
  std::memset(out, 0, sizeof *out);
  for (const auto& m : k_map)
    if (SDL_GameControllerGetButton(c, m.button)) out->buttons |= m.bit;
  auto trigger = [&](SDL_GameControllerAxis a) {
    int v = SDL_GameControllerGetAxis(c, a);
    if (v < 0) v = 0;
    return (uint8_t)((v * 255 + 16383) / 32767);
  };
  // SDL's y axes grow downwards, XInput's upwards.
  auto up = [](int v) { return (int16_t)(-v > 32767 ? 32767 : -v); };
  out->left_trigger = trigger(SDL_CONTROLLER_AXIS_TRIGGERLEFT);
  out->right_trigger = trigger(SDL_CONTROLLER_AXIS_TRIGGERRIGHT);
  out->thumb_lx = SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_LEFTX);
  out->thumb_ly = up(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_LEFTY));
  out->thumb_rx = SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_RIGHTX);
  out->thumb_ry = up(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_RIGHTY));
  return 0;
}

static int real_xinput_set_vibration(int index, uint16_t left, uint16_t right) {
  if (!xinput_alive() || index < 0 || index >= PLATFORM_XINPUT_MAX || !g_xinput[index]) return -1;
  // XInput motors keep their speed until changed: ask for the longest effect SDL allows.
  return SDL_GameControllerRumble(g_xinput[index], left, right, 0xFFFFFFFFu) == 0 ? 0 : -1;
}

static void real_sleep_ms(int ms) {
  struct timespec ts = {ms / 1000, (long)(ms % 1000) * 1000000L};
  while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}

static const PlatformPadOps k_real_pad_ops = {
    real_hid_enumerate,    real_hid_open,         real_hid_read,           real_hid_write,
    real_hid_write_poll,   real_hid_get_feature,  real_hid_close,          real_xinput_load,
    real_xinput_get_state, real_xinput_set_vibration, real_sleep_ms,
};

const PlatformPadOps* platform_real_pad_ops() { return &k_real_pad_ops; }

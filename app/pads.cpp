#include "app/pads.h"

#include "app/platform/platform.h"
#include "app/platform/platform_hid.h"
#include "app/platform/platform_pad.h"
#include "common/crc32.h"
#include "common/trace.h"
#include "data/byte_reader.h"
#include "common/whole_number.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

PadState g_pads[PAD_MAX_PLAYERS];
PadState g_pads_previous[PAD_MAX_PLAYERS];
int pads_enabled = 0;
uint32_t g_pad_mask = 0;
int g_pad_rumble_enabled = 0;

#define SONY_VENDOR 0x054C
#define PRODUCT_DUALSENSE_EDGE 0x0DF2
#define DUALSENSE_IMPROVED_FIRMWARE 0x0224
#define DUALSENSE_LIGHTS_TIMESTAMP 10200000u
#define XINPUT_RECHECK_SECONDS 2.0

// One open HID pad.
struct PadHidSlot {
  PlatformHid* device;        // null when the slot is free
  char path[PAD_PATH_MAX];
  int kind;                   // PAD_KIND_DUALSHOCK4 or PAD_KIND_DUALSENSE
  int bluetooth;              // input reports of 65 bytes or more
  int improved_rumble;        // DualSense: Edge, firmware 0x0224 or later, or unknown firmware
  int reports_ready;          // output may be sent
  int seen;                   // listed by the current scan
  uint16_t product_id;
  uint16_t firmware_version;  // DualSense: from feature report 0x20, 0 when not read
  int input_length;
  int output_length;
  int feature_length;
  int read_pending;
  int read_done;              // bytes of a read that completed when it was started, not yet taken
  int write_pending;
  int write_lights;           // the pending write carries the lights
  uint8_t input[PAD_REPORT_MAX];
  uint8_t output[PAD_REPORT_MAX];
  uint8_t feature[PAD_REPORT_MAX];
  PadState state;             // last parsed
  int player;                 // 0..3 or -1
  int last_level;             // rumble level last sent, -1 at open
  int lights_sent;
  uint32_t sensor_timestamp;  // DualSense: from the last full report
  int bad_crc_count;
};

struct PadXInputSlot {
  int connected;
  int player;
  double next_check;
  int last_level;
  PadState state;
};

struct PadRumbleEntry {
  float strength;
  double end_time;
};

struct PadSystem {
  PadHidSlot hid[PAD_MAX_HID];
  PadXInputSlot xinput[PAD_MAX_XINPUT];
  uint32_t players;  // bits of the player numbers in use
  PadRumbleEntry rumble[PAD_MAX_PLAYERS][PAD_RUMBLE_ENTRIES];
  float scale;
  double scan_at[2];  // -1 when no scan is due
  int started;
  int device_changes;
  int xinput_loaded;  // 0 not tried, 1 loaded, -1 absent
  int padlog_read;
  int padlog;
  int output_failure_told;
};

static PadSystem g_sys;
static int g_sys_ready = 0;
static int g_exit_registered = 0;

static void sys_init() {
  std::memset(&g_sys, 0, sizeof g_sys);
  g_sys.scale = 1.0f;
  g_sys.scan_at[0] = 0.0;
  g_sys.scan_at[1] = -1.0;
  for (PadHidSlot& s : g_sys.hid) s.player = -1;
  for (PadXInputSlot& x : g_sys.xinput) x.player = -1;
  g_sys_ready = 1;
}

static PadSystem* sys() {
  if (!g_sys_ready) sys_init();
  return &g_sys;
}

static int env_set(const char* name) {
  const char* v = platform_getenv(name);
  return v && *v;
}

static const char* pad_name(const PadHidSlot* s) {
  if (s->kind == PAD_KIND_DUALSHOCK4) return "DualShock 4";
  return s->product_id == PRODUCT_DUALSENSE_EDGE ? "DualSense Edge" : "DualSense";
}

uint32_t pad_crc32(uint8_t seed, const uint8_t* data, int length) {
  uint32_t crc = crc32_update(0, &seed, 1);
  return length > 0 ? crc32_update(crc, data, (size_t)length) : crc;
}

// The lowest free player number (its bit taken), or -1 when all four are in use.
static int take_player() {
  PadSystem* ps = sys();
  for (int p = 0; p < PAD_MAX_PLAYERS; p++) {
    if (!(ps->players & (1u << p))) {
      ps->players |= 1u << p;
      return p;
    }
  }
  return -1;
}

static void free_player(int player) {
  if (player >= 0 && player < PAD_MAX_PLAYERS) sys()->players &= ~(1u << player);
}

static void pad_close(int slot) {
  PadHidSlot* s = &sys()->hid[slot];
  // The backend's close cancels and finishes the slot's outstanding I/O. hidraw cannot cancel a
  // feature request or a write the pad has not answered: the device is closed by its helper
  // when the call returns (the helper has its own copy of the report, nothing of the slot).
  if (s->device) platform_hid_close(s->device);
  free_player(s->player);
  std::memset(s, 0, sizeof *s);
  s->player = -1;
}

// The request waits at most PAD_FEATURE_WAIT_MS. hidraw cannot cancel a request the pad does
// not answer: it is left to its helper (platform_hid.h) and the kernel ends it after its own
// time-out, 5 s for USB control transfers and for Bluetooth (HIDP and uhid) alike. Until then
// the pad is held: it reads nothing and gets no output, and its later requests are not sent.
// That time-out bounds more than this pad: while the stuck call runs, the kernel's hidraw layer
// holds its lock over all hidraw devices, so opening or closing another pad (a rescan, an
// unplug, the end of the program) can wait for it on this thread, up to the same 5 s.
static int pad_get_feature(int slot, uint8_t report_id) {
  PadHidSlot* s = &sys()->hid[slot];
  int length = s->feature_length;
  if (length < 1 || length > PAD_REPORT_MAX) return 0;
  std::memset(s->feature, 0, (size_t)length);
  s->feature[0] = report_id;
  int n = platform_hid_get_feature(s->device, s->feature, length, PAD_FEATURE_WAIT_MS);
  if (n <= 0) return 0;
  return n > length ? length : n;
}

static float stick_value(uint8_t v) {
  float f = ((float)v - 128.0f) / 127.0f;
  return f < -1.0f ? -1.0f : f > 1.0f ? 1.0f : f;
}

// Fills the slot's pad state from one report body; the full layout also takes the sensor
// timestamp. A body too short for its layout is ignored.
static void pad_parse_report(int slot, const uint8_t* body, int length, int full) {
  PadHidSlot* s = &sys()->hid[slot];
  const uint64_t size = length > 0 ? (uint64_t)length : 0;
  const int need = full ? 10 : 9;
  if (!bytes_range_ok(size, 0, (uint64_t)need)) return;
  uint8_t l2 = full ? body[4] : body[7];
  uint8_t r2 = full ? body[5] : body[8];
  uint8_t b0 = full ? body[7] : body[4];
  uint8_t b1 = full ? body[8] : body[5];
  uint8_t b2 = full ? body[9] : body[6];

  PadState st = {};
  st.kind = s->kind;
  st.lx = stick_value(body[0]);
  st.ly = stick_value(body[1]);
  st.rx = stick_value(body[2]);
  st.ry = stick_value(body[3]);
  st.l2 = (float)l2 / 255.0f;
  st.r2 = (float)r2 / 255.0f;

  static const uint32_t k_dpad[8] = {
      PAD_UP, PAD_UP | PAD_RIGHT, PAD_RIGHT, PAD_RIGHT | PAD_DOWN,
      PAD_DOWN, PAD_DOWN | PAD_LEFT, PAD_LEFT, PAD_LEFT | PAD_UP,
  };
  uint32_t b = 0;
  if ((b0 & 0x0F) < 8) b |= k_dpad[b0 & 0x0F];
  if (b0 & 0x10) b |= PAD_SQUARE;
  if (b0 & 0x20) b |= PAD_CROSS;
  if (b0 & 0x40) b |= PAD_CIRCLE;
  if (b0 & 0x80) b |= PAD_TRIANGLE;
  if (b1 & 0x01) b |= PAD_L1;
  if (b1 & 0x02) b |= PAD_R1;
  if (b1 & 0x10) b |= PAD_SHARE;
  if (b1 & 0x20) b |= PAD_OPTIONS;
  if (b1 & 0x40) b |= PAD_L3;
  if (b1 & 0x80) b |= PAD_R3;
  if (b2 & 0x01) b |= PAD_PS;
  if (b2 & 0x02) b |= PAD_TOUCHPAD;
  if (st.l2 >= 0.25f || (l2 == 0 && (b1 & 0x04))) b |= PAD_L2;
  if (st.r2 >= 0.25f || (r2 == 0 && (b1 & 0x08))) b |= PAD_R2;
  st.buttons = b;
  s->state = st;

  uint32_t timestamp;
  if (full && bytes_u32le(body, size, 27, &timestamp) == 0) s->sensor_timestamp = timestamp;
}

// One input report of n bytes in the slot's input buffer.
static void pad_take_report(int slot, int n) {
  PadHidSlot* s = &sys()->hid[slot];
  const uint8_t* r = s->input;
  uint8_t id = r[0];
  int simple = id == 1 && n >= 10;
  if (s->kind == PAD_KIND_DUALSHOCK4) {
    if (simple) {
      pad_parse_report(slot, r + 1, n - 1, 0);
    } else if (id >= 0x11 && id <= 0x19 && n >= 12) {
      s->reports_ready = 1;
      pad_parse_report(slot, r + 3, n - 3, 0);
    }
    return;
  }
  if (simple) {
    pad_parse_report(slot, r + 1, n - 1, !s->bluetooth);
  } else if (id == 0x31 && n >= 78) {
    if (pad_crc32(0xA1, r, 74) != load_u32le(r + 74)) {
      if (++s->bad_crc_count == 1) std::printf("pad: DualSense Bluetooth report with a bad CRC (ignored)\n");
      return;
    }
    if (!s->reports_ready) {
      s->reports_ready = 1;
      std::printf("pad: DualSense full reports on\n");
    }
    pad_parse_report(slot, r + 2, n - 2, 1);
  }
}

// Takes the waiting input reports of one open pad (at most PAD_READS_PER_POLL).
static void pad_drain(int slot) {
  PadHidSlot* s = &sys()->hid[slot];
  int reads = 0;
  while (s->device && s->read_pending && reads < PAD_READS_PER_POLL) {
    int n = s->read_done > 0 ? s->read_done : platform_hid_read(s->device, s->input, s->input_length);
    s->read_done = 0;
    // Also while a write or a request holds the device: its reports wait in the kernel's queue.
    if (n == 0) break;
    if (n < 0) {
      std::printf("pad: %s disconnected\n", pad_name(s));
      pad_close(slot);
      return;
    }
    reads++;
    if (n > s->input_length) n = s->input_length;
    pad_take_report(slot, n);
    // The next read is started by the next hid_read: hidraw keeps the reports queued.
  }
}

// Asks for the pending write's result without waiting: 0 while it runs, else 1 and the write
// is no longer pending. Writes run apart (platform_hid.h), so a report the pad refuses fails
// here rather than at the start: it counts as a failed output report, told the first time in
// the run, and what it carried is owed again (the level on the pad is unknown, the lights not
// sent), so the next output decision sends it again.
static int pad_write_finished(int slot) {
  PadSystem* ps = sys();
  PadHidSlot* s = &ps->hid[slot];
  if (!s->write_pending) return 1;
  const int r = platform_hid_write_poll(s->device);
  if (r == 0) return 0;
  s->write_pending = 0;
  if (r < 0) {
    s->last_level = -1;
    if (s->write_lights) s->lights_sent = 0;
    if (!ps->output_failure_told) {
      ps->output_failure_told = 1;
      std::printf("pad: %s: output report failed (error %lu)\n", pad_name(s), (unsigned long)-(long)r);
    }
  }
  return 1;
}

static int pad_send_output(int slot, int level, int what) {
  PadSystem* ps = sys();
  PadHidSlot* s = &ps->hid[slot];
  if (!pad_write_finished(slot)) return 0;
  static const uint8_t k_colour[4][3] = {{0, 0, 64}, {64, 0, 0}, {0, 64, 0}, {32, 0, 32}};
  static const uint8_t k_leds[4] = {0x04, 0x0A, 0x15, 0x1B};
  int p = s->player >= 0 && s->player < PAD_MAX_PLAYERS ? s->player : 0;
  if (level < 0) level = 0;
  if (level > 255) level = 255;

  uint8_t* out = s->output;
  std::memset(out, 0, sizeof s->output);
  int size;
  if (s->kind == PAD_KIND_DUALSENSE) {
    uint8_t* c;
    if (s->bluetooth) {
      out[0] = 0x31;
      out[2] = 0x10;
      c = out + 3;
      size = 78;
    } else {
      out[0] = 0x02;
      c = out + 1;
      size = 48;
    }
    int motor;
    if (s->improved_rumble) {
      c[38] |= 0x04;
      motor = level;
    } else {
      c[0] |= 0x01;
      motor = level / 2;
    }
    c[3] = (uint8_t)motor;
    c[0] |= 0x02;
    if (what == 2) c[1] |= 0x08;
    if (what == 1) {
      c[1] |= 0x14;
      c[44] = k_colour[p][0];
      c[45] = k_colour[p][1];
      c[46] = k_colour[p][2];
      c[43] = (uint8_t)(k_leds[p] | 0x20);
    }
  } else {
    int base = s->bluetooth ? 2 : 0;  // the Bluetooth report carries two more header bytes
    if (s->bluetooth) {
      out[0] = 0x11;
      out[1] = 0xC4;
      size = 78;
    } else {
      out[0] = 0x05;
      size = 32;
    }
    out[base + 1] = what == 1 ? 0x03 : 0x01;
    out[base + 4] = 0;
    out[base + 5] = (uint8_t)level;
    if (what == 1) {
      out[base + 6] = k_colour[p][0];
      out[base + 7] = k_colour[p][1];
      out[base + 8] = k_colour[p][2];
    }
  }
  if (s->bluetooth) store_u32le(out + size - 4, pad_crc32(0xA2, out, size - 4));

  int length = size > s->output_length ? size : s->output_length;
  int r = platform_hid_write(s->device, out, length);
  // Not started while a feature request holds the device: tried again as a running write is.
  if (r == 0) return 0;
  if (r > 0) {
    s->write_pending = 1;
    s->write_lights = what == 1;
    return 1;
  }
  if (!ps->output_failure_told) {
    ps->output_failure_told = 1;
    std::printf("pad: %s: output report failed (error %lu)\n", pad_name(s), (unsigned long)-(long)r);
  }
  return -1;
}

static int known_product(uint16_t product) {
  switch (product) {
    case 0x05C4:
    case 0x09CC:
    case 0x0BA0: return PAD_KIND_DUALSHOCK4;
    case 0x0CE6:
    case PRODUCT_DUALSENSE_EDGE: return PAD_KIND_DUALSENSE;
    default: return 0;
  }
}

static void pad_scan() {
  PadSystem* ps = sys();
  const PlatformPadOps* ops = platform_pad_ops();
  static PlatformHidInfo list[PLATFORM_HID_MAX_DEVICES];
  int count = ops->hid_enumerate(SONY_VENDOR, list, PLATFORM_HID_MAX_DEVICES);
  if (count > PLATFORM_HID_MAX_DEVICES) count = PLATFORM_HID_MAX_DEVICES;
  for (PadHidSlot& s : ps->hid) s.seen = 0;

  for (int d = 0; d < count; d++) {
    PlatformHidInfo* info = &list[d];
    info->path[PLATFORM_HID_PATH_MAX - 1] = 0;
    // Device paths here do not carry the vendor number, so the listed vendor stands in.
    if (std::strlen(info->path) >= PAD_PATH_MAX || info->vendor_id != SONY_VENDOR) continue;
    int known = 0, free_slot = -1;
    for (int i = 0; i < PAD_MAX_HID; i++) {
      PadHidSlot* s = &ps->hid[i];
      if (s->device && strcasecmp(s->path, info->path) == 0) {
        s->seen = 1;
        known = 1;
      }
      if (!s->device && free_slot < 0) free_slot = i;
    }
    if (known || free_slot < 0) continue;

    PlatformHidCaps caps = {};
    PlatformHid* device = platform_hid_open(info->path, &caps);
    if (!device) continue;
    int kind = caps.vendor_id == SONY_VENDOR ? known_product(caps.product_id) : 0;
    int usage_ok = caps.usage_page == 1 && (caps.usage == 4 || caps.usage == 5);
    int lengths_ok = caps.input_length >= 1 && caps.input_length <= PAD_REPORT_MAX && caps.output_length >= 0 &&
                     caps.output_length <= PAD_REPORT_MAX;
    if (!kind || !usage_ok || !lengths_ok) {
      platform_hid_close(device);
      continue;
    }

    PadHidSlot* s = &ps->hid[free_slot];
    std::memset(s, 0, sizeof *s);
    s->device = device;
    std::snprintf(s->path, sizeof s->path, "%s", info->path);
    s->kind = kind;
    s->product_id = caps.product_id;
    s->seen = 1;
    s->player = -1;
    s->last_level = -1;
    s->input_length = caps.input_length;
    s->output_length = caps.output_length;
    s->feature_length = caps.feature_length;
    s->bluetooth = caps.input_length >= 65;

    if (kind == PAD_KIND_DUALSENSE) {
      pad_get_feature(free_slot, 0x09);
      int n = pad_get_feature(free_slot, 0x20);
      if (n >= 46) s->firmware_version = load_u16le(s->feature + 44);
      s->improved_rumble = s->product_id == PRODUCT_DUALSENSE_EDGE || s->firmware_version == 0 ||
                           s->firmware_version >= DUALSENSE_IMPROVED_FIRMWARE;
    } else if (s->bluetooth) {
      pad_get_feature(free_slot, 0x05);
    }
    s->reports_ready = !s->bluetooth;
    // The first read: a read without waiting either takes a report (kept for the first drain),
    // finds none yet (pending) or fails, and a device that fails it is closed silently.
    const int first = platform_hid_read(s->device, s->input, s->input_length);
    if (first < 0) {
      pad_close(free_slot);
      continue;
    }
    s->read_done = first;
    s->read_pending = 1;

    std::printf("pad: %s connected (%s)\n", pad_name(s), s->bluetooth ? "Bluetooth" : "USB");
    if (kind == PAD_KIND_DUALSENSE && s->firmware_version)
      std::printf("pad: firmware %x.%02x, %s rumble\n", s->firmware_version >> 8, s->firmware_version & 0xFF,
                  s->improved_rumble ? "improved" : "classic");
  }

  for (int i = 0; i < PAD_MAX_HID; i++) {
    PadHidSlot* s = &ps->hid[i];
    if (s->device && !s->seen) {
      std::printf("pad: %s disconnected\n", pad_name(s));
      pad_close(i);
    }
  }
}

static void xinput_drop(int index) {
  PadXInputSlot* x = &sys()->xinput[index];
  if (x->connected && x->last_level >= 1) platform_pad_ops()->xinput_set_vibration(index, 0, 0);
  x->connected = 0;
  free_player(x->player);
  x->player = -1;
  std::memset(&x->state, 0, sizeof x->state);
}

static void xinput_map(const PlatformXInputState* in, PadState* st) {
  static const struct {
    uint16_t xinput;
    uint32_t pad;
  } k_map[] = {
      {0x1000, PAD_CROSS}, {0x2000, PAD_CIRCLE}, {0x4000, PAD_SQUARE}, {0x8000, PAD_TRIANGLE},
      {0x0100, PAD_L1},    {0x0200, PAD_R1},     {0x0020, PAD_SHARE},  {0x0010, PAD_OPTIONS},
      {0x0040, PAD_L3},    {0x0080, PAD_R3},     {0x0001, PAD_UP},     {0x0002, PAD_DOWN},
      {0x0004, PAD_LEFT},  {0x0008, PAD_RIGHT},  {0x0400, PAD_PS},
  };
  auto axis = [](int16_t v) { return v >= 0 ? (float)v / 32767.0f : (float)v / 32768.0f; };
  std::memset(st, 0, sizeof *st);
  st->kind = PAD_KIND_XBOX;
  for (const auto& m : k_map)
    if (in->buttons & m.xinput) st->buttons |= m.pad;
  st->l2 = (float)in->left_trigger / 255.0f;
  st->r2 = (float)in->right_trigger / 255.0f;
  if (st->l2 >= 0.25f) st->buttons |= PAD_L2;
  if (st->r2 >= 0.25f) st->buttons |= PAD_R2;
  st->lx = axis(in->thumb_lx);
  st->ly = -axis(in->thumb_ly);
  st->rx = axis(in->thumb_rx);
  st->ry = -axis(in->thumb_ry);
}

static void xinput_read(int index, PadState* states, int has_focus, int scan_ran, double now, uint32_t* mask) {
  PadSystem* ps = sys();
  PadXInputSlot* x = &ps->xinput[index];
  const PlatformPadOps* ops = platform_pad_ops();
  if (!x->connected && !scan_ran && now < x->next_check) return;
  PlatformXInputState in = {};
  if (ops->xinput_get_state(index, &in) != 0) {
    if (x->connected) std::printf("pad: Xbox controller %d disconnected\n", index + 1);
    xinput_drop(index);
    x->next_check = now + XINPUT_RECHECK_SECONDS;
    return;
  }
  if (!x->connected) {
    x->connected = 1;
    x->last_level = -1;
    std::printf("pad: Xbox controller %d connected (XInput)\n", index + 1);
  }
  xinput_map(&in, &x->state);
  if (x->player < 0) {
    int p = take_player();
    if (p < 0) return;
    x->player = p;
    std::printf("pad: Xbox controller %d is player %d's\n", index + 1, p + 1);
  }
  int level = 0;
  if (has_focus) {
    states[x->player] = x->state;
    level = pad_rumble_level(x->player, now);
  } else {
    states[x->player].kind = PAD_KIND_XBOX;
  }
  *mask |= 1u << x->player;
  if (level != x->last_level && ops->xinput_set_vibration(index, (uint16_t)(level * 257), 0) == 0)
    x->last_level = level;
}

static void pad_exit_handler() { pad_shutdown(); }

uint32_t pad_poll(PadState* states, int has_focus, int device_changes) {
  PadSystem* ps = sys();
  const PlatformPadOps* ops = platform_pad_ops();
  double now = platform_clock_seconds();

  if (!ps->started) {
    ps->started = 1;
    if (!g_exit_registered) {
      g_exit_registered = 1;
      std::atexit(pad_exit_handler);
    }
    for (PadXInputSlot& x : ps->xinput) x.player = -1;
    ps->device_changes = device_changes;
  } else if (device_changes != ps->device_changes) {
    ps->device_changes = device_changes;
    ps->scan_at[0] = now + 0.5;
    ps->scan_at[1] = now + 2.0;
  }

  int scan_ran = 0;
  for (double& at : ps->scan_at) {
    if (at >= 0.0 && now >= at) {
      at = -1.0;
      pad_scan();
      scan_ran = 1;
    }
  }

  std::memset(states, 0, sizeof(PadState) * PAD_MAX_PLAYERS);

  int connected = 0;
  for (int i = 0; i < PAD_MAX_HID; i++) {
    if (!ps->hid[i].device) continue;
    pad_drain(i);
    if (ps->hid[i].device) connected++;
  }

  if (!ps->xinput_loaded) ps->xinput_loaded = ops->xinput_load() == 0 ? 1 : -1;

  // A Sony pad takes over from the XInput role unless both are asked for.
  int read_xinput = ps->xinput_loaded == 1;
  if (connected > 0 && !env_switch_on(ENV_PADXINPUT)) {
    read_xinput = 0;
    for (int i = 0; i < PAD_MAX_XINPUT; i++) {
      if (ps->xinput[i].connected) xinput_drop(i);
      ps->xinput[i].next_check = 0.0;
    }
  }

  uint32_t mask = 0;
  for (int i = 0; i < PAD_MAX_HID; i++) {
    PadHidSlot* s = &ps->hid[i];
    if (!s->device) continue;
    if (s->player < 0) {
      int p = take_player();
      if (p < 0) continue;
      s->player = p;
      s->lights_sent = 0;
      std::printf("pad: %s is player %d's\n", pad_name(s), p + 1);
    }
    if (has_focus) states[s->player] = s->state;
    states[s->player].kind = s->kind;
    mask |= 1u << s->player;

    if (!s->reports_ready) continue;
    // A write that failed since the last poll owes its report again before the decision.
    pad_write_finished(i);
    int level = has_focus ? pad_rumble_level(s->player, now) : 0;
    int lights = 1;
    if (s->lights_sent) lights = 0;
    else if (s->kind == PAD_KIND_DUALSENSE && s->bluetooth && s->sensor_timestamp < DUALSENSE_LIGHTS_TIMESTAMP)
      lights = 0;
    else if (env_switch_on(ENV_PADNOLIGHT))
      lights = 0;
    if (level != s->last_level || lights) {
      if (pad_send_output(i, level, lights) == 1) {
        s->last_level = level;
        if (lights) s->lights_sent = 1;
      }
    }
  }

  if (read_xinput)
    for (int i = 0; i < PAD_MAX_XINPUT; i++) xinput_read(i, states, has_focus, scan_ran, now, &mask);
  return mask;
}

void pad_rumble(int player, float strength, float seconds) {
  PadSystem* ps = sys();
  if (!ps->padlog_read) {
    ps->padlog_read = 1;
    ps->padlog = env_set("GORVATH_PADLOG");
  }
  if (ps->padlog)
    std::printf("pad: slot %d rumble %.2f for %.2f s (x %.2f)\n", player, strength, seconds, ps->scale);
  if (player < 0 || player >= PAD_MAX_PLAYERS) return;
  PadRumbleEntry* e = ps->rumble[player];
  int first = 0;
  for (int i = 1; i < PAD_RUMBLE_ENTRIES; i++)
    if (e[i].end_time < e[first].end_time) first = i;
  e[first].strength = strength;
  e[first].end_time = platform_clock_seconds() + seconds;
}

int pad_rumble_level(int player, double now) {
  PadSystem* ps = sys();
  if (player < 0 || player >= PAD_MAX_PLAYERS) return 0;
  float strength = 0.0f;
  for (const PadRumbleEntry& e : ps->rumble[player])
    if (e.end_time > now && e.strength > strength) strength = e.strength;
  int level = whole_number(strength * ps->scale * 255.0f + 0.5f);
  return level > 255 ? 255 : level;
}

void pad_set_rumble_scale(float scale) {
  // NaN compares false both ways and ends as 0.
  sys()->scale = scale >= 1.0f ? 1.0f : scale > 0.0f ? scale : 0.0f;
}

void pad_shutdown() {
  PadSystem* ps = sys();
  const PlatformPadOps* ops = platform_pad_ops();
  for (int i = 0; i < PAD_MAX_XINPUT; i++) {
    PadXInputSlot* x = &ps->xinput[i];
    if (x->connected && x->last_level > 0) {
      ops->xinput_set_vibration(i, 0, 0);
      x->last_level = 0;
    }
  }
  for (int i = 0; i < PAD_MAX_HID; i++) {
    PadHidSlot* s = &ps->hid[i];
    if (!s->device) continue;
    int release = s->kind == PAD_KIND_DUALSENSE && s->lights_sent;
    if ((s->reports_ready && s->last_level > 0) || release) {
      int what = release ? 2 : 0;
      int r = pad_send_output(i, 0, what);
      for (int tries = 0; r == 0 && tries < 200; tries++) {
        ops->sleep_ms(1);
        r = pad_send_output(i, 0, what);
      }
      if (r == 1)
        for (int waited = 0; waited < 200 && platform_hid_write_poll(s->device) == 0; waited++) ops->sleep_ms(1);
    }
  }
  for (int i = 0; i < PAD_MAX_HID; i++)
    if (ps->hid[i].device) pad_close(i);
}

uint32_t pad1_menu_buttons() {
  if (!pads_enabled || g_pads[0].kind == PAD_KIND_NONE) return 0;
  static const struct {
    uint32_t pad;
    uint32_t menu;
  } k_map[] = {
      {PAD_UP, PAD_MENU_UP},         {PAD_DOWN, PAD_MENU_DOWN},       {PAD_LEFT, PAD_MENU_LEFT},
      {PAD_RIGHT, PAD_MENU_RIGHT},   {PAD_OPTIONS, PAD_MENU_OPTIONS}, {PAD_SHARE, PAD_MENU_SHARE},
      {PAD_R2, PAD_MENU_R2},         {PAD_L2, PAD_MENU_L2},           {PAD_R1, PAD_MENU_R1},
      {PAD_L1, PAD_MENU_L1},         {PAD_CROSS, PAD_MENU_CROSS},     {PAD_CIRCLE, PAD_MENU_CIRCLE},
      {PAD_SQUARE, PAD_MENU_SQUARE}, {PAD_TRIANGLE, PAD_MENU_TRIANGLE}, {PAD_R3, PAD_MENU_R3},
      {PAD_L3, PAD_MENU_L3},
  };
  uint32_t bits = 0;
  for (const auto& m : k_map)
    if (g_pads[0].buttons & m.pad) bits |= m.menu;
  return bits;
}

float pad_dead_zone(float a) {
  if (a > PAD_DEAD_ZONE) return (a - PAD_DEAD_ZONE) / PAD_DEAD_ZONE_SPAN;
  if (a < -PAD_DEAD_ZONE) return (a + PAD_DEAD_ZONE) / PAD_DEAD_ZONE_SPAN;
  return 0.0f;
}

float pad1_stick_x() {
  if (!pads_enabled || g_pads[0].kind == PAD_KIND_NONE) return 0.0f;
  return pad_dead_zone(g_pads[0].lx);
}

void pad_reset() {
  PadSystem* ps = sys();
  for (int i = 0; i < PAD_MAX_HID; i++)
    if (ps->hid[i].device) pad_close(i);
  sys_init();
}

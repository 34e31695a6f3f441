#include "app/pads.h"

#include "app/platform/platform_fake.h"
#include "app/platform/platform_pad_fake.h"
#include "data/byte_reader.h"

#include <gtest/gtest.h>
#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

const uint16_t DS4 = 0x09CC;
const uint16_t DUALSENSE = 0x0CE6;
const uint16_t DUALSENSE_EDGE = 0x0DF2;

// A plain bitwise CRC-32 for building Bluetooth input reports.
uint32_t crc32_bitwise(uint8_t seed, const uint8_t* data, int n) {
  uint32_t crc = 0xFFFFFFFFu;
  auto add = [&](uint8_t b) {
    crc ^= b;
    for (int k = 0; k < 8; k++) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
  };
  add(seed);
  for (int i = 0; i < n; i++) add(data[i]);
  return ~crc;
}

// Neutral pad body bytes: sticks centred, d-pad released (8).
struct Body {
  uint8_t lx = 128, ly = 128, rx = 128, ry = 128;
  uint8_t l2 = 0, r2 = 0;
  uint8_t b0 = 8, b1 = 0, b2 = 0;
  uint32_t timestamp = 0;
};

// Report id 1 in the short layout (DualShock 4, DualSense over Bluetooth), 64 bytes.
std::vector<uint8_t> short_report(const Body& b, uint8_t id = 1, int body_at = 1, int length = 64) {
  std::vector<uint8_t> r(length, 0);
  r[0] = id;
  uint8_t* p = r.data() + body_at;
  p[0] = b.lx; p[1] = b.ly; p[2] = b.rx; p[3] = b.ry;
  p[4] = b.b0; p[5] = b.b1; p[6] = b.b2; p[7] = b.l2; p[8] = b.r2;
  return r;
}

// The full layout (DualSense USB report 1, Bluetooth report 0x31 with its CRC).
std::vector<uint8_t> full_report(const Body& b, int bluetooth, int good_crc = 1) {
  std::vector<uint8_t> r(bluetooth ? 78 : 64, 0);
  r[0] = bluetooth ? 0x31 : 0x01;
  uint8_t* p = r.data() + (bluetooth ? 2 : 1);
  p[0] = b.lx; p[1] = b.ly; p[2] = b.rx; p[3] = b.ry;
  p[4] = b.l2; p[5] = b.r2; p[7] = b.b0; p[8] = b.b1; p[9] = b.b2;
  store_u32le(p + 27, b.timestamp);
  if (bluetooth) store_u32le(r.data() + 74, crc32_bitwise(0xA1, r.data(), 74) ^ (good_crc ? 0u : 1u));
  return r;
}

class PadsTest : public ::testing::Test {
 protected:
  FakePlatform* plat = nullptr;
  FakePads* fake = nullptr;
  PadState st[PAD_MAX_PLAYERS] = {};
  int changes = 0;

  void SetUp() override {
    plat = platform_fake_install();
    fake = platform_pad_fake_install();
    pad_reset();
  }
  void TearDown() override {
    pad_reset();
    pads_enabled = 0;
    std::memset(g_pads, 0, sizeof g_pads);
    platform_pad_fake_uninstall();
    platform_fake_uninstall();
  }
  // One poll, then the writes it started are let run until they return or are held
  // unanswered, so what they record can be read.
  uint32_t poll(int focus = 1) {
    const uint32_t mask = pad_poll(st, focus, changes);
    EXPECT_TRUE(platform_pad_fake_settle());
    return mask;
  }
  void push(FakeHidDevice* d, const std::vector<uint8_t>& r) {
    ASSERT_EQ(platform_pad_fake_push_input(d, r.data(), (int)r.size()), 0);
  }
  // Connects one pad with the first poll (its scan) and returns it.
  FakeHidDevice* connect(uint16_t product, int input_length, const char* path = "/dev/hidraw0") {
    FakeHidDevice* d = platform_pad_fake_add(path, product, input_length);
    testing::internal::CaptureStdout();
    poll();
    testing::internal::GetCapturedStdout();
    return d;
  }
  const FakeHidReport& last_output(FakeHidDevice* d) { return d->outputs[d->output_count - 1]; }
};

TEST_F(PadsTest, DualShock4UsbReportParsed) {
  FakeHidDevice* d = connect(DS4, 64);
  Body b;
  b.lx = 255; b.ly = 0; b.rx = 128; b.ry = 1;
  b.b0 = 1 | 0x20 | 0x80;         // d-pad up-right, cross, triangle
  b.b1 = 0x01 | 0x20 | 0x04 | 0x80;  // L1, options, digital L2 with its byte 0, R3
  b.b2 = 0x03;                    // PS, touch-pad click
  b.l2 = 0; b.r2 = 255;
  push(d, short_report(b));
  EXPECT_EQ(poll(), 1u);
  EXPECT_EQ(st[0].kind, PAD_KIND_DUALSHOCK4);
  EXPECT_EQ(st[0].buttons, (uint32_t)(PAD_UP | PAD_RIGHT | PAD_CROSS | PAD_TRIANGLE | PAD_L1 | PAD_OPTIONS | PAD_L2 |
                                      PAD_R3 | PAD_R2 | PAD_PS | PAD_TOUCHPAD));
  EXPECT_FLOAT_EQ(st[0].lx, 1.0f);
  EXPECT_FLOAT_EQ(st[0].ly, -1.0f);  // (0 - 128) / 127 clamped
  EXPECT_FLOAT_EQ(st[0].rx, 0.0f);
  EXPECT_FLOAT_EQ(st[0].ry, -127.0f / 127.0f);
  EXPECT_FLOAT_EQ(st[0].l2, 0.0f);
  EXPECT_FLOAT_EQ(st[0].r2, 1.0f);
}

TEST_F(PadsTest, DpadAndTriggerThresholds) {
  FakeHidDevice* d = connect(DS4, 64);
  const uint32_t dpad[10] = {PAD_UP, PAD_UP | PAD_RIGHT, PAD_RIGHT, PAD_RIGHT | PAD_DOWN, PAD_DOWN,
                             PAD_DOWN | PAD_LEFT, PAD_LEFT, PAD_LEFT | PAD_UP, 0, 0};
  for (int v = 0; v < 10; v++) {
    Body b;
    b.b0 = (uint8_t)(v == 9 ? 15 : v);
    push(d, short_report(b));
    poll();
    EXPECT_EQ(st[0].buttons, dpad[v]) << "d-pad " << v;
  }
  struct {
    uint8_t byte;
    int digital;
    int expect;
  } cases[] = {{0, 1, 1}, {63, 1, 0}, {64, 0, 1}, {0, 0, 0}, {255, 0, 1}};
  for (const auto& c : cases) {
    Body b;
    b.l2 = c.byte;
    b.r2 = c.byte;
    b.b1 = c.digital ? 0x0C : 0;
    push(d, short_report(b));
    poll();
    EXPECT_EQ((st[0].buttons & PAD_L2) != 0, c.expect != 0) << "L2 byte " << (int)c.byte;
    EXPECT_EQ((st[0].buttons & PAD_R2) != 0, c.expect != 0) << "R2 byte " << (int)c.byte;
  }
}

TEST_F(PadsTest, ShortAndTruncatedReportsAreIgnored) {
  FakeHidDevice* d = connect(DUALSENSE, 64);
  Body b;
  b.b0 = 0x20 | 8;
  push(d, full_report(b, 0));
  poll();
  ASSERT_EQ(st[0].buttons, (uint32_t)PAD_CROSS);
  // A simple report of 10 bytes over USB is too short for the full layout's buttons;
  // a 9-byte one is not a simple report at all. Neither changes the state nor reads past it.
  std::vector<uint8_t> ten = full_report(Body(), 0);
  ten.resize(10);
  push(d, ten);
  push(d, std::vector<uint8_t>{1, 0, 0, 0, 0, 0, 0, 0, 0});
  poll();
  EXPECT_EQ(st[0].buttons, (uint32_t)PAD_CROSS);
}

TEST_F(PadsTest, DualSenseUsbFullLayoutAndFirmware) {
  struct {
    uint16_t product;
    uint16_t firmware;  // 0: no feature report
    int half;
    const char* line;
  } cases[] = {
      {DUALSENSE, 0x0223, 1, "pad: firmware 2.23, classic rumble\n"},
      {DUALSENSE, 0x0224, 0, "pad: firmware 2.24, improved rumble\n"},
      {DUALSENSE, 0, 0, nullptr},
      {DUALSENSE_EDGE, 0x0100, 0, "pad: firmware 1.00, improved rumble\n"},
  };
  for (const auto& c : cases) {
    pad_reset();
    fake = platform_pad_fake_install();
    FakeHidDevice* d = platform_pad_fake_add("/dev/hidraw3", c.product, 64);
    if (c.firmware) {
      uint8_t f[64] = {0x20};
      store_u16le(f + 44, c.firmware);
      platform_pad_fake_set_feature(d, f, 64);
    }
    pad_rumble(0, 0.75f, 2.0f);
    Body b;
    b.l2 = 64; b.r2 = 10; b.b0 = 0x40 | 4; b.b1 = 0x02 | 0x10; b.timestamp = 1234;
    push(d, full_report(b, 0));
    testing::internal::CaptureStdout();
    poll();
    std::string out = testing::internal::GetCapturedStdout();
    const char* name = c.product == DUALSENSE_EDGE ? "DualSense Edge" : "DualSense";
    EXPECT_NE(out.find(std::string("pad: ") + name + " connected (USB)\n"), std::string::npos) << out;
    EXPECT_NE(out.find(std::string("pad: ") + name + " is player 1's\n"), std::string::npos) << out;
    if (c.line) EXPECT_NE(out.find(c.line), std::string::npos) << out;
    else EXPECT_EQ(out.find("firmware"), std::string::npos) << out;
    ASSERT_GE(d->feature_request_count, 2);
    EXPECT_EQ(d->feature_requests[0], 0x09);
    EXPECT_EQ(d->feature_requests[1], 0x20);

    EXPECT_EQ(st[0].kind, PAD_KIND_DUALSENSE);
    EXPECT_EQ(st[0].buttons, (uint32_t)(PAD_DOWN | PAD_CIRCLE | PAD_R1 | PAD_SHARE | PAD_L2));
    EXPECT_FLOAT_EQ(st[0].l2, 64.0f / 255.0f);

    // USB output: report 0x02, 48 bytes, common block from byte 1, lights for player 1.
    ASSERT_EQ(d->output_count, 1);
    const FakeHidReport& o = last_output(d);
    ASSERT_EQ(o.length, 48);
    EXPECT_EQ(o.data[0], 0x02);
    const uint8_t* cb = o.data + 1;
    EXPECT_EQ(cb[3], c.half ? 95 : 191);
    EXPECT_EQ(cb[2], 0);
    EXPECT_EQ(cb[0], c.half ? 0x03 : 0x02);
    EXPECT_EQ(cb[38], c.half ? 0x00 : 0x04);
    EXPECT_EQ(cb[1], 0x14);
    EXPECT_EQ(cb[43], 0x24);
    EXPECT_EQ(cb[44], 0);
    EXPECT_EQ(cb[45], 0);
    EXPECT_EQ(cb[46], 64);
  }
}

// The milliseconds one poll takes in real time.
double timed_poll_ms(const std::function<void()>& poll_once) {
  const auto start = std::chrono::steady_clock::now();
  poll_once();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// A feature request at open waits at most 500 ms. One the pad answers in time is read as
// always; one it does not answer costs the open that wait only: the pad is connected without
// the report, its later request is not sent, and until the first returns the pad is used from
// nowhere else (no read, no output); then it reads and writes as any other.
TEST_F(PadsTest, AnUnansweredFeatureRequestCostsTheOpenItsWaitOnly) {
  FakeHidDevice* d = platform_pad_fake_add("/dev/hidraw0", DUALSENSE, 64);
  uint8_t f[64] = {0x20};
  store_u16le(f + 44, 0x0223);
  platform_pad_fake_set_feature(d, f, 64);
  d->feature_delay_ms = 150;  // answered within the wait
  testing::internal::CaptureStdout();
  poll();
  EXPECT_NE(testing::internal::GetCapturedStdout().find("pad: firmware 2.23, classic rumble\n"), std::string::npos);

  pad_reset();
  fake = platform_pad_fake_install();
  d = platform_pad_fake_add("/dev/hidraw0", DUALSENSE, 64);
  platform_pad_fake_set_feature(d, f, 64);
  d->feature_unanswered = 1;
  push(d, full_report(Body{}, 0));
  uint32_t mask = 0;
  testing::internal::CaptureStdout();
  const double ms = timed_poll_ms([&] { mask = poll(); });
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_GE(ms, PAD_FEATURE_WAIT_MS * 0.9);
  EXPECT_LT(ms, PAD_FEATURE_WAIT_MS * 1.8);  // one wait, not one per request
  EXPECT_EQ(out, "pad: DualSense connected (USB)\npad: DualSense is player 1's\n");
  EXPECT_EQ(mask, 1u);
  EXPECT_EQ(st[0].kind, PAD_KIND_DUALSENSE);
  EXPECT_EQ(d->read_count, 0);
  EXPECT_EQ(d->output_count, 0);
  poll();
  EXPECT_EQ(d->read_count, 0);
  EXPECT_EQ(d->output_count, 0);

  platform_pad_fake_release_features();
  ASSERT_TRUE(platform_pad_fake_wait_helpers());
  EXPECT_EQ(d->feature_request_count, 1);  // 0x09 only: 0x20 was not sent while the pad was held
  EXPECT_EQ(d->feature_requests[0], 0x09);
  pad_rumble(0, 0.75f, 2.0f);
  EXPECT_EQ(poll(), 1u);
  EXPECT_EQ(d->read_count, 1);
  ASSERT_EQ(d->output_count, 1);
  const uint8_t* cb = last_output(d).data + 1;
  EXPECT_EQ(cb[38], 0x04);  // no firmware read: improved rumble, the full level
  EXPECT_EQ(cb[3], 191);
  EXPECT_EQ(cb[1], 0x14);   // and the lights
}

// A pad unplugged while its feature request is unanswered leaves its slot at once, and the
// device is closed when the request returns.
TEST_F(PadsTest, APadUnpluggedDuringAnUnansweredRequestIsClosedWhenItReturns) {
  FakeHidDevice* d = platform_pad_fake_add("/dev/hidraw0", DUALSENSE, 64);
  d->feature_unanswered = 1;
  testing::internal::CaptureStdout();
  EXPECT_EQ(poll(), 1u);
  testing::internal::GetCapturedStdout();
  d->present = 0;
  changes = 1;
  poll();
  plat->clock = 0.5;
  testing::internal::CaptureStdout();
  EXPECT_EQ(poll(), 0u);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "pad: DualSense disconnected\n");
  EXPECT_EQ(d->close_count, 0);  // the request still holds the device
  EXPECT_EQ(d->open, 1);

  platform_pad_fake_release_features();
  ASSERT_TRUE(platform_pad_fake_wait_helpers());
  EXPECT_EQ(d->close_count, 1);
  EXPECT_EQ(d->open, 0);
}

// A write the pad does not take runs apart: no frame waits for it, and until it returns the
// pad is held (its input waits, its output is not sent again). Once it is taken the pad reads
// and writes as before. A write still outstanding at exit costs the exit its retries only, and
// the device is closed when the write returns.
TEST_F(PadsTest, AWriteThePadDoesNotTakeCostsTheFrameNothing) {
  const double frame_ms = 250.0;  // far below any wait for the write (the fake gives up at 10 s)
  FakeHidDevice* d = platform_pad_fake_add("/dev/hidraw0", DS4, 64);
  d->write_unanswered = 1;
  uint32_t mask = 0;
  testing::internal::CaptureStdout();
  double ms = timed_poll_ms([&] { mask = poll(); });
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "pad: DualShock 4 connected (USB)\npad: DualShock 4 is player 1's\n");
  EXPECT_LT(ms, frame_ms);
  EXPECT_EQ(mask, 1u);
  EXPECT_EQ(d->write_count, 1);  // the lights, not taken yet
  EXPECT_EQ(d->output_count, 0);

  Body cross;
  cross.b0 = 8 | 0x20;
  push(d, short_report(cross));
  pad_rumble(0, 0.75f, 2.0f);
  for (int frame = 0; frame < 3; frame++) {
    ms = timed_poll_ms([&] { mask = poll(); });
    EXPECT_LT(ms, frame_ms) << frame;
    EXPECT_EQ(mask, 1u);
    EXPECT_EQ(st[0].kind, PAD_KIND_DUALSHOCK4);
  }
  EXPECT_EQ(d->write_count, 1);  // the new level waits for the write
  EXPECT_EQ(d->read_count, 0);   // and so does the input report
  EXPECT_EQ(st[0].buttons, 0u);

  d->write_unanswered = 0;  // the pad takes the report at last, and the next ones at once
  platform_pad_fake_release_writes();
  ASSERT_TRUE(platform_pad_fake_settle());
  ASSERT_EQ(d->output_count, 1);
  EXPECT_EQ(last_output(d).data[1], 0x03);
  EXPECT_EQ(last_output(d).data[5], 0);
  poll();
  EXPECT_EQ(d->read_count, 1);
  EXPECT_EQ(st[0].buttons, (uint32_t)PAD_CROSS);
  ASSERT_EQ(d->write_count, 2);
  ASSERT_EQ(d->output_count, 2);
  EXPECT_EQ(last_output(d).data[1], 0x01);
  EXPECT_EQ(last_output(d).data[5], 191);

  // The exit stops the motor: its report waits behind one the pad does not take.
  pad_rumble(0, 1.0f, 2.0f);
  d->write_unanswered = 1;
  poll();
  ASSERT_EQ(d->write_count, 3);
  ms = timed_poll_ms([] { pad_shutdown(); });
  ASSERT_TRUE(platform_pad_fake_settle());
  EXPECT_LT(ms, frame_ms);
  EXPECT_GE(fake->sleeps, 200);  // 0.2 s of retries, then the pad is given up
  EXPECT_EQ(d->write_count, 3);
  EXPECT_EQ(d->open, 1);  // its write still holds the device
  EXPECT_EQ(d->close_count, 0);
  platform_pad_fake_release_writes();
  ASSERT_TRUE(platform_pad_fake_wait_helpers());
  EXPECT_EQ(d->open, 0);
  EXPECT_EQ(d->close_count, 1);
  ASSERT_EQ(d->output_count, 3);
  EXPECT_EQ(last_output(d).data[5], 255);
}

TEST_F(PadsTest, DualShock4OutputReports) {
  // USB: rumble and lights in one 32-byte report 0x05; later only rumble changes.
  FakeHidDevice* d = connect(DS4, 64);
  ASSERT_EQ(d->output_count, 1);  // lights at once over USB
  EXPECT_EQ(last_output(d).length, 32);
  EXPECT_EQ(last_output(d).data[0], 0x05);
  EXPECT_EQ(last_output(d).data[1], 0x03);
  EXPECT_EQ(last_output(d).data[8], 64);
  pad_rumble(0, 0.5f, 1.0f);
  poll();
  ASSERT_EQ(d->output_count, 2);
  EXPECT_EQ(last_output(d).data[1], 0x01);
  EXPECT_EQ(last_output(d).data[5], 128);
  EXPECT_EQ(last_output(d).data[8], 0);
  poll();
  EXPECT_EQ(d->output_count, 2);  // nothing changed, nothing sent
  plat->clock = 1.5;
  poll();
  ASSERT_EQ(d->output_count, 3);
  EXPECT_EQ(last_output(d).data[5], 0);
}

TEST_F(PadsTest, DualShock4BluetoothWaitsForExtendedReportAndSignsOutput) {
  FakeHidDevice* d = connect(DS4, 547);
  ASSERT_GE(d->feature_request_count, 1);
  EXPECT_EQ(d->feature_requests[0], 0x05);
  pad_rumble(0, 0.75f, 2.0f);
  Body b;
  b.b0 = 0x10 | 8;
  push(d, short_report(b));  // simple report: parsed, but output still waits
  poll();
  EXPECT_EQ(st[0].buttons, (uint32_t)PAD_SQUARE);
  EXPECT_EQ(d->output_count, 0);

  b.b0 = 0x20 | 8;
  push(d, short_report(b, 0x11, 3, 78));
  poll();
  EXPECT_EQ(st[0].buttons, (uint32_t)PAD_CROSS);
  ASSERT_EQ(d->output_count, 1);
  const FakeHidReport& o = last_output(d);
  ASSERT_EQ(o.length, 78);
  EXPECT_EQ(o.data[0], 0x11);
  EXPECT_EQ(o.data[1], 0xC4);
  EXPECT_EQ(o.data[3], 0x03);
  EXPECT_EQ(o.data[7], 191);
  EXPECT_EQ(o.data[10], 64);
  EXPECT_EQ(load_u32le(o.data + 74), 0x8e8684e4u);  // zlib.crc32(b"\xa2" + report[:74])
}

TEST_F(PadsTest, DualSenseBluetoothChecksumReadinessAndLights) {
  FakeHidDevice* d = connect(DUALSENSE, 78);
  pad_rumble(0, 0.75f, 5.0f);
  Body b;
  b.b0 = 0x80 | 8;
  push(d, short_report(b));  // simple report over Bluetooth: short layout
  poll();
  EXPECT_EQ(st[0].buttons, (uint32_t)PAD_TRIANGLE);
  EXPECT_EQ(d->output_count, 0);

  b.b0 = 0x20 | 8;
  push(d, full_report(b, 1, 0));
  push(d, full_report(b, 1, 0));
  testing::internal::CaptureStdout();
  poll();
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out, "pad: DualSense Bluetooth report with a bad CRC (ignored)\n");
  EXPECT_EQ(st[0].buttons, (uint32_t)PAD_TRIANGLE);
  EXPECT_EQ(d->output_count, 0);

  // A good report: rumble starts, but lights wait for the sensor clock.
  b.timestamp = 10199999;
  push(d, full_report(b, 1));
  testing::internal::CaptureStdout();
  poll();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "pad: DualSense full reports on\n");
  EXPECT_EQ(st[0].buttons, (uint32_t)PAD_CROSS);
  ASSERT_EQ(d->output_count, 1);
  EXPECT_EQ(last_output(d).data[3 + 1], 0x00);  // no lights yet
  EXPECT_EQ(last_output(d).data[3 + 3], 191);

  b.timestamp = 10200000;
  push(d, full_report(b, 1));
  poll();
  ASSERT_EQ(d->output_count, 2);
  const FakeHidReport& o = last_output(d);
  ASSERT_EQ(o.length, 78);
  EXPECT_EQ(o.data[0], 0x31);
  EXPECT_EQ(o.data[2], 0x10);
  EXPECT_EQ(o.data[3 + 1], 0x14);
  EXPECT_EQ(o.data[3 + 43], 0x24);
  EXPECT_EQ(load_u32le(o.data + 74), 0xf9ee17a0u);  // zlib.crc32(b"\xa2" + report[:74])
  poll();
  EXPECT_EQ(d->output_count, 2);  // lights once per player
}

TEST_F(PadsTest, NoLightSwitch) {
  platform_fake_setenv("GORVATH_PADNOLIGHT", "1");
  FakeHidDevice* d = connect(DS4, 64);
  ASSERT_EQ(d->output_count, 1);  // the first level still goes out, without lights
  EXPECT_EQ(last_output(d).data[1], 0x01);
  EXPECT_EQ(last_output(d).data[8], 0);
}

// Devices that do not open, are not recognised, report other capabilities or fail their first
// read are closed again without a line.
TEST_F(PadsTest, UnrecognisedDevicesAreSkippedSilently) {
  FakeHidDevice* a = platform_pad_fake_add("/dev/hidraw0", 0x1234, 64);  // unknown product
  FakeHidDevice* b = platform_pad_fake_add("/dev/hidraw1", DS4, 64);
  b->caps.usage = 2;                                                    // a mouse
  FakeHidDevice* c = platform_pad_fake_add("/dev/hidraw2", DS4, 2048);  // report too long
  FakeHidDevice* e = platform_pad_fake_add("/dev/hidraw3", DS4, 64);
  e->fail_open = 1;
  FakeHidDevice* f = platform_pad_fake_add("/dev/hidraw4", DS4, 64);
  f->listed_vendor = 0x045E;  // not a Sony device in the listing
  FakeHidDevice* g = platform_pad_fake_add("/dev/hidraw5", DS4, 64);
  g->read_fail = 1;  // gone before its first read
  testing::internal::CaptureStdout();
  EXPECT_EQ(poll(), 0u);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  for (FakeHidDevice* d : {a, b, c, g}) {
    EXPECT_EQ(d->open_count, 1);
    EXPECT_EQ(d->open, 0);
  }
  EXPECT_EQ(f->open_count, 0);
}

TEST_F(PadsTest, UnplugAndReplugRescansAfterDeviceChange) {
  FakeHidDevice* first = connect(DS4, 64, "/dev/hidraw0");
  FakeHidDevice* second = platform_pad_fake_add("/dev/hidraw1", DUALSENSE, 64);
  plat->clock = 1.0;
  changes = 1;
  EXPECT_EQ(poll(), 1u);  // the scan waits half a second
  EXPECT_EQ(second->open_count, 0);
  plat->clock = 1.5;
  testing::internal::CaptureStdout();
  EXPECT_EQ(poll(), 3u);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "pad: DualSense connected (USB)\npad: DualSense is player 2's\n");

  // Unplug the first: its read fails.
  first->read_fail = 1;
  first->present = 0;
  plat->clock = 2.0;
  testing::internal::CaptureStdout();
  uint32_t mask = poll();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "pad: DualShock 4 disconnected\n");
  EXPECT_EQ(mask, 2u);
  EXPECT_EQ(st[0].kind, 0);
  EXPECT_EQ(st[1].kind, PAD_KIND_DUALSENSE);
  EXPECT_EQ(first->open, 0);

  // Plugged back: a device change, then the scans at +0.5 s and +2 s.
  first->present = 1;
  first->read_fail = 0;
  changes = 2;
  poll();
  int scans = fake->enumerate_count;
  plat->clock = 2.5;
  testing::internal::CaptureStdout();
  EXPECT_EQ(poll(), 3u);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "pad: DualShock 4 connected (USB)\npad: DualShock 4 is player 1's\n");
  EXPECT_EQ(fake->enumerate_count, scans + 1);
  plat->clock = 4.0;
  poll();
  EXPECT_EQ(fake->enumerate_count, scans + 2);
  plat->clock = 10.0;
  poll();
  EXPECT_EQ(fake->enumerate_count, scans + 2);

  // A scan that no longer lists a pad closes it.
  second->present = 0;
  changes = 3;
  poll();
  plat->clock = 10.5;
  testing::internal::CaptureStdout();
  EXPECT_EQ(poll(), 1u);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "pad: DualSense disconnected\n");
}

TEST_F(PadsTest, NoFocusKeepsKindsAndStopsMotors) {
  FakeHidDevice* d = connect(DS4, 64);
  fake->xinput[0].connected = 1;
  platform_fake_setenv("GORVATH_PADXINPUT", "1");
  pad_rumble(0, 1.0f, 10.0f);
  pad_rumble(1, 1.0f, 10.0f);
  Body b;
  b.b0 = 0x20 | 8;
  b.lx = 0;
  push(d, short_report(b));
  fake->xinput[0].state.buttons = 0x1000;
  poll();
  EXPECT_EQ(last_output(d).data[5], 255);
  EXPECT_EQ(fake->xinput[0].left, 255 * 257);
  push(d, short_report(b));
  EXPECT_EQ(poll(0), 3u);
  EXPECT_EQ(st[0].kind, PAD_KIND_DUALSHOCK4);
  EXPECT_EQ(st[1].kind, PAD_KIND_XBOX);
  for (int p = 0; p < 2; p++) {
    EXPECT_EQ(st[p].buttons, 0u);
    EXPECT_EQ(st[p].lx, 0.0f);
  }
  EXPECT_EQ(last_output(d).data[5], 0);
  EXPECT_EQ(fake->xinput[0].left, 0);
}

TEST_F(PadsTest, XboxControllerIsReleasedWhileSonyPadIsIn) {
  FakeHidDevice* d = connect(DS4, 64);
  (void)d;
  fake->xinput[0].connected = 1;
  testing::internal::CaptureStdout();
  EXPECT_EQ(poll(), 1u);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(fake->xinput[0].get_count, 0);

  platform_fake_setenv("GORVATH_PADXINPUT", "1");
  testing::internal::CaptureStdout();
  EXPECT_EQ(poll(), 3u);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "pad: Xbox controller 1 connected (XInput)\npad: Xbox controller 1 is player 2's\n");
  EXPECT_EQ(st[1].kind, PAD_KIND_XBOX);

  // Without the switch again, the Xbox controller is released and its player freed.
  platform_fake_setenv("GORVATH_PADXINPUT", nullptr);
  EXPECT_EQ(poll(), 1u);
  EXPECT_EQ(st[1].kind, 0);
}

TEST_F(PadsTest, XInputMappingAndReconnectChecks) {
  FakeXInputPad* x = &fake->xinput[2];
  x->connected = 1;
  x->state.buttons = 0x1000 | 0x0200 | 0x0020 | 0x0010 | 0x0080 | 0x0001 | 0x0008 | 0x0400;
  x->state.left_trigger = 63;
  x->state.right_trigger = 64;
  x->state.thumb_lx = 32767;
  x->state.thumb_ly = 32767;    // up: y becomes -1
  x->state.thumb_rx = -32768;
  x->state.thumb_ry = -16384;
  testing::internal::CaptureStdout();
  EXPECT_EQ(poll(), 1u);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "pad: Xbox controller 3 connected (XInput)\npad: Xbox controller 3 is player 1's\n");
  EXPECT_EQ(st[0].kind, PAD_KIND_XBOX);
  EXPECT_EQ(st[0].buttons, (uint32_t)(PAD_CROSS | PAD_R1 | PAD_SHARE | PAD_OPTIONS | PAD_R3 | PAD_UP | PAD_RIGHT |
                                      PAD_PS | PAD_R2));
  EXPECT_FLOAT_EQ(st[0].l2, 63.0f / 255.0f);
  EXPECT_FLOAT_EQ(st[0].lx, 1.0f);
  EXPECT_FLOAT_EQ(st[0].ly, -1.0f);
  EXPECT_FLOAT_EQ(st[0].rx, -1.0f);
  EXPECT_FLOAT_EQ(st[0].ry, 0.5f);

  pad_rumble(0, 0.7529412f, 0.4f);
  poll();
  EXPECT_EQ(x->left, 192 * 257);
  EXPECT_EQ(x->right, 0);

  // Disconnection: message, motor stop attempted, and absent indexes asked every 2 s.
  x->connected = 0;
  plat->clock = 1.0;
  testing::internal::CaptureStdout();
  EXPECT_EQ(poll(), 0u);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "pad: Xbox controller 3 disconnected\n");
  int asked = x->get_count;
  plat->clock = 2.9;
  poll();
  EXPECT_EQ(x->get_count, asked);
  plat->clock = 3.0;
  poll();
  EXPECT_EQ(x->get_count, asked + 1);
  x->connected = 1;
  EXPECT_EQ(poll(), 0u);  // asked at 3.0, next due at 5.0
  plat->clock = 5.0;
  EXPECT_EQ(poll(), 1u);
  EXPECT_EQ(st[0].kind, PAD_KIND_XBOX);
}

TEST_F(PadsTest, NoXInputAtAll) {
  fake->xinput_missing = 1;
  fake->xinput[0].connected = 1;
  EXPECT_EQ(poll(), 0u);
  EXPECT_EQ(poll(), 0u);
  EXPECT_EQ(fake->xinput_load_count, 1);
  EXPECT_EQ(fake->xinput[0].get_count, 0);
}

TEST_F(PadsTest, RumbleScheduleAndScale) {
  pad_rumble(0, 0.75f, 2.0f);
  pad_rumble(0, 0.25f, 0.5f);
  for (double t : {0.0, 0.4, 0.6, 1.9}) EXPECT_EQ(pad_rumble_level(0, t), 191) << t;
  EXPECT_EQ(pad_rumble_level(0, 2.0), 0);
  EXPECT_EQ(pad_rumble_level(1, 0.0), 0);
  EXPECT_EQ(pad_rumble_level(-1, 0.0), 0);
  pad_set_rumble_scale(0.0f);
  EXPECT_EQ(pad_rumble_level(0, 0.0), 0);
  pad_set_rumble_scale(5.0f);
  EXPECT_EQ(pad_rumble_level(0, 0.0), 191);
  pad_set_rumble_scale(0.5f);
  EXPECT_EQ(pad_rumble_level(0, 0.0), 96);
  pad_set_rumble_scale(1.0f);

  // Eight entries: a ninth request replaces the one that ends first.
  pad_reset();
  for (int i = 0; i < 8; i++) pad_rumble(1, 0.1f * (float)(i + 1), 1.0f + (float)i);  // 0.8 ends at 8 s
  pad_rumble(1, 0.05f, 20.0f);  // replaces 0.1 (ends at 1 s)
  EXPECT_EQ(pad_rumble_level(1, 7.5), (int)(0.8f * 255.0f + 0.5f));
  EXPECT_EQ(pad_rumble_level(1, 8.5), (int)(0.05f * 255.0f + 0.5f));
  pad_rumble(1, 2.0f, 1.0f);  // beyond 1: the level stays a byte
  EXPECT_EQ(pad_rumble_level(1, 0.0), 255);
  // Among entries ending together, the lowest index goes first.
  for (int i = 0; i < 8; i++) pad_rumble(2, 0.1f * (float)(i + 1), 3.0f);
  pad_rumble(2, 0.05f, 20.0f);
  EXPECT_EQ(pad_rumble_level(2, 2.5), (int)(0.8f * 255.0f + 0.5f));
  pad_rumble(7, 1.0f, 1.0f);  // ignored
  pad_rumble(-1, 1.0f, 1.0f);

  platform_fake_setenv("GORVATH_PADLOG", "1");
  pad_reset();
  testing::internal::CaptureStdout();
  pad_rumble(2, 0.7529412f, 0.8f);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "pad: slot 2 rumble 0.75 for 0.80 s (x 1.00)\n");
}

TEST_F(PadsTest, FirstPlayerMenuBitsAndStick) {
  pads_enabled = 0;
  g_pads[0].kind = PAD_KIND_DUALSHOCK4;
  g_pads[0].buttons = PAD_UP | PAD_OPTIONS | PAD_R2 | PAD_L1 | PAD_CROSS | PAD_TRIANGLE | PAD_L3 | PAD_PS;
  g_pads[0].lx = 0.675f;
  EXPECT_EQ(pad1_menu_buttons(), 0u);
  EXPECT_EQ(pad1_stick_x(), 0.0f);
  pads_enabled = 1;
  EXPECT_EQ(pad1_menu_buttons(), (uint32_t)(PAD_MENU_UP | PAD_MENU_OPTIONS | PAD_MENU_R2 | PAD_MENU_L1 |
                                           PAD_MENU_CROSS | PAD_MENU_TRIANGLE | PAD_MENU_L3));
  EXPECT_NEAR(pad1_stick_x(), 0.5f, 1e-6);
  g_pads[0].lx = -1.0f;
  EXPECT_NEAR(pad1_stick_x(), -1.0f, 1e-6);
  g_pads[0].lx = 0.3f;
  EXPECT_EQ(pad1_stick_x(), 0.0f);
  g_pads[0].kind = PAD_KIND_NONE;
  EXPECT_EQ(pad1_menu_buttons(), 0u);
}

TEST_F(PadsTest, OutputFailureRetriedAndToldOnce) {
  FakeHidDevice* d = platform_pad_fake_add("/dev/hidraw0", DS4, 64);
  d->write_error = 5;
  testing::internal::CaptureStdout();
  poll();
  poll();
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("pad: DualShock 4: output report failed (error 5)\n"), std::string::npos) << out;
  EXPECT_EQ(out.find("failed", out.find("failed") + 1), std::string::npos) << out;
  d->write_error = 0;
  poll();
  ASSERT_EQ(d->output_count, 1);
  EXPECT_EQ(last_output(d).data[1], 0x03);  // the lights, still owed, go out with it

  // A write still running holds the next report back until it is done.
  d->write_busy = 1;
  pad_rumble(0, 1.0f, 5.0f);
  poll();
  EXPECT_EQ(d->output_count, 1);
  d->write_busy = 0;
  poll();
  EXPECT_EQ(d->output_count, 2);
}

TEST_F(PadsTest, ShutdownStopsRumbleReleasesLightsAndCloses) {
  FakeHidDevice* ds = connect(DUALSENSE, 64, "/dev/hidraw0");
  FakeHidDevice* ds4 = platform_pad_fake_add("/dev/hidraw1", DS4, 64);
  changes = 1;
  poll();
  plat->clock = 0.5;
  poll();
  ds->write_busy = 1;  // the DualSense's next report stays in writing: shutdown retries and waits
  pad_rumble(0, 1.0f, 10.0f);
  pad_rumble(1, 1.0f, 10.0f);
  poll();
  ASSERT_EQ(ds4->output_count, 2);
  int ds_outputs = ds->output_count;
  pad_shutdown();
  ASSERT_TRUE(platform_pad_fake_settle());
  EXPECT_GT(fake->sleeps, 0);
  EXPECT_EQ(ds->output_count, ds_outputs);  // gave up after 0.2 s of retries
  EXPECT_EQ(ds4->output_count, 3);
  EXPECT_EQ(last_output(ds4).data[5], 0);
  EXPECT_EQ(ds->open, 0);
  EXPECT_EQ(ds4->open, 0);

  // Again, with the DualSense free to write: it gets the lights released.
  pad_reset();
  fake = platform_pad_fake_install();
  ds = connect(DUALSENSE, 64);
  pad_shutdown();
  ASSERT_TRUE(platform_pad_fake_settle());
  ASSERT_EQ(ds->output_count, 2);
  EXPECT_EQ(last_output(ds).data[1 + 1], 0x08);
  EXPECT_EQ(last_output(ds).data[1 + 3], 0);
  EXPECT_EQ(poll(), 0u);  // nothing left open
}

TEST_F(PadsTest, FourPlayersAtMost) {
  const char* paths[5] = {"/dev/hidraw0", "/dev/hidraw1", "/dev/hidraw2", "/dev/hidraw3", "/dev/hidraw4"};
  for (const char* p : paths) platform_pad_fake_add(p, DS4, 64);
  fake->xinput[0].connected = 1;
  platform_fake_setenv("GORVATH_PADXINPUT", "1");
  testing::internal::CaptureStdout();
  EXPECT_EQ(poll(), 15u);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(fake->devices[4].open_count, 0);  // four HID slots only
  EXPECT_EQ(fake->xinput[0].set_count, 0);    // connected, but no player left
}

// The real backend with no pad present: nothing found, nothing breaks.
TEST(PadsRealBackend, NoPadPresent) {
  platform_pad_fake_uninstall();
  pad_reset();
  PadState st[PAD_MAX_PLAYERS];
  std::memset(st, 0x55, sizeof st);
  uint32_t mask = pad_poll(st, 1, 0);
  for (const PadState& s : st) EXPECT_EQ(s.buttons, 0u);
  pad_rumble(0, 1.0f, 0.1f);
  pad_poll(st, 1, 0);
  pad_shutdown();
  pad_reset();
  (void)mask;  // a machine with a pad may answer non-zero
}

}  // namespace

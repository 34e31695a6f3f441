// Screenshots and capture frames on the real backend (offscreen, no X server). The PNGs
// are checked by an independent reader: Python's zlib and struct.
#include "app/platform/platform.h"
#include "app/platform/platform_window.h"
#include "common/trace.h"
#include "render/gl_caps.h"
#include "render/texture_cache.h"
#include "render/frame_clear.h"
#include "render/screenshot.h"
#include "tests/forge/forge_gl.h"
#include "tests/forge/forge_io.h"

#include <GL/gl.h>
#include <csignal>
#include <cstring>
#include <optional>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include <sys/resource.h>

namespace {

// Checks a PNG: signature, chunk CRCs, IHDR, stored deflate blocks, Adler-32 (through
// zlib), then the colour of the top and bottom rows. Optional block count and last
// block length. Exit 0 when everything holds.
const char* k_png_checker = R"PY(
import struct, sys, zlib
path, w, h, top, bottom, blocks_want, last_want = sys.argv[1:8]
w, h, blocks_want, last_want = int(w), int(h), int(blocks_want), int(last_want)
top = tuple(int(v) for v in top.split(','))
bottom = tuple(int(v) for v in bottom.split(','))
data = open(path, 'rb').read()
def fail(why):
    print('png check:', why); sys.exit(1)
if data[:8] != b'\x89PNG\r\n\x1a\n': fail('signature')
pos, chunks = 8, []
while pos < len(data):
    n, = struct.unpack('>I', data[pos:pos+4])
    kind, body = data[pos+4:pos+8], data[pos+8:pos+8+n]
    crc, = struct.unpack('>I', data[pos+8+n:pos+12+n])
    if zlib.crc32(kind + body) & 0xffffffff != crc: fail('crc of ' + kind.decode())
    chunks.append((kind, body)); pos += 12 + n
if [c[0] for c in chunks] != [b'IHDR', b'IDAT', b'IEND']: fail('chunks')
if struct.unpack('>IIBBBBB', chunks[0][1]) != (w, h, 8, 2, 0, 0, 0): fail('IHDR')
z = chunks[1][1]
if z[:2] != b'\x78\x01': fail('zlib header')
p, blocks, last_len = 2, 0, -1
while True:
    head = z[p]; ln, nln = struct.unpack('<HH', z[p+1:p+5])
    if head & 6 != 0 or ln ^ 0xffff != nln: fail('stored block')
    blocks += 1; last_len = ln; p += 5 + ln
    if head & 1: break
if p + 4 != len(z): fail('stream end')
raw = zlib.decompress(z)
if blocks_want >= 0 and blocks != blocks_want: fail('blocks %d' % blocks)
if last_want >= 0 and last_len != last_want: fail('last block %d' % last_len)
stride = w * 3 + 1
if len(raw) != h * stride: fail('size')
for y, want in ((0, top), (h - 1, bottom)):
    row = raw[y*stride:(y+1)*stride]
    if row[0] != 0: fail('filter')
    if row[1:] != bytes(want) * w: fail('row %d is %s' % (y, tuple(row[1:4])))
if top == bottom and raw != (b'\x00' + bytes(top) * w) * h: fail('uniform')
)PY";

const char* CLEAR = "120,153,227";

struct ShotTest : ::testing::Test {
  std::optional<ForgeGlWindow> window;
  std::string dir;
  int open_window(int w, int h) { return window.emplace(w, h).ok ? 0 : -1; }
  void SetUp() override { dir = forge_temp_dir("shot"); }
  void TearDown() override {
    window.reset();
    platform_gl_deny_clear();
    unsetenv("GORVATH_MAGENTA");
    trace_reread();
    forge_remove_tree(dir);
  }
  int check(const std::string& path, int w, int h, const char* top, const char* bottom, int blocks = -1,
            int last = -1) {
    return forge_run({"python3", "-c", k_png_checker, path, std::to_string(w), std::to_string(h), top, bottom,
                      std::to_string(blocks), std::to_string(last)});
  }
  // Paints the bottom rows red, over the clear.
  void red_bottom_rows(int w, int rows) {
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, 0, w, rows);
    glClearColor(1, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
  }
};

TEST_F(ShotTest, ClearFrameReadsBackAsTheClearColour) {
  if (!forge_have_tool("python3")) GTEST_SKIP() << "no python3";
  ASSERT_EQ(open_window(1280, 720), 0);
  EXPECT_EQ(gl_has_core_fbo(), 1);
  render_clear_frame(1280, 720);
  std::string path = dir + "/clear.png";
  ASSERT_EQ(shot_write_png(path.c_str(), 1280, 720), 0);
  EXPECT_EQ(check(path, 1280, 720, CLEAR, CLEAR), 0);
  EXPECT_FALSE(platform_path_exists((path + ".tmp").c_str()));

  setenv("GORVATH_MAGENTA", "", 1);  // any value, even empty
  trace_reread();                     // switches are read once; this one changes here
  render_clear_frame(1280, 720);
  std::string magenta = dir + "/magenta.png";
  ASSERT_EQ(shot_write_png(magenta.c_str(), 1280, 720), 0);
  EXPECT_EQ(check(magenta, 1280, 720, "255,0,255", "255,0,255"), 0);
}

TEST_F(ShotTest, StoredBlocksAndRowOrder) {
  if (!forge_have_tool("python3")) GTEST_SKIP() << "no python3";
  ASSERT_EQ(open_window(640, 480), 0);
  render_clear_frame(640, 480);
  red_bottom_rows(640, 4);
  std::string path = dir + "/band.png";
  ASSERT_EQ(shot_write_png(path.c_str(), 640, 480), 0);
  // 480 x 1921 = 922080 bytes: 14 full blocks and one of 4590; the top row comes first.
  EXPECT_EQ(check(path, 640, 480, CLEAR, "255,0,0", 15, 4590), 0);
  ForgeBytes bytes;
  ASSERT_EQ(forge_read_file(path, &bytes), 0);
  ASSERT_GT(bytes.size(), 12u);
  const uint8_t iend_crc[4] = {0xAE, 0x42, 0x60, 0x82};
  EXPECT_EQ(std::memcmp(bytes.data() + bytes.size() - 4, iend_crc, 4), 0);
}

TEST_F(ShotTest, DataOfWholeBlocksEndsWithAFullLastBlock) {
  if (!forge_have_tool("python3")) GTEST_SKIP() << "no python3";
  // 30 rows of 1 + 1456 x 3 bytes = 2 x 65535.
  ASSERT_EQ(open_window(1456, 30), 0);
  render_clear_frame(1456, 30);
  std::string path = dir + "/whole.png";
  ASSERT_EQ(shot_write_png(path.c_str(), 1456, 30), 0);
  EXPECT_EQ(check(path, 1456, 30, CLEAR, CLEAR, 2, 65535), 0);
}

// A picture of small cells in many colours: every byte of the image data is what the frame holds
// (read back here as RGB, rows from the top), checked through zlib, with the IDAT chunk's CRC.
// 331 pixels leave three over after groups of four and stored blocks start inside rows; two
// pixels are narrower than a row's staging.
TEST_F(ShotTest, EveryPixelOfAVariedPictureIsInTheImageData) {
  if (!forge_have_tool("python3")) GTEST_SKIP() << "no python3";
  const int sizes[][2] = {{331, 203}, {2, 9}};
  for (const auto& size : sizes) {
    const int w = size[0], h = size[1];
    window.reset();
    ASSERT_EQ(open_window(w, h), 0);
    render_clear_frame(w, h);
    glEnable(GL_SCISSOR_TEST);
    uint32_t seed = 5;
    for (int y = 0; y < h; y += 5)
      for (int x = 0; x < w; x += 7) {
        seed = seed * 1103515245u + 12345u;
        glScissor(x, y, 7, 5);
        glClearColor((seed >> 8 & 255) / 255.0f, (seed >> 16 & 255) / 255.0f, (seed >> 24) / 255.0f, 1);
        glClear(GL_COLOR_BUFFER_BIT);
      }
    glDisable(GL_SCISSOR_TEST);
    std::vector<uint8_t> rgb((size_t)w * h * 3);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, w, h, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
    ForgeBytes want;
    for (int y = h - 1; y >= 0; y--) {
      want.push_back(0);
      want.insert(want.end(), rgb.begin() + (size_t)y * w * 3, rgb.begin() + (size_t)(y + 1) * w * 3);
    }
    ASSERT_EQ(forge_write_file(dir + "/want.raw", want.data(), want.size()), 0);
    const std::string path = dir + "/cells.png";
    ASSERT_EQ(shot_write_png(path.c_str(), w, h), 0);
    EXPECT_EQ(forge_run({"python3", "-c",
                         "import sys, zlib\n"
                         "d = open(sys.argv[1], 'rb').read()\n"
                         "n = int.from_bytes(d[33:37], 'big')\n"
                         "ok = d[37:41] == b'IDAT' and zlib.crc32(d[37:41 + n]) == int.from_bytes(d[41 + n:45 + n], 'big')\n"
                         "sys.exit(0 if ok and zlib.decompress(d[41:41 + n]) == open(sys.argv[2], 'rb').read() else 1)\n",
                         path, dir + "/want.raw"}),
              0)
        << w << " x " << h;
  }
}

TEST_F(ShotTest, CaptureFrameIsBottomUpRgb) {
  ASSERT_EQ(open_window(64, 48), 0);
  render_clear_frame(64, 48);
  red_bottom_rows(64, 1);
  std::string path = dir + "/video.rgb";
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(shot_write_raw(f, 64, 48), 0);
  EXPECT_EQ(shot_write_raw(f, 64, 48), 0);
  std::fclose(f);
  ForgeBytes bytes;
  ASSERT_EQ(forge_read_file(path, &bytes), 0);
  ASSERT_EQ(bytes.size(), 2u * 64 * 48 * 3);
  const uint8_t* last_row = bytes.data() + 47 * 64 * 3;
  EXPECT_EQ(bytes[0], 255);  // first row: the bottom, painted red
  EXPECT_EQ(bytes[1], 0);
  EXPECT_EQ(bytes[2], 0);
  EXPECT_EQ(last_row[0], 120);
  EXPECT_EQ(last_row[1], 153);
  EXPECT_EQ(last_row[2], 227);
}

TEST_F(ShotTest, FailedWritesLeaveNothingUnderTheName) {
  ASSERT_EQ(open_window(320, 240), 0);
  render_clear_frame(320, 240);
  EXPECT_EQ(shot_write_png((dir + "/missing/x.png").c_str(), 320, 240), -1);

  // A short write: the file-size limit stops the write part way.
  std::string path = dir + "/short.png";
  ASSERT_EQ(forge_write_text(path, "old"), 0);
  struct rlimit old_limit;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old_limit), 0);
  std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = old_limit;
  small.rlim_cur = 4096;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  int result = shot_write_png(path.c_str(), 320, 240);
  setrlimit(RLIMIT_FSIZE, &old_limit);
  std::signal(SIGXFSZ, SIG_DFL);
  EXPECT_EQ(result, -1);
  EXPECT_EQ(forge_read_text(path), "old");  // the earlier file is untouched
  EXPECT_FALSE(platform_path_exists((path + ".tmp").c_str()));

  FILE* full = std::fopen("/dev/full", "wb");
  if (full) {
    std::setvbuf(full, nullptr, _IONBF, 0);
    EXPECT_EQ(shot_write_raw(full, 320, 240), -1);
    std::fclose(full);
  }
  EXPECT_EQ(shot_write_raw(nullptr, 320, 240), -1);
}

TEST_F(ShotTest, MissingFramebufferEntryPointFallsBackToTheWindow) {
  platform_gl_deny("glGenFramebuffers");
  ASSERT_EQ(open_window(160, 120), 0);
  EXPECT_EQ(gl_make_offscreen_target(160, 120), -1);
  render_clear_frame(160, 120);
  EXPECT_TRUE(forge_near_rgb(forge_read_rgb(80, 60), 120, 153, 227, 0));
  platform_gl_deny_clear();
  EXPECT_EQ(gl_make_offscreen_target(160, 120), 0);
}

}  // namespace

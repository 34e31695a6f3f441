// Damaged movies end with the documented failure (no movie, or a movie that ends early), never
// a crash; run under the sanitizers. A hand-built stream checks that a slice whose macroblock
// address moves past the picture is dropped instead of writing outside the picture store (and,
// with concealment vectors, that intra macroblocks read their vectors and marker; and that
// frame_motion_type 0 and 3 end the slice while 1 and 2 predict), a movie
// without a sound track keeps the video backlog at its cap when the mixer asks for sound, and an
// entry cut inside a video packet hands none of that packet on.
#include <cstring>
#include <random>

#include "audio/movie/movie_bits.h"
#include "audio/movie/mpeg2_decoder.h"
#include "audio/movie/mpeg2_tables.h"
#include "data/byte_reader.h"
#include "tests/audio/movie_test_util.h"

namespace {

// MSB-first bit writer for hand-built elementary streams.
struct Bits {
  ForgeBytes bytes;
  int used = 0;  // bits used in the last byte (0 = none)
  void put(uint32_t value, int n) {
    for (int i = n - 1; i >= 0; i--) {
      if (used == 0) bytes.push_back(0);
      if ((value >> i) & 1) bytes.back() |= (uint8_t)(0x80 >> used);
      used = (used + 1) & 7;
    }
  }
  void put(const char* code) {
    for (const char* c = code; *c; c++) put(*c == '1', 1);
  }
  void start(uint8_t code) {
    used = 0;
    const uint8_t s[4] = {0, 0, 1, code};
    bytes.insert(bytes.end(), s, s + 4);
  }
};

// A sequence header after its start code: the size, the frame_rate_code and, when `intra_first`
// is above 0, an intra matrix whose zigzag entries count up from it.
ForgeBytes sequence_header(int width, int height, int frame_rate_code, int intra_first) {
  Bits b;
  b.put(width, 12);
  b.put(height, 12);
  b.put(1, 4);
  b.put(frame_rate_code, 4);
  b.put(1000, 18);
  b.put(1, 1);
  b.put(10, 10);
  b.put(0, 1);
  b.put(intra_first > 0, 1);
  for (int i = 0; intra_first > 0 && i < 64; i++) b.put(intra_first + i, 8);
  b.put(0, 1);
  b.put(0, 32);
  return b.bytes;
}

// A 32 x 32 I picture: two rows of two intra macroblocks whose blocks hold only a DC of size 0;
// `bad_row` >= 0 adds a slice for that row whose first address increment is 34. `concealment`
// gives every intra macroblock a forward vector (f_code 2: a motion code with its residual) and
// its marker bit before the blocks. `p_motion_type` >= 0 adds a P picture with frame
// prediction off whose one coded macroblock, top left, is predicted with that frame_motion_type
// and zero vectors read with forward f_codes `p_f_code`, and has no coefficients.
ForgeBytes hand_built_stream(int bad_row, int concealment = 0, int p_motion_type = -1, int p_f_code = 1) {
  Bits b;
  b.start(0xB3);
  b.put(32, 12);
  b.put(32, 12);
  b.put(1, 4);
  b.put(4, 4);  // 29.97 Hz
  b.put(1000, 18);
  b.put(1, 1);
  b.put(10, 10);
  b.put(0, 3);  // constrained, no matrices
  b.start(0xB2);  // user data: a movie opens once 150 bytes follow its sequence header
  for (int i = 0; i < 160; i++) b.put(0x55, 8);
  b.start(0x00);
  b.put(0, 10);
  b.put(1, 3);  // I
  b.put(0xFFFF, 16);
  b.put(0, 3);
  b.start(0xB5);
  b.put(8, 4);
  b.put(concealment ? 0x22FF : 0xFFFF, 16);  // f_codes 15 (forward 2 with concealment)
  b.put(0, 2);                                // dc precision 8 bits
  b.put(3, 2);                                // frame picture
  b.put(0, 1);
  b.put(1, 1);  // frame_pred_frame_dct
  b.put(concealment, 1);
  b.put(0, 3);
  b.put(0, 2);
  b.put(1, 2);
  b.put(0, 1);
  for (int row = 0; row < 2; row++) {
    b.start((uint8_t)(row + 1));
    b.put(8, 5);  // quantiser_scale_code
    b.put(0, 1);
    for (int mb = 0; mb < 2; mb++) {
      b.put("1");  // address increment 1
      b.put("1");  // intra
      if (concealment) b.put("001" "1" "0" "1" "1");  // x: code -2, residual 0; y: 0; marker
      for (int k = 0; k < 4; k++) b.put("10010");  // luma DC size 0, end of block
      for (int k = 0; k < 2; k++) b.put("0010");   // chroma DC size 0, end of block
    }
  }
  if (bad_row >= 0) {
    b.start((uint8_t)(bad_row + 1));
    b.put(8, 5);
    b.put(0, 1);
    b.put("00000001000");  // escape: +33
    b.put("1");            // 34: column 33 of a picture 2 macroblocks wide
    b.put("1");
    for (int k = 0; k < 4; k++) b.put("10010");
    for (int k = 0; k < 2; k++) b.put("0010");
  }
  if (p_motion_type >= 0) {
    b.start(0x00);
    b.put(1, 10);
    b.put(2, 3);  // P
    b.put(0xFFFF, 16);
    b.put(0, 5);
    b.start(0xB5);
    b.put(8, 4);
    b.put((uint32_t)(p_f_code << 12 | p_f_code << 8 | 0xFF), 16);  // forward f_codes
    b.put(0, 2);
    b.put(3, 2);
    b.put(0, 10);  // frame_pred_frame_dct 0 among them
    b.start(0x01);
    b.put(8, 5);
    b.put(0, 1);
    b.put("1");    // address increment 1
    b.put("001");  // forward motion, no coefficients
    b.put((uint32_t)p_motion_type, 2);
    if (p_motion_type == 1)
      b.put("0" "1" "1" "1" "1" "1");  // fields from the top and the bottom field, zero vectors
    else
      b.put("1" "1");  // zero vector
  }
  b.start(0xB7);
  return b.bytes;
}

TEST(MovieDamage, AddressPastThePictureEndsTheSlice) {
  std::vector<uint8_t> planes[2];
  for (int bad = 0; bad < 2; bad++) {
    MovieArchive a({{"m.pss", forge_pss(hand_built_stream(bad ? 1 : -1), nullptr, forge_pss_default_options())}});
    MoviePlayer* p = movie_open(&a.archive, "m");
    ASSERT_NE(p, nullptr);
    int changed = 0;
    const MoviePicture* pic = movie_decode_to_time(p, 10, &changed);
    ASSERT_NE(pic, nullptr);
    EXPECT_EQ(movie_get_frame_count(p), 1);
    const uint8_t* pl[3];
    int strides[3];
    ASSERT_EQ(movie_get_planes(p, pl, strides), 1);
    planes[bad].assign(pl[0], pl[0] + 32 * 32 + 2 * 16 * 16);
    // DC 1024 with the mismatch bit: mid grey throughout.
    for (int i = 0; i < 32 * 32; i++) ASSERT_NEAR(pl[0][i], 128, 1) << i;
    movie_close(p);
  }
  EXPECT_EQ(planes[0], planes[1]);
}

// Intra macroblocks with concealment vectors: the vector (with its residual) and the marker are
// read before the blocks, and no prediction is formed from them: the picture is the same grey.
TEST(MovieDamage, ConcealmentVectorsAreReadBeforeTheBlocks) {
  MovieArchive a({{"m.pss", forge_pss(hand_built_stream(-1, 1), nullptr, forge_pss_default_options())}});
  MoviePlayer* p = movie_open(&a.archive, "m");
  ASSERT_NE(p, nullptr);
  int changed = 0;
  ASSERT_NE(movie_decode_to_time(p, 10, &changed), nullptr);
  EXPECT_EQ(movie_get_frame_count(p), 1);
  const uint8_t* pl[3];
  int strides[3];
  ASSERT_EQ(movie_get_planes(p, pl, strides), 1);
  for (int i = 0; i < 32 * 32; i++) ASSERT_NEAR(pl[0][i], 128, 1) << i;
  for (int c = 1; c < 3; c++)
    for (int i = 0; i < 16 * 16; i++) ASSERT_NEAR(pl[c][i], 128, 1) << c << ":" << i;
  movie_close(p);
}

// P macroblocks take frame (2) and field (1) prediction; frame_motion_type 0 and 3 (dual prime)
// end the slice, so the macroblock keeps the new store's black; so does a vector read with the
// forbidden f_code 0 (video without picture coding extensions leaves it so).
TEST(MovieDamage, UnsupportedMotionTypesEndTheSlice) {
  const struct {
    int motion_type;
    int f_code;
    int luma;
  } CASES[] = {{2, 1, 128}, {1, 1, 128}, {3, 1, 16}, {0, 1, 16}, {2, 0, 16}, {1, 0, 16}};
  for (const auto& c : CASES) {
    MovieArchive a({{"m.pss", forge_pss(hand_built_stream(-1, 0, c.motion_type, c.f_code), nullptr,
                                        forge_pss_default_options())}});
    MoviePlayer* p = movie_open(&a.archive, "m");
    ASSERT_NE(p, nullptr);
    int changed = 0;
    ASSERT_NE(movie_decode_to_time(p, 10, &changed), nullptr);
    EXPECT_EQ(movie_get_frame_count(p), 2) << c.motion_type << "/" << c.f_code;
    const uint8_t* pl[3];
    int strides[3];
    ASSERT_EQ(movie_get_planes(p, pl, strides), 1);
    EXPECT_NEAR(pl[0][0], c.luma, 1) << c.motion_type << "/" << c.f_code;
    EXPECT_NEAR(pl[0][15 * 32 + 15], c.luma, 1) << c.motion_type << "/" << c.f_code;
    EXPECT_EQ(pl[0][16 * 32 + 16], 16) << c.motion_type << "/" << c.f_code;  // not coded
    movie_close(p);
  }
}

// The sound pull of a movie without a sound track stops at the video backlog's cap and gives
// silence; the pictures still play to the end.
TEST(MovieDamage, MovieWithoutSoundKeepsTheVideoCap) {
  if (!forge_have_tool("ffmpeg")) GTEST_SKIP() << "ffmpeg not installed";
  const MovieStream* s = movie_stream("big_intra_720x480", 720, 480, 40, {"-g", "1", "-qscale:v", "1"}, 0, 30);
  ASSERT_NE(s, nullptr);
  ASSERT_GT(s->m2v.size(), (size_t)MOVIE_VIDEO_BACKLOG_CAP + 500000);
  MovieArchive a({{"m.pss", forge_pss(s->m2v, nullptr, forge_pss_default_options())}});
  MoviePlayer* p = movie_open(&a.archive, "m");
  ASSERT_NE(p, nullptr);
  std::vector<int16_t> buf(2 * 1024, 77);
  EXPECT_EQ(movie_read_audio(p, buf.data(), 1024), 0);
  for (int16_t v : buf) ASSERT_EQ(v, 0);
  EXPECT_LE(p->video_length - p->video_consumed, (uint64_t)MOVIE_VIDEO_BACKLOG_CAP + MOVIE_PACKET_BUFFER_SIZE);
  EXPECT_EQ(p->demux_ended, 0);
  EXPECT_EQ(p->no_sound_track, 1);
  const uint64_t read_before = p->entry_read;
  EXPECT_EQ(movie_read_audio(p, buf.data(), 1024), 0);
  EXPECT_EQ(p->entry_read, read_before);  // no more reading for sound
  int changed = 0;
  movie_decode_to_time(p, 1000, &changed);
  EXPECT_EQ(movie_get_frame_count(p), 40);
  EXPECT_TRUE(movie_is_finished(p, 1000));
  movie_close(p);
}

// --- The damage table ------------------------------------------------------------------------

typedef void (*Damage)(ForgeBytes* pss, std::mt19937* rng);

// Past the first video packet, which holds the sequence header the movie opens with.
size_t after_first_header(const ForgeBytes& pss) { return forge_pss_packet_offsets(pss, 0xE0)[1]; }

void cut_inside_a_packet(ForgeBytes* pss, std::mt19937*) { pss->resize(pss->size() * 3 / 5 + 1000); }

void packet_length_past_the_end(ForgeBytes* pss, std::mt19937*) {
  const std::vector<size_t> video = forge_pss_packet_offsets(*pss, 0xE0);
  const size_t at = video[video.size() / 2];
  (*pss)[at + 4] = 0xFF;
  (*pss)[at + 5] = 0xFF;
  pss->resize(at + 3000);
}

// Flips bytes of the video payloads (start codes, headers and slice data alike).
void flip_video_bytes(ForgeBytes* pss, std::mt19937* rng) {
  const std::vector<size_t> video = forge_pss_packet_offsets(*pss, 0xE0);
  for (int i = 0; i < 300; i++) {
    const size_t packet = video[(*rng)() % video.size()];
    const size_t at = packet + 9 + (*rng)() % 2000;
    if (at < pss->size()) (*pss)[at] = (uint8_t)(*rng)();
  }
}

// Turns start codes inside the video into other codes (sequence headers with random sizes,
// slices of rows past the picture, pictures, garbage).
void bad_start_codes(ForgeBytes* pss, std::mt19937* rng) {
  const uint8_t codes[] = {0xB3, 0xB5, 0x00, 0xAF, 0x30, 0xB8, 0xB7, 0xB2, 0x01};
  for (size_t i = after_first_header(*pss); i + 12 < pss->size(); i++) {
    uint8_t* d = pss->data() + i;
    if (d[0] == 0 && d[1] == 0 && d[2] == 1 && d[3] < 0xB9 && (*rng)() % 4 == 0) {
      d[3] = codes[(*rng)() % sizeof codes];
      for (int k = 4; k < 12; k++)
        if ((*rng)() % 2) d[k] = (uint8_t)(*rng)();
    }
  }
}

// Slice data replaced by runs that decode as address escapes and long coefficient runs.
void escapes_and_runs(ForgeBytes* pss, std::mt19937* rng) {
  for (size_t i = after_first_header(*pss); i + 40 < pss->size(); i++) {
    uint8_t* d = pss->data() + i;
    if (d[0] == 0 && d[1] == 0 && d[2] == 1 && d[3] >= 1 && d[3] <= 0xAF && (*rng)() % 3 == 0) {
      const uint8_t fill = (*rng)() % 2 ? 0x01 : 0x04;  // 0000 0001 ...: escapes; 0000 01..: escapes in blocks
      for (int k = 6; k < 30; k++)
        if (d[k] != 0) d[k] = fill;
    }
  }
}

void second_header_of_another_size(ForgeBytes* pss, std::mt19937*) {
  int seen = 0;
  for (size_t i = 0; i + 8 < pss->size(); i++) {
    uint8_t* d = pss->data() + i;
    if (d[0] == 0 && d[1] == 0 && d[2] == 1 && d[3] == 0xB3 && ++seen == 2) {
      d[4] = 0x03;  // width 48 (padded 48), height kept
      d[5] = (uint8_t)((d[5] & 0x0F));
      return;
    }
  }
}

void pack_headers_lost(ForgeBytes* pss, std::mt19937* rng) {
  for (size_t i = 0; i + 4 < pss->size(); i++)
    if ((*pss)[i] == 0 && (*pss)[i + 1] == 0 && (*pss)[i + 2] == 1 && (*pss)[i + 3] == 0xBA && (*rng)() % 3 == 0)
      (*pss)[i + 3] = (uint8_t)(0xBB + (*rng)() % 3);
}

void zeroed_region(ForgeBytes* pss, std::mt19937*) {
  std::memset(pss->data() + pss->size() / 3, 0, 9000);
}

void sound_header_lies(ForgeBytes* pss, std::mt19937*) {
  const std::vector<size_t> sound = forge_pss_packet_offsets(*pss, 0xBD);
  uint8_t* chunk = pss->data() + sound[0] + 9 + 4;  // after the PES header and the prefix
  store_u32le(chunk + 4, 0xFFFFFFF0u);            // chunk size
  store_u32le(chunk + 16, 7);                     // channels
}

void random_bytes(ForgeBytes* pss, std::mt19937* rng) {
  for (uint8_t& b : *pss) b = (uint8_t)(*rng)();
}

struct DamageCase {
  const char* name;
  Damage damage;
  int opens;  // 1 must open, 0 must not, -1 either
};

const DamageCase DAMAGE[] = {
    {"truncated inside a packet", cut_inside_a_packet, 1},
    {"packet length past the end", packet_length_past_the_end, 1},
    {"flipped video bytes", flip_video_bytes, -1},
    {"bad start codes", bad_start_codes, 1},
    {"address escapes and long runs", escapes_and_runs, 1},
    {"second header of another size", second_header_of_another_size, 1},
    {"pack headers lost", pack_headers_lost, -1},
    {"zeroed region", zeroed_region, 1},
    {"sound header lies", sound_header_lies, 1},
    {"random bytes", random_bytes, 0},
};

// The movie the damage tests break: 176 x 144 interlaced pictures with a two-channel sound
// track; empty when ffmpeg could not make it.
ForgeBytes damage_test_movie() {
  const MovieStream* s =
      movie_stream("damage_176x144", 176, 144, 24, {"-g", "8", "-bf", "2", "-b:v", "1M", "-flags", "+ildct+ilme"}, 0);
  if (!s) return {};
  ForgeMovieSound sound = forge_movie_sound({forge_tone(48000, 90, 9000, 1), forge_tone(48000, 37, 5000, 2)}, 48000, 256);
  return forge_pss(s->m2v, &sound, forge_pss_default_options());
}

// An entry that ends inside a video packet hands none of that packet on: its video is that of
// the entry cut just before the packet, with none of the packet buffer's older bytes past the cut.
TEST(MovieDamage, AnEntryCutInsideAVideoPacketHandsNoneOfItOn) {
  if (!forge_have_tool("ffmpeg")) GTEST_SKIP() << "ffmpeg not installed";
  const ForgeBytes clean = damage_test_movie();
  ASSERT_FALSE(clean.empty()) << "ffmpeg could not make the stream";
  const std::vector<size_t> video = forge_pss_packet_offsets(clean, 0xE0);
  const size_t at = video[video.size() / 2];
  const size_t length = load_u16be(&clean[at + 4]);
  auto demultiplexed_video = [](const ForgeBytes& pss) {
    MovieArchive a({{"m.pss", pss}});
    MoviePlayer* p = movie_open(&a.archive, "m");
    ForgeBytes v;
    if (!p) return v;
    while (movie_demux_step(p)) {
    }
    v.assign(p->video_data, p->video_data + p->video_length);
    movie_close(p);
    return v;
  };
  const ForgeBytes before = demultiplexed_video(ForgeBytes(clean.begin(), clean.begin() + at));
  ASSERT_FALSE(before.empty());
  const ForgeBytes cut = demultiplexed_video(ForgeBytes(clean.begin(), clean.begin() + at + 6 + length / 2));
  EXPECT_EQ(cut.size(), before.size());
  EXPECT_TRUE(cut == before);
}

// A header whose size is refused still sets its frame_rate_code and matrices; the size, the
// stores and the references stay.
TEST(MovieDamage, ARefusedSizeKeepsThePicturesButTakesTheRateAndMatrices) {
  MoviePlayer* p = (MoviePlayer*)std::calloc(1, sizeof(MoviePlayer));
  p->video.older_ref = p->video.newer_ref = p->video.current = p->last_output = -1;
  const auto parse = [p](const ForgeBytes& h) {
    MovieBits bits;
    movie_bits_init(&bits, h.data(), h.size());
    movie_parse_sequence_header(p, &bits);
  };
  parse(sequence_header(32, 32, 4, 0));
  ASSERT_EQ(p->video.width, 32);
  const uint8_t* store = p->video.stores[0].planes[0];
  p->video.newer_ref = 0;
  struct Case {
    int width, height;
  } refused[] = {{0, 32}, {32, 0}, {1921, 32}, {32, 1153}};
  int rate = 1;
  for (const Case& c : refused) {
    SCOPED_TRACE(c.width * 10000 + c.height);
    parse(sequence_header(c.width, c.height, rate, rate));
    EXPECT_EQ(p->video.frame_rate_code, rate);
    EXPECT_EQ(p->video.intra_matrix[MOVIE_ZIGZAG[5]], rate + 5);
    EXPECT_EQ(p->video.width, 32);
    EXPECT_EQ(p->video.stores[0].planes[0], store);
    EXPECT_EQ(p->video.newer_ref, 0);
    EXPECT_EQ(p->video.sequence_seen, 1);
    rate++;
  }
  movie_close(p);
}

TEST(MovieDamage, DamagedStreamsEndTheMovie) {
  if (!forge_have_tool("ffmpeg")) GTEST_SKIP() << "ffmpeg not installed";
  const ForgeBytes clean = damage_test_movie();
  ASSERT_FALSE(clean.empty()) << "ffmpeg could not make the stream";
  for (const DamageCase& c : DAMAGE) {
    for (unsigned seed = 1; seed <= 3; seed++) {
      std::mt19937 rng(seed);
      ForgeBytes damaged = clean;
      c.damage(&damaged, &rng);
      MovieArchive a({{"m.pss", damaged}});
      MoviePlayer* p = movie_open(&a.archive, "m");
      if (c.opens >= 0) {
        EXPECT_EQ(p != nullptr, c.opens == 1) << c.name << " seed " << seed;
      }
      if (!p) continue;
      // Play it as the front-end would: pictures by the clock, sound as the mixer pulls it.
      std::vector<int16_t> buf(2 * 1600);
      double t = 0;
      int frames = 0;
      for (; frames < 5000 && !movie_is_finished(p, t); frames++, t += 1 / 30.0) {
        int changed = 0;
        const MoviePicture* pic = movie_decode_to_time(p, t, &changed);
        if (pic) {
          ASSERT_EQ((size_t)pic->width * pic->height, (size_t)p->video.width * p->video.height);
        }
        movie_read_audio(p, buf.data(), 1600);
      }
      EXPECT_LT(frames, 5000) << c.name << ": the movie must end";
      EXPECT_TRUE(movie_is_finished(p, t)) << c.name;
      movie_close(p);
    }
  }
}

}  // namespace

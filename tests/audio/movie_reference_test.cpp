// Our MPEG-2 decoder against ffmpeg's decode of the same streams: I, P and B pictures, field
// motion and field DCT, skipped B macroblocks after field motion, alternate scan, intra VLC table
// one, non-linear quantiser scale, loaded quantiser matrices, intra DC precision, and the sizes
// 720 x 480, 512 x 448, 352 x 288, 352 x 240 and 718 x 478 (padded stores). Every plane of every
// picture must reach 58 dB: the float transform drifts from ffmpeg's integer one by little (the
// streams come out above 65 dB), while a wrong prediction of a few macroblocks falls near 50 dB.
#include "tests/audio/movie_test_util.h"

namespace {

const char* INTRA_MATRIX =
    "8,16,19,22,26,27,29,34,16,16,22,24,27,29,34,37,19,22,26,27,29,34,34,38,22,22,26,27,29,34,37,40,"
    "22,26,27,29,32,35,40,48,26,27,29,32,35,40,48,58,26,27,29,34,38,46,56,69,27,29,35,38,46,56,69,90";
const char* INTER_MATRIX =
    "16,17,18,19,20,21,22,23,17,18,19,20,21,22,23,24,18,19,20,21,22,23,24,25,19,20,21,22,23,24,26,27,"
    "20,21,22,23,25,26,27,28,21,22,23,24,26,27,28,30,22,23,24,26,27,28,30,31,23,24,25,27,28,30,31,33";

struct ReferenceCase {
  const char* name;
  int width, height, frames;
  std::vector<std::string> options;
};

const ReferenceCase CASES[] = {
    {"ipb_720x480_8mbit", 720, 480, 30, {"-g", "12", "-bf", "2", "-b:v", "8M", "-maxrate", "9M", "-bufsize", "1835k"}},
    {"interlaced_512x448",
     512,
     448,
     24,
     {"-g", "15", "-bf", "2", "-b:v", "4M", "-flags", "+ildct+ilme", "-top", "1", "-alternate_scan", "1"}},
    {"intra_vlc_matrices_352x240",
     352,
     240,
     20,
     {"-g", "9", "-bf", "1", "-qscale:v", "3", "-intra_vlc", "1", "-non_linear_quant", "1", "-qmax", "28", "-dc", "10",
      "-intra_matrix", INTRA_MATRIX, "-inter_matrix", INTER_MATRIX}},
    {"odd_size_718x478", 718, 478, 12, {"-g", "6", "-bf", "2", "-b:v", "6M"}},
    // Interlaced with three B pictures in a row, field motion and many skipped macroblocks after
    // field-predicted ones: a skipped B macroblock takes frame prediction from the vector
    // predictors (a repeat of the field prediction comes out near 47 dB).
    {"interlaced_b_skips_352x288",
     352,
     288,
     24,
     {"-g", "12", "-bf", "3", "-qscale:v", "6", "-flags", "+ildct+ilme", "-top", "0"}},
};

class MovieReference : public ::testing::TestWithParam<ReferenceCase> {};

TEST_P(MovieReference, EveryPlaneReaches58dB) {
  const ReferenceCase& c = GetParam();
  if (!forge_have_tool("ffmpeg")) GTEST_SKIP() << "ffmpeg not installed";
  const MovieStream* s = movie_stream(c.name, c.width, c.height, c.frames, c.options);
  ASSERT_NE(s, nullptr) << "ffmpeg could not make the stream";
  ASSERT_GT(s->frames(), 0);
  const std::vector<int16_t> tone = forge_tone(48000, 100, 8000, 3);
  ForgeMovieSound sound = forge_movie_sound({tone, tone}, 48000, 256);
  MovieArchive a({{"REF.PSS", forge_pss(s->m2v, &sound, forge_pss_default_options())}});
  MoviePlayer* p = movie_open(&a.archive, "ref");
  ASSERT_NE(p, nullptr);
  int w = 0, h = 0;
  movie_get_size(p, &w, &h);
  EXPECT_EQ(w, (c.width + 15) / 16 * 16);
  EXPECT_EQ(h, (c.height + 15) / 16 * 16);
  const size_t frame_size = (size_t)c.width * c.height * 3 / 2;
  double worst = 99;
  const int n = movie_each_picture(p, [&](int i, const uint8_t* const planes[3], const int strides[3]) {
    if (i >= s->frames()) return;
    const uint8_t* ref = s->yuv.data() + frame_size * i;
    const uint8_t* ref_planes[3] = {ref, ref + (size_t)c.width * c.height,
                                    ref + (size_t)c.width * c.height * 5 / 4};
    for (int k = 0; k < 3; k++) {
      const int pw = k ? c.width / 2 : c.width, ph = k ? c.height / 2 : c.height;
      const double q = movie_psnr(planes[k], strides[k], ref_planes[k], pw, ph);
      EXPECT_GE(q, 58.0) << "picture " << i << " plane " << k;
      if (q < worst) worst = q;
    }
  });
  EXPECT_EQ(n, s->frames());
  EXPECT_EQ(movie_get_frame_count(p), s->frames());
  std::printf("%s: %d pictures, lowest plane PSNR %.1f dB\n", c.name, n, worst);
  movie_close(p);
}

INSTANTIATE_TEST_SUITE_P(Streams, MovieReference, ::testing::ValuesIn(CASES),
                         [](const ::testing::TestParamInfo<ReferenceCase>& info) { return std::string(info.param.name); });

}  // namespace

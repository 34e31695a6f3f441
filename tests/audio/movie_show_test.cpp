// The player's front-end side: a movie opened by name plays a few frames with its picture handed
// to the renderer's movie picture and its sound mixed through the mixer's stream source into a
// capture; stopping removes both.
#include "app/platform/platform_audio_fake.h"
#include "audio/mixer.h"
#include "audio/movie/movie_playback.h"
#include "audio/sound_state.h"
#include "render/overlay.h"
#include "render/renderer.h"
#include "tests/audio/movie_test_util.h"

namespace {

void to_renderer(void* user, const uint8_t* rgba, int width, int height) {
  render_set_video_frame((RenderState*)user, rgba, width, height);
}

TEST(MovieShow, PlaysPictureAndSoundThroughOverlayAndMixer) {
  if (!forge_have_tool("ffmpeg")) GTEST_SKIP() << "ffmpeg not installed";
  const MovieStream* s = movie_stream("show_64x48", 64, 48, 6, {"-g", "3", "-bf", "1", "-qscale:v", "3"});
  ASSERT_NE(s, nullptr);
  const std::vector<int16_t> left = forge_tone(28 * 16 * 20, 90, 9000, 1);
  ForgeMovieSound sound = forge_movie_sound({left, left}, 48000, 256);
  MovieArchive a({{"attract_e.PSS", forge_pss(s->m2v, &sound, forge_pss_default_options())}});
  platform_audio_fake_install();
  snd_banks_unload();
  RenderState* r = render_create();

  MoviePlayback show{};
  testing::internal::CaptureStdout();
  EXPECT_EQ(movie_playback_start(&show, &a.archive, "missing", 2, 0, to_renderer, r), -1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "no movie missing\n");
  ASSERT_EQ(movie_playback_start(&show, &a.archive, "attract", 2, 1, to_renderer, r), 0);
  EXPECT_STREQ(show.chosen, "attract_e.PSS");
  EXPECT_EQ(snd_state()->stream_fn, &movie_read_audio);

  // First frame: the first picture reaches the overlay, then the mixer pulls the sound.
  EXPECT_EQ(movie_playback_tick(&show, 0), 1);
  ASSERT_NE(r->video_pixels, nullptr);
  EXPECT_EQ(r->video_width, 64);
  EXPECT_EQ(r->video_height, 48);
  EXPECT_EQ(r->video_upload_pending, 1);
  EXPECT_EQ(r->video_pixels[3], 255);
  std::vector<int16_t> mixed(2 * 800);
  snd_render_capture(mixed.data(), 800);
  const std::vector<int16_t> model = forge_ps_adpcm_model(forge_ps_adpcm_encode(left, 0));
  for (int i = 0; i < 800; i++) {
    ASSERT_EQ(mixed[2 * i], model[i]) << i;
    ASSERT_EQ(mixed[2 * i + 1], model[i]) << i;
  }
  // Frames at 30 per second: the six pictures of the 29.97 Hz movie have had their time
  // (6 / 29.97 s) at the seventh frame.
  int ticks = 1;
  while (movie_playback_tick(&show, 1 / 30.0) && ticks < 100) ticks++;
  EXPECT_EQ(ticks, 7);
  EXPECT_EQ(movie_get_frame_count(show.player), 6);

  movie_playback_stop(&show);
  EXPECT_EQ(show.player, nullptr);
  EXPECT_EQ(r->video_pixels, nullptr);
  EXPECT_EQ(snd_state()->stream_fn, nullptr);
  snd_render_capture(mixed.data(), 800);
  for (int16_t v : mixed) ASSERT_EQ(v, 0);
  EXPECT_EQ(movie_playback_tick(&show, 1), 0);
  movie_playback_stop(&show);  // nothing plays: nothing to do
  render_destroy(r);
  platform_audio_fake_uninstall();
}

}  // namespace

namespace {

// The sample data set carries the attract sequence's "intro" movie when ffmpeg was there to
// make it.
TEST(MovieShow, SampleIntroPlaysToTheEnd) {
  if (!forge_have_tool("ffmpeg")) GTEST_SKIP() << "the sample has no movie without ffmpeg";
  Archive archive{};
  ASSERT_EQ(archive_open(&archive, WRECKHOLD_BUILD_DIR "/sample/GORVATH.VOL"), 0);
  char chosen[96] = "";
  MoviePlayer* p = movie_open_localized(&archive, "intro", 1 + 1, 0, chosen, sizeof chosen);
  ASSERT_NE(p, nullptr);
  EXPECT_STREQ(chosen, "intro.PSS");
  int changed = 0;
  EXPECT_NE(movie_decode_to_time(p, 100, &changed), nullptr);
  EXPECT_EQ(movie_get_frame_count(p), 30);
  std::vector<int16_t> sound(2 * 48000);
  EXPECT_EQ(movie_read_audio(p, sound.data(), 48000), 48000);  // 24 kHz played at 48 kHz
  movie_close(p);
  archive_close(&archive);
}

}  // namespace

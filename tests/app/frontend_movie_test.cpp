// The front-end's movie: a movie event opens the movie of the player's language, each frame hands
// the picture due at the shell's movie clock to the renderer and mixes the sound track through
// the mixer's stream source, the end is reported to the shell, and a shell that no longer plays
// a movie gets it closed with its picture and sound removed.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "app/frontend_events.h"
#include "app/game_record.h"
#include "app/platform/platform_audio_fake.h"
#include "audio/mixer.h"
#include "audio/sound_state.h"
#include "render/renderer.h"
#include "shell/shell.h"
#include "tests/audio/movie_test_util.h"
#include "tests/forge/forge_shell.h"

namespace {

TEST(FrontendMovie, PlaysPictureAndSoundThroughRendererAndMixer) {
  if (!forge_have_tool("ffmpeg")) GTEST_SKIP() << "ffmpeg not installed";
  const MovieStream* m = movie_stream("show_64x48", 64, 48, 6, {"-g", "3", "-bf", "1", "-qscale:v", "3"});
  ASSERT_NE(m, nullptr);
  const std::vector<int16_t> left = forge_tone(28 * 16 * 20, 90, 9000, 1);
  ForgeMovieSound sound = forge_movie_sound({left, left}, 48000, 256);
  std::vector<ForgeArchiveFile> files;
  forge_shell_files(&files, {"Bruntle"}, {"Chicago"});
  files.push_back({"CommonGUI.bdp", forge_shell_bundle({})});
  files.push_back({"attract_e.PSS", forge_pss(m->m2v, &sound, forge_pss_default_options())});
  ForgeTempDir dir("frontmovie");
  forge_put_bytes(dir / "GORVATH.VOL", forge_archive(files));

  std::memset(&g_game, 0, sizeof g_game);
  ASSERT_EQ(archive_open(&g_game.play.archive, (dir / "GORVATH.VOL").c_str()), 0);
  g_game.play.language = 1;  // "_e"
  g_game.region = 1;         // no "_pal" entry: the language's own name opens
  platform_audio_fake_install();
  snd_banks_unload();
  g_game.renderer = render_create();
  Shell* s = g_game.frontend_shell = shell_create(&g_game.play.archive, nullptr, nullptr);
  ASSERT_TRUE(s);
  shell_take_events(s, nullptr, 0);
  s->attract.movie_playing = 1;
  s->attract.remaining = 5.0f;
  s->movie_clock = 0.0f;

  // First frame: the movie opens, its first picture reaches the renderer and the shell knows
  // it has started; then the mixer pulls the sound.
  shell_push_event(s, SHELL_EV_MOVIE, 0, 0.0f, "attract");
  frontend_handle_events(&g_game);
  ASSERT_NE(g_game.movie, nullptr);
  EXPECT_EQ(snd_state()->stream_fn, &frontend_movie_audio);
  ASSERT_NE(g_game.renderer->video_pixels, nullptr);
  EXPECT_EQ(g_game.renderer->video_width, 64);
  EXPECT_EQ(g_game.renderer->video_height, 48);
  EXPECT_EQ(g_game.renderer->video_pixels[3], 255);
  EXPECT_EQ(s->movie_picture, 1);
  EXPECT_GT(s->attract.remaining, 1e6f);  // runs until the end is reported
  std::vector<int16_t> mixed(2 * 800);
  snd_render_capture(mixed.data(), 800);
  const std::vector<int16_t> model = forge_ps_adpcm_model(forge_ps_adpcm_encode(left, 0));
  for (int i = 0; i < 800; i++) {
    ASSERT_EQ(mixed[2 * i], model[i]) << i;
    ASSERT_EQ(mixed[2 * i + 1], model[i]) << i;
  }

  // Frames at 30 per second, frame n at n / 30 s: the six pictures of the 29.97 Hz movie have
  // had their time (6 / 29.97 s) at frame 7, which reports the end to the shell.
  int frame = 0;
  while (s->attract.remaining > 0.0f && frame < 100) {
    frame++;
    s->movie_clock = frame / 30.0f;
    frontend_handle_events(&g_game);
  }
  EXPECT_EQ(frame, 7);
  EXPECT_EQ(movie_get_frame_count(g_game.movie), 6);

  // The shell's movie is over: the next frame closes it.
  s->attract.movie_playing = 0;
  frontend_handle_events(&g_game);
  EXPECT_EQ(g_game.movie, nullptr);
  EXPECT_EQ(g_game.renderer->video_pixels, nullptr);
  EXPECT_EQ(snd_state()->stream_fn, nullptr);
  EXPECT_EQ(s->movie_picture, 0);
  snd_render_capture(mixed.data(), 800);
  for (int16_t v : mixed) ASSERT_EQ(v, 0);

  shell_destroy(s);
  render_destroy(g_game.renderer);
  archive_close(&g_game.play.archive);
  std::memset(&g_game, 0, sizeof g_game);
  platform_audio_fake_uninstall();
}

}  // namespace

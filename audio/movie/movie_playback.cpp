/*
 * Runs one movie for the front-end: the start opens a player and installs it as the mixer's stream
 * source, each tick moves the clock and passes on a newly output picture, and the stop undoes
 * both.
 */
#include "audio/movie/movie_playback.h"

#include <cstdio>
#include <cstdlib>

#include "audio/mixer.h"
#include "audio/movie/movie_player.h"
#include "common/trace.h"

static int tracing() { return trace_on(TRACE_ALL); }

int movie_playback_start(MoviePlayback* pb, Archive* archive, const char* name, int suffix_index, int pal,
                         MoviePictureFn picture_fn, void* picture_user) {
  // Comes before the fields change, so the old sink still gets its closing null picture. It tests
  // pb->player, which must therefore be null or a live player even on the first start.
  movie_playback_stop(pb);
  pb->picture_fn = picture_fn;
  pb->picture_user = picture_user;
  pb->clock = 0;
  pb->over = 0;
  pb->chosen[0] = 0;
  pb->player = movie_open_localized(archive, name, suffix_index, pal, pb->chosen, MOVIE_CHOSEN_NAME_SIZE);
  if (!pb->player) {
    std::printf("no movie %s\n", name ? name : "");
    return -1;
  }
  snd_set_stream_source(movie_read_audio, pb->player);
  if (tracing()) std::printf("  movie %s (%s)\n", name, pb->chosen);
  return 0;
}

int movie_playback_tick(MoviePlayback* pb, double dt) {
  if (!pb->player) return 0;
  if (dt > 0) pb->clock += dt;
  int changed = 0;
  const MoviePicture* picture = movie_decode_to_time(pb->player, pb->clock, &changed);
  if (picture && changed && pb->picture_fn) pb->picture_fn(pb->picture_user, picture->pixels, picture->width, picture->height);
  if (!pb->over && movie_is_finished(pb->player, pb->clock)) {
    pb->over = 1;
    if (tracing()) std::printf("  movie over: %d pictures\n", movie_get_frame_count(pb->player));
  }
  return !pb->over;
}

void movie_playback_stop(MoviePlayback* pb) {
  if (!pb->player) return;
  // The source goes first, because its context is the player closed below.
  snd_set_stream_source(nullptr, nullptr);
  if (pb->picture_fn) pb->picture_fn(pb->picture_user, nullptr, 0, 0);
  movie_close(pb->player);
  pb->player = nullptr;
}

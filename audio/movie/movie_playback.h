// One movie played for the front-end: opened by name (localized and PAL names tried), advanced
// by the frame time, its changed pictures handed to a picture sink (the renderer's movie
// picture) and its sound track installed as the mixer's stream source until it stops.
#pragma once
#include <cstdint>

struct Archive;
struct MoviePlayer;

#define MOVIE_CHOSEN_NAME_SIZE 96

// Receives each changed picture (RGBA, owned by the player, valid until the next tick or the
// stop) and, at the stop, null with size 0 x 0.
typedef void (*MoviePictureFn)(void* user, const uint8_t* rgba, int width, int height);

struct MoviePlayback {
  MoviePlayer* player;  // null when no movie plays
  double clock;         // seconds since the start
  MoviePictureFn picture_fn;
  void* picture_user;
  int32_t over;         // the last picture has had its time
  char chosen[MOVIE_CHOSEN_NAME_SIZE];
};

// Stops what plays, then opens `name` (suffix index and PAL flag as movie_open_localized) and
// installs its sound track. 0, or -1 with the line "no movie <name>" when it cannot be opened.
int movie_playback_start(MoviePlayback* playback, Archive* archive, const char* name, int suffix_index, int pal,
                         MoviePictureFn picture_fn, void* picture_user);
// Advances the clock by dt seconds and shows the picture due. 1 while the movie runs, 0 once it
// is over (the movie stays open, showing its last picture, until stopped) or when none plays.
int movie_playback_tick(MoviePlayback* playback, double dt);
// Removes the stream source and the picture and closes the movie.
void movie_playback_stop(MoviePlayback* playback);

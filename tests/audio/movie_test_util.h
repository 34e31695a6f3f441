// Shared set-up of the movie tests: ffmpeg-made streams (made once per test program and kept
// for its run), archives holding ".pss" entries, and a decode of every picture of a movie.
#pragma once
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "audio/movie/movie_player.h"
#include "data/archive.h"
#include "tests/forge/forge_archive.h"
#include "tests/forge/forge_movie.h"
#include "tests/forge/forge_sound.h"
#include "tests/forge/forge_testing.h"

// One ffmpeg test stream and its reference decode.
struct MovieStream {
  int width = 0, height = 0;
  ForgeBytes m2v;
  ForgeBytes yuv;  // ffmpeg's yuv420p frames
  int frames() const { return width ? (int)(yuv.size() / ((size_t)width * height * 3 / 2)) : 0; }
};

// Makes (once per program run) the stream `key` with ffmpeg; null when ffmpeg is missing or
// failed.
inline const MovieStream* movie_stream(const std::string& key, int width, int height, int frames,
                                       const std::vector<std::string>& options, int with_reference = 1,
                                       int noise = 0) {
  static std::map<std::string, MovieStream> cache;
  auto it = cache.find(key);
  if (it != cache.end()) return it->second.m2v.empty() ? nullptr : &it->second;
  MovieStream& s = cache[key];
  if (!forge_have_tool("ffmpeg")) return nullptr;
  ForgeTempDir dir("movie_stream");
  s.width = width;
  s.height = height;
  if (forge_ffmpeg_m2v(dir.path, width, height, frames, options, &s.m2v, noise) != 0 ||
      (with_reference && forge_ffmpeg_yuv(dir.path, s.m2v, &s.yuv) != 0)) {
    s.m2v.clear();
    return nullptr;
  }
  return &s;
}

// An archive file holding the given entries, opened; closed and removed on scope exit.
struct MovieArchive {
  ForgeTempDir dir{"movie_archive"};
  Archive archive{};
  int opened = 0;
  explicit MovieArchive(const std::vector<ForgeArchiveFile>& files) {
    ForgeBytes vol = forge_archive(files);
    forge_put_bytes(dir / "GORVATH.VOL", vol);
    opened = archive_open(&archive, (dir / "GORVATH.VOL").c_str()) == 0;
    EXPECT_TRUE(opened);
  }
  ~MovieArchive() {
    if (opened) archive_close(&archive);
  }
};

// Quality of one plane against the reference: PSNR in dB over the visible w x h samples.
inline double movie_psnr(const uint8_t* ours, int our_stride, const uint8_t* theirs, int w, int h) {
  double se = 0;
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      const double d = (double)ours[(size_t)y * our_stride + x] - theirs[(size_t)y * w + x];
      se += d * d;
    }
  if (se == 0) return 99.0;
  return 10.0 * std::log10(255.0 * 255.0 * w * h / se);
}

// Decodes a whole movie picture by picture (each call asks for one picture more) and hands
// each output picture's planes to `fn(index, planes, strides)`. Returns the pictures output.
template <typename Fn>
int movie_each_picture(MoviePlayer* p, Fn fn) {
  const double fps = movie_frame_rate(p);
  int n = 0;
  for (int i = 0; i < 100000 && !movie_is_finished(p, (i + 0.5) / fps); i++) {
    int changed = 0;
    if (!movie_decode_to_time(p, (i + 0.5) / fps, &changed) || !changed) continue;
    const uint8_t* planes[3];
    int strides[3];
    if (!movie_get_planes(p, planes, strides)) break;
    fn(n, planes, strides);
    n++;
  }
  return n;
}

// Fixture writers for the movies: ".pss" program streams (2048-byte packs, each a pack header and
// one packet) carrying MPEG-2 elementary video in stream 0xE0 and a PS ADPCM sound track in
// private stream 1 ("SShd" header chunk, then "SSbd" and the interleaved sound data); MPEG-2
// test streams made by ffmpeg with its reference decodes; and a GENH file that lets ffmpeg
// decode a sound track.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "tests/forge/forge_io.h"

#define FORGE_PSS_PACK_SIZE 2048

struct ForgeMovieSound {
  ForgeBytes data;        // blocks of `interleave` bytes per channel, channel 0 first
  uint32_t rate;
  uint32_t channels;
  uint32_t interleave;
  int write_header;       // 1: the first sound packet starts with "SShd" and "SSbd"
};

struct ForgePssOptions {
  int mpeg1_packs;        // MPEG-1 pack headers and packet headers instead of MPEG-2
  int end_code;           // 1: the stream ends with 00 00 01 B9
  int system_header;      // 1: a system header and a padding packet after the first pack header
  uint32_t sound_lead;    // sound bytes sent ahead of the video's share
};

ForgePssOptions forge_pss_default_options();

// Interleaves PS ADPCM blocks of equal-length channels (each padded with silence to whole
// blocks of interleave / 16 frames).
ForgeMovieSound forge_movie_sound(const std::vector<std::vector<int16_t>>& channels, uint32_t rate,
                                  uint32_t interleave);

// Multiplexes the video elementary stream and the sound track (or none) into a program stream.
ForgeBytes forge_pss(const ForgeBytes& video, const ForgeMovieSound* sound, const ForgePssOptions& options);

// Offsets of each packet's start code (00 00 01 E0 / BD) in a stream written by forge_pss.
std::vector<size_t> forge_pss_packet_offsets(const ForgeBytes& pss, uint8_t stream);

// An MPEG-2 elementary video stream made by ffmpeg from its moving test picture: `frames`
// pictures of width x height at 30000/1001 frames per second, encoded with the extra mpeg2video
// options given (e.g. {"-g", "12", "-bf", "2"}); `noise` (0..100) adds changing grain, so that a
// stream needs its full bit rate. 0, or -1 when ffmpeg failed.
int forge_ffmpeg_m2v(const std::string& dir, int width, int height, int frames,
                     const std::vector<std::string>& options, ForgeBytes* out, int noise = 0);
// ffmpeg's decode of an elementary stream: yuv420p frames in display order. 0 or -1.
int forge_ffmpeg_yuv(const std::string& dir, const ForgeBytes& m2v, ForgeBytes* yuv);

// A GENH file of PS ADPCM with the sound track's channels and interleave.
ForgeBytes forge_genh_ps_file(const ForgeMovieSound& sound);

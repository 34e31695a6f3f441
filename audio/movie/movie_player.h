// The movie player: reads a ".pss" entry of the archive (an MPEG program stream with one MPEG-2
// video stream and a PS ADPCM sound track in private stream 1), splits it into a video
// elementary-stream buffer and a sound buffer, decodes pictures on demand for a playback time
// and turns the sound into 48 kHz stereo frames for the mixer's stream source.
#pragma once
#include <cstdint>
#include <cstdio>

#include "audio/movie/mpeg2_decoder.h"

struct Archive;

#define MOVIE_READ_BUFFER_SIZE 65536
#define MOVIE_PACKET_BUFFER_SIZE 65536
#define MOVIE_BUFFER_FIRST_CAPACITY 65536
#define MOVIE_COMPACT_AT 1048576             // consumed bytes beyond which a buffer is moved down
#define MOVIE_SOUND_BACKLOG_MAX 4194304      // waiting sound bytes beyond which the oldest go
#define MOVIE_SOUND_BACKLOG_KEEP 2097152     // about this much stays after such a cut
// Unconsumed video bytes that the sound pull may buffer while it looks for sound (without a cap
// the first pull would read a silent movie whole into memory); a movie whose sound header has
// not shown up by then has no sound track.
#define MOVIE_VIDEO_BACKLOG_CAP 4194304
// The longest start-code unit the picture decoder waits for before it takes what it has.
#define MOVIE_VIDEO_UNIT_CAP 4194304
#define MOVIE_SOUND_BLOCK_SAMPLES 1792       // 64 ADPCM frames of 28 samples
#define MOVIE_OPEN_STEPS 64
#define MOVIE_MIN_ENTRY_SIZE 2048
#define MOVIE_NAME_MAX 63
#define MOVIE_EXTENSION_MAX 15
#define MOVIE_SEQUENCE_HEADER_MIN 150
#define MOVIE_SUFFIX_COUNT 10

// Language suffixes of movie names by index (0 and anything above 9: none).
extern const char* const MOVIE_SUFFIXES[MOVIE_SUFFIX_COUNT];

struct MoviePlayer {
  // Source: the archive's file (not owned), the entry's absolute offset and size, bytes read.
  FILE* file;
  uint64_t entry_offset;
  uint64_t entry_size;
  uint64_t entry_read;
  // Read buffer.
  uint8_t read_buffer[MOVIE_READ_BUFFER_SIZE];
  int32_t read_valid;
  int32_t read_pos;
  int32_t demux_ended;
  // One whole packet.
  uint8_t packet[MOVIE_PACKET_BUFFER_SIZE];
  // Video elementary stream.
  uint8_t* video_data;
  uint64_t video_length;
  uint64_t video_capacity;
  uint64_t video_consumed;
  // Sound buffer and the sound header's values.
  uint8_t* sound_data;
  uint64_t sound_write;
  uint64_t sound_capacity;
  uint64_t sound_read;
  int32_t sound_header_seen;
  int32_t channels;
  int32_t sample_rate;
  int32_t interleave;
  // The decoded sound block.
  int16_t block[2][MOVIE_SOUND_BLOCK_SAMPLES];
  int32_t block_samples;
  int32_t block_pos;
  int32_t history[2][2];
  double resample_accumulator;
  // Sequence and picture decoder state.
  MovieVideo video;
  // Counters and output.
  int32_t pictures_decoded;
  int32_t pictures_output;
  int32_t last_output;
  int32_t finished;
  int32_t rgba_current;
  MoviePicture picture;
  // Set once the sound pull found the video backlog at its cap without a sound header.
  int32_t no_sound_track;
};

MoviePlayer* movie_open(Archive* archive, const char* name);
// Tries the localized and PAL names of `name` in turn; writes the one that opened into
// `chosen` (cut to `chosen_size`). Null when none opens.
MoviePlayer* movie_open_localized(Archive* archive, const char* name, int suffix_index, int pal, char* chosen,
                                  int chosen_size);
void movie_close(MoviePlayer* player);

void movie_get_size(const MoviePlayer* player, int* width, int* height);
double movie_frame_rate(const MoviePlayer* player);
int movie_get_frame_count(const MoviePlayer* player);
// The picture due at t seconds (null before the first); *changed is 1 when a picture was
// output during this call.
const MoviePicture* movie_decode_to_time(MoviePlayer* player, double t, int* changed);
// No caller in the program (the renderer takes the RGBA picture); kept as the player's plane view.
int movie_get_planes(const MoviePlayer* player, const uint8_t* planes[3], int strides[3]);
int movie_is_finished(const MoviePlayer* player, double t);
// The sound track as an AudioStreamFn: `context` is the MoviePlayer.
int movie_read_audio(void* context, int16_t* buffer, int frames);

// Inside the player (exposed for the decoder and the tests).
int movie_demux_step(MoviePlayer* player);
uint64_t movie_read_bytes(MoviePlayer* player, uint8_t* destination, uint64_t count);
int movie_grow_buffer(uint8_t** buffer, uint64_t* capacity, uint64_t needed);
void movie_audio_header(MoviePlayer* player, const uint8_t* payload, int length);

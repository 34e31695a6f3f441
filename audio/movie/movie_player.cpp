/*
 * Splits an archive entry's program stream into video and sound, and serves both to their
 * consumers on demand. movie_demux_step reads one pack or packet through the read buffer and
 * appends its payload to the video or the sound buffer. Picture decoding and the sound pull both
 * call it, so each also fills the other's buffer, and the backlog caps keep that growth bounded.
 * Opening demultiplexes just far enough to parse a sequence header, without consuming any video.
 * After that, movie_decode_to_time works from the caller's clock, while movie_read_audio advances
 * by the frames the mixer asks for.
 */
#include "audio/movie/movie_player.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "audio/movie/movie_bits.h"
#include "audio/movie/mpeg2_tables.h"
#include "data/archive.h"
#include "data/byte_reader.h"
#include "common/whole_number.h"

const char* const MOVIE_SUFFIXES[MOVIE_SUFFIX_COUNT] = {"", "_a", "_e", "_j", "_f", "_g", "_i", "_s", "_d", "_p"};

namespace {

// Last bytes of the 00 00 01 xx start codes that the demultiplexer treats specially; other codes
// from 0xB9 up are skipped by their length field.
enum PacketCode {
  CODE_END = 0xB9,
  CODE_PACK = 0xBA,
  CODE_PRIVATE_1 = 0xBD,
  CODE_VIDEO_0 = 0xE0,
};

// Predictor weights in 1/64 units for the last two samples: filter 1 adds 60/64 of the previous
// one.
const int16_t PS_FILTERS[5][2] = {{0, 0}, {60, 0}, {115, -52}, {98, -55}, {122, -60}};

// Frames per second of a frame_rate_code.
double frame_rate_of(int code) {
  // Code 4 and unknown codes share the default, 30000/1001.
  switch (code) {
    case 1: return 24000.0 / 1001.0;
    case 2: return 24.0;
    case 3: return 25.0;
    case 5: return 30.0;
    case 6: return 50.0;
    case 7: return 60000.0 / 1001.0;
    case 8: return 60.0;
    default: return 30000.0 / 1001.0;
  }
}

// Reads the next min(64 KB, remaining) bytes of the entry into the read buffer; 0 at the end
// or on a short read (the end flag is then set, and a short read's bytes are not used).
int fill_read_buffer(MoviePlayer* p) {
  const uint64_t remaining = p->entry_size - p->entry_read;
  if (remaining == 0) {
    p->demux_ended = 1;
    return 0;
  }
  const size_t want = remaining < MOVIE_READ_BUFFER_SIZE ? (size_t)remaining : MOVIE_READ_BUFFER_SIZE;
  // The archive's file is shared: position it before every read.
  if (fseeko(p->file, (off_t)(p->entry_offset + p->entry_read), SEEK_SET) != 0) {
    p->demux_ended = 1;
    return 0;
  }
  const size_t got = std::fread(p->read_buffer, 1, want, p->file);
  p->read_pos = 0;
  p->entry_read += got;
  if (got < want) {
    p->read_valid = 0;
    p->demux_ended = 1;
    return 0;
  }
  p->read_valid = (int32_t)got;
  return 1;
}

// Appends bytes to a buffer whose consumed part is moved down past MOVIE_COMPACT_AT.
int append(uint8_t** data, uint64_t* length, uint64_t* capacity, uint64_t* consumed, const uint8_t* bytes,
           uint64_t count) {
  // Compaction changes offsets, so positions into a buffer must be taken again from its consumed
  // counter after anything that may append.
  if (*consumed > MOVIE_COMPACT_AT) {
    std::memmove(*data, *data + *consumed, (size_t)(*length - *consumed));
    *length -= *consumed;
    *consumed = 0;
  }
  if (movie_grow_buffer(data, capacity, *length + count) != 0) return -1;
  std::memcpy(*data + *length, bytes, (size_t)count);
  *length += count;
  return 0;
}

// Hands one packet's payload on by its stream.
void take_payload(MoviePlayer* p, int code, const uint8_t* packet, uint32_t length) {
  uint32_t at;
  // The top bits 10 mark this header form; its third byte counts the optional header bytes that
  // follow, so a value of 5 puts the payload at offset 8.
  if (length > 2 && packet[0] >= 0x80 && packet[0] <= 0xBF) {
    at = 3u + packet[2];  // MPEG-2 PES header
  } else {
    at = 0;
    while (at < length && packet[at] == 0xFF) at++;
    if (at >= length) return;  // all stuffing
    if (packet[at] >= 0x40 && packet[at] <= 0x7E) at += 2;  // buffer size
    if (at >= length) return;
    const int nibble = packet[at] >> 4;
    // The older header form: nibble 2 means a 5-byte time stamp, nibble 3 two stamps in 10 bytes,
    // anything else a single byte.
    at += nibble == 0x2 ? 5 : nibble == 0x3 ? 10 : 1;
  }
  if (at >= length) return;
  if (code == CODE_VIDEO_0) {
    append(&p->video_data, &p->video_length, &p->video_capacity, &p->video_consumed, packet + at, length - at);
  } else {
    movie_audio_header(p, packet + at, (int)(length - at));
  }
}

// Decodes one sound block (channels x interleave bytes) at the read position.
void decode_sound_block(MoviePlayer* p) {
  const uint8_t* data = p->sound_data + p->sound_read;
  // Each 16-byte ADPCM frame gives 28 samples. The largest accepted interleave, 1024, makes 64
  // frames or 1792 samples, exactly the size of a block row.
  const int frames = p->interleave / 16;
  for (int c = 0; c < p->channels; c++) {
    const uint8_t* run = data + (size_t)c * p->interleave;
    // The predictor runs on across blocks, so its last two samples are loaded here and stored back
    // after the channel's run.
    int32_t s1 = p->history[c][0], s2 = p->history[c][1];
    int16_t* out = p->block[c];
    for (int f = 0; f < frames; f++, run += 16) {
      int filter = run[0] >> 4;
      // Header values 5 to 15 would index past the five filters.
      if (filter > 4) filter = 4;
      const int shift = run[0] & 15;
      const int32_t c0 = PS_FILTERS[filter][0], c1 = PS_FILTERS[filter][1];
      for (int i = 0; i < 28; i++) {
        // The low nibble of each byte comes first. It is moved to the top of a 16-bit value to get
        // its sign: 15 becomes 0xF000, or -4096, and a shift of 4 leaves -256.
        const int nibble = (run[2 + i / 2] >> ((i & 1) * 4)) & 15;
        const int32_t base = (int32_t)(int16_t)(uint16_t)(nibble << 12) >> shift;
        int32_t sample = base + ((s1 * c0 + s2 * c1 + 32) >> 6);
        // Clamped before it enters the history, so the prediction continues from the sample that
        // was really output.
        if (sample > 32767) sample = 32767;
        if (sample < -32768) sample = -32768;
        *out++ = (int16_t)sample;
        s2 = s1;
        s1 = sample;
      }
    }
    p->history[c][0] = s1;
    p->history[c][1] = s2;
  }
  p->block_samples = frames * 28;
  p->block_pos = 0;
  p->sound_read += (uint64_t)p->channels * p->interleave;
}

// 1 when a whole sound block waits in the buffer.
int sound_block_waiting(const MoviePlayer* p) {
  // The header test matters: before it, channels and interleave are 0, and an empty buffer would
  // pass as holding a whole block.
  return p->sound_header_seen && p->sound_write - p->sound_read >= (uint64_t)p->channels * p->interleave;
}

// The file belongs to the archive and stays open.
void free_player(MoviePlayer* p) {
  movie_free_pictures(p);
  std::free(p->video_data);
  std::free(p->sound_data);
  std::free(p);
}

// Copies at most cap characters and then the terminator, so dst needs cap + 1 bytes.
void copy_cut(char* dst, const char* src, size_t cap) {
  size_t n = std::strlen(src);
  if (n > cap) n = cap;
  std::memcpy(dst, src, n);
  dst[n] = 0;
}

}  // namespace

// Crosses read-buffer refills as needed; a null destination skips the bytes. A result below count
// means that the entry ended or a read failed.
uint64_t movie_read_bytes(MoviePlayer* p, uint8_t* destination, uint64_t count) {
  uint64_t done = 0;
  while (done < count) {
    if (p->read_pos >= p->read_valid && !fill_read_buffer(p)) break;
    uint64_t take = (uint64_t)(p->read_valid - p->read_pos);
    if (take > count - done) take = count - done;
    if (destination) std::memcpy(destination + done, p->read_buffer + p->read_pos, (size_t)take);
    p->read_pos += (int32_t)take;
    done += take;
  }
  return done;
}

// Doubles the capacity until it fits: 200000 bytes needed from 65536 gives 262144. On failure the
// old buffer and capacity remain valid. A success may move the data, so pointers into it must be
// fetched again.
int movie_grow_buffer(uint8_t** buffer, uint64_t* capacity, uint64_t needed) {
  if (needed <= *capacity && *buffer) return 0;
  uint64_t cap = *capacity ? *capacity : MOVIE_BUFFER_FIRST_CAPACITY;
  while (cap < needed) cap *= 2;
  uint8_t* grown = (uint8_t*)std::realloc(*buffer, (size_t)cap);
  if (!grown) return -1;
  *buffer = grown;
  *capacity = cap;
  return 0;
}

int movie_demux_step(MoviePlayer* p) {
  if (p->demux_ended) return 0;
  // All ones, so that no start code can match before three real prefix bytes have been read.
  uint32_t window = 0xFFFFFFFFu;
  for (;;) {
    uint8_t byte;
    if (movie_read_bytes(p, &byte, 1) != 1) {
      p->demux_ended = 1;
      return 0;
    }
    window = (window << 8) | byte;
    // Lower codes belong inside the video stream and are passed over while looking for the next
    // pack or packet.
    if ((window & 0xFFFFFF00u) != 0x00000100u || byte < 0xB9) continue;
    if (byte == CODE_PACK) {
      uint8_t head[10];
      if (movie_read_bytes(p, head, 1) != 1) break;
      // Top bits 01 mark the 10-byte pack header, whose last byte holds the stuffing length in its
      // low three bits. The other form has 8 bytes, one of them already read.
      if (head[0] >= 0x40 && head[0] <= 0x7F) {
        if (movie_read_bytes(p, head + 1, 9) != 9) break;
        movie_read_bytes(p, nullptr, head[9] & 7);
      } else {
        movie_read_bytes(p, nullptr, 7);
      }
      return 1;
    }
    if (byte == CODE_END) {
      p->demux_ended = 1;
      return 0;
    }
    uint8_t len[2];
    if (movie_read_bytes(p, len, 2) != 2) break;
    // At most 65535, so any packet fits the packet buffer.
    const uint32_t length = load_u16be(len);
    if (byte == CODE_VIDEO_0 || byte == CODE_PRIVATE_1) {
      if (movie_read_bytes(p, p->packet, length) != length) {
        // The entry ends inside the packet: its tail was never read (the packet buffer still
        // holds an older packet's bytes there), so it is not handed on and the stream ends.
        p->demux_ended = 1;
        return 0;
      }
      take_payload(p, byte, p->packet, length);
    } else {
      // Skipped by length, so that bytes inside the payload are not taken for start codes.
      movie_read_bytes(p, nullptr, length);
    }
    return 1;
  }
  p->demux_ended = 1;
  return 0;
}

void movie_audio_header(MoviePlayer* p, const uint8_t* payload, int length) {
  if (length < 4) return;
  // The first four payload bytes are never sound data.
  uint64_t start = 4;
  const uint64_t n = (uint64_t)length;
  if (!p->sound_header_seen) {
    if (n >= 12 && std::memcmp(payload + 4, "SShd", 4) == 0) {
      const uint64_t chunk = load_u32le(payload + 8);
      // The fields end at payload offset 28, which needs a chunk of at least 16 bytes. With a
      // chunk of 24 the next tag is looked for at 4 + 8 + 24 = 36, and the sound data starts at
      // 44.
      if (chunk >= 16 && bytes_range_ok(n, 4, 8 + chunk)) {
        p->sample_rate = (int32_t)load_u32le(payload + 16);
        p->channels = (int32_t)load_u32le(payload + 20);
        p->interleave = (int32_t)load_u32le(payload + 24);
      }
      start = 4 + 8 + chunk;
      if (start + 8 <= n && std::memcmp(payload + start, "SSbd", 4) == 0) start += 8;
    } else if (n >= 12 && std::memcmp(payload + 4, "SSbd", 4) == 0) {
      start = 12;
    }
    // Replaces missing or unusable values. The decoder relies on these limits: two channel rows,
    // whole 16-byte frames, and at most 1792 samples per channel.
    if (p->channels != 1 && p->channels != 2) p->channels = 2;
    if (p->interleave % 16 != 0 || p->interleave < 16 || p->interleave > 1024) p->interleave = 32;
    if (p->sample_rate <= 0) p->sample_rate = 48000;
    // Set even when no tag was found: the first payload of four or more bytes settles the format
    // for the whole movie.
    p->sound_header_seen = 1;
  }
  if (start >= n) return;
  const uint64_t waiting = p->sound_write - p->sound_read;
  if (waiting > MOVIE_SOUND_BACKLOG_MAX) {
    const uint64_t block = (uint64_t)p->channels * p->interleave;
    // The dropped amount must be whole blocks, or the channels would lose their alignment. With
    // 64-byte blocks and 4194404 bytes waiting, 2097188 stay and 2097216 go, which is 32769
    // blocks.
    const uint64_t keep = MOVIE_SOUND_BACKLOG_KEEP + (waiting - MOVIE_SOUND_BACKLOG_KEEP) % block;
    p->sound_read += waiting - keep;
  }
  append(&p->sound_data, &p->sound_write, &p->sound_capacity, &p->sound_read, payload + start, n - start);
}

MoviePlayer* movie_open(Archive* archive, const char* name) {
  if (!archive || !name) return nullptr;
  char entry_name[MOVIE_NAME_MAX + 1];
  copy_cut(entry_name, name, MOVIE_NAME_MAX);
  if (!std::strchr(name, '.')) {
    char with[MOVIE_NAME_MAX + 8];
    std::snprintf(with, sizeof with, "%s.pss", name);
    copy_cut(entry_name, with, MOVIE_NAME_MAX);
  }
  const ArchiveEntry* entry = archive_find(archive, entry_name);
  if (!entry || entry->path || entry->size < MOVIE_MIN_ENTRY_SIZE || !archive->data_file) return nullptr;
  const uint64_t offset = archive->base_offset + entry->offset;
  // Checked once here, because later reads are bounded only by the entry's own size.
  if (!bytes_range_ok(archive->data_size, offset, entry->size)) return nullptr;
  if (movie_tables_build() != 0) return nullptr;

  MoviePlayer* p = (MoviePlayer*)std::calloc(1, sizeof(MoviePlayer));
  if (!p) return nullptr;
  p->file = archive->data_file;
  p->entry_offset = offset;
  p->entry_size = entry->size;
  // Zero is a valid store index, so the cleared struct needs -1 for "none".
  p->video.older_ref = p->video.newer_ref = p->video.current = -1;
  p->last_output = -1;
  for (int step = 0; step < MOVIE_OPEN_STEPS; step++) {
    int64_t at = -1;
    // Searches from the buffer's start after every step. Nothing is consumed, so movie_decode_step
    // meets this header again and, the size being unchanged, keeps the stores.
    for (uint64_t i = 0; i + 4 <= p->video_length; i++) {
      const uint8_t* d = p->video_data + i;
      if (d[0] == 0 && d[1] == 0 && d[2] == 1 && d[3] == 0xB3) {
        at = (int64_t)i;
        break;
      }
    }
    // With both matrices present the header takes 140 bytes including its start code, so 150
    // ensures that none of it is read as zero padding.
    if (at >= 0 && p->video_length - (uint64_t)at >= MOVIE_SEQUENCE_HEADER_MIN) {
      MovieBits bits;
      movie_bits_init(&bits, p->video_data + at + 4, (size_t)(p->video_length - (uint64_t)at - 4));
      movie_parse_sequence_header(p, &bits);
      break;
    }
    if (!movie_demux_step(p) && p->demux_ended) break;
  }
  // Still 0 when no header turned up, its size was refused or its stores could not be allocated.
  if (p->video.width == 0) {
    free_player(p);
    return nullptr;
  }
  return p;
}

MoviePlayer* movie_open_localized(Archive* archive, const char* name, int suffix_index, int pal, char* chosen,
                                  int chosen_size) {
  if (!archive || !name) return nullptr;
  char base[MOVIE_NAME_MAX + 1];
  copy_cut(base, name, MOVIE_NAME_MAX);
  char extension[MOVIE_EXTENSION_MAX + 1] = ".PSS";
  int given = 0;
  if (char* dot = std::strchr(base, '.')) {
    copy_cut(extension, dot, MOVIE_EXTENSION_MAX);
    *dot = 0;
    given = 1;
  }
  const char* suffix = suffix_index >= 0 && suffix_index < MOVIE_SUFFIX_COUNT ? MOVIE_SUFFIXES[suffix_index] : "";
  // Candidates in order: language and PAL, PAL, language, plain; each with the given
  // extension and then ".PSS".
  struct Candidate {
    const char* suffix;
    const char* pal;
  };
  const Candidate order[4] = {{suffix, "_pal"}, {"", "_pal"}, {suffix, ""}, {"", ""}};
  // For "intro.pss" with suffix index 2 and PAL set, the order begins intro_e_pal.pss,
  // intro_e_pal.PSS, intro_pal.pss. Without PAL it starts at the third pair. An entry that exists
  // but does not open just moves the search on.
  for (int k = pal ? 0 : 2; k < 4; k++) {
    for (int e = 0; e < (given ? 2 : 1); e++) {
      char candidate[MOVIE_NAME_MAX + MOVIE_EXTENSION_MAX + 16];
      std::snprintf(candidate, sizeof candidate, "%s%s%s%s", base, order[k].suffix, order[k].pal,
                    e == 0 ? extension : ".PSS");
      if (!archive_find(archive, candidate)) continue;
      MoviePlayer* p = movie_open(archive, candidate);
      if (!p) continue;
      if (chosen && chosen_size > 0) copy_cut(chosen, candidate, (size_t)chosen_size - 1);
      return p;
    }
  }
  return nullptr;
}

void movie_close(MoviePlayer* p) {
  if (p) free_player(p);
}

void movie_get_size(const MoviePlayer* p, int* width, int* height) {
  if (width) *width = p ? p->video.width : 0;
  if (height) *height = p ? p->video.height : 0;
}

double movie_frame_rate(const MoviePlayer* p) { return frame_rate_of(p ? p->video.frame_rate_code : 0); }

int movie_get_frame_count(const MoviePlayer* p) { return p ? p->pictures_decoded : 0; }

const MoviePicture* movie_decode_to_time(MoviePlayer* p, double t, int* changed) {
  if (changed) *changed = 0;
  if (!p) return nullptr;
  // Picture n is due from n / rate seconds, so target + 1 pictures must have been output: at 25
  // per second, t = 0.5 gives target 12 and 13 pictures.
  const double target_d = std::floor(t * movie_frame_rate(p));
  const int64_t target = target_d < -1.0 ? -1 : target_d > 2147483647.0 ? 2147483647 : whole_as<int64_t>(target_d);
  const int before = p->pictures_output;
  while (!p->finished && (int64_t)p->pictures_output <= target)
    if (!movie_decode_step(p)) break;
  if (p->last_output < 0) return nullptr;
  // Only the last picture output is converted; those passed over while catching up cost no colour
  // conversion.
  if (!p->rgba_current) movie_convert_picture(p);
  if (changed) *changed = p->pictures_output != before;
  return &p->picture;
}

// The pointers lead straight into the decoder's store, which later decoding may overwrite.
int movie_get_planes(const MoviePlayer* p, const uint8_t* planes[3], int strides[3]) {
  if (!p || p->last_output < 0) return 0;
  const MovieStore* store = &p->video.stores[p->last_output];
  for (int c = 0; c < 3; c++) {
    planes[c] = store->planes[c];
    strides[c] = c == 0 ? p->video.width : p->video.width / 2;
  }
  return 1;
}

int movie_is_finished(const MoviePlayer* p, double t) {
  if (!p) return 1;
  if (!p->finished) return 0;
  // The last picture keeps its full duration: 250 pictures at 25 per second are over at t = 10.
  return t * movie_frame_rate(p) >= (double)p->pictures_output;
}

// Fills all the requested frames, with silence after the last decoded one, and returns how many
// came from the sound track.
int movie_read_audio(void* context, int16_t* buffer, int frames) {
  MoviePlayer* p = (MoviePlayer*)context;
  if (frames <= 0) return 0;
  if (!p) {
    std::memset(buffer, 0, (size_t)frames * 4);
    return 0;
  }
  for (int i = 0; i < frames; i++) {
    if (p->block_pos >= p->block_samples) {
      // Demultiplex until a whole block waits, without letting the video backlog grow past
      // its cap: a movie whose sound never shows up within it has no sound track.
      while (!p->no_sound_track && !sound_block_waiting(p)) {
        if (p->video_length - p->video_consumed >= MOVIE_VIDEO_BACKLOG_CAP) {
          // Only a movie without a sound header is marked for good. Otherwise a later pull tries
          // again, once picture decoding has consumed some video.
          if (!p->sound_header_seen) p->no_sound_track = 1;
          break;
        }
        if (!movie_demux_step(p)) break;
      }
      if (!sound_block_waiting(p)) {
        std::memset(buffer + 2 * (size_t)i, 0, (size_t)(frames - i) * 4);
        return i;
      }
      decode_sound_block(p);
    }
    buffer[2 * i] = p->block[0][p->block_pos];
    // For mono this is row 0 again, so both sides get the same sample.
    buffer[2 * i + 1] = p->block[p->channels - 1][p->block_pos];
    // Repeats or drops samples, without interpolation, to reach 48 kHz: at 24000 the step is 0.5
    // and each sample serves two frames. The fraction carries over between calls.
    p->resample_accumulator += p->sample_rate > 0 ? p->sample_rate / 48000.0 : 1.0;
    while (p->resample_accumulator >= 1.0) {
      p->resample_accumulator -= 1.0;
      p->block_pos++;
    }
  }
  return frames;
}

/*
 * Builds the bytes of test movies in memory: 16-bit samples become interleaved PS ADPCM, and that
 * sound is cut into packets together with a video elementary stream. forge_movie_sound makes the
 * track that both forge_pss and forge_genh_ps_file take, so a program stream and a plain sound
 * file can carry the same data. The packet scanner relies on the header sizes the writers use, so
 * the two must change together. The ffmpeg functions use fixed file names in the caller's
 * directory, and a later call with the same directory overwrites them.
 */
#include "tests/forge/forge_movie.h"

#include <cstdio>

#include "tests/forge/forge_sound.h"

ForgePssOptions forge_pss_default_options() {
  // The braces zero every field, so mpeg1_packs stays 0 and the default is MPEG-2 packs.
  ForgePssOptions o{};
  o.end_code = 1;
  o.system_header = 1;
  o.sound_lead = 8192;
  return o;
}

ForgeMovieSound forge_movie_sound(const std::vector<std::vector<int16_t>>& channels, uint32_t rate,
                                  uint32_t interleave) {
  ForgeMovieSound s{};
  s.rate = rate;
  s.channels = (uint32_t)channels.size();
  s.interleave = interleave;
  s.write_header = 1;
  // A PS ADPCM frame is 16 bytes for 28 samples, so an interleave of 512 holds 32 frames, or 896
  // samples. The interleave must be a nonzero multiple of 16: the division below needs a nonzero
  // block, and the copy loop takes whole blocks from each channel.
  const size_t block_samples = interleave / 16 * 28;
  size_t length = 0;
  for (const auto& c : channels) length = c.size() > length ? c.size() : length;
  // Rounds up: at 896 samples a block, a longest channel of 1000 samples needs 2 blocks. With no
  // samples there are 0 blocks and the data stays empty.
  const size_t blocks = (length + block_samples - 1) / block_samples;
  std::vector<ForgeBytes> encoded;
  for (const auto& c : channels) {
    std::vector<int16_t> padded = c;
    // Every channel gets the same block count, so the loop below can read the same offsets from
    // each one.
    padded.resize(blocks * block_samples, 0);
    encoded.push_back(forge_ps_adpcm_encode(padded, 0));
  }
  for (size_t b = 0; b < blocks; b++)
    for (const ForgeBytes& e : encoded) forge_put_bytes(&s.data, e.data() + b * interleave, interleave);
  return s;
}

static void put_start(ForgeBytes* b, uint8_t code) {
  const uint8_t start[4] = {0, 0, 1, code};
  forge_put_bytes(b, start, 4);
}

// With the start code this is 12 bytes for MPEG-1 and 14 for MPEG-2, the sizes forge_pss
// subtracts. The scanner tells them apart by the top two bits of the first byte here: 01 in 0x44,
// 00 in 0x21.
static void put_pack_header(ForgeBytes* b, int mpeg1) {
  put_start(b, 0xBA);
  if (mpeg1) {
    const uint8_t h[8] = {0x21, 0x00, 0x01, 0x00, 0x01, 0x80, 0x1B, 0x83};
    forge_put_bytes(b, h, 8);
  } else {
    const uint8_t h[10] = {0x44, 0x00, 0x04, 0x00, 0x04, 0x01, 0x01, 0x89, 0xC3, 0xF8};  // no stuffing
    forge_put_bytes(b, h, 10);
  }
}

// One packet: start code, length, header (MPEG-2: 3 bytes without time stamps; MPEG-1: one
// 0x0F byte), then the payload.
static void put_packet(ForgeBytes* b, uint8_t stream, int mpeg1, const uint8_t* payload, size_t size) {
  put_start(b, stream);
  const size_t header = mpeg1 ? 1 : 3;
  // The length counts only what follows it, high byte first, and must fit 16 bits. A full MPEG-2
  // video packet stores 3 + 2025 = 2028.
  forge_put_u16(b, (uint16_t)(header + size), 1);
  if (mpeg1) {
    forge_put_u8(b, 0x0F);
  } else {
    forge_put_u8(b, 0x81);
    forge_put_u8(b, 0x00);
    forge_put_u8(b, 0x00);
  }
  forge_put_bytes(b, payload, size);
}

ForgeBytes forge_pss(const ForgeBytes& video, const ForgeMovieSound* sound, const ForgePssOptions& o) {
  ForgeBytes out;
  const int m1 = o.mpeg1_packs;
  const size_t pack_header = m1 ? 12 : 14;
  // For MPEG-2 this is 2048 - 14 - 6 - 3 = 2025 bytes, for MPEG-1 2029. Only a full payload brings
  // a pack to 2048 bytes; the system header's pack is shorter and a track's last one can be, so
  // packs need not start at multiples of 2048.
  const size_t room = FORGE_PSS_PACK_SIZE - pack_header - 6 - (m1 ? 1 : 3);  // payload per pack
  if (o.system_header) {
    put_pack_header(&out, m1);
    put_start(&out, 0xBB);  // system header: skipped by length
    const uint8_t sys[12] = {0x80, 0x04, 0xE1, 0x04, 0xE1, 0xFF, 0xE0, 0xE0, 0xE8, 0xBD, 0xE0, 0x20};
    forge_put_u16(&out, sizeof sys, 1);
    forge_put_bytes(&out, sys, sizeof sys);
    put_start(&out, 0xBE);  // padding
    forge_put_u16(&out, 16, 1);
    for (int i = 0; i < 16; i++) forge_put_u8(&out, 0xFF);
  }
  // The sound track as one byte string: prefix-less chunks, split into packets below.
  ForgeBytes track;
  if (sound) {
    if (sound->write_header) {
      forge_put_bytes(&track, "SShd", 4);
      // The 24 counts the six words that follow it. With "SSbd" and its size, 40 bytes of the
      // track come before the first sound byte.
      forge_put_u32(&track, 24, 0);
      forge_put_u32(&track, 1, 0);  // format
      forge_put_u32(&track, sound->rate, 0);
      forge_put_u32(&track, sound->channels, 0);
      forge_put_u32(&track, sound->interleave, 0);
      forge_put_u32(&track, 0, 0);
      forge_put_u32(&track, 0xFFFFFFFFu, 0);
      forge_put_bytes(&track, "SSbd", 4);
      forge_put_u32(&track, (uint32_t)sound->data.size(), 0);
    }
    forge_put_bytes(&track, sound->data.data(), sound->data.size());
  }
  // The four prefix bytes written before each piece of sound take their share of the payload, but
  // are not counted in the track position.
  const size_t sound_room = room - 4;
  size_t v = 0, a = 0;
  while (v < video.size() || a < track.size()) {
    // Sound keeps ahead of the video's share of the stream by the lead.
    const double video_share = video.empty() ? 1.0 : (double)v / (double)video.size();
    // With MPEG-2 packs, a lead of 8192 and a long track, sound goes out at positions 0, 2021,
    // 4042, 6063 and 8084 before the first video packet, as 10105 is past the lead. Once the video
    // has run out, the rest of the sound follows without this limit.
    if (a < track.size() && (v >= video.size() || (double)a <= video_share * (double)track.size() + o.sound_lead)) {
      const size_t n = track.size() - a < sound_room ? track.size() - a : sound_room;
      ForgeBytes payload;
      const uint8_t prefix[4] = {0xA0, 0x00, 0x00, 0x00};
      forge_put_bytes(&payload, prefix, 4);
      forge_put_bytes(&payload, track.data() + a, n);
      put_pack_header(&out, m1);
      put_packet(&out, 0xBD, m1, payload.data(), payload.size());
      a += n;
      continue;
    }
    const size_t n = video.size() - v < room ? video.size() - v : room;
    put_pack_header(&out, m1);
    put_packet(&out, 0xE0, m1, video.data() + v, n);
    v += n;
  }
  if (o.end_code) put_start(&out, 0xB9);
  // Entries shorter than 2048 bytes are refused: pad short streams after the end.
  while (out.size() < FORGE_PSS_PACK_SIZE) forge_put_u8(&out, 0);
  return out;
}

std::vector<size_t> forge_pss_packet_offsets(const ForgeBytes& pss, uint8_t stream) {
  std::vector<size_t> at;
  size_t i = 0;
  while (i + 6 <= pss.size()) {
    if (pss[i] != 0 || pss[i + 1] != 0 || pss[i + 2] != 1) {
      i++;
      continue;
    }
    const uint8_t code = pss[i + 3];
    if (code == 0xBA) {
      // The low three bits of an MPEG-2 pack header's last byte give the count of stuffing bytes
      // after it.
      i += (pss[i + 4] & 0xC0) == 0x40 ? 14 + (pss[i + 13] & 7) : 12;
    } else if (code == 0xB9) {
      break;
    } else {
      if (code == stream) at.push_back(i);
      // Jumping by the stored length keeps start codes inside the video payload from being taken
      // for packets. The system header and the padding packet are passed over in the same way.
      i += 6 + ((size_t)pss[i + 4] << 8 | pss[i + 5]);
    }
  }
  return at;
}

int forge_ffmpeg_m2v(const std::string& dir, int width, int height, int frames,
                     const std::vector<std::string>& options, ForgeBytes* out, int noise) {
  char grain[48] = "";
  if (noise > 0) std::snprintf(grain, sizeof grain, ",noise=alls=%d:allf=t", noise);
  char source[200];
  std::snprintf(source, sizeof source, "testsrc2=size=%dx%d:rate=30000/1001%s,format=yuv420p", width, height, grain);
  // One encoder thread: the encoder cuts its slices by its thread count, which follows the
  // machine's cores, and the stream must be the same bytes on every machine.
  std::vector<std::string> argv = {"ffmpeg", "-v", "error", "-nostdin", "-y", "-f", "lavfi", "-i", source,
                                   "-frames:v", std::to_string(frames), "-c:v", "mpeg2video", "-threads", "1"};
  // ffmpeg applies options to the output named after them, so the caller's must go in before the
  // file name.
  argv.insert(argv.end(), options.begin(), options.end());
  argv.insert(argv.end(), {"-f", "mpeg2video", "forge.m2v"});
  std::fflush(stdout);
  if (forge_run(argv, dir) != 0) return -1;
  return forge_read_file(dir + "/forge.m2v", out);
}

int forge_ffmpeg_yuv(const std::string& dir, const ForgeBytes& m2v, ForgeBytes* yuv) {
  if (forge_write_file(dir + "/reference.m2v", m2v.data(), m2v.size()) != 0) return -1;
  std::fflush(stdout);
  // Passthrough keeps ffmpeg from repeating or dropping frames to hold a rate, so the output
  // matches the coded pictures.
  if (forge_run({"ffmpeg", "-v", "error", "-nostdin", "-y", "-f", "mpegvideo", "-i", "reference.m2v", "-fps_mode",
                 "passthrough", "-f", "rawvideo", "-pix_fmt", "yuv420p", "reference.yuv"},
                dir) != 0)
    return -1;
  return forge_read_file(dir + "/reference.yuv", yuv);
}

ForgeBytes forge_genh_ps_file(const ForgeMovieSound& sound) {
  ForgeBytes out;
  const uint32_t data_at = 0x80;
  // For 2 channels and 2048 bytes, each channel has 1024 bytes, 64 frames, so 1792 samples, with
  // the silence that filled the last block included. The channel count must not be zero.
  const uint32_t samples = (uint32_t)(sound.data.size() / sound.channels / 16 * 28);
  forge_put_bytes(&out, "GENH", 4);
  forge_put_u32(&out, sound.channels, 0);
  forge_put_u32(&out, sound.interleave, 0);
  forge_put_u32(&out, sound.rate, 0);
  forge_put_u32(&out, 0, 0);        // loop start
  forge_put_u32(&out, samples, 0);  // loop end
  forge_put_u32(&out, 0, 0);        // codec: PS ADPCM
  forge_put_u32(&out, data_at, 0);
  forge_put_u32(&out, data_at, 0);  // header size
  forge_put_zeros(&out, data_at - out.size());
  forge_put_bytes(&out, sound.data.data(), sound.data.size());
  return out;
}

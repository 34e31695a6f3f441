// Movies: the input is a ".pss" program stream, put into a one-file game-data archive as the
// game would find it, opened, and played for a few seconds of pictures and sound.
#include "audio/movie/movie_player.h"
#include "data/archive.h"
#include "data/byte_reader.h"
#include "fuzz/fuzz_files.h"

#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > UINT32_MAX - 64) return 0;
  // "QVOL", a spare word, one entry, the name block's size; the row; the name block; the data.
  static const char name[] = "intro.pss";
  const uint32_t names = 8 + sizeof name, at = 16 + 12 + names;
  std::vector<uint8_t> vol(at + size);
  memcpy(vol.data(), "QVOL", 4);
  store_u32le(&vol[8], 1);
  store_u32le(&vol[12], names);
  store_u32le(&vol[16], at);
  store_u32le(&vol[20], (uint32_t)size);
  store_u32le(&vol[28 + 4], 8);
  memcpy(&vol[28 + 8], name, sizeof name);
  if (size) memcpy(&vol[at], data, size);
  std::string path = fuzz_write("GORVATH.VOL", vol.data(), vol.size());

  Archive archive;
  if (archive_open(&archive, path.c_str()) != 0) return 0;
  if (MoviePlayer* player = movie_open(&archive, "intro")) {
    int width = 0, height = 0;
    movie_get_size(player, &width, &height);
    movie_frame_rate(player);
    static int16_t sound[2 * 4096];
    for (int step = 1; step <= 40; step++) {
      int changed = 0;
      double t = step / 10.0;
      if (movie_decode_to_time(player, t, &changed)) {
        const uint8_t* planes[3];
        int strides[3];
        movie_get_planes(player, planes, strides);
      }
      movie_read_audio(player, sound, 4096);
      if (movie_is_finished(player, t)) break;
    }
    movie_close(player);
  }
  archive_close(&archive);
  return 0;
}

// Sound banks and music streams (input: a bank's ".uber" table file, its ".samp" sample data,
// then a ".mic" stream): the bank is loaded, every sample decoded and every sound looked up by
// name; the stream is opened and mixed for a while.
#include "audio/music.h"
#include "audio/sound_bank.h"
#include "audio/sound_state.h"
#include "fuzz/fuzz_parts.h"

#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace {

FuzzParts g_parts;

uint8_t* read_part(void*, int loose, const char* name, uint32_t* size) {
  int part = -1;
  if (!loose && !strcasecmp(name, "Gorvath.uber")) part = 0;
  if (!loose && !strcasecmp(name, "Gorvath.samp")) part = 1;
  if (!loose && !strcasecmp(name, "theme.mic")) part = 2;
  if (part < 0 || g_parts.size[part] > UINT32_MAX) return nullptr;
  uint8_t* copy = (uint8_t*)malloc(g_parts.size[part] ? g_parts.size[part] : 1);
  if (g_parts.size[part]) memcpy(copy, g_parts.data[part], g_parts.size[part]);
  *size = (uint32_t)g_parts.size[part];
  return copy;
}

void release_part(void*, uint8_t* data) { free(data); }
uint32_t no_loose(void*) { return 0; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  g_parts = fuzz_split(data, size, 3);
  SoundFileSource source = {read_part, release_part, no_loose, nullptr};
  if (snd_banks_load_from(&source) > 0) {
    SoundBank* bank = &snd_state()->banks[0];
    for (int i = 0; i < bank->sample_count && i < 64; i++) snd_sample_decode(bank, i);
    for (int p = 0; p < bank->program_count && p < 64; p++) snd_bank_program(bank, p);
    for (int i = 0; i < snd_sound_count() && i < 64; i++) {
      int bank_index = 0;
      SoundEntry row;
      snd_find_sound(snd_sound_name(i), &bank_index, &row);
    }
  }
  if (mus_open_stream(0, "theme") == 0) {
    static float mix[2 * 4096];
    for (int k = 0; k < 4; k++) mus_mix(mix, 4096);
  }
  snd_banks_unload();
  return 0;
}

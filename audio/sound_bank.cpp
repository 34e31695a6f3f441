/*
 * Holds the one SoundState and fills it with sound banks, then answers queries about their sounds,
 * programs and samples. A load reads pairs of table and sample files through a SoundFileSource,
 * and bank_check tests each pair and brings the tables it will read later to little-endian.
 * Lookups afterwards index those tables directly, relying on the limits tested at load. Samples
 * are decoded on first request and cached in the bank, so their pointers last until the banks are
 * unloaded. A new load first unloads the old banks and ends by resetting the playback state.
 */
#include "audio/sound_bank.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "audio/adpcm.h"
#include "audio/sound_state.h"
#include "data/archive.h"
#include "data/byte_reader.h"

static SoundState g_snd;
static const char k_empty_name[] = "";

SoundState* snd_state() { return &g_snd; }

// Puts playback state back to its defaults but leaves the banks and the file source alone. It must
// run after bank_count is final, because sound_on is taken from it.
void snd_state_reset() {
  SoundState* s = &g_snd;
  std::memset(s->instances, 0, sizeof s->instances);
  for (int i = 0; i < SND_MAX_VOICES; i++) {
    std::memset(&s->voices[i], 0, sizeof s->voices[i]);
    // An id of -1 marks a free voice; start_child looks for it when it needs one, so zeroing alone
    // would leave no voice free.
    s->voices[i].id = -1;
    s->voices[i].parent_id = -1;
    s->voices[i].instance_index = -1;
    s->voices[i].program = -1;
    std::memset(&s->mixer[i], 0, sizeof s->mixer[i]);
    s->mixer[i].volume_3d = -1;
    s->mixer[i].phase_sign = 1;
  }
  std::memset(s->tracked, 0, sizeof s->tracked);
  // Levels are on the 0..127 scale. start_child shifts one left by 7 to get a voice's volume, so
  // 106 becomes 13568.
  for (int g = 0; g < SND_VOLUME_GROUPS; g++) s->group_levels[g] = 106;
  s->group_levels[SND_MUSIC_GROUP] = 63;
  // Must not be 0: the random jump multiplies the state by 16807 modulo 2147483647, and 0 would
  // stay 0 for ever. The fixed seed repeats the same sequence after each reset.
  s->random_state = 12345;
  s->next_voice_id = SND_FIRST_VOICE_ID;
  s->current_music_slot = 0;
  s->effects_gain = 1.0f;
  s->music_gain = 1.0f;
  std::memset(s->listener_position, 0, sizeof s->listener_position);
  const float forward[3] = {0, 1, 0}, up[3] = {0, 0, 1}, right[3] = {1, 0, 0};
  std::memcpy(s->listener_forward, forward, sizeof forward);
  std::memcpy(s->listener_up, up, sizeof up);
  std::memcpy(s->listener_right, right, sizeof right);
  s->unclamped_levels = 0;
  s->stream_fn = nullptr;
  s->stream_context = nullptr;
  s->capture = 0;
  s->now = 0;
  s->ms_remainder = 0;
  s->drop_accumulator = 0;
  for (int m = 0; m < SND_MUSIC_SLOTS; m++) mus_free_slot(m);
  s->sound_on = s->bank_count > 0;
}

int snd_name_equal(const char* a, const char* b) {
  for (;; a++, b++) {
    unsigned char ca = (unsigned char)*a, cb = (unsigned char)*b;
    if (ca >= 'A' && ca <= 'Z') ca = (unsigned char)(ca + 32);
    if (cb >= 'A' && cb <= 'Z') cb = (unsigned char)(cb + 32);
    // When one string is shorter, its NUL differs from the other's character here, so neither
    // pointer runs past its end.
    if (ca != cb) return 0;
    if (!ca) return 1;
  }
}

// Swapping in place lets the later table reads use little-endian loads for either kind of bank. A
// second swap of the same word would undo the first.
static void swap32_at(uint8_t* d, uint64_t off) { store_u32le(d + off, load_u32be(d + off)); }
static void swap16_at(uint8_t* d, uint64_t off) { store_u16le(d + off, load_u16be(d + off)); }

// The header offsets S, P, T, the two unread ones and A, each plus 16, must fit.
static int header_offsets_fit(const uint8_t* d, uint64_t size) {
  // Words 2 to 7 are the offsets at bytes 8 to 28. The sum is 64-bit so that an offset near 4 GB
  // cannot wrap and pass.
  for (int w = 2; w <= 7; w++)
    if ((uint64_t)load_u32le(d + 4 * w) + 16 > size) return 0;
  return 1;
}

// Checks (and for big-endian banks converts) one bank; 0 when it may be used.
static int bank_check(SoundBank* b, int big_endian) {
  uint8_t* d = b->uber_data;
  const uint64_t size = b->uber_size;
  // 32 bytes cover the eight header words read from here on.
  if (!d || !b->samp_data || size < 32) return -1;
  uint32_t magic = big_endian ? load_u32be(d) : load_u32le(d);
  if (magic != SND_UBER_MAGIC) return -1;
  if (big_endian) {
    for (int w = 2; w <= 7; w++) swap32_at(d, 4 * w);
    if (!header_offsets_fit(d, size)) return -1;
    const uint64_t S = load_u32le(d + 8), P = load_u32le(d + 12), T = load_u32le(d + 16);
    const uint64_t A = load_u32le(d + 28);
    swap32_at(d, S + 8);
    swap32_at(d, P + 8);
    swap32_at(d, T + 8);
    swap32_at(d, T + 12);
    // The big-endian name count is 16 bits wide, yet it is compared below as a 32-bit word. Bytes
    // 00 05 00 00 become 05 00 00 00 and read as 5; the two bytes after the count must be zero to
    // match.
    swap16_at(d, A);
    const uint64_t n = load_u32le(d + S + 8), m = load_u32le(d + P + 8), names = load_u16le(d + A);
    // The counts come from the file, so the rows must be known to fit before the loops write to
    // them.
    if (S + 16 + 12 * n > size || P + 16 + 4 * m > size || A + 4 + 4 * names > size) return -1;
    for (uint64_t i = 0; i < n; i++) {
      uint64_t row = S + 16 + 12 * i;
      swap32_at(d, row);
      swap32_at(d, row + 4);
      // The row's last two bytes, volume group and voice limit, are single bytes and need no swap.
      // Sample rows and program instructions are left big-endian, as their readers expect.
      swap16_at(d, row + 8);
    }
    for (uint64_t i = 0; i < m; i++) swap32_at(d, P + 16 + 4 * i);
    for (uint64_t i = 0; i < names; i++) swap32_at(d, A + 4 + 4 * i);
  }
  // This is the first test for little-endian banks. It is repeated for big-endian ones because an
  // offset may point into the header, where the swaps above can have changed the offsets
  // themselves.
  if (!header_offsets_fit(d, size)) return -1;
  const uint64_t S = load_u32le(d + 8), P = load_u32le(d + 12), T = load_u32le(d + 16);
  const uint64_t A = load_u32le(d + 28);
  const uint64_t n = load_u32le(d + S + 8), m = load_u32le(d + P + 8), k = load_u32le(d + T + 12);
  const uint64_t row_bytes = big_endian ? SND_SAMPLE_ROW_BE : SND_SAMPLE_ROW_LE;
  // Names are indexed by sound number, so there must be exactly one for each sound.
  if (load_u32le(d + A) != n) return -1;
  if (S + 16 + 12 * n > size || T + 16 + k * row_bytes > size || P + 16 + 4 * m > size ||
      A + 4 + 4 * n > size)
    return -1;
  b->sound_table = d + S;
  b->program_table = d + P;
  b->sample_table = d + T;
  // The casts cannot overflow: the smallest row is 4 bytes in a file under 4 GB, which keeps each
  // count below 2^30.
  b->sound_count = (int32_t)n;
  b->program_count = (int32_t)m;
  b->sample_count = (int32_t)k;
  // Asking for at least one element makes null mean only that memory ran out. On that failure the
  // caller's bank_free releases whichever array was obtained.
  b->names = (const char**)std::calloc(n ? n : 1, sizeof(const char*));
  b->cache = (DecodedSample*)std::calloc(k ? k : 1, sizeof(DecodedSample));
  if (!b->names || !b->cache) return -1;
  // A name must end inside the file, so it may start no later than the file's last NUL; one that
  // runs off its end reads as empty. Finding that NUL once keeps many names of one long text
  // from scanning it again each.
  uint64_t last_nul = size;
  // Without a NUL in the file last_nul stays at size, and every name becomes empty.
  for (uint64_t k = size; k > 0 && last_nul == size; k--)
    if (d[k - 1] == 0) last_nul = k - 1;
  for (uint64_t i = 0; i < n; i++) {
    uint64_t at = load_u32le(d + A + 4 + 4 * i);
    b->names[i] = last_nul < size && at <= last_nul ? (const char*)d + at : k_empty_name;
    uint8_t* row = d + S + 16 + 12 * i;
    // Groups run from 0 to 63; a row asking for 64 or more is moved to group 0.
    if (row[10] >= SND_VOLUME_GROUPS) row[10] = 0;
  }
  b->big_endian = big_endian;
  return 0;
}

// Also used on a bank that failed its check, so each part may be missing. Clearing the record
// leaves nothing for a second call to free.
static void bank_free(SoundBank* b, const SoundFileSource* src) {
  if (b->cache)
    for (int i = 0; i < b->sample_count; i++) std::free(b->cache[i].data);
  std::free(b->cache);
  std::free(b->names);
  if (src && src->release) {
    if (b->uber_data) src->release(src->ctx, b->uber_data);
    if (b->samp_data) src->release(src->ctx, b->samp_data);
  }
  std::memset(b, 0, sizeof *b);
}

// Closes the output before freeing the data the voices point to. The file source stays recorded,
// since bank_free needs its release function.
void snd_banks_unload() {
  SoundState* s = &g_snd;
  snd_out_close();
  for (int m = 0; m < SND_MUSIC_SLOTS; m++) mus_free_slot(m);
  for (int i = 0; i < SND_MAX_BANKS; i++) bank_free(&s->banks[i], s->have_source ? &s->source : nullptr);
  // The voices played the freed banks' programs and samples: none runs on, none is mixed.
  for (int v = 0; v < SND_MAX_VOICES; v++) {
    s->voices[v].id = -1;
    s->voices[v].parent_id = -1;
    s->voices[v].instance_index = -1;
    s->voices[v].bank = nullptr;
    s->voices[v].program = -1;
    s->mixer[v].active = 0;
    s->mixer[v].sample = nullptr;
  }
  s->bank_count = 0;
  s->sound_on = 0;
}

int snd_banks_load_from(const SoundFileSource* source) {
  SoundState* s = &g_snd;
  snd_banks_unload();
  // Unloading must come first, because this wipes the bank pointers. It also clears the loop
  // verdicts cached by snd_sound_loops, which snd_state_reset does not touch and which would
  // otherwise answer for the old banks.
  std::memset(s, 0, sizeof *s);
  if (source) {
    s->source = *source;
    s->have_source = 1;
  }
  static const char* const k_bases[4] = {"Gorvath", "GShell", "Gorvath", "GShell"};
  for (int slot = 0; source && slot < 4; slot++) {
    // The first two slots come from the archive and are little-endian; the last two are loose
    // files and are read as big-endian.
    int loose = slot >= 2;
    if (loose && (!source->loose_count || source->loose_count(source->ctx) == 0)) break;
    char uber_name[64], samp_name[64];
    std::snprintf(uber_name, sizeof uber_name, "%s.uber", k_bases[slot]);
    std::snprintf(samp_name, sizeof samp_name, "%s.samp", k_bases[slot]);
    // Indexed by the banks accepted so far, not by slot, so the list has no gaps: if slot 0 fails,
    // slot 1 loads into banks[0].
    SoundBank* b = &s->banks[s->bank_count];
    std::memset(b, 0, sizeof *b);
    b->uber_data = source->read(source->ctx, loose, uber_name, &b->uber_size);
    b->samp_data = source->read(source->ctx, loose, samp_name, &b->samp_size);
    if (!b->uber_data) b->uber_size = 0;
    if (!b->samp_data) b->samp_size = 0;
    if (bank_check(b, loose) != 0) {
      bank_free(b, source);
      continue;
    }
    s->bank_count++;
  }
  snd_state_reset();
  return s->bank_count > 0 ? snd_sound_count() : -1;
}

static DecodedSample* decode_ps(SoundBank* b, DecodedSample* out, const uint8_t* row) {
  const uint32_t offset = load_u32le(row), length = load_u32le(row + 4), flags = load_u32le(row + 8);
  // The offset is compared first so that the unsigned subtraction cannot wrap.
  if (offset == 0xFFFFFFFFu || offset > b->samp_size || b->samp_size - offset < length) return nullptr;
  const uint32_t frames = length / ADPCM_PS_FRAME_BYTES;
  int16_t* data = (int16_t*)std::calloc((size_t)(frames ? frames : 1) * ADPCM_PS_FRAME_SAMPLES, sizeof(int16_t));
  if (!data) return nullptr;
  // The two history values carry over from frame to frame, since each frame is predicted from the
  // samples before it; frames must be decoded in order.
  int32_t h1 = 0, h2 = 0;
  uint32_t decoded = 0;
  int64_t loop_frame = -1;
  for (uint32_t f = 0; f < frames; f++) {
    const uint8_t* frame = b->samp_data + offset + (uint64_t)f * ADPCM_PS_FRAME_BYTES;
    adpcm_ps_decode_frame(frame, data + (uint64_t)f * ADPCM_PS_FRAME_SAMPLES, &h1, &h2);
    decoded++;
    // Bit 4 marks the loop start, and the last marked frame wins. Bit 1 ends the sample after this
    // frame, so the length counts decoded frames rather than those allocated.
    if (frame[1] & 4) loop_frame = f;
    if (frame[1] & 1) break;
  }
  out->data = data;
  out->length = (int32_t)(decoded * ADPCM_PS_FRAME_SAMPLES);
  // The row's flag decides whether the sample loops; the frame mark only says where. With 28
  // samples a frame, a mark on frame 3 gives 84, and no mark gives 0.
  if (flags & 1)
    out->loop_start = loop_frame >= 0 ? (int32_t)(loop_frame * ADPCM_PS_FRAME_SAMPLES) : 0;
  else
    out->loop_start = -1;
  out->rate = (int32_t)load_u32le(row + 12);
  return out;
}

static DecodedSample* decode_dsp(SoundBank* b, DecodedSample* out, const uint8_t* row) {
  // Start and count are in nibbles. For start 0 and count 20 the test below needs 35 / 2 / 8 * 8 =
  // 16 bytes, which is two 8-byte frames.
  const uint64_t start = load_u32be(row), count = load_u32be(row + 4);
  if (start == 0xFFFFFFFFu) return nullptr;
  // Every frame from the first to the one holding the last nibble must lie in ".samp"
  // (64-bit, so a huge count cannot wrap past the test).
  if ((uint64_t)b->samp_size < ((start + count + 15) / 2) / 8 * 8) return nullptr;
  int16_t coefs[16];
  for (int i = 0; i < 16; i++) coefs[i] = (int16_t)load_u16be(row + 16 + 2 * i);
  int16_t* data = (int16_t*)std::calloc(count ? count : 1, sizeof(int16_t));
  if (!data) return nullptr;
  out->data = data;
  out->length = (int32_t)adpcm_dsp_decode(b->samp_data, start, count, coefs, data);
  // Byte 11 is the low byte of the big-endian flags word, so this is the same bit decode_ps tests.
  // Here a loop goes back to the first sample.
  out->loop_start = (row[11] & 1) ? 0 : -1;
  out->rate = (int32_t)load_u32be(row + 12);
  return out;
}

// Index 0 is refused like one out of range. The result belongs to the bank and must not be freed
// by the caller.
DecodedSample* snd_sample_decode(SoundBank* bank, int sample_index) {
  if (!bank || !bank->cache || sample_index <= 0 || sample_index >= bank->sample_count) return nullptr;
  DecodedSample* c = &bank->cache[sample_index];
  if (c->attempted) return c->data ? c : nullptr;
  // Set before decoding, so a sample that fails is remembered with null data and not tried again.
  c->attempted = 1;
  const uint64_t row_bytes = bank->big_endian ? SND_SAMPLE_ROW_BE : SND_SAMPLE_ROW_LE;
  const uint8_t* row = bank->sample_table + 16 + row_bytes * (uint64_t)sample_index;
  return bank->big_endian ? decode_dsp(bank, c, row) : decode_ps(bank, c, row);
}

int snd_sample_info(int bank_index, int sample_index, const int16_t** data, int* length, int* rate,
                    int* loop_start) {
  if (bank_index < 0 || bank_index >= g_snd.bank_count) return -1;
  DecodedSample* d = snd_sample_decode(&g_snd.banks[bank_index], sample_index);
  if (!d) return -1;
  if (data) *data = d->data;
  if (length) *length = d->length;
  if (rate) *rate = d->rate;
  if (loop_start) *loop_start = d->loop_start;
  return 0;
}

int snd_sound_count() {
  int total = 0;
  for (int i = 0; i < g_snd.bank_count; i++) total += g_snd.banks[i].sound_count;
  return total;
}

// Takes a position counted across all banks: with banks of 3 and 5 sounds, 4 is name 1 of the
// second bank.
const char* snd_sound_name(int i) {
  if (i < 0) return nullptr;
  for (int b = 0; b < g_snd.bank_count; b++) {
    if (i < g_snd.banks[b].sound_count) return g_snd.banks[b].names[i];
    i -= g_snd.banks[b].sound_count;
  }
  return nullptr;
}

int snd_find_sound(const char* name, int* bank_index, SoundEntry* row) {
  // Unreadable names are stored as empty, so an empty search would match one of them.
  if (!name || !*name) return -1;
  for (int b = 0; b < g_snd.bank_count; b++) {
    const SoundBank* bank = &g_snd.banks[b];
    for (int i = 0; i < bank->sound_count; i++) {
      // The first match in load order wins, so an archive sound hides a loose one of the same
      // name.
      if (!snd_name_equal(bank->names[i], name)) continue;
      const uint8_t* r = bank->sound_table + 16 + 12 * (uint64_t)i;
      if (bank_index) *bank_index = b;
      if (row) {
        uint32_t bits = load_u32le(r);
        std::memcpy(&row->range_scale, &bits, 4);
        row->flags = load_u32le(r + 4);
        row->program_index = load_u16le(r + 8);
        row->volume_group = r[10];
        row->voice_limit = r[11];
      }
      return 0;
    }
  }
  return -1;
}

int64_t snd_bank_program(const SoundBank* bank, int program_index) {
  if (!bank || program_index < 0 || program_index >= bank->program_count) return -1;
  int32_t off = (int32_t)load_u32le(bank->program_table + 16 + 4 * (uint64_t)program_index);
  if (off < 0) return -1;
  // Table entries are relative to the program table: with the table at 512, an entry of 64 gives
  // 576. The upper end is not tested here; snd_program_instruction checks each instruction against
  // the file size.
  return (int64_t)(bank->program_table - bank->uber_data) + off;
}

// The archive as a file source: reads return malloc'd buffers that free() releases.
static uint8_t* archive_source_read(void* ctx, int loose, const char* name, uint32_t* size) {
  Archive* a = (Archive*)ctx;
  return loose ? archive_read_loose(a, name, size) : archive_read(a, name, size);
}

static void archive_source_release(void*, uint8_t* data) { std::free(data); }

static uint32_t archive_source_loose_count(void* ctx) { return ((Archive*)ctx)->loose_count; }

int snd_banks_load(Archive* archive) {
  if (!archive) return snd_banks_load_from(nullptr);
  // The record can be local because the load copies it, but ctx still points at the archive, which
  // must outlive later reads through the source.
  SoundFileSource src;
  src.read = archive_source_read;
  src.release = archive_source_release;
  src.loose_count = archive_source_loose_count;
  src.ctx = archive;
  return snd_banks_load_from(&src);
}

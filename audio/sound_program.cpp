#include "audio/sound_program.h"

#include <cstring>

#include "audio/sound_state.h"
#include "data/byte_reader.h"
#include "common/whole_number.h"

void snd_set_unclamped_levels(int flag) { snd_state()->unclamped_levels = flag ? 1 : 0; }

uint8_t* snd_program_instruction(const SoundVoice* voice, int64_t index) {
  if (!voice->bank || voice->program < 0 || index < 0) return nullptr;
  const uint64_t at = (uint64_t)voice->program + 8 * (uint64_t)index;
  if (!bytes_range_ok(voice->bank->uber_size, at, 8)) return nullptr;
  return voice->bank->uber_data + at;
}

int snd_sound_loops(const char* name) {
  int bank_index = -1;
  SoundEntry row{};
  if (!name || snd_find_sound(name, &bank_index, &row) != 0) return 0;
  SoundBank* bank = &snd_state()->banks[bank_index];
  SoundVoice probe{};
  probe.bank = bank;
  probe.program = snd_bank_program(bank, row.program_index);
  int sample_loops = 0, program = row.program_index, i = 0;
  for (int steps = 0; steps < SND_PROGRAM_MAX_ADVANCES; steps++, i++) {
    const uint8_t* ins = snd_program_instruction(&probe, i);
    if (!ins) return 0;
    const int x = load_u16be(ins + 2), y = load_u16be(ins + 4), z = load_u16be(ins + 6);
    switch (ins[0]) {
      case SND_OP_END: return 0;
      case SND_OP_LOOP:
        if (z == 0xFFFF) return 1;
        break;
      case SND_OP_WAIT: {
        const int timed = ins[4] != 0 && z != 0xFFFF;
        const int sample_end = ins[3] != 0 && !sample_loops;
        if (!timed && !sample_end) return 1;
        break;
      }
      case SND_OP_JUMP:  // followed; a jump that comes round again runs out the walk
        program = x;
        probe.program = snd_bank_program(bank, x);
        i = y - 1;
        break;
      case SND_OP_RANDOM_JUMP:  // a chance to go back into the program: it may play on for ever
        if (x == program && y <= i) return 1;
        break;
      case SND_OP_PLAY: {
        const DecodedSample* d = snd_sample_decode(bank, load_u16be(ins + 1));
        sample_loops = d && d->loop_start >= 0;
        break;
      }
      default: break;
    }
  }
  return 1;  // no end within the walk
}

static void jump_to_program(SoundVoice* vo, int program_index, int instruction) {
  vo->program = snd_bank_program(vo->bank, program_index);
  vo->program_index = program_index;
  vo->instruction_index = instruction;
}

static void start_child(int parent) {
  SoundState* s = snd_state();
  int v = -1;
  for (int k = 0; k < SND_MAX_VOICES && v < 0; k++)
    if (s->voices[k].id == -1) v = k;
  if (v < 0) return;
  const SoundVoice* p = &s->voices[parent];
  const uint8_t* ins = snd_program_instruction(p, p->instruction_index);
  SoundVoice* c = &s->voices[v];
  std::memset(c, 0, sizeof *c);
  c->id = snd_next_voice_id();
  c->parent_id = p->id;
  c->bank = p->bank;
  jump_to_program(c, load_u16be(ins + 2), load_u16be(ins + 4));
  c->instance_index = -1;
  c->positional = 0;
  c->volume_group = p->volume_group;
  c->volume_scale = p->volume_scale;
  c->volume = s->group_levels[c->volume_group & (SND_VOLUME_GROUPS - 1)] << 7;
  c->held = 1;
  c->step_time = s->now;
  s->mixer[v].active = 0;
}

static void play_sample(int v, int sample_index) {
  SoundState* s = snd_state();
  SoundVoice* vo = &s->voices[v];
  MixerVoice* mx = &s->mixer[v];
  DecodedSample* d = snd_sample_decode(vo->bank, sample_index);
  if (!d || d->length <= 0) return;
  mx->sample = d;
  mx->rate = d->rate;
  mx->pan_angle = 6.28318530717959f;
  mx->volume_3d = -1;
  mx->positional = vo->positional;
  float factor = 1.0f;
  if (vo->positional) {
    factor = snd_pan_3d(v);
  } else {
    mx->left_gain = mx->right_gain = vo->volume;
  }
  mx->step = snd_voice_step(d->rate, factor);
  mx->position = 0;
  mx->active = 1;
}

int snd_program_run(int v) {
  SoundState* s = snd_state();
  SoundVoice* vo = &s->voices[v];
  MixerVoice* mx = &s->mixer[v];
  int advances = 0;
  for (;;) {
    // A missing program, or an instruction outside the bank data, ends the voice.
    uint8_t* ins = snd_program_instruction(vo, vo->instruction_index);
    if (!ins) {
      snd_voice_end(v);
      return 1;
    }
    const int a = ins[1];
    const int x = load_u16be(ins + 2), y = load_u16be(ins + 4), z = load_u16be(ins + 6);
    switch (ins[0]) {
      case SND_OP_END:
        snd_voice_end(v);
        return 1;
      case SND_OP_LOOP:
        vo->loop_counter = (int16_t)(vo->loop_counter + 1);
        if (!((z != 0xFFFF && vo->loop_counter >= z) || (a != 0 && !vo->held))) {
          vo->instruction_index = y;
          return 0;
        }
        break;
      case SND_OP_JUMP:
        jump_to_program(vo, x, y);
        return 0;
      case SND_OP_WAIT: {
        const int released = a != 0 && !vo->held;
        const int stopped = ins[3] != 0 && !mx->active;
        const int timed = ins[4] != 0 && z != 0xFFFF && (uint32_t)s->now - (uint32_t)vo->step_time >= (uint32_t)z;
        if (!(released || stopped || timed)) return 0;
        break;
      }
      case SND_OP_CHILD:
        start_child(v);
        break;
      case SND_OP_SCALE: {
        int level = whole_number((float)((vo->volume >> 7) & 0xFF) / 128.0f * (float)a / 128.0f * 128.0f);
        if (!s->unclamped_levels && level > 127) level = 127;
        vo->volume = (level & 0xFF) << 7;
        if (mx->positional)
          mx->volume_3d = vo->volume;
        else if (mx->active)
          mx->left_gain = mx->right_gain = vo->volume;
        break;
      }
      case SND_OP_RAMP:
        vo->ramp_target = a << 7;
        vo->ramp_start = s->now;
        vo->ramp_end = (int32_t)((uint32_t)s->now + (uint32_t)z);
        break;
      case SND_OP_PLAY:
        if (!mx->active) play_sample(v, load_u16be(ins + 1));
        break;
      case SND_OP_STOP_SAMPLE:
        mx->active = 0;
        break;
      case SND_OP_RANDOM_JUMP: {
        uint32_t st = (uint32_t)((uint64_t)s->random_state * 16807u % 2147483647u);
        if (st == 2147483647u) st = 0;
        s->random_state = st;
        if ((int)(st & 0xFF) > a) {
          jump_to_program(vo, x, y);
          return 0;
        }
        break;
      }
      case SND_OP_ROUND_ROBIN: {
        int k = ins[7] % 6;
        for (int tries = 0; tries < 6; tries++, k = (k + 1) % 6) {
          int target = (int8_t)ins[1 + k];
          if (target == 0) continue;
          vo->instruction_index = target;
          ins[7] = (uint8_t)(k + 1 == 6 ? 0 : k + 1);  // the rotation lives in the bank data
          return 0;
        }
        snd_voice_end(v);
        return 1;
      }
      default:
        break;
    }
    vo->instruction_index++;
    vo->step_time = s->now;
    if (++advances >= SND_PROGRAM_MAX_ADVANCES) return 0;
  }
}

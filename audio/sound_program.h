// The sound-program interpreter: the 8-byte instructions of a bank that decide what a voice
// plays over time (samples, loops, waits, volume steps and fades, random and round-robin
// choices, child voices).
#pragma once
#include <cstdint>

struct SoundVoice;

enum SoundOp {
  SND_OP_END = 0,
  SND_OP_LOOP = 5,
  SND_OP_JUMP = 6,
  SND_OP_WAIT = 7,
  SND_OP_CHILD = 8,
  SND_OP_SCALE = 13,
  SND_OP_RAMP = 15,
  SND_OP_PLAY = 16,
  SND_OP_STOP_SAMPLE = 17,
  SND_OP_RANDOM_JUMP = 19,
  SND_OP_ROUND_ROBIN = 20,
};

#define SND_PROGRAM_MAX_ADVANCES 256
#define SND_LOOP_VERDICTS 64  // programs whose looping is remembered (a direct-mapped table)
// What one walk of snd_sound_loops may spend, in steps: an instruction stepped or looked at, a
// place with a choice looked up or remembered, a way followed back, a child start looked up.
#define SND_LOOP_WALK_MAX_STEPS (int64_t(1) << 22)

// 1 when the named sound may play until it is stopped: some way of its program (or of a child
// voice it starts) never ends unless the voice is released, or the walk spent its steps before
// it knew. 0 for a sound that ends by itself, and for an unknown name. Each program is walked
// once per bank load; `steps`, when given, gets what this call's walk spent (0 without one).
int snd_sound_loops(const char* name, int64_t* steps = nullptr);
// Runs voice v's program for one update; 1 when the voice ended (its slot is free).
int snd_program_run(int v);
// The 8 bytes of instruction `index` of the voice's program, or null when it lies outside
// the bank data (or the voice has no program).
uint8_t* snd_program_instruction(const SoundVoice* voice, int64_t index);
// 1 = levels of the volume-scale instruction are not clamped at 127. The switch is off after a
// bank load and nothing in the program turns it on: it is kept as the interpreter's setting
// for whoever needs louder levels (the tests do).
void snd_set_unclamped_levels(int flag);

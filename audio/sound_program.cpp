#include "audio/sound_program.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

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

// Whether a sound plays until it is stopped, told from its program. The walk runs the program as
// the interpreter would for a voice that is never released, from its first instruction and from
// every child voice it can start; it does not follow the volume ramps (a ramp to silence would
// release the voice), so a sound that only a ramp ends counts as looping. Where the voice has a
// choice it cannot know before it gets there, the walk takes every way: a random jump both ways,
// a round-robin jump to each target, a looping sample asked for while a one-shot may still play.
// The sound loops when the walk finds a place from which no way leads to an end, when a child
// voice it starts loops, or when its children start, through their children, one of their own
// starts again (a relay of voices that never ends).
//
// Everything the walk does is counted in steps against one budget, whatever the bank holds: an
// instruction stepped or looked at, a place with a choice looked up or remembered, a way followed
// back, a child start looked up. A walk that spends it before it knows was on a way that had not
// ended by then: the sound is taken to loop.
namespace {

enum WalkMixer : uint8_t { MIX_IDLE, MIX_ONE_SHOT, MIX_LOOPING };  // one-shot: playing or run out

struct WalkPlace {
  int64_t program;  // offset in the bank data, -1 none
  int64_t index;    // instruction index
  int16_t counter;  // the voice's loop counter, as wide as the interpreter's
  uint8_t mixer;    // WalkMixer
  bool operator==(const WalkPlace& o) const {
    return program == o.program && index == o.index && counter == o.counter && mixer == o.mixer;
  }
};

struct WalkPlaceHash {
  size_t operator()(const WalkPlace& p) const {
    uint64_t h = (uint64_t)p.program * 0x9E3779B97F4A7C15ull;
    h ^= ((uint64_t)p.index << 20) ^ ((uint64_t)(uint16_t)p.counter << 2) ^ p.mixer;
    return (size_t)(h * 0xC2B2AE3D27D4EB4Full);
  }
};

using WalkStart = std::pair<int64_t, int64_t>;  // a voice's program offset and first instruction

// A program and an instruction index that name an instruction of the bank data: both fit in 32
// bits, so the pair is one key.
uint64_t start_key(const WalkStart& s) { return (uint64_t)s.first << 32 | (uint32_t)s.second; }

// What a walk may spend, in steps (see above); what it may remember: the instructions one
// voice's look for a count has seen, the places with a choice of one voice, the child starts of
// one voice and those found to end; the child voices started one from another. A walk that would
// need more runs out as one that spent its steps does. A counted loop of 32767 passes over a few
// instructions fits.
constexpr int64_t WALK_MAX_STEPS = SND_LOOP_WALK_MAX_STEPS;
constexpr size_t WALK_MAX_SEEN = size_t(1) << 18;
constexpr size_t WALK_MAX_CHOICES = 4096;
constexpr size_t WALK_MAX_CHILDREN = 4096;
constexpr size_t WALK_MAX_CHILD_LINE = 40;

struct Walk {
  SoundBank* bank;
  int64_t steps;
  bool ran_out;                       // the budget was spent before the walk knew
  bool counts;                        // the voice walked can reach a loop with a count
  std::unordered_set<uint64_t> done;  // child starts found to end
};

// Spends n steps of the walk's budget; false once it is spent.
bool spend(Walk* wk, int64_t n = 1) {
  wk->steps += n;
  if (wk->steps > WALK_MAX_STEPS) wk->ran_out = true;
  return !wk->ran_out;
}

const uint8_t* walk_instruction(const Walk* wk, int64_t program, int64_t index) {
  SoundVoice probe{};
  probe.bank = wk->bank;
  probe.program = program;
  return snd_program_instruction(&probe, index);
}

// Whether a loop's count can be reached: the 16-bit counter never gets above 32767, so a loop
// with a count above it goes back for ever, as one without a count does.
bool count_reachable(int z) { return z != 0xFFFF && z <= INT16_MAX; }

// Whether the voice can reach a loop with a count it can reach. Without one its loop counter
// decides nothing, and the walk keeps it at 0 rather than wait for it to come round.
bool walk_counts(Walk* wk, const WalkStart& start) {
  std::unordered_set<uint64_t> seen;
  std::vector<WalkStart> todo{start};
  while (!todo.empty()) {
    if (!spend(wk)) return true;
    const WalkStart at = todo.back();
    todo.pop_back();
    const uint8_t* ins = walk_instruction(wk, at.first, at.second);
    if (!ins || !seen.insert(start_key(at)).second) continue;
    if (seen.size() > WALK_MAX_SEEN) {
      wk->ran_out = true;
      return true;
    }
    const int x = load_u16be(ins + 2), y = load_u16be(ins + 4), z = load_u16be(ins + 6);
    switch (ins[0]) {
      case SND_OP_END: continue;
      case SND_OP_LOOP:
        if (count_reachable(z)) return true;
        todo.push_back({at.first, y});
        continue;
      case SND_OP_JUMP: todo.push_back({snd_bank_program(wk->bank, x), y}); continue;
      case SND_OP_RANDOM_JUMP: todo.push_back({snd_bank_program(wk->bank, x), y}); break;
      case SND_OP_ROUND_ROBIN:
        for (int k = 0; k < 6; k++)
          if (ins[1 + k] != 0) todo.push_back({at.first, (int8_t)ins[1 + k]});
        continue;
      default: break;
    }
    todo.push_back({at.first, at.second + 1});
  }
  return false;
}

// The child voices one voice starts, each once, in the order it starts them.
struct WalkChildren {
  std::vector<WalkStart> starts;
  std::unordered_set<uint64_t> keys;
};

// The places the voice can go to from p: none when the voice ends there, one, or several when
// it has a choice. The child voices it starts are added to *children.
int walk_next(Walk* wk, const WalkPlace& p, WalkPlace out[6], WalkChildren* children) {
  const uint8_t* ins = walk_instruction(wk, p.program, p.index);
  if (!ins) return 0;
  const int a = ins[1];
  const int x = load_u16be(ins + 2), y = load_u16be(ins + 4), z = load_u16be(ins + 6);
  WalkPlace next = p;
  next.index++;
  switch (ins[0]) {
    case SND_OP_END: return 0;
    case SND_OP_LOOP:  // never released: only the count leaves it
      next.counter = wk->counts ? (int16_t)(p.counter + 1) : 0;
      if (!(z != 0xFFFF && next.counter >= z)) next.index = y;
      break;
    case SND_OP_JUMP:
      next.program = snd_bank_program(wk->bank, x);
      next.index = y;
      break;
    case SND_OP_WAIT: {
      const bool stops = ins[3] != 0 && p.mixer != MIX_LOOPING;
      const bool timed = ins[4] != 0 && z != 0xFFFF;
      if (!stops && !timed) next = p;  // waits for ever
      else if (!timed) next.mixer = MIX_IDLE;
      break;
    }
    case SND_OP_CHILD: {
      const WalkStart start{snd_bank_program(wk->bank, x), y};
      if (children->keys.insert(start_key(start)).second) children->starts.push_back(start);
      if (children->starts.size() > WALK_MAX_CHILDREN) wk->ran_out = true;
      break;
    }
    case SND_OP_PLAY: {
      if (p.mixer == MIX_LOOPING) break;
      // A sample is decoded once a bank load, whoever asks.
      const DecodedSample* d = snd_sample_decode(wk->bank, load_u16be(ins + 1));
      if (!d || d->length <= 0) break;
      const uint8_t played = d->loop_start >= 0 && d->loop_start < d->length ? MIX_LOOPING : MIX_ONE_SHOT;
      if (p.mixer == MIX_IDLE || played == MIX_ONE_SHOT) {
        next.mixer = played;
        break;
      }
      out[0] = next;  // the one-shot still plays: the looping sample is not started
      next.mixer = played;
      out[1] = next;
      return 2;
    }
    case SND_OP_STOP_SAMPLE: next.mixer = MIX_IDLE; break;
    case SND_OP_RANDOM_JUMP:
      if (a == 0xFF) break;  // the state's low byte is never above 255
      out[0] = next;
      next.program = snd_bank_program(wk->bank, x);
      next.index = y;
      out[1] = next;
      return 2;
    case SND_OP_ROUND_ROBIN: {
      int n = 0;
      for (int k = 0; k < 6; k++) {
        if (ins[1 + k] == 0) continue;
        next.index = (int8_t)ins[1 + k];
        out[n++] = next;
      }
      return n;  // no target: the voice ends
    }
    default: break;
  }
  out[0] = next;
  return 1;
}

enum { FOLLOW_CHOICE, FOLLOW_END, FOLLOW_FOR_EVER, FOLLOW_RAN_OUT };

// Follows the voice from p while it has no choice: to an end, round again without a choice
// (Brent's cycle finding: the mark moves on at powers of two), or to a place with a choice.
int walk_follow(Walk* wk, WalkPlace p, WalkPlace* choice, WalkChildren* children) {
  WalkPlace mark = p, out[6];
  int64_t power = 1, length = 0;
  for (;;) {
    if (!spend(wk)) return FOLLOW_RAN_OUT;
    const int n = walk_next(wk, p, out, children);
    if (n == 0) return FOLLOW_END;
    if (n > 1) {
      *choice = p;
      return FOLLOW_CHOICE;
    }
    p = out[0];
    if (p == mark) return FOLLOW_FOR_EVER;
    if (++length == power) {
      mark = p;
      power *= 2;
      length = 0;
    }
  }
}

// 1 when the voice started at `start` (or a child it starts) may play for ever, or when the walk
// ran out on the way; 0 when every way ends. `line`: the starts of the voices that started this
// one, itself last.
int walk_voice(Walk* wk, const WalkStart& start, std::vector<WalkStart>* line) {
  wk->counts = walk_counts(wk, start);
  if (wk->ran_out) return 1;
  WalkChildren children;
  // The places with a choice, and where each of their ways leads: a place, or -1 for an end.
  std::unordered_map<WalkPlace, int, WalkPlaceHash> known;
  std::vector<WalkPlace> places;
  std::vector<std::vector<int>> ways;
  auto lead = [&](const WalkPlace& from, int* to) {
    WalkPlace c{};
    const int r = walk_follow(wk, from, &c, &children);
    *to = -1;
    if (r != FOLLOW_CHOICE) return r;
    if (!spend(wk)) return (int)FOLLOW_RAN_OUT;
    auto it = known.find(c);
    if (it != known.end()) {
      *to = it->second;
      return r;
    }
    if (places.size() >= WALK_MAX_CHOICES) {
      wk->ran_out = true;
      return (int)FOLLOW_RAN_OUT;
    }
    *to = (int)places.size();
    known.emplace(c, *to);
    places.push_back(c);
    ways.emplace_back();
    return r;
  };
  int to = -1;
  int r = lead(WalkPlace{start.first, start.second, 0, MIX_IDLE}, &to);
  if (r == FOLLOW_FOR_EVER || r == FOLLOW_RAN_OUT) return 1;
  for (size_t k = 0; k < places.size(); k++) {
    WalkPlace out[6];
    if (!spend(wk)) return 1;
    const int n = walk_next(wk, places[k], out, &children);
    for (int i = 0; i < n; i++) {
      r = lead(out[i], &to);
      if (r == FOLLOW_FOR_EVER || r == FOLLOW_RAN_OUT) return 1;
      ways[k].push_back(to);
    }
  }
  // From the ends backwards: every place with a choice must have a way to an end.
  std::vector<std::vector<int>> from(places.size());
  std::vector<char> ends(places.size(), 0);
  std::vector<int> reached;
  for (size_t k = 0; k < places.size(); k++)
    for (int w : ways[k]) {
      if (!spend(wk)) return 1;
      if (w >= 0) from[w].push_back((int)k);
      else if (!ends[k]) ends[k] = 1, reached.push_back((int)k);
    }
  for (size_t i = 0; i < reached.size(); i++)
    for (int k : from[reached[i]]) {
      if (!spend(wk)) return 1;
      if (!ends[k]) ends[k] = 1, reached.push_back(k);
    }
  if (reached.size() < places.size()) return 1;
  for (const WalkStart& c : children.starts) {
    if (!spend(wk, 1 + (int64_t)line->size())) return 1;
    if (std::find(line->begin(), line->end(), c) != line->end()) return 1;
    if (wk->done.count(start_key(c))) continue;
    if (line->size() >= WALK_MAX_CHILD_LINE) {
      wk->ran_out = true;
      return 1;
    }
    line->push_back(c);
    r = walk_voice(wk, c, line);
    line->pop_back();
    if (r) return 1;
    if (!spend(wk) || wk->done.size() >= WALK_MAX_CHILDREN) {
      wk->ran_out = true;
      return 1;
    }
    wk->done.insert(start_key(c));
  }
  return wk->ran_out ? 1 : 0;
}

}  // namespace

int snd_sound_loops(const char* name, int64_t* steps) {
  if (steps) *steps = 0;
  int bank_index = -1;
  SoundEntry row{};
  if (!name || snd_find_sound(name, &bank_index, &row) != 0) return 0;
  SoundState* s = snd_state();
  const int32_t key = (bank_index << 16 | row.program_index) + 1;
  const int slot = key % SND_LOOP_VERDICTS;
  if (s->loop_keys[slot] == key) return s->loop_verdicts[slot];
  Walk wk{&s->banks[bank_index], 0, false, false, {}};
  std::vector<WalkStart> line{{snd_bank_program(wk.bank, row.program_index), 0}};
  const int loops = walk_voice(&wk, line[0], &line);
  if (steps) *steps = wk.steps;
  s->loop_keys[slot] = key;
  s->loop_verdicts[slot] = (int8_t)loops;
  return loops;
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

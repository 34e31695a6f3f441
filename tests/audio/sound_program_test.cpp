#include "tests/audio/audio_test_util.h"

#include <functional>

// Each test loads a bank whose sound "P" runs program 0 (non-positional) and "Q" program 1.
class ProgramTest : public AudioTest {
 protected:
  void load_programs(const std::vector<ForgeBytes>& programs) {
    ForgeSoundBank b = forge_sound_bank_new(0);
    b.samples.push_back(forge_sample_ps(forge_tone(56, 14, 8000), 48000));  // 1: one-shot
    b.programs = programs;
    b.sounds.push_back(sound_row("P", 0, 0, 1, 255));
    b.sounds.push_back(sound_row("Q", 1, 0, 1, 255));
    forge_sound_add_bank(&files, "Gorvath", b, 0);
    ASSERT_GT(load(), 0);
  }
  SoundVoice* voice(SoundHandle h) {
    int v = voice_index_of(h);
    return v >= 0 ? &st()->voices[v] : nullptr;
  }
};

static ForgeBytes park() {  // waits for the release, then ends
  ForgeBytes p;
  forge_op_wait(&p, 1, 0, 0, 0xFFFF);
  forge_op(&p, SND_OP_END);
  return p;
}

TEST_F(ProgramTest, LoopWithCountRunsItsBodyThatManyTimes) {
  ForgeBytes p;
  forge_op(&p, SND_OP_CHILD, 0, 1, 0);          // 0: start a parked child
  forge_op(&p, SND_OP_LOOP, 0, 0, 0, 3);        // 1: back to 0 until the counter reaches 3
  forge_op_wait(&p, 1, 0, 0, 0xFFFF);           // 2
  load_programs({p, park()});
  ASSERT_NE(snd_play("P", nullptr, 1.0f), 0);
  for (int i = 0; i < 6; i++) snd_update(0.01f);
  EXPECT_EQ(running_voices(), 1 + 3);
}

TEST_F(ProgramTest, ReleaseLoopRestartsTheSampleUntilStopped) {
  ForgeBytes p;
  forge_op_play(&p, 1);                          // 0: only acts on an idle mixer voice
  forge_op(&p, SND_OP_LOOP, 1, 0, 0, 0xFFFF);    // 1: back to 0 until released
  forge_op_wait(&p, 0, 0, 1, 0xFFFF);            // 2: never
  load_programs({p, park()});
  snd_render_capture(nullptr, 0);                // capture mode: updates mix nothing
  SoundHandle h = snd_play("P", nullptr, 1.0f);
  snd_update(0.001f);
  int v = voice_index_of(h);
  ASSERT_GE(v, 0);
  EXPECT_EQ(st()->mixer[v].active, 1);
  snd_render_capture(nullptr, 60);               // the 56-sample one-shot runs out
  EXPECT_EQ(st()->mixer[v].active, 0);
  snd_update(0.001f);                            // restarted in the next update
  EXPECT_EQ(st()->mixer[v].active, 1);
  EXPECT_EQ(st()->mixer[v].position, 0.0);
  snd_stop(h);                                   // fades out over 100 ms, then counts as released
  snd_update(0.05f);
  EXPECT_EQ(st()->voices[v].held, 1);
  snd_update(0.06f);
  EXPECT_EQ(st()->voices[v].held, 0);
  snd_update(0.001f);
  EXPECT_EQ(st()->voices[v].instruction_index, 2);  // fell through the loop
}

TEST_F(ProgramTest, WaitsForTheSampleEndOrATime) {
  ForgeBytes p;
  forge_op_play(&p, 1);                          // 0
  forge_op_wait(&p, 0, 1, 0, 0xFFFF);            // 1: until the sample stops
  forge_op_wait(&p, 0, 0, 1, 500);               // 2: 500 ms after the previous instruction
  forge_op_wait(&p, 1, 0, 0, 0xFFFF);            // 3
  load_programs({p});
  // From the clock's start, and with the timed wait across the wrap of the millisecond clock.
  for (int32_t start : {0, INT32_MAX - 250}) {
    SCOPED_TRACE(start);
    st()->now = start;
    st()->ms_remainder = 0;
    SoundHandle h = snd_play("P", nullptr, 1.0f);
    snd_update(0.01f);
    SoundVoice* vo = voice(h);
    ASSERT_NE(vo, nullptr);
    EXPECT_EQ(vo->instruction_index, 1);
    snd_render_capture(nullptr, 60);
    snd_update(0.01f);                           // now = start + 20: the wait passes, the timer starts
    EXPECT_EQ(vo->instruction_index, 2);
    snd_update(0.489f);                          // start + 509
    EXPECT_EQ(vo->instruction_index, 2);
    snd_update(0.011f);                          // start + 520: 500 ms since start + 20
    EXPECT_EQ(vo->instruction_index, 3);
    snd_stop(h);
    for (int i = 0; i < 3; i++) snd_update(0.1f);
  }
}

TEST_F(ProgramTest, RoundRobinRotatesAcrossVoices) {
  ForgeBytes p;
  const int8_t targets[6] = {3, 0, 5, 0, 0, 0};
  forge_op_round_robin(&p, targets, 0);          // 0
  for (int i = 1; i < 6; i++) forge_op_wait(&p, 1, 0, 0, 0xFFFF);
  ForgeBytes empty;
  const int8_t none[6] = {0, 0, 0, 0, 0, 0};
  forge_op_round_robin(&empty, none, 2);
  load_programs({p, empty});
  const int expected[4] = {3, 5, 3, 5};
  for (int k = 0; k < 4; k++) {
    SoundHandle h = snd_play("P", nullptr, 1.0f);
    snd_update(0.01f);
    ASSERT_NE(voice(h), nullptr);
    EXPECT_EQ(voice(h)->instruction_index, expected[k]) << k;
  }
  // All six targets empty ends the voice.
  SoundHandle q = snd_play("Q", nullptr, 1.0f);
  snd_update(0.01f);
  EXPECT_EQ(snd_is_playing(q), 0);
}

TEST_F(ProgramTest, RandomJumpsFollowTheSharedGenerator) {
  ForgeBytes p;
  forge_op(&p, SND_OP_RANDOM_JUMP, 255, 1, 0);   // 0: never jumps
  for (int i = 1; i <= 4; i++) forge_op(&p, SND_OP_RANDOM_JUMP, 0, 1, (uint16_t)i);  // jump unless low byte 0
  forge_op_wait(&p, 1, 0, 0, 0xFFFF);            // 5
  load_programs({p, park()});
  SoundHandle h = snd_play("P", nullptr, 1.0f);
  snd_update(0.01f);
  // The same generator: state x 16807 mod 2^31 - 1 from 12345.
  uint64_t state = 12345 * 16807 % 2147483647;   // the A = 255 draw
  int expected_program = 0, expected_index = 5;
  for (int i = 1; i <= 4; i++) {
    state = state * 16807 % 2147483647;
    if ((state & 0xFF) > 0) {
      expected_program = 1;
      expected_index = i;
      break;
    }
  }
  ASSERT_EQ(expected_program, 1);                // the draws of this seed include a 0 low byte first
  SoundVoice* vo = voice(h);
  ASSERT_NE(vo, nullptr);
  EXPECT_EQ(vo->program_index, expected_program);
  EXPECT_EQ(vo->instruction_index, expected_index);
  EXPECT_EQ(st()->random_state, state);
}

TEST_F(ProgramTest, AtMost256InstructionsAdvancePerUpdate) {
  ForgeBytes p;
  for (int i = 0; i < 300; i++) forge_op(&p, 99);  // no effect
  forge_op(&p, SND_OP_END);
  load_programs({p});
  SoundHandle h = snd_play("P", nullptr, 1.0f);
  snd_update(0.01f);
  ASSERT_NE(voice(h), nullptr);
  EXPECT_EQ(voice(h)->instruction_index, 256);
  snd_update(0.01f);
  EXPECT_EQ(running_voices(), 0);
}

TEST_F(ProgramTest, VolumeScaleAndRamp) {
  ForgeBytes p;
  forge_op_play(&p, 1);                          // 0
  forge_op(&p, SND_OP_SCALE, 64);                // 1: half the level
  forge_op(&p, SND_OP_RAMP, 20, 0, 0, 0);        // 2: to level 20 at once
  forge_op_wait(&p, 1, 0, 0, 0xFFFF);            // 3
  ForgeBytes loud;
  forge_op(&loud, SND_OP_SCALE, 255);            // level 106 x 255 / 128 = 211
  forge_op_wait(&loud, 1, 0, 0, 0xFFFF);
  load_programs({p, loud});
  snd_update(0.01f);                             // the clock leaves 0 (a ramp end of 0 means none)
  SoundHandle h = snd_play("P", nullptr, 1.0f);
  snd_update(0.01f);
  int v = voice_index_of(h);
  ASSERT_GE(v, 0);
  EXPECT_EQ(st()->voices[v].volume, 20 << 7);
  EXPECT_EQ(st()->mixer[v].left_gain, 20 << 7);
  SoundHandle q = snd_play("Q", nullptr, 1.0f);
  snd_update(0.01f);
  EXPECT_EQ(voice(q)->volume, 127 << 7);         // clamped
  snd_stop(q);
  snd_set_unclamped_levels(1);
  q = snd_play("Q", nullptr, 1.0f);
  snd_update(0.01f);
  EXPECT_EQ(voice(q)->volume, 211 << 7);
}

TEST_F(ProgramTest, JumpsOutsideTheBankEndTheVoice) {
  ForgeBytes p;
  forge_op(&p, SND_OP_JUMP, 0, 0, 0x7FFF);       // instruction far beyond the data
  ForgeBytes q;
  forge_op(&q, SND_OP_JUMP, 0, 40, 0);           // program 40 does not exist
  load_programs({p, q});
  SoundHandle h = snd_play("P", nullptr, 1.0f);
  SoundHandle k = snd_play("Q", nullptr, 1.0f);
  snd_update(0.01f);
  snd_update(0.01f);
  EXPECT_EQ(snd_is_playing(h), 0);
  EXPECT_EQ(snd_is_playing(k), 0);
  EXPECT_EQ(running_voices(), 0);
}

// Which sounds play until they are stopped, read from their programs as the interpreter runs
// them: a sound loops when some way of it never ends (random and round-robin jumps are taken
// every way, child voices followed, the loop counter is 16 bits wide), not because the walk is
// long or a jump goes back; a name no bank has does not loop.
TEST_F(ProgramTest, ASoundLoopsWhenItsProgramCanOnlyEndByARelease) {
  ForgeSoundBank b = forge_sound_bank_new(0);
  b.samples.push_back(forge_sample_ps(forge_tone(56, 14, 8000), 48000));           // 1: one-shot
  b.samples.push_back(forge_sample_ps(forge_tone(56, 14, 8000), 48000, 1, -1));    // 2: loops
  struct Case {
    const char* name;
    int loops;
  };
  std::vector<Case> cases;
  // Each sound runs its own program, made with its index known (for jumps back into it).
  auto sound = [&](const char* name, int loops, const std::function<void(ForgeBytes*, uint16_t)>& make) {
    const uint16_t k = (uint16_t)b.programs.size();
    ForgeBytes p;
    make(&p, k);
    b.programs.push_back(p);
    b.sounds.push_back(sound_row(name, k, 0, 1, 255));
    cases.push_back({name, loops});
    return k;
  };
  const uint16_t once = sound("OneShot", 0, [](ForgeBytes* p, uint16_t) {
    forge_op_play(p, 1);
    forge_op_wait(p, 0, 1, 0, 0xFFFF);
    forge_op(p, SND_OP_END);
  });
  const uint16_t hum = sound("ReleaseLoop", 1, [](ForgeBytes* p, uint16_t) {
    forge_op_play(p, 2);
    forge_op(p, SND_OP_LOOP, 1, 0, 0, 0xFFFF);
    forge_op(p, SND_OP_END);
  });
  sound("Parked", 1, [](ForgeBytes* p, uint16_t) { *p = park(); });
  sound("Counted", 0, [](ForgeBytes* p, uint16_t) {
    forge_op_play(p, 1);
    forge_op(p, SND_OP_LOOP, 0, 0, 0, 3);
    forge_op(p, SND_OP_END);
  });
  sound("Timed", 0, [](ForgeBytes* p, uint16_t) {
    forge_op_wait(p, 1, 0, 1, 500);
    forge_op(p, SND_OP_END);
  });
  sound("WaitsForALoopingSample", 1, [](ForgeBytes* p, uint16_t) {
    forge_op_play(p, 2);
    forge_op_wait(p, 0, 1, 0, 0xFFFF);
    forge_op(p, SND_OP_END);
  });
  sound("StopsTheSampleItWaitsFor", 0, [](ForgeBytes* p, uint16_t) {
    forge_op_play(p, 2);
    forge_op(p, SND_OP_STOP_SAMPLE);
    forge_op_wait(p, 0, 1, 0, 0xFFFF);
    forge_op(p, SND_OP_END);
  });
  sound("RandomBackThatNeverJumps", 0, [](ForgeBytes* p, uint16_t k) {
    forge_op_play(p, 1);
    forge_op(p, SND_OP_RANDOM_JUMP, 255, k, 0);
    forge_op(p, SND_OP_END);
  });
  sound("RandomBack", 0, [](ForgeBytes* p, uint16_t k) {
    forge_op_play(p, 1);
    forge_op_wait(p, 0, 1, 0, 0xFFFF);
    forge_op(p, SND_OP_RANDOM_JUMP, 128, k, 0);
    forge_op(p, SND_OP_END);
  });
  sound("RandomAheadIntoALoop", 1, [](ForgeBytes* p, uint16_t k) {
    forge_op(p, SND_OP_RANDOM_JUMP, 128, k, 2);
    forge_op(p, SND_OP_END);
    forge_op_play(p, 2);
    forge_op(p, SND_OP_LOOP, 1, 0, 2, 0xFFFF);
  });
  sound("RandomJumpsWithinALoop", 1, [](ForgeBytes* p, uint16_t k) {
    forge_op_play(p, 1);
    forge_op_wait(p, 0, 1, 0, 0xFFFF);
    forge_op(p, SND_OP_RANDOM_JUMP, 128, k, 0);  // both ways come round again
    forge_op(p, SND_OP_LOOP, 1, 0, 0, 0xFFFF);
    forge_op(p, SND_OP_END);
  });
  sound("NoCountLoopAhead", 0, [](ForgeBytes* p, uint16_t) {
    forge_op_play(p, 1);
    forge_op(p, SND_OP_LOOP, 1, 0, 3, 0xFFFF);
    forge_op_play(p, 2);
    forge_op_wait(p, 0, 1, 0, 0xFFFF);
    forge_op(p, SND_OP_END);
  });
  sound("CountedIntoALoop", 1, [](ForgeBytes* p, uint16_t) {
    forge_op(p, SND_OP_LOOP, 0, 0, 2, 5);
    forge_op(p, SND_OP_END);
    forge_op_play(p, 2);
    forge_op_wait(p, 1, 0, 0, 0xFFFF);
  });
  sound("RoundRobinIntoALoop", 1, [](ForgeBytes* p, uint16_t) {
    const int8_t targets[6] = {2, 0, 0, 0, 0, 0};
    forge_op_round_robin(p, targets, 0);
    forge_op(p, SND_OP_END);
    forge_op_play(p, 2);
    forge_op(p, SND_OP_LOOP, 1, 0, 2, 0xFFFF);
  });
  sound("RoundRobinBackOrOn", 0, [](ForgeBytes* p, uint16_t) {
    forge_op_play(p, 1);
    forge_op_wait(p, 0, 1, 0, 0xFFFF);
    const int8_t back_or_on[6] = {1, 0, 4, 0, 0, 0};  // back to the wait, or on to an end
    forge_op_round_robin(p, back_or_on, 0);
    forge_op(p, SND_OP_END);
    forge_op(p, SND_OP_END);
  });
  sound("LongerThanAnUpdate", 0, [](ForgeBytes* p, uint16_t) {
    for (int i = 0; i < 300; i++) forge_op(p, SND_OP_SCALE, 128);
    forge_op(p, SND_OP_END);
  });
  sound("CountAboveTheCounter", 1, [](ForgeBytes* p, uint16_t) {
    forge_op_play(p, 1);
    forge_op_wait(p, 0, 1, 0, 0xFFFF);
    forge_op(p, SND_OP_LOOP, 0, 0, 0, 40000);
    forge_op(p, SND_OP_END);
  });
  sound("CountAtTheCountersTop", 0, [](ForgeBytes* p, uint16_t) {
    forge_op_play(p, 1);
    forge_op_wait(p, 0, 1, 0, 0xFFFF);
    forge_op(p, SND_OP_LOOP, 0, 0, 0, 32767);
    forge_op(p, SND_OP_END);
  });
  // A count above what the counter reaches is no count: these loops go back for ever, one with a
  // way out by a random jump, one without.
  sound("ChoiceAroundACountAboveTheCounter", 0, [](ForgeBytes* p, uint16_t k) {
    forge_op(p, SND_OP_RANDOM_JUMP, 128, k, 2);
    forge_op(p, SND_OP_END);
    forge_op(p, SND_OP_LOOP, 0, 0, 0, 40000);
  });
  sound("NoWayOutOfCountsAboveTheCounter", 1, [](ForgeBytes* p, uint16_t k) {
    forge_op(p, SND_OP_RANDOM_JUMP, 128, k, 2);
    forge_op(p, SND_OP_LOOP, 0, 0, 0, 40000);
    forge_op(p, SND_OP_LOOP, 0, 0, 0, 40000);
  });
  // Each pass of this adds to the counter, so its places with a choice outnumber what the walk
  // remembers: it runs out on a way that has not ended, after other ways did, and the sound is
  // taken to loop.
  sound("RunsOutAfterAnEnd", 1, [](ForgeBytes* p, uint16_t k) {
    forge_op(p, SND_OP_RANDOM_JUMP, 128, k, 2);
    forge_op(p, SND_OP_END);
    forge_op(p, SND_OP_LOOP, 0, 0, 0, 30000);
  });
  sound("JumpIntoALoopingPart", 1, [&](ForgeBytes* p, uint16_t) { forge_op(p, SND_OP_JUMP, 0, hum, 1); });
  sound("Jumps", 0, [&](ForgeBytes* p, uint16_t) { forge_op(p, SND_OP_JUMP, 0, once, 0); });
  sound("EndlessJump", 1, [](ForgeBytes* p, uint16_t k) { forge_op(p, SND_OP_JUMP, 0, k, 0); });
  sound("LoopingChild", 1, [&](ForgeBytes* p, uint16_t) {
    forge_op(p, SND_OP_CHILD, 0, hum, 0);
    forge_op_play(p, 1);
    forge_op_wait(p, 0, 1, 0, 0xFFFF);
    forge_op(p, SND_OP_END);
  });
  // A one-shot whose child voice goes round a loop counted to 40000 for ever, with a choice on
  // each pass: the child never ends, however the one-shot does.
  const uint16_t counts_past = sound("ChildCountingAboveTheCounter", 1, [](ForgeBytes* p, uint16_t k) {
    forge_op_play(p, 1);
    forge_op_wait(p, 0, 1, 0, 0xFFFF);
    forge_op(p, SND_OP_RANDOM_JUMP, 128, k, 0);
    forge_op(p, SND_OP_LOOP, 0, 0, 0, 40000);
    forge_op(p, SND_OP_END);
  });
  sound("OneShotWithAChildCountingAboveTheCounter", 1, [&](ForgeBytes* p, uint16_t) {
    forge_op(p, SND_OP_CHILD, 0, counts_past, 0);
    forge_op_play(p, 1);
    forge_op_wait(p, 0, 1, 0, 0xFFFF);
    forge_op(p, SND_OP_END);
  });
  sound("EndingChild", 0, [&](ForgeBytes* p, uint16_t) {
    forge_op(p, SND_OP_CHILD, 0, once, 0);
    forge_op(p, SND_OP_END);
  });
  sound("RelayOfChildren", 1, [](ForgeBytes* p, uint16_t k) {
    forge_op_wait(p, 0, 0, 1, 100);
    forge_op(p, SND_OP_CHILD, 0, k, 0);
    forge_op(p, SND_OP_END);
  });
  cases.push_back({"NoSuchSound", 0});
  forge_sound_add_bank(&files, "Gorvath", b, 0);
  ASSERT_GT(load(), 0);
  for (const Case& c : cases) EXPECT_EQ(snd_sound_loops(c.name), c.loops) << c.name;
  EXPECT_EQ(snd_sound_loops("parked"), 1) << "names match without case";
}

// A bank made to cost the walk all it can (about 1.3 MB of programs). "Many" starts 4000 child
// voices, each a random jump that never jumps and an end, whose target is a program of 65000
// instructions that the look for a loop count reads through; "Crowd" starts 30000 of them;
// "Relay" starts children that start children, 60 deep; "Choices" has more places with a choice
// than a walk remembers. Every one ends or may end, but a walk that knew it would cost some
// hundred million steps or more. One walk spends at most its budget, counted in steps, whatever
// the bank holds, and a walk that runs out takes the sound to loop.
TEST_F(ProgramTest, TheLoopWalkSpendsABoundedCountOfStepsOnAHostileBank) {
  ForgeSoundBank b = forge_sound_bank_new(0);
  b.samples.push_back(forge_sample_ps(forge_tone(56, 14, 8000), 48000));
  constexpr uint16_t kLong = 0, kChildren = 1, kMany = 2, kCrowd = 3, kRelay = 4, kChoices = 5;
  ForgeBytes long_program, children, many, crowd, relay, choices;
  for (int i = 0; i < 65000; i++) forge_op(&long_program, SND_OP_SCALE, 128);
  forge_op(&long_program, SND_OP_LOOP, 0, 0, 0, 5);
  forge_op(&long_program, SND_OP_END);
  for (int i = 0; i < 30000; i++) {
    forge_op(&children, SND_OP_RANDOM_JUMP, 255, kLong, 0);
    forge_op(&children, SND_OP_END);
  }
  for (int i = 0; i < 4000; i++) forge_op(&many, SND_OP_CHILD, 0, kChildren, (uint16_t)(2 * i));
  forge_op(&many, SND_OP_END);
  for (int i = 0; i < 30000; i++) forge_op(&crowd, SND_OP_CHILD, 0, kChildren, (uint16_t)(2 * i));
  forge_op(&crowd, SND_OP_END);
  for (int i = 0; i < 60; i++) forge_op(&relay, SND_OP_CHILD, 0, kRelay, (uint16_t)(i + 1));
  forge_op(&relay, SND_OP_END);
  for (int i = 0; i < 2000; i++) forge_op(&choices, SND_OP_RANDOM_JUMP, 128, kChoices, (uint16_t)(i + 2));
  forge_op(&choices, SND_OP_LOOP, 0, 0, 0, 30000);
  forge_op(&choices, SND_OP_END);
  b.programs = {long_program, children, many, crowd, relay, choices};
  b.sounds.push_back(sound_row("Many", kMany, 0, 1, 255));
  b.sounds.push_back(sound_row("Crowd", kCrowd, 0, 1, 255));
  b.sounds.push_back(sound_row("Relay", kRelay, 0, 1, 255));
  b.sounds.push_back(sound_row("Choices", kChoices, 0, 1, 255));
  forge_sound_add_bank(&files, "Gorvath", b, 0);
  ASSERT_GT(load(), 0);
  size_t bytes = 0;
  for (const ForgeBytes& p : b.programs) bytes += p.size();
  ASSERT_GT(bytes, 1250000u);
  for (const char* name : {"Many", "Crowd", "Relay", "Choices"}) {
    SCOPED_TRACE(name);
    int64_t steps = -1;
    EXPECT_EQ(snd_sound_loops(name, &steps), 1);
    EXPECT_GT(steps, 0);
    EXPECT_LE(steps, SND_LOOP_WALK_MAX_STEPS + 64);
    // "Many" is bounded by the budget itself.
    if (std::string(name) == "Many") {
      EXPECT_GT(steps, SND_LOOP_WALK_MAX_STEPS - 70000);
    }
    EXPECT_EQ(snd_sound_loops(name, &steps), 1);  // remembered: no walk
    EXPECT_EQ(steps, 0);
  }
}

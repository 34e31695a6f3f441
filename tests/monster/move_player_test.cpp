// The move-graph player: transition choice, windows, press and release timers, the grace
// period, looping moves, and the input channels' direction rules.
#include "tests/common/float_bits.h"
#include "monster/move_player.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

namespace {

const uint32_t LIVE = MOVE_COND_LIVE;
const int CROSS = 14, SQUARE = 16, R2 = 10;

MoveCondition press(int channel) { return {(int32_t)MOVE_CMP_EQUAL, channel, 0, 1}; }
MoveCondition live(int32_t cmp, int channel, float v) { return {cmp, channel, LIVE, bits_of(v)}; }

MoveTransition to(int target, std::vector<MoveCondition> conds = {}, int priority = 0, float in0 = 0, float in1 = 100,
                  float sw0 = 0, float sw1 = 100, uint32_t flags = MOVE_TRANS_INPUT) {
  MoveTransition t = {};
  t.target = target;
  t.flags = flags;
  t.input_start = in0;
  t.input_end = in1;
  t.switch_start = sw0;
  t.switch_end = sw1;
  t.priority = priority;
  t.condition_count = (int32_t)conds.size();
  for (size_t i = 0; i < conds.size() && i < 4; i++) t.conditions[i] = conds[i];
  return t;
}

// A graph built in memory: nodes with their transitions and events.
struct Graph {
  std::vector<MoveGraphNode> nodes;
  std::vector<std::vector<MoveTransition>> links;
  std::vector<std::vector<MoveEvent>> events;
  MoveGraph g{};
  int add(const char* name, float duration, int follow_on = -1) {
    MoveGraphNode n = {};
    n.name = name;
    n.duration = duration;
    n.rate = 1;
    n.follow_on = follow_on < 0 ? (int)nodes.size() : follow_on;
    nodes.push_back(n);
    links.emplace_back();
    events.emplace_back();
    return (int)nodes.size() - 1;
  }
  const MoveGraph* build() {
    for (size_t i = 0; i < nodes.size(); i++) {
      nodes[i].transitions = links[i].data();
      nodes[i].transition_count = (int32_t)links[i].size();
      nodes[i].events = events[i].data();
      nodes[i].event_count = (int32_t)events[i].size();
    }
    g.nodes = nodes.data();
    g.node_count = (int32_t)nodes.size();
    return &g;
  }
};

// A player over a graph with its channels; buttons given per step are fed like the monster
// step feeds them.
struct Player {
  MoveGraphPlayer p{};
  InputChannels ch{};
  Player(const MoveGraph* g, int start = 0) { mgraph_init(&p, g, start); }
  ~Player() { mgraph_free(&p); }
  // One step: fill from the buttons pressed and held this step, then update.
  // advance: the move's own advance when it differs from the step time (a slowed monster).
  int step(float dt, std::vector<int> pressed = {}, std::vector<int> held = {}, MoveConditionFn fn = nullptr,
           void* user = nullptr, float advance = -1) {
    uint8_t pr[INPUT_CHANNELS] = {}, hd[INPUT_CHANNELS] = {};
    for (int k : pressed) pr[k] = hd[k] = 1;
    for (int k : held) hd[k] = 1;
    mgraph_fill_channels(&ch, ch.value[0], ch.value[1], pr, hd, dt);
    return mgraph_update(&p, &ch, advance < 0 ? dt : advance, fn, user);
  }
};

int say_yes(void*, const char*, const uint32_t*) { return 1; }
int say_no(void*, const char*, const uint32_t*) { return 0; }

}  // namespace

TEST(MovePlayer, TransitionChoice) {
  struct Case {
    const char* what;
    std::vector<MoveTransition> links;
    MoveConditionFn fn;
    int chosen;
  };
  MoveTransition named = to(1);
  named.named_condition = "Monsters::canSpin";
  MoveTransition unusable = to(1, {{7, 2, LIVE, 0}});
  const Case cases[] = {
      {"no conditions", {to(1)}, nullptr, 0},
      {"equal priority: the later wins", {to(1), to(2)}, nullptr, 1},
      {"a lower priority after a higher one loses", {to(1, {}, 3), to(2, {}, 1)}, nullptr, 0},
      {"a higher priority later wins", {to(1, {}, 1), to(2, {}, 3)}, nullptr, 1},
      {"no target", {to(1), to(-1)}, nullptr, 0},
      {"not enabled for input", {to(1), to(2, {}, 0, 0, 100, 0, 100, 0)}, nullptr, 0},
      {"channel 56 always holds", {to(1, {{4, 56, 0, 0}})}, nullptr, 0},
      {"channel 57 never does", {to(1, {{4, 57, 0, 1}})}, nullptr, -1},
      {"channel above 57", {to(1, {{4, 60, LIVE, 0}})}, nullptr, -1},
      {"unknown comparison", {unusable}, nullptr, -1},
      {"button not pressed", {to(1, {press(CROSS)})}, nullptr, -1},
      {"live float comparisons", {to(1, {live(MOVE_CMP_LESS, 3, 0.5f), live(MOVE_CMP_GREATER_EQUAL, 2, 0.0f)})},
       nullptr, 0},
      {"named condition holds", {named}, say_yes, 0},
      {"named condition fails", {named}, say_no, -1},
      {"named condition without a callback", {named}, nullptr, -1},
      {"input window not yet open", {to(1, {}, 0, 5, 6)}, nullptr, -1},
  };
  for (const Case& c : cases) {
    Graph gr;
    gr.add("A", 10);
    gr.add("B", 1);
    gr.add("C", 1);
    for (MoveTransition t : c.links) {
      t.switch_start = 50;  // chosen but not taken
      t.switch_end = 60;
      gr.links[0].push_back(t);
    }
    Player r(gr.build());
    EXPECT_EQ(r.step(0.1f, {}, {}, c.fn), 0) << c.what;
    EXPECT_EQ(r.p.chosen, c.chosen) << c.what;
  }
}

// A true/false channel (the buttons, the raw directions) reads a condition's low byte, any other
// channel its float bits. Live, low byte 1 over a float just above one: equal to a live 1 only on a
// true/false channel. Not live, low byte 0 over a tiny non-zero float: on a true/false channel up to
// 29 that is "equal to false", a fresh release; on the others it asks for a press.
TEST(MovePlayer, EveryChannelReadsItsConditionAsTrueFalseOrAsANumber) {
  for (int k = 0; k < MOVE_CH_ALWAYS; k++) {
    const bool boolean = (k >= MOVE_CH_FIRST_BUTTON && k <= MOVE_CH_LAST_BUTTON) || k >= MOVE_CH_RAW_FIRST;
    for (int is_live = 0; is_live < 2; is_live++) {
      if (!is_live && k > 29) continue;
      Graph gr;
      gr.add("A", 10);
      gr.add("B", 1);
      const MoveCondition c = is_live ? MoveCondition{(int32_t)MOVE_CMP_EQUAL, k, LIVE, 0x3F800001u}
                                      : MoveCondition{(int32_t)MOVE_CMP_EQUAL, k, 0, 0x00000100u};
      gr.links[0].push_back(to(1, {c}));
      Player r(gr.build());
      r.ch.value[k] = 1.0f;
      r.ch.release[k] = 1.0f;
      mgraph_open_windows(&r.p, 0.1f, 0.0f);
      mgraph_eval_conditions(&r.p, &r.ch, nullptr, nullptr);
      EXPECT_EQ(r.p.chosen, boolean ? 0 : -1) << "channel " << k << (is_live ? " live" : " not live");
    }
  }
}

TEST(MovePlayer, WindowsOpenPassAndClose) {
  struct Case {
    const char* what;
    float in0, in1, sw0, sw1;
    std::vector<float> steps;
    int changed_at;  // the step that changes node, -1 none
    int node;        // the node afterwards
  };
  const Case cases[] = {
      {"input then switch window", 0.2f, 0.45f, 0.3f, 0.5f, {0.1f, 0.1f, 0.1f, 0.1f}, 2, 1},
      {"both windows passed over in one update", 0.2f, 0.3f, 0.35f, 0.4f, {0.1f, 0.5f}, 1, 1},
      {"passed over at the end of the move", 0.9f, 1.0f, 0.95f, 1.0f, {0.5f, 0.6f}, 1, 1},
      {"chosen stays after its input window closes", 0.0f, 0.1f, 0.4f, 0.5f, {0.05f, 0.1f, 0.1f, 0.2f}, 3, 1},
      {"switch window closes before the choice", 0.2f, 0.3f, 0.0f, 0.1f, {0.05f, 0.1f, 0.1f, 0.1f}, -1, 0},
      {"the move ends first", 2.0f, 3.0f, 2.0f, 3.0f, {0.5f, 0.6f}, 1, 2},
  };
  for (const Case& c : cases) {
    Graph gr;
    gr.add("A", 1.0f, 2);
    gr.add("B", 1);
    gr.add("End", 1);
    gr.links[0].push_back(to(1, {{4, 56, 0, 0}}, 0, c.in0, c.in1, c.sw0, c.sw1));
    Player r(gr.build());
    int changed_at = -1;
    for (size_t i = 0; i < c.steps.size() && changed_at < 0; i++)
      if (r.step(c.steps[i])) changed_at = (int)i;
    EXPECT_EQ(changed_at, c.changed_at) << c.what;
    EXPECT_EQ(r.p.node, c.node) << c.what;
  }
}

// A fresh press stays fresh while its timer (0.1, less dt per update) is above 0; an equal-
// to-false condition holds only while the release timer runs.
// A choice whose switch window has closed is dropped: it no longer keeps a transition of lower
// priority from being chosen.
TEST(MovePlayer, AClosedSwitchWindowDropsItsChoice) {
  Graph gr;
  gr.add("A", 10);
  gr.add("B", 10);
  gr.add("C", 10);
  gr.links[0].push_back(to(1, {press(CROSS)}, 2, 0, 100, 0, 0.05f));
  gr.links[0].push_back(to(2, {press(SQUARE)}));
  Player r(gr.build());
  EXPECT_EQ(r.step(0.1f, {CROSS}), 0);  // chosen after its switch window
  EXPECT_EQ(r.p.chosen, -1);
  EXPECT_EQ(r.step(0.1f, {SQUARE}), 1);
  EXPECT_EQ(r.p.node, 2);
}

TEST(MovePlayer, PressAndReleaseTimers) {
  struct Case {
    const char* what;
    MoveCondition condition;
    std::vector<std::vector<int>> held;  // buttons down per step (pressed on the first)
    float window;                        // the input window opens here
    int changed_at;
    float frame = 0.04f;                 // the step time the fill is given
    float advance = 0.04f;               // the move's advance per update
  };
  const Case cases[] = {
      {"press, release, window in the third update", press(CROSS), {{CROSS}, {}, {}, {}}, 0.1f, 2},
      {"press, release, window in the fourth update", press(CROSS), {{CROSS}, {}, {}, {}, {}}, 0.13f, -1},
      {"release timer runs", {4, R2, 0, 0}, {{R2}, {R2}, {}, {}}, 0.0f, 2},
      {"release timer ran out", {4, R2, 0, 0}, {{R2}, {}, {}, {}, {}, {}}, 0.17f, -1},
      {"never pressed: up is not released", {4, R2, 0, 0}, {{}, {}, {}}, 0.0f, -1},
      {"live value of a held button", {4, CROSS, LIVE, 1}, {{}, {}, {CROSS}, {CROSS}}, 0.0f, 2},
      // A slowed move advances less than the step, but its timers run down by the step time.
      {"slowed move: still fresh in the second update", press(CROSS), {{CROSS}, {}, {}, {}}, 0.015f, 1, 0.04f, 0.01f},
      {"slowed move: stale in the fourth update", press(CROSS), {{CROSS}, {}, {}, {}}, 0.035f, -1, 0.04f, 0.01f},
      // Without a step time the timers run down by the advance.
      {"no step time: stale in the fourth update", press(CROSS), {{CROSS}, {}, {}, {}, {}}, 0.13f, -1, 0.0f, 0.04f},
  };
  for (const Case& c : cases) {
    Graph gr;
    gr.add("A", 10);
    gr.add("B", 10);
    gr.links[0].push_back(to(1, {c.condition}, 0, c.window, 100, 0, 100));
    Player r(gr.build());
    std::vector<int> before;
    int changed_at = -1;
    for (size_t i = 0; i < c.held.size() && changed_at < 0; i++) {
      std::vector<int> pressed;
      for (int k : c.held[i])
        if (std::find(before.begin(), before.end(), k) == before.end()) pressed.push_back(k);
      if (r.step(c.frame, pressed, c.held[i], nullptr, nullptr, c.advance)) changed_at = (int)i;
      before = c.held[i];
    }
    EXPECT_EQ(changed_at, c.changed_at) << c.what;
  }

  // A change zeroes every timer: the press that switched does not fire again in the target.
  Graph gr;
  gr.add("A", 10);
  gr.add("B", 10);
  gr.add("C", 10);
  gr.links[0].push_back(to(1, {press(CROSS)}, 0, 0, 100, 0, 100, MOVE_TRANS_INPUT | MOVE_TRANS_NO_GRACE));
  gr.links[1].push_back(to(2, {press(CROSS)}));
  Player r(gr.build());
  EXPECT_EQ(r.step(0.01f, {CROSS}), 1);
  EXPECT_EQ(r.ch.press[CROSS], 0.0f);
  EXPECT_EQ(r.step(0.01f, {}, {CROSS}), 0);
  EXPECT_EQ(r.p.node, 1);
}

// Each button alone is seen when pressed, stays down while held and is let go with a fresh
// release, whether the buttons come as bytes or not at all; bytes beyond the buttons are no press.
TEST(MovePlayer, EveryButtonIsSeenAndLetGo) {
  for (int k = MOVE_CH_FIRST_BUTTON; k <= MOVE_CH_LAST_BUTTON; k++) {
    for (bool as_null : {false, true}) {
      InputChannels ch{};
      uint8_t pr[INPUT_CHANNELS] = {}, hd[INPUT_CHANNELS] = {}, none[INPUT_CHANNELS] = {};
      pr[k] = hd[k] = 1;
      mgraph_fill_channels(&ch, 0.0f, 0.0f, pr, hd, 0.01f);
      for (int b = MOVE_CH_FIRST_BUTTON; b <= MOVE_CH_LAST_BUTTON; b++)
        EXPECT_EQ(ch.value[b], b == k ? 1.0f : 0.0f) << "button " << k << " pressed, channel " << b;
      EXPECT_EQ(ch.press[k], MOVE_PRESS_TIME) << k;
      EXPECT_EQ(ch.latched[k], 1.0f) << k;
      ch.press[k] = 0.0f;
      mgraph_fill_channels(&ch, 0.0f, 0.0f, none, hd, 0.01f);
      EXPECT_EQ(ch.value[k], 1.0f) << "button " << k << " held";
      EXPECT_EQ(ch.press[k], 0.0f) << "button " << k << " held: no new press";
      EXPECT_EQ(ch.release[k], 0.0f) << k;
      uint8_t beyond[INPUT_CHANNELS] = {};
      beyond[MOVE_CH_FIRST_BUTTON - 1] = beyond[MOVE_CH_LAST_BUTTON + 1] = 1;
      mgraph_fill_channels(&ch, 0.0f, 0.0f, as_null ? nullptr : beyond, as_null ? nullptr : beyond, 0.01f);
      EXPECT_EQ(ch.value[k], 0.0f) << "button " << k << " let go";
      EXPECT_EQ(ch.release[k], MOVE_PRESS_TIME) << k;
      EXPECT_EQ(ch.press[k], 0.0f) << k;
    }
  }
}

TEST(MovePlayer, GracePeriod) {
  struct Case {
    const char* what;
    uint32_t first_flags;
    std::vector<std::vector<int>> presses;  // per step
    int node, previous, taken;
    uint32_t second_flags = MOVE_TRANS_INPUT;
  };
  const uint32_t GRACE = MOVE_TRANS_INPUT, NO_GRACE = MOVE_TRANS_INPUT | MOVE_TRANS_NO_GRACE;
  const Case cases[] = {
      {"late square still fires from the node left", GRACE, {{CROSS}, {SQUARE}}, 2, 0, 1},
      {"second grace update", GRACE, {{CROSS}, {}, {SQUARE}}, 2, 0, 1},
      {"grace over after two updates", GRACE, {{CROSS}, {}, {}, {SQUARE}}, 1, 0, 0},
      {"no grace with 0x1000", NO_GRACE, {{CROSS}, {SQUARE}}, 1, 0, 0},
      {"the taken transition never again", GRACE, {{CROSS}, {CROSS}}, 1, 0, 0},
      // A switch from the grace node without grace ends the grace: r2 no longer reaches it.
      {"a no-grace switch from the grace node ends it", GRACE, {{CROSS}, {SQUARE}, {R2}}, 2, 0, 1, NO_GRACE},
      {"a grace switch from the grace node keeps it", GRACE, {{CROSS}, {SQUARE}, {R2}}, 3, 0, 2},
  };
  for (const Case& c : cases) {
    Graph gr;
    gr.add("A", 10);
    gr.add("B", 10);
    gr.add("C", 10);
    gr.add("D", 10);
    gr.links[0].push_back(to(1, {press(CROSS)}, 0, 0, 100, 0, 100, c.first_flags));
    gr.links[0].push_back(to(2, {press(SQUARE)}, 0, 0, 100, 0, 100, c.second_flags));
    gr.links[0].push_back(to(3, {press(R2)}));
    Player r(gr.build());
    for (const std::vector<int>& pressed : c.presses) r.step(0.05f, pressed);
    EXPECT_EQ(r.p.node, c.node) << c.what;
    EXPECT_EQ(r.p.previous_node, c.previous) << c.what;
    EXPECT_EQ(r.p.taken, c.taken) << c.what;
  }

  // While the grace node's chosen transition is the one already taken, the update only ages
  // the current time; the grace state is gone after two updates.
  Graph gr;
  gr.add("A", 10);
  gr.add("B", 10);
  gr.links[0].push_back(to(1, {{4, 56, 0, 0}}));
  Player r(gr.build());
  EXPECT_EQ(r.step(0.05f), 1);
  EXPECT_EQ(r.p.grace_count, 2);
  EXPECT_EQ(r.p.grace_node, 0);
  EXPECT_EQ(r.step(0.05f), 0);
  EXPECT_EQ(r.p.node, 1);
  EXPECT_FLOAT_EQ(r.p.time, 0.05f);
  EXPECT_FLOAT_EQ(r.p.grace_time, 0.05f);
  EXPECT_EQ(r.p.grace_chosen, 0);
  EXPECT_EQ(r.step(0.05f), 0);
  EXPECT_EQ(r.p.grace_count, 0);
  EXPECT_EQ(r.p.grace_input_flags, nullptr);
  // A jump drops the grace state at once.
  EXPECT_EQ(r.step(0.05f), 0);
  mgraph_jump(&r.p, 0);
  EXPECT_EQ(r.p.node, 0);
  EXPECT_EQ(r.p.previous_node, 1);
  EXPECT_EQ(r.p.taken, -1);
  EXPECT_EQ(r.p.time, 0.0f);
}

// The count of raised window flags lets the windows be skipped once every flag is up. A player
// whose count is dropped before every step always tests the windows in full: both must keep the
// same node, time, choice and flags through windows that open, pass over whole, close, reopen
// (a window ending before it starts), moves that loop, and grace periods.
TEST(MovePlayer, KeptRaisedFlagsMatchAFullWindowTest) {
  Graph gr;
  gr.add("Walk", 0.6f);
  gr.add("Punch", 0.4f, 0);
  gr.add("Kick", 0.3f, 0);
  gr.links[0].push_back(to(1, {press(CROSS)}, 1, 0.1f, 0.5f, 0.2f, 0.4f));
  gr.links[0].push_back(to(2, {press(SQUARE)}, 0, 0.0f, 0.6f, 0.25f, 0.3f));
  gr.links[0].push_back(to(2, {press(R2)}, 2, 0.45f, 0.2f, 0.5f, 0.1f));  // ends before it starts
  gr.links[1].push_back(to(2, {press(SQUARE)}, 0, 0.05f, 0.3f, 0.1f, 0.35f));
  gr.links[1].push_back(to(0, {press(R2)}, 0, 0.3f, 0.2f, 0.0f, 0.4f, MOVE_TRANS_INPUT | MOVE_TRANS_NO_GRACE));
  gr.links[2].push_back(to(1, {press(CROSS)}, 0, 0.0f, 0.3f, 0.0f, 0.3f));
  const MoveGraph* g = gr.build();
  Player kept(g), plain(g);
  const float steps[] = {0.05f, 0.1f, 0.02f, 0.3f, 0.05f, 0.15f, 0.05f, 0.05f, 0.2f, 0.01f};
  const std::vector<int> presses[] = {{}, {}, {CROSS}, {}, {SQUARE}, {}, {R2}, {}, {SQUARE}, {CROSS}, {}, {R2}};
  auto flags_of = [](const uint8_t* f, const MoveGraph* graph, int node) {
    std::vector<int> v;
    const int n = f && node >= 0 && node < graph->node_count ? graph->nodes[node].transition_count : 0;
    for (int i = 0; i < n; i++) v.push_back(f[i]);
    return v;
  };
  int kept_raised_all = 0;
  for (int k = 0; k < 120; k++) {
    plain.p.raised = plain.p.grace_raised = -1;  // never equal to a full count: the windows are tested
    const float dt = steps[k % 10];
    const std::vector<int>& pressed = presses[k % 12];
    EXPECT_EQ(kept.step(dt, pressed), plain.step(dt, pressed)) << k;
    ASSERT_EQ(kept.p.node, plain.p.node) << k;
    EXPECT_EQ(bits_of(kept.p.time), bits_of(plain.p.time)) << k;
    EXPECT_EQ(kept.p.chosen, plain.p.chosen) << k;
    EXPECT_EQ(kept.p.taken, plain.p.taken) << k;
    EXPECT_EQ(kept.p.grace_count, plain.p.grace_count) << k;
    EXPECT_EQ(flags_of(kept.p.input_flags, g, kept.p.node), flags_of(plain.p.input_flags, g, plain.p.node)) << k;
    EXPECT_EQ(flags_of(kept.p.switch_flags, g, kept.p.node), flags_of(plain.p.switch_flags, g, plain.p.node)) << k;
    EXPECT_EQ(flags_of(kept.p.grace_input_flags, g, kept.p.grace_node),
              flags_of(plain.p.grace_input_flags, g, plain.p.grace_node)) << k;
    EXPECT_EQ(flags_of(kept.p.grace_switch_flags, g, kept.p.grace_node),
              flags_of(plain.p.grace_switch_flags, g, plain.p.grace_node)) << k;
    // The kept counts are the raised bytes of the arrays they stand for.
    auto count = [&](const std::vector<int>& a, const std::vector<int>& b) {
      return (int)(std::count(a.begin(), a.end(), 1) + std::count(b.begin(), b.end(), 1));
    };
    EXPECT_EQ(kept.p.raised, count(flags_of(kept.p.input_flags, g, kept.p.node),
                                   flags_of(kept.p.switch_flags, g, kept.p.node))) << k;
    if (kept.p.grace_input_flags) {
      EXPECT_EQ(kept.p.grace_raised, count(flags_of(kept.p.grace_input_flags, g, kept.p.grace_node),
                                           flags_of(kept.p.grace_switch_flags, g, kept.p.grace_node))) << k;
    }
    const int n = g->nodes[kept.p.node].transition_count;
    if (kept.p.raised == 2 * n) kept_raised_all++;
  }
  EXPECT_GT(kept_raised_all, 0);  // the skip was reached
}

TEST(MovePlayer, MoveEndsLoopsAndScaledStart) {
  Graph gr;
  int loop = gr.add("Loop", 1.2f);
  int once = gr.add("Once", 0.5f, loop);
  int empty = gr.add("Empty", 0.0f);
  int target = gr.add("Target", 2.0f);
  gr.links[once].push_back(to(target, {}, 0, 0.3f, 100, 0.3f, 100, MOVE_TRANS_INPUT | MOVE_TRANS_SCALE_TIME));
  const MoveGraph* g = gr.build();

  Player a(g, loop);
  EXPECT_EQ(a.step(1.0f), 0);
  EXPECT_EQ(a.step(0.5f), 1);  // 1.5 passes 1.2 by 0.3
  EXPECT_EQ(a.p.node, loop);
  EXPECT_NEAR(a.p.time, 0.3f, 1e-5);
  EXPECT_EQ(a.p.previous_node, loop);
  EXPECT_EQ(a.p.taken, -1);

  Player b(g, once);
  EXPECT_EQ(b.step(0.4f), 1);  // 0.4 of 0.5 -> 1.6 of Target's 2.0
  EXPECT_EQ(b.p.node, target);
  EXPECT_NEAR(b.p.time, 1.6f, 1e-5);

  Player late(g, once);  // taken past the move's end: the target starts at most at its duration
  EXPECT_EQ(late.step(0.6f), 1);
  EXPECT_EQ(late.p.node, target);
  EXPECT_FLOAT_EQ(late.p.time, 2.0f);

  Player c(g, empty);  // a zero-length move that loops restarts at 0
  EXPECT_EQ(c.step(0.1f), 1);
  EXPECT_EQ(c.p.time, 0.0f);
  ASSERT_NE(c.p.input_flags, nullptr);  // one byte even without transitions

  Player d(g, 99);  // a start outside the graph becomes node 0
  EXPECT_EQ(d.p.node, 0);
  EXPECT_EQ(d.p.previous_node, -1);
  EXPECT_EQ(d.p.chosen, -1);
  MoveGraphPlayer none;
  mgraph_init(&none, nullptr, 0);  // no graph: updates do nothing
  InputChannels ch = {};
  EXPECT_EQ(mgraph_update(&none, &ch, 0.1f, nullptr, nullptr), 0);
  mgraph_free(&none);
}

TEST(MovePlayer, MirroredConditionsReadThePartner) {
  // Every pair, both ways round: a mirrorable condition on one channel reads the other.
  const int pairs[][2] = {{33, 34}, {41, 42}, {43, 44}, {46, 47}, {50, 53}, {51, 54}, {52, 55}};
  for (const auto& pair : pairs)
    for (int way : {0, 1}) {
      const int asked = pair[way], set = pair[1 - way];
      Graph gr;
      gr.add("A", 10);
      gr.add("B", 10);
      gr.links[0].push_back(to(1, {live(MOVE_CMP_GREATER, asked, 0.5f)}));
      gr.links[0][0].conditions[0].flags |= MOVE_COND_MIRROR;
      const MoveGraph* g = gr.build();
      for (int mirrored : {0, 1}) {
        Player r(g);
        r.ch.mirror = mirrored;
        r.ch.value[set] = 1.0f;
        EXPECT_EQ(mgraph_update(&r.p, &r.ch, 0.01f, nullptr, nullptr), mirrored) << asked << " " << mirrored;
      }
    }
  // A channel without a partner is read as it is.
  Graph gr;
  gr.add("A", 10);
  gr.add("B", 10);
  gr.links[0].push_back(to(1, {{4, 50, LIVE | MOVE_COND_MIRROR, 1}}));
  const MoveGraph* g = gr.build();
  for (int mirrored : {0, 1}) {
    Player r(g);
    r.ch.mirror = mirrored;
    mgraph_fill_channels(&r.ch, 1.0f, 0.0f, nullptr, nullptr, 0.01f);  // stick toward +x: channel 53
    EXPECT_EQ(r.ch.value[53], 1.0f);
    EXPECT_EQ(mgraph_update(&r.p, &r.ch, 0.01f, nullptr, nullptr), mirrored) << mirrored;
  }
}

TEST(MovePlayer, StickDirections) {
  struct Case {
    float x, y;
    int channel;  // -1: none
  };
  const Case cases[] = {{1, 0, 53},        {0.7f, -0.7f, 54}, {0, -1, 48}, {-0.7f, -0.7f, 51}, {-1, 0, 50},
                        {-0.7f, 0.7f, 52}, {0, 1, 49},        {0.7f, 0.7f, 55}, {0.19f, 0.1f, -1}};
  for (const Case& c : cases) {
    InputChannels ch = {};
    mgraph_fill_channels(&ch, c.x, c.y, nullptr, nullptr, 1.0f / 30);
    float m = std::fmax(std::fabs(c.x), std::fabs(c.y));
    EXPECT_FLOAT_EQ(ch.value[31], m);
    EXPECT_EQ(ch.press[31], 1.0f);
    EXPECT_EQ(ch.value[56], 1.0f);
    EXPECT_EQ(ch.value[57], 0.0f);
    for (int k = 48; k <= 55; k++) {
      EXPECT_EQ(ch.value[k], k == c.channel ? 1.0f : 0.0f) << c.x << "," << c.y << " " << k;
      EXPECT_FLOAT_EQ(ch.press[k], k == c.channel ? MOVE_PRESS_TIME : 0.0f) << k;
    }
  }
  // The eight directions are the centres of their octants: a stick 10 degrees off either way
  // still gives the same direction.
  for (const Case& c : cases) {
    if (c.channel < 0) continue;
    for (float degrees : {-10.0f, 10.0f}) {
      const float a = degrees * 3.14159265f / 180.0f;
      InputChannels ch = {};
      mgraph_fill_channels(&ch, c.x * std::cos(a) - c.y * std::sin(a), c.x * std::sin(a) + c.y * std::cos(a),
                           nullptr, nullptr, 1.0f / 30);
      EXPECT_EQ(ch.value[c.channel], 1.0f) << c.x << "," << c.y << " turned " << degrees;
    }
  }
  // Stick x only changing: its press timer stands for both; a held stick's timer runs out.
  InputChannels ch = {};
  mgraph_fill_channels(&ch, 1.0f, 0.0f, nullptr, nullptr, 0.1f);
  EXPECT_FLOAT_EQ(ch.latched[0], 1.0f);
  EXPECT_EQ(ch.press[1], 0.0f);
  mgraph_fill_channels(&ch, 0.0f, 0.0f, nullptr, nullptr, 0.1f);
  EXPECT_FLOAT_EQ(ch.release[0], MOVE_PRESS_TIME);
}

TEST(MovePlayer, RelativeDirections) {
  struct Case {
    float a, b;
    int half_fb, half_rl, four, eight;
  };
  const Case cases[] = {
      {0, 1, 36, 38, 32, 40},          {1, 0, 36, 38, 34, 43},          {-1, 0, 36, 39, 33, 44},
      {0, -1, 37, 38, 35, 45},         {0.7f, 0.7f, 36, 38, 32, 41},    {-0.7f, 0.7f, 36, 39, 32, 42},
      {0.7f, -0.7f, 37, 38, 34, 46},   {-0.7f, -0.7f, 37, 39, 33, 47},  {-0.9f, -0.2f, 37, 39, 33, 44},
  };
  for (const Case& c : cases) {
    InputChannels ch = {};
    ch.value[31] = 0.8f;
    mgraph_set_relative_dirs(&ch, c.a, c.b);
    for (int k = 32; k <= 47; k++) {
      bool set = k == c.half_fb || k == c.half_rl || k == c.four || k == c.eight;
      EXPECT_EQ(ch.value[k], set ? 0.8f : 0.0f) << c.a << "," << c.b << " " << k;
      EXPECT_EQ(ch.press[k], set ? 1.0f : 0.0f) << k;
    }
  }
  InputChannels quiet = {};
  quiet.value[31] = 0.005f;
  quiet.value[40] = 1;
  mgraph_set_relative_dirs(&quiet, 0, 1);
  for (int k = 32; k <= 47; k++) EXPECT_EQ(quiet.value[k], 0.0f);

  // The world stick seen by a monster facing +x (heading -90 degrees: it faces (-sin h, cos h)).
  InputChannels w = {};
  mgraph_fill_channels(&w, 1.0f, 0.0f, nullptr, nullptr, 0.1f);
  mgraph_set_world_stick(&w, 1.0f, 0.0f, std::cos(-1.5707964f), std::sin(-1.5707964f));
  EXPECT_EQ(w.value[32], 1.0f);
  EXPECT_EQ(w.value[40], 1.0f);
}

// The stick held still at full deflection: the raw direction keeps its value but its fresh
// press runs out, so only the live condition still holds.
TEST(MovePlayer, HeldStickIsLiveButNotFresh) {
  Graph gr;
  gr.add("A", 10);
  gr.add("Fresh", 10);
  gr.add("Live", 10);
  gr.links[0].push_back(to(1, {press(53)}, 0, 0.18f, 100, 0.18f, 100));
  gr.links[0].push_back(to(2, {{4, 53, LIVE, 1}}, -1, 0.18f, 100, 0.18f, 100));  // loses to a fresh press
  Player r(gr.build());
  for (int i = 0; i < 3; i++) {
    mgraph_fill_channels(&r.ch, 1.0f, 0.0f, nullptr, nullptr, 0.05f);
    mgraph_update(&r.p, &r.ch, 0.05f, nullptr, nullptr);
  }
  EXPECT_EQ(r.p.node, 0);
  mgraph_fill_channels(&r.ch, 1.0f, 0.0f, nullptr, nullptr, 0.05f);
  EXPECT_EQ(r.ch.value[53], 1.0f);
  EXPECT_LE(r.ch.press[53], 0.0f);
  EXPECT_EQ(mgraph_update(&r.p, &r.ch, 0.05f, nullptr, nullptr), 1);
  EXPECT_EQ(r.p.node, 2);
}

TEST(MovePlayer, EventsInSpanAndNamedTransitions) {
  Graph gr;
  int a = gr.add("A", 2.0f);
  gr.add("Roar", 1.0f);
  for (float t : {0.25f, 0.5f, 0.75f}) {
    MoveEvent e = {};
    e.time = t;
    gr.events[a].push_back(e);
  }
  gr.links[a].push_back(to(1, {{4, 57, 0, 1}}));
  const MoveGraph* g = gr.build();
  struct Span {
    float from, to;
    int first, count;
  };
  const Span spans[] = {{-1, 0.5f, 0, 1}, {0.5f, 1.5f, 1, 2}, {1.5f, 2.0f, 3, 0}, {-1, 0.4f, 0, 0}};
  for (const Span& s : spans) {
    int32_t first = -5;
    EXPECT_EQ(mgraph_events_in_span(&g->nodes[a], s.from, s.to, &first), s.count) << s.from;
    EXPECT_EQ(first, s.first) << s.from;
  }
  Player r(g);
  EXPECT_EQ(r.step(0.1f), 0);  // a scripted transition is never taken by input
  EXPECT_EQ(mgraph_take_named(&r.p, "walk"), -1);
  EXPECT_EQ(mgraph_take_named(&r.p, "ROAR"), 0);
  EXPECT_EQ(r.p.node, 1);
  EXPECT_EQ(r.p.taken, 0);
  EXPECT_EQ(r.p.grace_count, 0);
}

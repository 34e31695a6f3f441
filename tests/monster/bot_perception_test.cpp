// The computer monsters' view of the sample block (summaries, roof, callbacks), the script
// conditions, and a computer monster that picks a building of the block and punches it.
#include "tests/common/float_bits.h"
#include "monster/bot_perception.h"

#include "building/building.h"
#include "building/buildings.h"
#include "building/damage_grid.h"
#include "military/units.h"
#include "monster/attacks.h"
#include "monster/bot_behaviour.h"
#include "monster/climbing.h"
#include "monster/health.h"
#include "monster/script_events.h"
#include "render/fx/effect_manager.h"
#include "tests/forge/forge_effects.h"
#include "tests/forge/forge_props_edit.h"
#include "tests/monster/sample_block.h"
#include "world/block_loader.h"
#include "world/flow_director.h"
#include "street/people.h"
#include "game/flow_hooks.h"
#include "game/world_step.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr float STEP = 1.0f / 30.0f;

// The answers that need no game, asked in order on one monster.
TEST(ScriptCondition, AnswersWithoutAGame) {
  const uint32_t none[4] = {0, 0, 0, 0};
  const struct {
    const char* name;
    int raging;
    int ability_mask;
    std::vector<int> answers;
  } cases[] = {
      {"Monsters::canSpin", 1, 0, {1, 1, 1, 0}},
      {"Monsters::canSpin", 0, 0, {1, 0, 0}},
      {"Monsters::canSpin", 0, 2, {1, 1, 1, 0}},
      {"Thuldrum::canSpin", 0, 0, {1, 0, 0}},
      {"Thuldrum::canSpin", 0, 2, {1, 1, 1, 1}},
      {"Monsters::hasDoubleJump", 0, 0, {1, 1}},
      {"Monsters::canMount", 0, 0, {0}},      // needs a game
      {"Monsters::hasJumpSmash", 1, 0, {0}},  // so do the ability queries
      {"Monsters::noSuchThing", 0, 0, {0}},
  };
  for (const auto& c : cases) {
    std::unique_ptr<MonsterSlot> m(new MonsterSlot{});
    m->energy_state.raging = c.raging;
    m->energy_state.ability_mask = c.ability_mask;
    for (size_t i = 0; i < c.answers.size(); i++)
      EXPECT_EQ(monster_script_condition(m.get(), c.name, none), c.answers[i]) << c.name << " ask " << i;
  }
  std::unique_ptr<MonsterSlot> m(new MonsterSlot{});
  m->double_jump_used = 1;
  EXPECT_EQ(monster_script_condition(m.get(), "Monsters::hasDoubleJump", none), 0);
  m->energy_state.cheat_flags = ENERGY_CHEAT_ALL_UPGRADES;
  for (int i = 0; i < 3; i++) EXPECT_EQ(monster_script_condition(m.get(), "Monsters::canSpin", none), 1) << i;
}

struct Perception : SampleBlockGame {
  World* w = nullptr;
  void SetUp() override {
    load(2, 1);
    w = &g_game.play.world;
    ASSERT_GT(w->scene.building_count, 0);
    for (int i = 0; i < 2; i++) ASSERT_EQ(g_game.play.slots[i].set_up, 1) << i;
  }
  void perceive() { bots_update_perception(g_game.play.slots, w->player_count, w); }
};

TEST_F(Perception, SummariesRoofAndCallbacks) {
  MonsterSlot* s = &g_game.play.slots[0];
  const int k = front_building();
  const DamageGrid* g = &w->scene.buildings[k].grid;
  float box[6];
  ASSERT_EQ(buildings_box(&w->scene, k, box), 0);
  // On the roof's very edge, at its height: the roof is seen.
  s->x = box[3];
  s->y = (box[1] + box[4]) * 0.5f;
  s->z = box[5] - 1.0f;
  perceive();
  const BotPerception* p = s->perception;
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->own_index, 0);
  EXPECT_EQ(p->monster_count, 2);
  EXPECT_EQ(p->building_count, w->scene.building_count);
  EXPECT_EQ(p->buildings[k].state, BUILDING_STANDING);
  EXPECT_EQ(p->buildings[k].front_columns, g->front_columns);
  EXPECT_EQ(p->buildings[k].storey_count, g->storey_count);
  EXPECT_EQ(p->roof_building, k);
  EXPECT_EQ(g_game.play.slots[1].perception->own_index, 1);
  s->z = box[5] - 1.5f;  // below the roof
  perceive();
  EXPECT_EQ(s->perception->roof_building, -1);
  // The cell level follows the damage grid's front cells; out of range answers -1.
  EXPECT_EQ(p->cell_level(s, k, 0, 0), 0);
  EXPECT_EQ(p->cell_level(s, k, g->storey_count, 0), -1);
  EXPECT_EQ(p->cell_level(s, k, 0, g->front_columns), -1);
  EXPECT_EQ(p->cell_level(s, -1, 0, 0), -1);
  EXPECT_EQ(p->cell_level(s, w->scene.building_count, 0, 0), -1);
  // The collapse callback credits the player and starts the fall; a bad number does nothing.
  const int before = bots_forced_collapses();
  p->collapse(s, w->scene.building_count);
  EXPECT_EQ(bots_forced_collapses(), before);
  p->collapse(s, k);
  EXPECT_EQ(bots_forced_collapses(), before + 1);
  EXPECT_EQ(w->scene.buildings[k].last_hitter, 0);
  EXPECT_GE(w->scene.buildings[k].grid.state, BUILDING_CRACKING);
}

// The answers for several points asked together are those of the points asked one by one, with
// the monster on the ground near a wall, beside the other monster, and without a world.
TEST_F(Perception, PointsAskedTogetherAnswerAsOneByOne) {
  MonsterSlot* s = &g_game.play.slots[0];
  MonsterSlot* other = &g_game.play.slots[1];
  for (int k = 0; k < w->scene.building_count; k++) {
    float box[6];
    ASSERT_EQ(buildings_box(&w->scene, k, box), 0);
    const float points[5][3] = {{box[0], box[1], 0.0f},
                                {box[3], box[1], 0.0f},
                                {(box[0] + box[3]) * 0.5f, box[1], 0.0f},
                                {box[0], box[1], box[5] + 40.0f},
                                {box[3] + 500.0f, box[1], 0.0f}};
    for (int place = 0; place < 2; place++) {
      s->x = box[0] - 2.0f;
      s->y = box[1] - 2.0f;
      s->z = 0.0f;
      other->x = place ? box[0] : box[3] + 30.0f;
      other->y = box[1];
      perceive();
      const BotPerception* p = s->perception;
      ASSERT_NE(p->can_attach_each, nullptr);
      int together[5];
      p->can_attach_each(s, k, points, 5, together);
      for (int i = 0; i < 5; i++)
        EXPECT_EQ(together[i], p->can_attach_at(s, k, points[i])) << "building " << k << " place " << place << " point " << i;
    }
  }
  BotPerception* p = s->perception;
  World* world = p->world;
  p->world = nullptr;
  const float point[1][3] = {{0.0f, 0.0f, 0.0f}};
  int answer = 0;
  p->can_attach_each(s, 0, point, 1, &answer);
  EXPECT_EQ(answer, p->can_attach_at(s, 0, point[0]));
  p->world = world;
}

// A planner's rebuild of its own slot gives that slot the record, and everyone the summaries, of
// a full rebuild, whatever the records held before: taken while a computer monster walks to its
// building, climbs it and punches it, with the other monster on a roof and with a building falling.
bool same_record(const BotPerception& a, const BotPerception& b) {
  return !std::memcmp(a.position, b.position, sizeof a.position) && !std::memcmp(a.facing, b.facing, sizeof a.facing) &&
         !std::memcmp(a.centre, b.centre, sizeof a.centre) && a.mirrored == b.mirrored &&
         a.mirror_request == b.mirror_request && a.mode == b.mode && a.attached_building == b.attached_building &&
         a.attach_column == b.attach_column && a.attach_storey == b.attach_storey && a.rage_or_smash == b.rage_or_smash &&
         bits_of(a.health) == bits_of(b.health) && bits_of(a.radius) == bits_of(b.radius) &&
         bits_of(a.width) == bits_of(b.width) &&
         a.own_index == b.own_index && a.buildings == b.buildings && a.building_count == b.building_count &&
         a.monsters == b.monsters && a.monster_count == b.monster_count && a.roof_building == b.roof_building &&
         a.flow_sequence == b.flow_sequence && a.slot == b.slot && a.cell_level == b.cell_level &&
         a.side_attach == b.side_attach && a.climb_check == b.climb_check && a.can_attach_at == b.can_attach_at &&
         a.can_attach_each == b.can_attach_each && a.collapse == b.collapse && a.world == b.world;
}

TEST_F(Perception, OneSlotsRebuildMatchesTheFullRebuild) {
  MonsterSlot* slots = g_game.play.slots;
  slots[1].planner_driven = 1;
  ASSERT_EQ(movectl_respawn(&slots[1].moves, &slots[1].graph), 0);
  const int n = w->player_count;
  const int roof = front_building();
  int checked = 0, mounted = 0, on_roof = 0, falling = 0;
  for (int frame = 0; frame < 30 * 30; frame++) {
    world_step(&g_game.play, STEP, 0.75f);
    if (frame % 15) continue;
    if (frame == 30 * 20) {
      // The other monster stands on a roof; a building starts to fall.
      float box[6];
      ASSERT_EQ(buildings_box(&w->scene, roof, box), 0);
      slots[0].x = (box[0] + box[3]) * 0.5f;
      slots[0].y = (box[1] + box[4]) * 0.5f;
      slots[0].z = box[5];
      const int other = roof == 0 && w->scene.building_count > 1 ? 1 : 0;
      bdmg_start_collapse(&w->scene.buildings[other].grid);
    }
    // Each slot's own rebuild starts from the records of the full rebuild of 15 steps ago (the
    // planner rebuilt its own since).
    std::vector<BotPerception> kept;
    std::vector<BotBuildingSummary> buildings;
    std::vector<BotMonsterSummary> monsters;
    for (int k = 0; k < n; k++) {
      bots_update_perception(slots, n, w, k);
      const BotPerception* p = slots[k].perception;
      kept.push_back(*p);
      buildings.insert(buildings.end(), p->buildings, p->buildings + p->building_count);
      monsters.insert(monsters.end(), p->monsters, p->monsters + p->monster_count);
    }
    perceive();
    for (int k = 0; k < n; k++) {
      const BotPerception& fresh = *slots[k].perception;
      EXPECT_TRUE(same_record(kept[k], fresh)) << "frame " << frame << " slot " << k;
      const size_t nb = fresh.building_count, nm = fresh.monster_count;
      ASSERT_EQ(buildings.size(), n * nb);
      ASSERT_EQ(monsters.size(), n * nm);
      EXPECT_EQ(std::memcmp(&buildings[k * nb], fresh.buildings, nb * sizeof buildings[0]), 0) << frame << " " << k;
      EXPECT_EQ(std::memcmp(&monsters[k * nm], fresh.monsters, nm * sizeof monsters[0]), 0) << frame << " " << k;
      mounted += fresh.attached_building >= 0;
      on_roof += fresh.roof_building >= 0;
      checked++;
    }
    for (int b = 0; b < w->scene.building_count; b++) falling += w->scene.buildings[b].grid.state >= BUILDING_CRACKING;
  }
  EXPECT_GT(checked, 0);
  EXPECT_GT(mounted, 0) << "the computer monster never mounted";
  EXPECT_GT(on_roof, 0);
  EXPECT_GT(falling, 0);
}

// The side a computer monster picks comes with its wall point and the mount answer for it, which
// the behaviour uses instead of asking again: that answer is the one a fresh ask gives, from
// before each building, beside its corners and far off, with the other monster away or at a wall.
TEST_F(Perception, ChosenSidesAnswerIsAFreshAsk) {
  MonsterSlot* s = &g_game.play.slots[0];
  MonsterSlot* other = &g_game.play.slots[1];
  int asked = 0;
  std::set<int> sides, answers;
  for (int k = 0; k < w->scene.building_count; k++) {
    float box[6];
    ASSERT_EQ(buildings_box(&w->scene, k, box), 0);
    const float mid = (box[0] + box[3]) * 0.5f;
    const float places[][2] = {{mid, box[1] - 8.0f}, {box[0] - 6.0f, box[1] + 2.0f}, {box[3] + 6.0f, box[1] + 2.0f},
                               {box[0] - 3.0f, box[1] - 3.0f}, {mid + 200.0f, box[1] - 150.0f}};
    for (const auto& at : places)
      for (int near = 0; near < 2; near++) {
        s->x = at[0];
        s->y = at[1];
        s->z = 0.0f;
        other->x = near ? box[0] : box[3] + 40.0f;
        other->y = box[1] - 1.0f;
        perceive();
        const BotPerception* p = s->perception;
        float wall[3] = {0, 0, 0};
        int answer = 0;
        const int side = movectl_choose_side(p, k, wall, &answer);
        EXPECT_EQ(side, movectl_choose_side(p, k));
        if (side == 3) continue;
        EXPECT_EQ(answer, p->can_attach_at(s, k, wall)) << "building " << k << " at " << at[0] << " " << at[1];
        sides.insert(side);
        answers.insert(answer);
        asked++;
      }
  }
  EXPECT_GT(asked, 0);
  EXPECT_GE(sides.size(), 2u);
  EXPECT_GE(answers.size(), 2u);
}

// With two other monsters before a building's front, one query asked for a row of spots along
// it (the others listed by the first check that reaches them, each one's box made once, by the
// first spot near it) answers as the plain check of each spot with the others listed by hand
// and their boxes made afresh: two monsters apart, both at one spot, one hanging on the face.
struct ThreeMonsters : Perception {
  void SetUp() override {
    load(3, 1);
    w = &g_game.play.world;
    ASSERT_GT(w->scene.building_count, 0);
    for (int i = 0; i < 3; i++) ASSERT_EQ(g_game.play.slots[i].set_up, 1) << i;
  }
};

TEST_F(ThreeMonsters, OneQueryForManySpotsAnswersAsOneQueryEach) {
  MonsterSlot* slots = g_game.play.slots;
  const int k = front_building();
  float box[6];
  ASSERT_EQ(buildings_box(&w->scene, k, box), 0);
  constexpr int SPOTS = 9;
  float spots[SPOTS][3];
  for (int i = 0; i < SPOTS; i++) {
    spots[i][0] = box[0] + (box[3] - box[0]) * (float)i / (SPOTS - 1);
    spots[i][1] = box[1];
    spots[i][2] = i % 2 ? 6.0f : 0.0f;
  }
  const float left = spots[1][0], right = spots[SPOTS - 2][0], middle = spots[SPOTS / 2][0];
  const struct {
    const char* what;
    float x1, x2;
  } places[] = {{"apart", left, right}, {"apart, other order", right, left}, {"together", middle, middle}};
  int occupied = 0, free = 0;
  for (const auto& place : places)
    for (int hanging = 0; hanging < 2; hanging++) {
      slots[0].x = box[0] - 30.0f;
      slots[0].y = box[1] - 30.0f;
      slots[1].x = place.x1;
      slots[2].x = place.x2;
      for (int i = 1; i < 3; i++) {
        slots[i].y = box[1] - 2.0f;
        slots[i].z = 0.0f;
      }
      world_step(&g_game.play, STEP, 0.75f);  // the bodies follow
      slots[1].attach.mounted = hanging;
      for (int i = 1; i < 3; i++) {
        const float hold[3] = {slots[i].x, box[1], 3.0f};
        std::memcpy(slots[i].attach.mount_point, hold, sizeof hold);
      }
      perceive();
      const BotPerception* p = slots[0].perception;
      int together[SPOTS];
      p->can_attach_each(&slots[0], k, spots, SPOTS, together);
      for (int i = 0; i < SPOTS; i++) {
        // The plain check: the two others listed here, their boxes made afresh for this spot.
        MountQuery q;
        monster_mount_query(&slots[0], w, &q);
        q.unlisted = nullptr;
        q.other_count = 2;
        for (int o = 0; o < 2; o++) {
          const MonsterSlot* m = &slots[1 + o];
          OtherBody& b = q.others[o];
          b = OtherBody{};
          const float at[3] = {m->x, m->y, m->z};
          std::memcpy(b.reference, m->attach.mounted ? m->attach.mount_point : at, sizeof b.reference);
          b.mounted = m->attach.mounted;
          b.source = m;
          b.world = w;
        }
        EXPECT_EQ(together[i], attach_can_mount_at(&w->scene, k, spots[i], &q))
            << place.what << " hanging " << hanging << " spot " << i;
        occupied += together[i] == CLIMB_OCCUPIED;
        free += together[i] != CLIMB_OCCUPIED;
      }
    }
  slots[1].attach.mounted = 0;
  EXPECT_GT(occupied, 0);
  EXPECT_GT(free, 0);
}

TEST_F(Perception, ConditionsWithAGame) {
  MonsterSlot* s = &g_game.play.slots[0];
  perceive();
  const uint32_t none[4] = {0, 0, 0, 0};
  s->energy_state.ability_mask = ABILITY_JUMP_SMASH;
  s->energy_state.raging = 0;
  EXPECT_EQ(monster_script_condition(s, "Monsters::hasJumpSmash", none), 1);
  EXPECT_EQ(monster_script_condition(s, "Monsters::hasSuperJump", none), 0);
  EXPECT_EQ(monster_script_condition(s, "Monsters::pickupSuccess", none), 0);
  const uint32_t front[4] = {bits_of(2.0f), 0, 0, 0};
  EXPECT_EQ(monster_script_condition(s, "Monsters::stopClimbUp", front), 1);  // not on a wall
  EXPECT_EQ(monster_script_condition(s, "Monsters::shouldUnmountDown", none), 0);
  // Nobody in a window before the hand: nothing to grab, so a punch is allowed.
  const uint32_t window[4] = {bits_of(0.0f), 5, bits_of(8.0f), 0};
  EXPECT_EQ(monster_script_condition(s, "Monsters::canGrabPerson", window), 0);
  EXPECT_EQ(monster_script_condition(s, "Monsters::canDoPunch", window), 1);
  // The bots see whether a flow sequence plays.
  for (const int playing : {1, 0}) {
    w->flow->seq_playing = playing;
    perceive();
    EXPECT_EQ(s->perception->flow_sequence, playing);
  }
  // Without a level flow "canRespawn" answers whether the monster is down.
  FlowDirector* flow = w->flow;
  w->flow = nullptr;
  for (const int dead : {1, 0}) {
    s->dead = dead;
    EXPECT_EQ(monster_script_condition(s, "Monsters::canRespawn", none), dead);
  }
  w->flow = flow;
}

// "Monsters::canMount" asks for a side of the building; its third argument swaps the two sides
// for a mirrored monster (2) or for one that is not (3).
TEST_F(Perception, CanMountSwapsTheSidesForTheMirroredCase) {
  MonsterSlot* s = &g_game.play.slots[0];
  float box[6];
  ASSERT_EQ(buildings_box(&w->scene, front_building(), box), 0);
  s->x = box[0] - 4.1f;  // beside the left side, not the right
  s->y = (box[1] + box[4]) * 0.5f;
  s->z = 0.0f;
  perceive();
  auto can_mount = [&](int side, int third) {
    const uint32_t args[4] = {bits_of((float)side), 0, bits_of((float)third), 0};
    return monster_script_condition(s, "Monsters::canMount", args);
  };
  const struct {
    int mirrored, third, side_asked;
  } cases[] = {{0, 0, 0}, {1, 0, 0}, {0, 2, 0}, {1, 2, 1}, {0, 3, 1}, {1, 3, 0}};
  for (const auto& c : cases) {
    s->mirrored = c.mirrored;
    const int left = can_mount(CLIMB_FACE_LEFT, 0), right = can_mount(CLIMB_FACE_RIGHT, 0);
    ASSERT_NE(left, right) << "mirrored " << c.mirrored;
    EXPECT_EQ(can_mount(CLIMB_FACE_LEFT, c.third), c.side_asked == 0 ? left : right)
        << "mirrored " << c.mirrored << " third " << c.third;
    EXPECT_EQ(can_mount(CLIMB_FACE_RIGHT, c.third), c.side_asked == 0 ? right : left)
        << "mirrored " << c.mirrored << " third " << c.third;
  }
}

// In play a monster turned human waits for its respawn while its streaker is free, and not
// while another monster holds it; respawning, it falls in where the held streaker is, or, once
// the streaker has gone, along the camera's line of view; the streaker goes with the respawn.
TEST_F(Perception, TheHumanFormDecidesWhenAndWhereTheMonsterRespawns) {
  MonsterSlot* s = &g_game.play.slots[0];
  People* people = w->scene.people;
  ASSERT_NE(people, nullptr);
  ASSERT_NE(w->flow, nullptr);
  w->flow->requested_state = FLOW_PLAY;
  perceive();
  auto script = [&](const char* name) {
    MoveEvent e{};
    e.type = MOVE_EVENT_SCRIPT;
    e.name = name;
    monster_script_event(s, w, &e);
  };
  const uint32_t none[4] = {0, 0, 0, 0};
  s->x = 4.0f;
  s->y = -12.0f;
  // A burning monster: its fire is held while it is a person, and its model is hidden.
  ForgeSampleEffects fx;
  ASSERT_NE(fx.manager, nullptr);
  struct Lent {
    World* w;
    ~Lent() { w->effect_manager = nullptr; }
  } lent{w};
  w->effect_manager = fx.manager;
  const float at[3] = {s->x, s->y, s->z};
  const EffectHandle fire = fx_start_persistent(fx.manager, "smoke_puff.edf", at, nullptr, 1.0f);
  auto burning = [&] {
    for (const EmitterState& e : fx.manager->emitters)
      if (e.active && e.instance == (fire & 0xFF) && !e.shut_down) return true;
    return false;
  };
  ASSERT_TRUE(burning());
  s->fire_state = 2;
  s->fire_effects[0] = fire;
  script("Monsters::becomeHuman");
  const int human = s->holds[HOLD_HUMAN_FORM];
  const Person* p = people_get_const(people, human);
  ASSERT_NE(p, nullptr);
  EXPECT_STREQ(p->anim, "StreakOut");
  EXPECT_FLOAT_EQ(p->position.x, 4.0f);
  EXPECT_FALSE(burning());
  EXPECT_EQ(s->fire_state, 3);
  EXPECT_EQ(w->scene.render.models.instances[w->scene.monster_rows[0].body].hidden, 1);
  const int people_before = people_count(people);
  script("Monsters::becomeHuman");  // asked again while waiting: the same person
  EXPECT_EQ(s->holds[HOLD_HUMAN_FORM], human);
  EXPECT_EQ(people_count(people), people_before);
  EXPECT_EQ(monster_script_condition(s, "Monsters::canRespawn", none), 1);
  people_pick_up(people, human, 0.25f);  // another monster's hand
  g_game.play.slots[1].holds[HOLD_PERSON] = human;
  EXPECT_EQ(monster_script_condition(s, "Monsters::canRespawn", none), 0);
  // Held, it is not loose even when given a path: the monster falls in where it is.
  const Vec3 path[2] = {p->position, vec3(p->position.x + 5.0f, p->position.y, p->position.z)};
  people_set_path(people, human, path, 2, 1.0f, 0);
  ASSERT_EQ(p->mode, PERSON_HELD);
  script("Monsters::startRespawn");
  EXPECT_FLOAT_EQ(s->x, p->position.x);
  EXPECT_FLOAT_EQ(s->y, p->position.y);
  EXPECT_EQ(s->respawn_fall, 1);
  EXPECT_EQ(p->mode, PERSON_GONE);
  EXPECT_EQ(s->holds[HOLD_HUMAN_FORM], -1);

  // A streaker that has run out of view leaves the camera's line to fall in along.
  s->respawn_fall = 0;
  script("Monsters::becomeHuman");
  const int second = s->holds[HOLD_HUMAN_FORM];
  ASSERT_GE(second, 0);
  people_remove(people, second);
  script("Monsters::startRespawn");
  EXPECT_FLOAT_EQ(s->y, -10.0f);
  EXPECT_EQ(s->respawn_fall, 1);
  // Out of play the monster stays as it is.
  w->flow->requested_state = FLOW_PLAY + 1;
  script("Monsters::becomeHuman");
  EXPECT_EQ(s->holds[HOLD_HUMAN_FORM], -1);
  EXPECT_EQ(s->human_form, 0);
}

// A computer monster in the sample block chooses a building, walks up to it and punches it.
TEST_F(Perception, ComputerMonsterPicksABuildingAndHitsIt) {
  MonsterSlot* s = &g_game.play.slots[1];
  ASSERT_EQ(s->control_kind, CONTROL_COMPUTER);
  s->planner_driven = 1;
  ASSERT_EQ(movectl_respawn(&s->moves, &s->graph), 0);
  int levels_before = 0;
  auto damage = [&]() {
    int sum = 0;
    for (int i = 0; i < w->scene.building_count; i++) {
      const DamageGrid* g = &w->scene.buildings[i].grid;
      sum += g->building_hp_max - g->building_hp;
    }
    return sum;
  };
  levels_before = damage();
  int target = -1, hit_at = -1;
  for (int frame = 0; frame < 30 * 40 && hit_at < 0; frame++) {
    world_step(&g_game.play, STEP, 0.75f);
    if (s->moves.target_building >= 0 && target < 0) target = s->moves.target_building;
    if (damage() > levels_before) hit_at = frame;
  }
  EXPECT_GE(target, 0);
  ASSERT_GE(hit_at, 0) << "at " << s->x << " " << s->y << " node " << s->player.node;
  EXPECT_EQ(w->scene.buildings[s->moves.target_building >= 0 ? s->moves.target_building : target].last_hitter, 1);
}

// An attack sphere that reaches the block's guard hut collects its health and energy; a
// sphere that reaches no hut collects nothing. The blow is offered the way every blow is.
TEST(Pickups, GuardHutGivesHealthAndEnergy) {
  std::vector<ForgeArchiveFile> files;
  forge_sample_city(&files);
  ForgeTempArchive archive(files);
  ASSERT_EQ(archive.result, 0);
  WorldFiles* city = world_files_open(&archive.archive, "Chicago");
  ASSERT_NE(city, nullptr);
  World* w = (World*)calloc(1, sizeof(World));
  WorldScene* scene = &w->scene;
  ASSERT_EQ(world_load_block(city, "Downtown", 0, scene, nullptr, nullptr), 0);
  ASSERT_EQ(scene->hut_count, 2);  // the guard hut, then the band
  ASSERT_EQ(scene->huts[0].hut, 1);
  // The block's people module takes the hut as a prop slot.
  scene->people = people_new(nullptr, nullptr);
  if (!scene->people) {
    world_destroy(scene);
    free(w);
    world_files_close(city);
    GTEST_SKIP() << "no people module";
  }
  scene->huts[0].people_slot = people_add_guard_hut(scene->people, scene->huts[0].set, scene->huts[0].position);
  std::unique_ptr<MonsterSlot> m(new MonsterSlot{});
  m->health = 100.0f;
  m->energy_state.energy = 0.0f;
  for (int& h : m->holds) h = -1;
  const float far[3] = {FORGE_CITY_HUT_AT[0] + 40.0f, FORGE_CITY_HUT_AT[1], 1.0f};
  monster_offer_blow(m.get(), w, far, 1.0f, 10.0f, 1);
  EXPECT_FLOAT_EQ(m->health, 100.0f);
  const float at[3] = {FORGE_CITY_HUT_AT[0], FORGE_CITY_HUT_AT[1], 1.0f};
  monster_offer_blow(m.get(), w, at, 2.0f, 10.0f, 2);
  EXPECT_FLOAT_EQ(m->health, 120.0f);
  EXPECT_FLOAT_EQ(m->energy_state.energy, 10.0f);
  monster_offer_blow(m.get(), w, at, 2.0f, 10.0f, 3);  // knocked off: no second reward
  EXPECT_FLOAT_EQ(m->health, 120.0f);
  people_free(scene->people);
  scene->people = nullptr;
  world_destroy(scene);
  free(w);
  world_files_close(city);
}

}  // namespace

// A computer monster of the sample block mounts its building's front, punches the cells before
// it (its blows tell the planner where they landed), moves along and up the face, pulls itself
// onto the roof and smashes it until the building comes down: all through its own moves, not
// the time limit on one building.
TEST_F(Perception, ComputerMonsterClimbsItsBuildingAndBringsItDown) {
  MonsterSlot* s = &g_game.play.slots[1];
  s->planner_driven = 1;
  ASSERT_EQ(movectl_respawn(&s->moves, &s->graph), 0);
  const int forced = bots_forced_collapses();
  std::set<std::string> seen;
  int target = -1, frame = 0, side_after_mount = -1;
  bool attack_point_told = false;
  for (; frame < 30 * 90; frame++) {
    world_step(&g_game.play, STEP, 0.75f);
    seen.insert(s->graph.nodes[s->player.node].name);
    if (s->attach.mounted && target < 0) {
      target = s->attach.building;
      side_after_mount = s->moves.approach_side;
    }
    if (s->moves.attack_point_set && !attack_point_told) {
      attack_point_told = true;
      EXPECT_NEAR(std::fabs(s->moves.attack_point[0]), 2.5f, 0.01f);
      EXPECT_NEAR(s->moves.attack_point[2], 10.5f, 0.01f);
    }
    if (target >= 0 && w->scene.buildings[target].grid.state >= BUILDING_FALLING) break;
  }
  ASSERT_GE(target, 0) << "never mounted";
  EXPECT_EQ(side_after_mount, 2);  // mounting the front makes the front the approach side
  EXPECT_TRUE(attack_point_told);
  for (const char* node : {"Ground_Transition_Front", "Climb_Punch", "Climb_Up", "Climb_Mantle"})
    EXPECT_TRUE(seen.count(node)) << node;
  EXPECT_TRUE(seen.count("Ground_Punch_Down") || seen.count("Jump_Smash"));
  EXPECT_GE(w->scene.buildings[target].grid.state, BUILDING_FALLING) << "after " << frame << " steps";
  EXPECT_EQ(w->scene.buildings[target].last_hitter, 1);
  EXPECT_EQ(bots_forced_collapses(), forced);
}

// The sample block with all its buildings placed at x 0 in the front row: each stands on top of
// the others. None is in another's way, so the computer monster still picks one and mounts it,
// and it comes down (the blows land on the last building of the stack, so the time on target
// brings it down).
struct StackedBlock : SampleBlockGame {
  void SetUp() override {
    ForgeSampleCityExtras extras;
    extras.edit_props = [](const std::string& file, ForgeProps* fp) {
      if (file != "Chicago_Props.bdp") return;
      for (const char* b : {"DowntownTower", "DowntownShopA", "DowntownShopB", "DowntownBackTower"}) {
        forge_edit_float(fp, b, "LeftEdgeXPos", 0.0f);
        forge_edit_float(fp, b, "Row", 0.0f);
      }
    };
    load(2, 1, false, extras);
  }
};

TEST_F(StackedBlock, ComputerMonsterStillMountsABuildingAndBringsItDown) {
  const WorldScene* sc = &g_game.play.world.scene;
  ASSERT_EQ(sc->building_count, 4);
  for (int i = 0; i < 4; i++) EXPECT_EQ(sc->buildings[i].grid.box_min.x, sc->buildings[0].grid.box_min.x) << i;
  MonsterSlot* s = &g_game.play.slots[1];
  s->planner_driven = 1;
  ASSERT_EQ(movectl_respawn(&s->moves, &s->graph), 0);
  int target = -1, frame = 0;
  for (; frame < 30 * 90; frame++) {
    world_step(&g_game.play, STEP, 0.75f);
    if (s->attach.mounted && target < 0) target = s->attach.building;
    if (target >= 0 && sc->buildings[target].grid.state >= BUILDING_FALLING) break;
  }
  ASSERT_GE(target, 0) << "never mounted; target " << s->moves.target_building;
  EXPECT_GE(sc->buildings[target].grid.state, BUILDING_FALLING) << "after " << frame << " steps";
}

// Four computer monsters around the last building of a stack, where the stuck ones of a long
// game stood: each one's body keeps the others from every side of the narrow shop, so none has a
// building to punch, and their blows at each other neither hurt nor move them. After as long as
// a monster may work on one building, one of them brings the shop down, as that time on it
// would. Waiting on a free side, they stood there punching the air for good and the block never
// ended.
struct StackedBlockOfFour : SampleBlockGame {
  void SetUp() override {
    ForgeSampleCityExtras extras;
    extras.edit_props = [](const std::string& file, ForgeProps* fp) {
      if (file != "Chicago_Props.bdp") return;
      for (const char* b : {"DowntownTower", "DowntownShopA", "DowntownShopB", "DowntownBackTower"}) {
        forge_edit_float(fp, b, "LeftEdgeXPos", 0.0f);
        forge_edit_float(fp, b, "Row", 0.0f);
      }
    };
    load(4, 4, false, extras);
  }
};

TEST_F(StackedBlockOfFour, MonstersKeptFromEverySideStillBringTheLastBuildingDown) {
  Game* g = &g_game.play;
  WorldScene* sc = &g->world.scene;
  ASSERT_EQ(sc->building_count, 4);
  int last = -1;
  for (int i = 0; i < sc->building_count; i++)
    if (std::strcmp(props_set_name(sc->buildings[i].instance_set), "DowntownShopB") == 0) last = i;
  ASSERT_GE(last, 0);
  const FlowDirector* f = g->world.flow;
  for (int frame = 0; frame < 30 * 60 && flow_state(f) != FLOW_PLAY; frame++) world_step(g, STEP, 0.75f);
  ASSERT_EQ(flow_state(f), FLOW_PLAY);
  // The army gone, as it was by the time the stuck ones stood there, and the rest of the stack in
  // rubble.
  units_set_spawning(g->world.units, 0);
  units_reset(g->world.units);
  for (int i = 0; i < sc->building_count; i++) {
    if (i == last) continue;
    sc->buildings[i].grid.state = BUILDING_RUBBLE;
    sc->buildings[i].grid.box_max.z = sc->buildings[i].grid.box_min.z;
  }
  ASSERT_EQ(sc->buildings[last].grid.state, BUILDING_STANDING);
  // Where they stood (x, y, heading); the first player is a computer player too, as the harness
  // makes every player.
  const float at[4][3] = {{-6.85f, -2.0f, 270.0f}, {12.3f, -3.28f, 77.0f}, {4.33f, -4.01f, 288.4f}, {20.32f, -2.04f, 114.8f}};
  g->slots[0].control_kind = CONTROL_COMPUTER;
  game_flow_control(g, 0, 0, 1);
  for (int k = 0; k < 4; k++) {
    MonsterSlot* s = &g->slots[k];
    ASSERT_EQ(s->planner_driven, 1) << k;
    s->energy_state.cheat_flags |= ENERGY_CHEAT_NO_DAMAGE;
    s->x = at[k][0];
    s->y = at[k][1];
    s->z = 0.0f;
    s->heading = at[k][2];
  }
  const int forced = bots_forced_collapses();
  int frame = 0;
  for (; frame < 30 * 80 && sc->buildings[last].grid.state != BUILDING_RUBBLE; frame++) world_step(g, STEP, 0.75f);
  EXPECT_EQ(sc->buildings[last].grid.state, BUILDING_RUBBLE) << "after " << frame << " steps";
  EXPECT_EQ(bots_forced_collapses(), forced + 1);
  EXPECT_GE(sc->buildings[last].last_hitter, 0);
}

// A computer monster whose hold on the face gives way (something now blocks its spot) lets go
// and keeps off that building for a while.
TEST_F(Perception, ComputerMonsterThatLosesItsHoldAvoidsTheBuilding) {
  MonsterSlot* s = &g_game.play.slots[1];
  s->planner_driven = 1;
  ASSERT_EQ(movectl_respawn(&s->moves, &s->graph), 0);
  for (int frame = 0; frame < 30 * 40 && !s->attach.mounted; frame++) world_step(&g_game.play, STEP, 0.75f);
  ASSERT_EQ(s->attach.mounted, 1);
  const int held = s->attach.building;
  // Hanging on the face, the perception and the monster summary tell where.
  perceive();
  EXPECT_EQ(s->perception->attached_building, held);
  EXPECT_EQ(s->perception->attach_column, s->attach.column);
  EXPECT_EQ(s->perception->attach_storey, s->attach.storey);
  EXPECT_EQ(s->perception->roof_building, -1);
  EXPECT_EQ(s->perception->monsters[1].attached_building, held);
  EXPECT_EQ(g_game.play.slots[0].perception->monsters[1].attach_column, s->attach.column);
  const float* m = s->attach.mount_point;
  float box[6] = {m[0] - 1, m[1] - 1, m[2] - 1, m[0] + 1, m[1] + 1, m[2] + 1};
  float* old_bounds = w->scene.obstacle_bounds;
  const int old_count = w->scene.obstacle_count;
  w->scene.obstacle_bounds = box;
  w->scene.obstacle_count = 1;
  world_step(&g_game.play, STEP, 0.75f);
  w->scene.obstacle_bounds = old_bounds;
  w->scene.obstacle_count = old_count;
  EXPECT_STREQ(s->graph.nodes[s->player.node].name, "Climb_Let_Go");
  EXPECT_EQ(s->moves.avoided_building, held);
  EXPECT_NE(s->moves.target_building, held);
}

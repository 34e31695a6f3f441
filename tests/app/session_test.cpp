// Game flow: the player slots of a game start, the seeds and monsters taken from a start
// record, and the front-end's scene record.
#include "app/game_record.h"
#include "app/pads.h"
#include "app/session.h"
#include "shell/profile.h"
#include "shell/profile_progress.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

class SessionTest : public ::testing::Test {
 protected:
  void SetUp() override { std::memset(&g_game, 0, sizeof g_game); }
  void TearDown() override { std::memset(&g_game, 0, sizeof g_game); }
};

TEST_F(SessionTest, PlayersAndBotsAreClampedAndStandCentred) {
  struct Case {
    int players, bots, demo;
    int want_players, want_bots;
    float x[4];
  };
  const Case cases[] = {
      {0, 0, 0, 1, 0, {0, 17, 34, 51}},
      {7, 0, 0, 4, 0, {-25.5f, -8.5f, 8.5f, 25.5f}},
      {1, -3, 0, 1, 0, {0, 17, 34, 51}},
      {2, 5, 0, 2, 1, {-8.5f, 8.5f, 25.5f, 42.5f}},
      {2, 5, 1, 2, 2, {-8.5f, 8.5f, 25.5f, 42.5f}},
  };
  for (const Case& c : cases) {
    std::memset(&g_game, 0, sizeof g_game);
    g_game.play.attract_demo = c.demo;
    g_game.play.world.reveal_slot = 2;
    g_game.play.slots[1].input.held[14] = 1;
    const int monsters[4] = {5, 6, 7, 8};
    session_setup_players(&g_game, c.players, c.bots, monsters);
    SCOPED_TRACE(testing::Message() << c.players << " players, " << c.bots << " bots, demo " << c.demo);
    EXPECT_EQ(g_game.play.world.player_count, c.want_players);
    EXPECT_EQ(g_game.play.bot_count, c.want_bots);
    EXPECT_EQ(g_game.play.world.reveal_slot, -1);
    for (int k = 0; k < 4; k++) {
      const MonsterSlot& s = g_game.play.slots[k];
      EXPECT_EQ(s.host, &g_game.play.monster_host);
      EXPECT_EQ(s.player_index, k);
      EXPECT_FLOAT_EQ(s.x, c.x[k]);
      EXPECT_FLOAT_EQ(s.y, -18.0f);
      EXPECT_FLOAT_EQ(s.heading, 180.0f);
      EXPECT_EQ(s.input.held[14], 0);
      EXPECT_EQ(s.monster_index, (k == 0 || c.players >= k + 1) ? 5 + k : -1);
    }
  }
  // Two players and one bot: the bot takes the last slot.
  const int monsters[4] = {0, 1, -1, -1};
  session_setup_players(&g_game, 2, 1, monsters);
  EXPECT_EQ(g_game.play.slots[0].bot, 0);
  EXPECT_EQ(g_game.play.slots[1].bot, 1);
  EXPECT_EQ(g_game.play.slots[0].control_kind, CONTROL_KEYBOARD);
  EXPECT_EQ(g_game.play.slots[1].control_kind, CONTROL_COMPUTER);
  // Three keyboard players: the third has no pad, so the computer plays it.
  session_setup_players(&g_game, 3, 0, monsters);
  EXPECT_EQ(g_game.play.slots[1].control_kind, CONTROL_KEYBOARD2);
  EXPECT_EQ(g_game.play.slots[2].control_kind, CONTROL_COMPUTER);
  // ... unless player 3's pad is connected.
  g_pad_mask = 1u << 2;
  session_setup_players(&g_game, 3, 0, monsters);
  g_pad_mask = 0;
  EXPECT_EQ(g_game.play.slots[2].control_kind, CONTROL_PAD);
  EXPECT_EQ(g_game.play.slots[3].control_kind, CONTROL_COMPUTER);
}

GameStartRecord start_record(int type, int players, const char* monster0) {
  GameStartRecord rec{};
  rec.type = type;
  rec.players = players;
  std::strncpy(rec.monster_name[0], monster0, GAME_START_NAME_SIZE - 1);
  std::strncpy(rec.city_name, "london", GAME_START_NAME_SIZE - 1);
  rec.start_block = 9;
  return rec;
}

TEST_F(SessionTest, StartRecordGivesSeedsMonstersAndCity) {
  const char* characters[] = {"Bruntle", "Mossica"};
  g_game.play.character_names[0] = characters[0];
  g_game.play.character_names[1] = characters[1];
  g_game.play.character_count = 2;

  // A non-demo start from a seed state of 0 draws from state 1: seed A is bits 8..23 of 16807.
  GameStartRecord rec = start_record(GAME_TYPE_CAMPAIGN, 3, "mossica");
  session_start_game(&g_game, &rec);
  EXPECT_EQ(g_game.play.world.game_seeds[0], (16807u >> 8) & 0xFFFFu);
  uint32_t state = 16807;
  uint32_t b = 0;
  while (b == 0) {
    state = (uint32_t)(((uint64_t)state * 16807u) % 2147483647u);
    b = (state >> 8) & 0xFFFFu;
  }
  EXPECT_EQ(g_game.play.world.game_seeds[1], b);
  EXPECT_EQ(g_game.play.city_index, 4);  // "London", names compared without case
  EXPECT_EQ(g_game.play.world.player_count, 3);
  // Only monster 0 is named: the other players play copies of it.
  for (int k = 0; k < 3; k++) EXPECT_EQ(g_game.play.slots[k].monster_index, 1) << k;
  EXPECT_EQ(g_game.play.slots[3].monster_index, -1);
  EXPECT_EQ(g_game.play.game_camera_flag, 1);
  EXPECT_EQ(g_game.play.debug_clip, -1);
  EXPECT_EQ(g_game.game_start.start_block, 9);
  EXPECT_EQ(g_game.play.attract_demo, 0);

  // A second start goes on with the same sequence.
  uint32_t seed_b = g_game.play.world.game_seeds[1];
  session_start_game(&g_game, &rec);
  EXPECT_NE(g_game.play.world.game_seeds[0], seed_b);
  state = (uint32_t)(((uint64_t)state * 16807u) % 2147483647u);
  EXPECT_EQ(g_game.play.world.game_seeds[0], (state >> 8) & 0xFFFFu);

  // An attract demo keeps its record's seeds, 0 included; an unknown city keeps the last one.
  // Its monster that the game data lacks plays the first character (here there is no shell
  // roster to take one from), and one line says so. There is no game data here: the city's
  // files are missing, so the game ends, and a line says that too.
  GameStartRecord demo = start_record(GAME_TYPE_ATTRACT, 1, "Nobody");
  std::strncpy(demo.city_name, "Atlantis", GAME_START_NAME_SIZE - 1);
  demo.seed_a = 0;
  demo.seed_b = 77;
  testing::internal::CaptureStdout();
  session_start_game(&g_game, &demo);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "London: the city's files are not in the game data: the game ends\n"
            "attract demo: monster Nobody not in the game data: Bruntle instead\n");
  EXPECT_EQ(g_game.end_of_game, 1);
  EXPECT_EQ(g_game.play.world.game_seeds[0], 0u);
  EXPECT_EQ(g_game.play.world.game_seeds[1], 77u);
  EXPECT_EQ(g_game.play.attract_demo, 1);
  EXPECT_EQ(g_game.play.city_index, 4);
  EXPECT_EQ(g_game.play.slots[0].monster_index, 0);
  EXPECT_EQ(g_game.play.game_camera_flag, 1);
  EXPECT_STREQ(g_game.game_start.monster_name[0], "Bruntle");
}

// A campaign start writes its players' monsters and its city into the running game's progress
// and begins the level there; other game types leave the progress alone.
TEST_F(SessionTest, CampaignStartRecordsMonstersAndCityInTheProfile) {
  const char* characters[] = {"Bruntle", "Mossica"};
  g_game.play.character_names[0] = characters[0];
  g_game.play.character_names[1] = characters[1];
  g_game.play.character_count = 2;
  profile_init_defaults(&g_game.profile);
  const int london = profile_find_city(&g_game.profile, "London");
  ASSERT_GT(london, 0);

  GameStartRecord rec = start_record(GAME_TYPE_KING_CITY, 2, "Mossica");
  std::strncpy(rec.monster_name[1], "Bruntle", GAME_START_NAME_SIZE - 1);
  session_start_game(&g_game, &rec);
  EXPECT_EQ(g_game.profile.working_b.monster_slots[0], 0);  // the defaults: slot k holds k
  EXPECT_EQ(g_game.profile.working_b.city_slot, 0);

  rec.type = GAME_TYPE_CAMPAIGN;
  rec.night = 1;
  session_start_game(&g_game, &rec);
  const ProfileProgress& b = g_game.profile.working_b;
  EXPECT_EQ(b.monster_slots[0], profile_find_monster(&g_game.profile, "Mossica"));
  EXPECT_EQ(b.monster_slots[1], profile_find_monster(&g_game.profile, "Bruntle"));
  EXPECT_EQ(b.city_slot, london);
  EXPECT_EQ(b.night, 1);
  EXPECT_EQ(b.level_word, 132u);  // a campaign level started from its beginning
  EXPECT_EQ(g_game.profile.working_a.city_slot, london);

  // A city the profile does not know begins the level in its first city.
  std::strncpy(rec.city_name, "Atlantis", GAME_START_NAME_SIZE - 1);
  session_start_game(&g_game, &rec);
  EXPECT_EQ(g_game.profile.working_b.city_slot, 0);
}

TEST_F(SessionTest, FrontEndSceneIsBlackPillarboxedEvenWithoutAShell) {
  g_game.play.world.scene.render.fog_end = 300.0f;
  EXPECT_EQ(session_enter_shell(&g_game, nullptr), -1);  // an empty archive holds no shell bundles
  EXPECT_EQ(g_game.scene, &g_game.frontend_scene);
  EXPECT_FLOAT_EQ(g_game.frontend_scene.fog_end, 1.0f);
  EXPECT_EQ(g_game.frontend_scene.pillarbox, 1);
  EXPECT_FLOAT_EQ(g_game.frontend_scene.fog_color[0], 0.0f);
  EXPECT_FLOAT_EQ(g_game.play.world.scene.render.fog_end, 300.0f);
}

}  // namespace

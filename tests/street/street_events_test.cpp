// Street-object events: the queue and its drain, effect ids and the effects an object
// remembers, and the removal that stops them.
#include "tests/street/street_fixture.h"

namespace {

// Checks what the street-object module reports through events: a queue that keeps the first 256
// and loses the rest, an id for each effect started, and a short list per object of the effects to
// stop when it goes. Starting an effect queues an event and, if its last argument is 1, puts the
// id on the object's list while there is room. Removing the object queues a stop for each id there
// and then the removed event. The fixture's events() empties the queue, so a test can call it
// first to leave just the events of the next step.
TEST(StreetEvents, ThreeHundredEventsKeep256InOrderAndPopsOf64Take64Then36ThenNothing) {
  StreetWorld w;
  w.add(FORGE_STREET_SIGN, "Sign");
  w.open();
  w.spawn("Sign", 0, 0);
  for (int k = 0; k < 300; k++) streetobj_start_effect(w.m, 0, "fx", nullptr, 0, nullptr, nullptr, -1, 0);
  EXPECT_EQ(w.m->event_count, 256);
  EXPECT_EQ(w.m->effect_id, 300) << "lost events still take their ids";
  StreetEvent out[64];
  ASSERT_EQ(streetobj_pop_events(w.m, out, 64), 64);
  for (int k = 0; k < 64; k++) EXPECT_EQ(out[k].id, k + 1);
  // 100 left after three pops of 64 from 292... take the queue down to 100 first.
  ASSERT_EQ(streetobj_pop_events(w.m, out, 64), 64);
  // 64 + 64 + 28 = 156 are gone, so 256 - 156 = 100 remain and the next id out is 157.
  ASSERT_EQ(streetobj_pop_events(w.m, out, 28), 28);
  ASSERT_EQ(w.m->event_count, 100);
  EXPECT_EQ(streetobj_pop_events(w.m, out, 64), 64);
  EXPECT_EQ(out[0].id, 157);
  EXPECT_EQ(streetobj_pop_events(w.m, out, 64), 36);
  // The last one kept; 257 to 300 were given out as ids but their events were lost.
  EXPECT_EQ(out[35].id, 256);
  EXPECT_EQ(streetobj_pop_events(w.m, out, 64), 0);
  EXPECT_EQ(streetobj_pop_events(w.m, out, 0), 0);
  EXPECT_EQ(streetobj_pop_events(w.m, nullptr, 64), 0);
}

TEST(StreetEvents, EffectEventsCarryTheirPlaceAndRememberAtMostFour) {
  StreetWorld w;
  w.add(FORGE_STREET_SIGN, "Sign");
  w.open();
  const Mat4 turned = StreetWorld::at(10, 20, 30, 90);
  ASSERT_EQ(streetobj_spawn(w.m, w.set("Sign"), PropertySet{}, &turned, -1, 0), 0);
  const Vec3 offset = vec3(1, 0, 2), at = vec3(5, 6, 7);
  // Without a name nothing starts and no id is used up: the next call still gets 1.
  EXPECT_EQ(streetobj_start_effect(w.m, 0, nullptr, nullptr, 1, &offset, nullptr, 3, 1), -1);
  EXPECT_EQ(streetobj_start_effect(w.m, 0, "a", nullptr, 1, &offset, "Node", 3, 1), 1);
  EXPECT_EQ(streetobj_start_effect(w.m, 0, "b", &at, 0, &offset, "Node", 3, 1), 2);
  EXPECT_EQ(streetobj_start_effect(w.m, 0, "c", nullptr, 0, nullptr, nullptr, -1, 0), 3);
  EXPECT_EQ(streetobj_start_effect(w.m, 0, "d", nullptr, 1, nullptr, nullptr, 0, 1), 4);
  EXPECT_EQ(streetobj_start_effect(w.m, 0, "e", nullptr, 1, nullptr, nullptr, -1, 1), 5);
  EXPECT_EQ(streetobj_start_effect(w.m, 0, "f", nullptr, 1, nullptr, nullptr, -1, 1), 6);
  // Five of the six ask to be remembered, all but c. The places go to a, b, d and e, while f still
  // gets its id and its event.
  EXPECT_EQ(w.m->remembered_count[0], 4) << "a fifth is not remembered";
  const std::vector<StreetEvent> e = w.events();
  ASSERT_EQ(e.size(), 6u);
  // Attached: the offset turned by the object's heading of 90 degrees, the node kept.
  EXPECT_EQ(e[0].flag, 1);
  // The offset (1, 0, 2) turned by 90 degrees is (0, 1, 2); added to (10, 20, 30) it gives (10,
  // 21, 32).
  EXPECT_NEAR(e[0].position[0], 10, 1e-5f);
  EXPECT_NEAR(e[0].position[1], 21, 1e-5f);
  EXPECT_NEAR(e[0].position[2], 32, 1e-5f);
  EXPECT_STREQ(e[0].node_name, "Node");
  EXPECT_EQ(e[0].node, 3);
  EXPECT_FLOAT_EQ(e[0].offset[2], 2);
  EXPECT_EQ(e[0].object, 0);
  // Not attached: at the position given, else the object's, with no node.
  EXPECT_EQ(e[1].flag, 0);
  EXPECT_FLOAT_EQ(e[1].position[0], 5);
  EXPECT_EQ(e[1].node, -1);
  EXPECT_EQ(e[1].node_name, nullptr);
  EXPECT_FLOAT_EQ(e[2].position[1], 20);
  EXPECT_EQ(e[3].node, -1) << "a node id of 0 is none";
}

TEST(StreetEvents, RemovalStopsTheRememberedEffectsOnceEachBeforeItsRemovedEvent) {
  StreetWorld w;
  w.add(FORGE_STREET_SIGN, "Sign");
  w.open();
  w.spawn("Sign", 1, 2, 3);
  const int a = streetobj_start_effect(w.m, 0, "a", nullptr, 1, nullptr, nullptr, -1, 1);
  const int b = streetobj_start_effect(w.m, 0, "b", nullptr, 1, nullptr, nullptr, -1, 1);
  // The list is now a, b, a. Stopping a has to clear both entries, or a second stop for it would
  // make four events instead of three.
  w.m->remembered[0][w.m->remembered_count[0]++] = a;  // a kept twice
  w.events();
  EXPECT_EQ(streetobj_remove(w.m, 0), 0);
  const std::vector<StreetEvent> e = w.events();
  ASSERT_EQ(e.size(), 3u);
  EXPECT_EQ(e[0].kind, STREET_EVENT_STOP_EFFECT);
  EXPECT_EQ(e[0].id, a);
  EXPECT_EQ(e[1].kind, STREET_EVENT_STOP_EFFECT);
  EXPECT_EQ(e[1].id, b);
  EXPECT_EQ(e[2].kind, STREET_EVENT_REMOVED);
  EXPECT_STREQ(e[2].name, "Sign");
  EXPECT_FLOAT_EQ(e[2].position[2], 3);
  EXPECT_EQ(w.get(0)->alive, 0);
  EXPECT_EQ(w.get(0)->moved, 1);
  // A removed object is left as it is.
  EXPECT_EQ(streetobj_remove(w.m, 0), 0);
  EXPECT_TRUE(w.events().empty());
  EXPECT_EQ(streetobj_remove(w.m, 7), -1);
}

// "TurnOffHitEffectOnDestroy" decides whether the hit effect of a blow, of the breaking blow
// or of a fall is stopped when the object goes.
TEST(StreetEvents, TurnOffHitEffectOnDestroyDecidesWhetherTheHitEffectStops) {
  const struct {
    const char* what;
    int kind;
    float num_hits;
    float z;
  } cases[] = {
      {"a first hit", FORGE_STREET_PLAIN, 2, 0},
      {"the breaking hit", FORGE_STREET_PLAIN, 1, 0},
      {"a roof item's fall", FORGE_STREET_ROOF_ITEM, 1, 20},
  };
  for (const auto& c : cases)
    for (const float turn_off : {0.0f, 1.0f}) {
      StreetWorld w;
      ForgeStreetObject o = forge_street_object_of_kind(c.kind, "Thing");
      for (auto& n : o.numbers)
        if (n.first == "NumHits") n.second = c.num_hits;
      o.numbers.push_back({"TurnOffHitEffectOnDestroy", turn_off});
      w.add(o);
      w.open();
      w.spawn("Thing", 0, 0, c.z);
      w.update(1.0f / 30.0f);
      ASSERT_EQ(w.blow(0, 10.0f, 1, "Punch", 0, -5, c.z), 1) << c.what;
      // Events are gathered in three lots, from the blow, from the 0.1 seconds after it and from
      // the removal, because the object may go by itself and send its stop early. Removing it
      // again then returns 0 and queues nothing.
      std::vector<StreetEvent> all = w.events();
      w.run(0.1f, &all);
      streetobj_remove(w.m, 0);
      for (const StreetEvent& e : w.events()) all.push_back(e);
      // Makes sure a hit effect was started; otherwise 0 stops would prove nothing when turn_off
      // is 0.
      ASSERT_GE(count_kind(all, STREET_EVENT_EFFECT, "smoke_puff"), 1) << c.what;
      EXPECT_EQ(count_kind(all, STREET_EVENT_STOP_EFFECT), (int)turn_off) << c.what << ", " << turn_off;
    }
}

TEST(StreetEvents, AFountainRemembersItsFourFountainEffectsAndItsRemovalStopsThem) {
  StreetWorld w;
  w.add(FORGE_STREET_FOUNTAIN, "Fountain");
  ForgeStreetObject dry = forge_street_object_of_kind(FORGE_STREET_FOUNTAIN, "Dry");
  // Replaces the whole list of numbers. Dry starts no fountain effect, so the four counted below
  // belong to object 0.
  dry.numbers = {{"AttachFountainFX", 0}};
  w.add(dry);
  w.open();
  w.spawn("Fountain", 0, 0);
  w.spawn("Dry", 5, 0);
  streetobj_start_effects(w.m);
  std::vector<StreetEvent> e = w.events();
  ASSERT_EQ(count_kind(e, STREET_EVENT_EFFECT, "fountain"), 4);
  for (int k = 0; k < 4; k++) {
    EXPECT_EQ(e[k].object, 0);
    EXPECT_EQ(e[k].node, k + 1);
    EXPECT_EQ(e[k].flag, 1);
  }
  streetobj_remove(w.m, 0);
  e = w.events();
  ASSERT_EQ(count_kind(e, STREET_EVENT_STOP_EFFECT), 4);
  // The first id each time; the last entry takes the place of the one stopped.
  const int order[4] = {1, 4, 3, 2};
  // The list goes from 1 2 3 4 to 4 2 3 once 1 is stopped, then to 3 2, then to 2, which gives the
  // order 1, 4, 3, 2.
  for (int k = 0; k < 4; k++) EXPECT_EQ(e[k].id, order[k]);
}

TEST(StreetEvents, TheStartEffectsOfBirdsAndKites) {
  StreetWorld w;
  w.models["billboard"] = {vec3(-5, 0, 0), vec3(5, 1, 8)};
  w.add(FORGE_STREET_BILLBOARD, "Board");
  w.add(FORGE_STREET_TWO_PART_PIECE, "BoardPiece");
  w.add(FORGE_STREET_KITE_ANCHOR, "Kite");
  w.open();
  w.spawn("Board", 1, 2, 10);
  w.part(0, "BoardPiece", 0, 2, 14);
  w.part(0, "BoardPiece", 2, 2, 14);
  const Mat4 turned = StreetWorld::at(0, 0, 0, 90);
  streetobj_spawn(w.m, w.set("Kite"), PropertySet{}, &turned, -1, 0);
  // Seeded after the spawns, so that the draws of streetobj_start_effects begin at a known place
  // and the replay below meets the same ones.
  rng_set_seed(RNG_START_STATE);
  streetobj_start_effects(w.m);
  const std::vector<StreetEvent> e = w.events();
  ASSERT_EQ(e.size(), 2u);
  EXPECT_STREQ(e[0].name, "Pigeon_walk");
  // The middle of the model's depth, 2 + (0 + 1) / 2 = 2.5; the height below is 10 + 8 = 18.
  EXPECT_FLOAT_EQ(e[0].position[1], 2.5f);
  EXPECT_FLOAT_EQ(e[0].position[2], 18.0f) << "the model's top";
  EXPECT_EQ(w.get(0)->bird_effect, e[0].id);
  // The kite's effect: attached with its offset ("zoffset" 4) along the object's axes.
  EXPECT_STREQ(e[1].name, "smoke_puff");
  EXPECT_EQ(e[1].flag, 1);
  EXPECT_FLOAT_EQ(e[1].offset[2], 4);
  EXPECT_FLOAT_EQ(e[1].position[2], 4);
  // One draw compared with -0.33, then one per piece for its swing.
  rng_set_seed(RNG_START_STATE);
  // Thrown away: this is the draw compared with -0.33. The next two are taken left to right for
  // objects 1 and 2, the pieces in the order they were hung.
  rng_next_float();
  const float first = rng_next_float(), second = rng_next_float();
  EXPECT_FLOAT_EQ(w.get(1)->swing_direction, first < 0.5f ? 1.0f : -1.0f);
  EXPECT_FLOAT_EQ(w.get(2)->swing_direction, second < 0.5f ? 1.0f : -1.0f);
}

}  // namespace

// The upgrade power-up of a block's challenge: its settings, its offer once the challenge's
// goals are met, the touch that takes it and the banner that follows.
#pragma once
#include <cstdint>

#include "data/props.h"
#include "model/math.h"

struct Challenge;

enum : int32_t {
  UPGRADE_ON_OFFER = 1,     // upgrade_update: just put on offer
  UPGRADE_BANNER_DUE = 2,   // upgrade_update: the taken upgrade's banner is due
};
constexpr float UPGRADE_TAKEN_SECONDS = 0.95f;

// Reads the "MonsterUpgrade" settings; an empty set changes nothing.
void upgrade_load(Challenge* c, PropertySet settings);
int32_t upgrade_update(Challenge* c, float dt);
// The bit taken by a touch of a sphere at `point`, 0 when nothing was taken.
int32_t upgrade_try_take(Challenge* c, Vec3 point, float radius, int32_t* owned);

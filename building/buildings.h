// The buildings of a block as the world steps them.
#pragma once

struct WorldScene;

// The per-step update of all buildings: the water surfaces first, then collapses, damage
// events, sway, debris and geometry. Nothing once the block has been left.
void buildings_update(WorldScene* scene, float dt);

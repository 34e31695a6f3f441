// Monsters hit buildings only through two script functions: a wall hit beside, in front of or
// at the monster, and a roof hit under one of its nodes.
#pragma once

struct MonsterSlot;
struct World;

// params: attack kind, lateral, forward and height offsets; factor: energy per damaging hit.
void monster_hit_building_front(MonsterSlot* slot, World* world, const float params[4], float factor);
void monster_hit_building_roof(MonsterSlot* slot, World* world, const char* node_name);
// The wall face an attack kind strikes (0 left, 1 right, 2 front).
int monster_hit_face(int kind, float heading, int mirrored);

// Which reaction a monster plays for a hit, which side of a heading a point lies on, and the
// sphere around a set of body spheres: the geometry the units' hits, the monsters' hits taken
// and the monsters' bursts share.
#pragma once

struct ModuleMonsterView;
struct Vec3;

// The game action of the reaction to a hit of that type (0..3; 4 or negative: none) for a
// monster in movement mode `mode`, hit from behind when `from_behind`: -1 when none. The push
// (three floats) tells an upward or downward hit; a landed monster (mode 4) has it halved.
int hit_reaction_index(int type, float push[3], int mode, int from_behind);
// 1 when q lies behind p for the heading a (radians; forward (-sin a, cos a)), else 0.
int side_of_heading(const float p[2], float a, const float q[2]);
// The bounding sphere of count spheres (x, y, z, radius each), grown sphere by sphere: its
// centre and radius; radius -1 (centre untouched) when there are none.
void boxes_aim_point(const float (*spheres)[4], int count, Vec3* centre, float* radius);
// The centre of a monster view's body spheres; without spheres the middle of its box (its
// position raised by 4.25 when the box is flat).
void spheres_bounding_centre(const ModuleMonsterView* monster, Vec3* centre);

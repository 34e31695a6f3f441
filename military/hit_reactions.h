// Which reaction a monster plays for a hit, and which side of a heading a point lies on: the
// answers the units' hits and the monsters' hits taken share.
#pragma once

// The game action of the reaction to a hit of that type (0..3; 4 or negative: none) for a
// monster in movement mode `mode`, hit from behind when `from_behind`: -1 when none. The push
// (three floats) tells an upward or downward hit; a landed monster (mode 4) has it halved.
int hit_reaction_index(int type, float push[3], int mode, int from_behind);
// 1 when q lies behind p for the heading a (radians; forward (-sin a, cos a)), else 0.
int side_of_heading(const float p[2], float a, const float q[2]);

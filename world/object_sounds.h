// Sounds that follow world objects: each tracked sound is moved to its object, and stopped
// (unless kept) and forgotten when the object is gone.
#pragma once

struct World;

void object_sounds_follow(World* w);

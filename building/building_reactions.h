// How some buildings react to being hit beyond their damage: an alarm building sounds its alarm,
// a school sets off its swarm of children at most every 20 seconds, and a chicken restaurant
// lets its chickens run once. The template's script name chose the kind.
#pragma once

struct World;
struct Building;

#define BUILDING_SCHOOL_PAUSE 20.0f   // seconds of world time between two swarms of a school
#define BUILDING_REACT_STRENGTH 2.5f  // weaker hits only sound the alarm

// The reactions to a hit of that strength, paced by the world's time.
void building_react_alarm(World* world, Building* building, float strength);

// What the AI module's files share among themselves: appending events, effect ids, monster
// checks and the small event writers the set-up, damage and update steps use.
#pragma once
#include "military/ai_objects.h"
#include "common/whole_number.h"

// A new event of that kind at the end of the queue (the lost-event record when it is full):
// every field zero, then actor, monster, building, effect id and value -1.
AiEvent* ai_event_push(AiManager* m, int kind);
// The event names the object in that slot (-1 none) with its serial.
void ai_event_set_actor(AiManager* m, AiEvent* e, int actor);
// The next effect id (never reused while the manager lives).
int ai_new_effect_id(AiManager* m);
// 1 when the index names a monster of this frame's list.
int ai_valid_monster(const AiManager* m, int monster);
// 1 when the index names a building of this frame's list.
int ai_valid_building(const AiManager* m, int building);
// Adds an effect id to the object's kept ids (while it keeps fewer than 32).
void ai_keep_effect(AiObject* o, int effect_id);
// A kind-0 start: the new effect id (direction (0, 1, 0)).
int ai_start_effect(AiManager* m, int actor, int monster, const char* name, Vec3 position, const char* node,
                    int value);
// A kind-0 start at the object with a new id, kept when keep is set: the id, -1 for a null name.
int ai_object_effect(AiManager* m, AiObject* o, const char* name, int keep);
// A kind-1 stop of an id that is not negative.
void ai_stop_effect(AiManager* m, int effect_id);
// A kind-2 sound played for the actor at the position.
void ai_play_sound(AiManager* m, int actor, const char* name, Vec3 position);
// The events of a boss's health bar, award and completion call.
void ai_queue_boss_bar(AiManager* m, const AiObject* o, int bar, float fraction);
void ai_queue_award(AiManager* m, const AiObject* o, int monster, int category);
void ai_queue_script_call(AiManager* m, const AiObject* o, const char* name);
// The "Levels::changeTwoTiltCameraRMH" camera event of a boss's entry.
void ai_queue_camera(AiManager* m);

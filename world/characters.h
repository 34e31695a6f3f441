// Monster characters: the characters of the game data (those with an animation bundle), their
// two bundles ("%s.cmp" with skeleton, skinned shapes, skin and cloth data, "%s_anims.cmp" with
// the clips), the spawning of a character into one of the scene's four monster rows, and the
// operations that switch the body clip and play facial clips.
#pragma once
#include <cstdint>

struct Archive;
struct Bundle;
struct WorldFiles;
struct WorldScene;

#define CHARACTER_FILE_NAME_SIZE 96

// Stores up to `capacity` character names (new allocations the caller frees) in ascending
// order regardless of letter case and returns how many: archive entries ending in
// "_anims.cmp", then loose files ending in "_anims.cmg", each name once (letter case ignored,
// spelled as first found).
int characters_list(const Archive* archive, char** out, int capacity);
// Reads and opens one of a character's bundles, labelled "Monsters" and kept by the scene
// (freed with the world); null when the file is missing, is no bundle or 8 are kept already.
Bundle* mslot_bundle_open(Archive* archive, WorldScene* scene, const char* file_name);
// Spawns the character into the next monster row, facing `heading` degrees at (x, y, 0), with
// the body clip `clip` (-1: its idle clip), and poses it: the row's index 0 to 3, or -1 when
// four rows are in use, a bundle is missing or the model bundle has no skeleton of sub-type 1.
int mslot_spawn_character(WorldFiles* files, WorldScene* scene, const char* name, int clip, float x, float y, float heading);
// Makes the animation bundle's clip of that name (a leading "000" skipped, letter case
// ignored) the body's own clip: 0, or -1 for an unusable row or a clip missing or not opening.
int mslot_set_clip(WorldScene* scene, int slot, const char* clip_name);
// The same for the body clip named "SKELETON_" + digits + suffix; with `speed` also its ground
// speed (the first node's distance in x and y over the clip, per second).
int mslot_set_clip_suffix(WorldScene* scene, int slot, const char* suffix, float* speed);
// Starts a facial clip on the head's subtree (the neck region too on the skeletons that need
// it); the head node itself follows it only with `include_head`. 0 (also without a head
// node), or -1 for an unusable row or a clip missing or not opening.
int mslot_play_face_clip(WorldScene* scene, int slot, const char* clip_name, int include_head);

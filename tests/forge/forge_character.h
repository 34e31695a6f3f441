// A monster character's two bundles, written from the format tables in either byte order:
// the model bundle "%s.cmp" (a skeleton of sub-type 1 with its pose records, one skinned
// shape of coloured boxes around the bones, a cape drawn as a static shape over cloth data,
// the skin-and-cloth data item and, when asked, the move data) and the animation bundle
// "%s_anims.cmp" (quantised clips with one track per bone).
//
//   ForgeCharacter c = forge_sample_character("Bruntle");
//   std::vector<ForgeArchiveFile> files;
//   forge_character_files(c, 0, &files);   // "Bruntle.cmp" and "Bruntle_anims.cmp"
#pragma once
#include "tests/forge/forge_archive.h"
#include "tests/forge/forge_cloth.h"
#include "tests/forge/forge_io.h"
#include "tests/forge/forge_props.h"
#include "tests/forge/forge_skeleton.h"

#include <functional>
#include <string>
#include <vector>

struct ForgeMoveGraph;

// One bone and the box drawn around it (in the bone's rest frame; no box when min equals max).
struct ForgeCharBone {
  std::string name;
  int32_t parent;
  float position[3];      // rest position relative to the parent
  float rotation[4];      // rest rotation x, y, z, w relative to the parent
  float box_min[3];
  float box_max[3];
  uint8_t color[3];
};

// One key of a clip track at a fraction (0..1) of the clip's duration.
struct ForgeCharRotationKey {
  float fraction;
  float rotation[4];
};
struct ForgeCharPositionKey {
  float fraction;
  float position[3];
};
// A bone's track; without keys of a kind the bone keeps its rest value for it.
struct ForgeCharTrack {
  std::vector<ForgeCharPositionKey> positions;
  std::vector<ForgeCharRotationKey> rotations;
};

struct ForgeCharClip {
  std::string name;
  float duration;
  std::vector<ForgeCharTrack> tracks;  // by bone; missing tracks are written empty
  int32_t extra_tracks;                // written beyond the skeleton's bones (a clip of another skeleton)
};

// The cape: a grid of cloth particles hanging from one bone, drawn by a static shape whose
// vertices lie on the particles.
struct ForgeCharCape {
  int32_t columns, rows;  // particles; 0 columns: no cape
  float top_left[3];      // model-space rest position of the first particle
  float spacing;          // along x between columns, down z between rows
  uint32_t bone;          // every particle's one influence; the top row is pinned
  uint8_t color[3];
  // Changes the cape's cloth piece before it is written (a test's own numbers); none: the cape's.
  std::function<void(ForgeClothPiece*)> edit_piece = nullptr;
};

struct ForgeCharacter {
  std::string name;                    // the file names' "%s"
  std::string skeleton_item;           // the skeleton item's name
  std::vector<ForgeCharBone> bones;
  std::vector<ForgeMirrorPair> pairs;
  std::vector<ForgeCharClip> clips;    // in item order
  ForgeCharCape cape;
  int32_t move_data;                   // 1: the sample move graph as "<name>_MONSTER_DATA"
  std::function<void(ForgeMoveGraph*)> edit_moves;  // changes the sample move graph before it is written
  // The monster's property file "<name>.bdp", named by the move data's model file name
  // "<name>.mdl"; with no sets neither is written.
  ForgeProps props;
};

ForgeBytes forge_character_model(const ForgeCharacter& c, int big_endian);
ForgeBytes forge_character_anims(const ForgeCharacter& c, int big_endian);
// The character as a model of a world bundle: the skeleton item named `model`, one static box
// per bone with a box ("<model>|<bone name>", in the bone's frame, the bone's colour) and the
// quantised clips bound to that skeleton. The big-endian form is not written for boxes.
struct ForgeBundle;
void forge_character_rigid_items(ForgeBundle* fb, const ForgeCharacter& c, const std::string& model);
// Appends "<name>.cmp", "<name>_anims.cmp" and, when it has sets, "<name>.bdp".
void forge_character_files(const ForgeCharacter& c, int big_endian, std::vector<ForgeArchiveFile>* files);

// The rest-pose model-space position of bone `index` (rest rotations applied down the chain).
void forge_character_rest_position(const ForgeCharacter& c, int index, float out[3]);
// Index of the bone of that name, or -1.
int forge_character_bone(const ForgeCharacter& c, const std::string& name);

// A bone at (x, y, z) from its parent with no rest rotation, and its box and colour (no box for
// null corners).
ForgeCharBone forge_character_box_bone(const char* name, int32_t parent, float x, float y, float z, float box_min[3],
                                       float box_max[3], uint8_t r, uint8_t g, uint8_t b);
// A clip of the character with an empty track for each of its bones.
ForgeCharClip forge_character_clip(const ForgeCharacter& c, const std::string& name, float duration);
// A track turning about one axis through the given angles, evenly spaced over the clip and
// back to the first at its end.
ForgeCharTrack forge_character_swing(int axis, const std::vector<float>& angles);
// A rotation about an axis (0 x, 1 y, 2 z) by `angle` radians.
void forge_axis_quat(int axis, float angle, float out[4]);

// The sample monster: about 16 units tall, standing on z = 0 and facing +y, with a skeleton of
// "Bip01" nodes (pelvis, spine, neck, head, arms with hands, legs with feet, a tail), each part
// a box of its own colour, a cape on the back, the move data of forge_sample_move_graph and
// the clips "idle", "walk" (0.8 s: legs swing, arms flap from near level at 0 to low at 0.5),
// "turn", "punch", "jump", "SKELETON_01_IDLE" (the idle the spawner picks), the face clips and
// "climb" (the root rises 3 over 1 s) and "mantle" (the root rises 12 and moves 8 forward over
// 1 s), in that order.
ForgeCharacter forge_sample_character(const std::string& name);
// The sample monster's property sets: "MiscData" (feet: drag on, a three-bone leg IK, drag
// scale 1, root smoothing 0.7; lift node "Helper R Hand"; not female) and "MonsterFx" (the
// sample effects for footsteps, landings and the rage).
ForgeProps forge_sample_monster_props();

// The draw lists of a game frame, filled into the world's scene before it is drawn: the
// skinned vertices of the drawn monster and cloth meshes, the effects' particle quads, the
// shadow geometry (the block's sun-occlusion grid, the decal shadows of instances with shadow
// data, the monsters' blobs), the effect shapes, the copy of the frame's view, and the HUD and
// overlay items.
#pragma once

struct GameRecord;
struct RenderCamera;

// What a frame hands the list filling.
struct FrameListsInput {
  float fade_step;            // seconds the monsters' shadows fade by this frame
  int trace;                  // print the shadow and particle lines (a traced --shot run)
  const RenderCamera* view;   // the view the frame is drawn from, copied into the game record
  int width;                  // the window's size
  int height;
};

void frame_lists_build(GameRecord* g, const FrameListsInput* in);
// The right, forward and up vectors of a view (its own basis, else those of its yaw and pitch).
void frame_view_basis(const RenderCamera* view, float right[3], float forward[3], float up[3]);

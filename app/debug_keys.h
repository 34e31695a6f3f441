// The developer's keys of a directly started game (blocks, night, fog, attack spheres,
// monsters, the game camera, debug clips, cities) and the free camera: its mouse controls every
// game frame, and its keys while no game step runs.
#pragma once

struct GameRecord;
struct RenderCamera;
struct WindowState;

#define FREE_CAMERA_SPEED 30.0f   // units per second at the start

// Acts on the keys pressed this frame, in the fixed order of the keys. 1 when the block was
// built again (or another city loaded), else 0.
int debug_keys(GameRecord* g, const WindowState* w);
// The wheel changes the speed by 1.25 per notch; a right-button drag turns the view.
void free_camera_mouse(RenderCamera* view, float* speed, const WindowState* w);
// W, S, A, D move along the view's heading, E and Q up and down, four times as fast with Shift.
void free_camera_keys(RenderCamera* view, float speed, float dt, const WindowState* w);

// The two lookup pictures of the edge smoothing, computed by the program.
//
// Area picture (160 x 560, two 8-bit channels, first row first): for a run of edge pixels,
// the shape of its two ends and the distances of one pixel to them, how much of that pixel
// the true silhouette gives to the colour across the edge (first channel) and how much of
// the neighbour across the edge it gives to the pixel's colour (second channel). Columns 0 to
// 79 hold straight runs, 80 to 159 diagonal runs; within each half, blocks of 20 x 20 texels
// are addressed by the end shapes (x by the first end, y by the second) and the texels in a
// block by the two distances. The picture has the method's usual size, whose six further
// bands of 80 rows serve multisampled variants that this program does not run: they repeat
// the first band.
//
// Search picture (64 x 16, one 8-bit channel): a search along a run fetches the edges of two
// pixels at once with bilinear weights that leave every edge readable (codes below); where it
// stops, the picture tells how many pixels, 0 to 2, to step back from the farther pixel of
// the last pair to reach the end of the run. Column = line code + 16 x direction (0 towards
// smaller coordinates, 1 towards larger), row = crossing code; value = steps x 85.
#pragma once
#include <cstdint>

#define SMAA_AREA_WIDTH 160
#define SMAA_AREA_HEIGHT 560
#define SMAA_AREA_BAND_ROWS 80
#define SMAA_AREA_CELL 20       // texels per end shape along each axis
#define SMAA_AREA_DIAGONAL_X 80 // first column of the diagonal half
#define SMAA_AREA_LINEAR_LIMIT 12  // straight runs: distances below this have a texel each
#define SMAA_SEARCH_WIDTH 64
#define SMAA_SEARCH_HEIGHT 16
#define SMAA_SEARCH_STEP_VALUE 85

// End shapes of a straight run (edge line between the pixel's row and the row across):
// 0 none, 1 a crossing edge on the far side of the line, 2 one on the pixel's side, 3 both.
// End shapes of a diagonal run: 0 the staircase just stops, 1 it goes on with one extra
// straight step that moves the line towards the stair pixels' side, 2 one that moves it
// away, 3 both (no shape).
enum {
  SMAA_END_NONE = 0,
  SMAA_END_FAR = 1,
  SMAA_END_NEAR = 2,
  SMAA_END_BOTH = 3,
};

// The distance a texel index stands for along a straight-run axis: indices below 12 are
// the distance itself, the others 12 + (index - 12)^2 (19 stands for 61).
float smaa_straight_distance(int index);

// Areas of a straight run: d1 and d2 are the pixel's distances to the run's first and last
// pixel, end1 and end2 the end shapes. out[0]: share of the pixel that takes the colour
// across the line, out[1]: share of the pixel across that takes this pixel's colour.
void smaa_area_straight(int end1, int end2, float d1, float d2, float out[2]);

// Areas of a diagonal run of stair pixels (each with edges on its two sides facing the other
// colour): out[0] the share of the stair pixel that takes the other colour, out[1] the
// share of each of its two other-colour neighbours that takes the stair pixel's colour.
void smaa_area_diagonal(int end1, int end2, float d1, float d2, float out[2]);

// Pixel steps back (0 to 2) for a search that stopped on the pair with these codes. The
// line code has bit 3 for the nearer pixel of the pair on the run's line, bit 2 for the
// farther, bits 1 and 0 for the same pixels one line over; the crossing code has the same
// bits for the crossing edges.
int smaa_search_steps(int direction, int line_code, int cross_code);

// The pictures: `area` takes 160 x 560 x 2 bytes, `search` 64 x 16 bytes.
void smaa_make_area_texture(uint8_t* area);
void smaa_make_search_texture(uint8_t* search);

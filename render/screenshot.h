// Screenshots (PNG) and raw capture frames of the current read buffer.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>

// Writes the read buffer as an RGB PNG (stored deflate blocks, no compression). The file
// is saved whole (common/save_file.h): a failed write leaves what stood under the path, a
// symbolic link's file is the one replaced, and a device or FIFO is written in place. 0, or -1
// when it cannot be written, with errno saying why.
int shot_write_png(const char* path, int width, int height);
// Appends one capture frame: width x height RGB pixels, rows from the bottom up.
// 0 when every byte was written, else -1 with errno saying why.
int shot_write_raw(FILE* file, int width, int height);

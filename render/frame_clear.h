// Until the renderer draws scenes, a frame is the renderer's clear alone: the fog/clear
// colour, or magenta when GORVATH_MAGENTA is set. The renderer's frame replaces this.
#pragma once

void render_clear_frame(int width, int height);

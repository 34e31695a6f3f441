// Ambient occlusion. Not built yet: the options are kept and the pass cannot be made.
#pragma once

void gtao_set_options(int on, float radius);  // radius taken when above 0
int gtao_init();                              // 1 when the pass is usable: 0 for now

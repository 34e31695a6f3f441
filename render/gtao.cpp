#include "render/gtao.h"

static int g_gtao_on = 0;
static float g_gtao_radius = 4.0f;

void gtao_set_options(int on, float radius) {
  g_gtao_on = on != 0;
  if (radius > 0.0f) g_gtao_radius = radius;
}

int gtao_init() { return 0; }

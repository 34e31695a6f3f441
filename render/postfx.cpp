#include "render/postfx.h"

static int g_msaa_request = 0;
static int g_smaa_preset = 0;

void postfx_set_options(int msaa, int smaa) {
  g_msaa_request = msaa;
  g_smaa_preset = smaa < 0 ? 0 : smaa > 4 ? 4 : smaa;
}

int postfx_max_samples() { return 0; }

int postfx_smaa_supported() { return 0; }

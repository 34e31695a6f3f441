// Post effects (MSAA and SMAA). Not built yet: the options are kept, but no multisample
// target and no SMAA can be made, so the graphics settings report them unsupported.
#pragma once

void postfx_set_options(int msaa, int smaa);  // stores the request and the preset (0..4)
int postfx_max_samples();                     // usable multisample count: 0 for now
int postfx_smaa_supported();                  // 0 for now

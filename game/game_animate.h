// The main loop's animation pass of a running game, once per frame with its animation time:
// the modules' objects shown, hidden and placed through the attachments, then every instance
// posed (instances_update unforced, which moves a monster's draw items with the sway of the
// building it stands on).
#pragma once

struct Game;

// The cloth clock after the pass (see instances_update).
float instances_animate(Game* g, double time);
// The forced pass of a monster that joins a block whose modules are up (the hidden monster made
// at the end of block set-up): the modules' objects get their instances, then every instance
// takes its pose at time 0 and every draw item is refreshed. Returns the cloth clock.
float instances_update_attached(Game* g);

// Campaign progress of the player profile: beginning, ending and committing levels,
// and the unlock rules for hidden monsters and cities.
#pragma once
#include "shell/profile.h"

int profile_begin_level(PlayerProfile* p, int city, int night, int start_block);
int profile_end_level(PlayerProfile* p, uint32_t result_word, int32_t level_value, int start_block, int complete);
void profile_campaign_advance(PlayerProfile* p);
void profile_reset_player_values(PlayerProfile* p);
void profile_sync_progress(PlayerProfile* p);
void profile_revert_progress(PlayerProfile* p);
void progress_merge(ProfileProgress* dst, const ProfileProgress* src, int keep_header);
int profile_unlock_by_upgrades(PlayerProfile* p);
int profile_unlock_secret_monster(PlayerProfile* p);
void profile_merge_current(PlayerProfile* p, int keep_header);
void profile_mark_saved(PlayerProfile* p);

/*
 * Passes each player hold point to HoldAtNamedPoint under VELMI_PLAYER_HOLD.
 */
#include "player/app/test_hold.h"

#include "common/test_hold.h"

void HoldPlayerAtTestPoint(const char* point) { HoldAtNamedPoint("VELMI_PLAYER_HOLD", point); }

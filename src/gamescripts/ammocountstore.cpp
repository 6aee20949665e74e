/*
 * Holds the single program-wide count, zero before any Reset call.
 */
#include "gamescripts/ammocountstore.h"

int32_t AmmoCountStore::s_nMmg = 0;

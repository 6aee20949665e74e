// Holds only what start-up and the level and frame loops call so far.
#include "gfx/weathermanager.h"

void WeatherManager::InitClass() {}
void WeatherManager::Reset() {}
void WeatherManager::Shutdown() {}

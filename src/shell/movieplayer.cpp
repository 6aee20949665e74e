// Holds only what start-up and the level and frame loops call so far.
#include "shell/movieplayer.h"

void CMoviePlayer::InitClass() {}

// Holds only what start-up and the level loader call so far.
#include "shell/movieplayer.h"

void CMoviePlayer::InitClass() {}

void CMoviePlayer::SetMovieFilename(const char* name) { m_name = name ? name : ""; }

void CMoviePlayer::PlayMovie(void* /*memory*/, int /*size*/, Callback /*callback*/) {}

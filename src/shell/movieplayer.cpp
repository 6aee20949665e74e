// Holds only what start-up and the level loader call so far.
#include "shell/movieplayer.h"

void CMoviePlayer::InitClass() {}

void CMoviePlayer::SetMovieFilename(const char* name) { m_name = name ? name : ""; }

namespace {
CMoviePlayer::PlayObserver s_playObserver = nullptr;
}  // namespace

void CMoviePlayer::SetPlayObserver(PlayObserver observer) { s_playObserver = observer; }

void CMoviePlayer::PlayMovie(void* /*memory*/, int size, Callback /*callback*/) {
  if (s_playObserver) s_playObserver(*this, size);
}

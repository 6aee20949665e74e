// Holds only what start-up and the level and frame loops call so far.
#include "shell/subtitlehandler.h"

void SubtitleHandler::UpdateSubtitles(float /*dt*/) {}
void SubtitleHandler::Draw() {}
void SubtitleHandler::RestartSubtitles() {}
void SubtitleHandler::ShutdownSubtitles() {}

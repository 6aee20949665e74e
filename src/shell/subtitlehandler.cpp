// Holds only what start-up, the level loader, the level and frame loops and the scripted gags
// call so far.
#include "shell/subtitlehandler.h"

uint32_t SubtitleHandler::s_shown = 0;

void SubtitleHandler::StartupSubtitles() { s_shown = 0; }
void SubtitleHandler::UpdateSubtitles(float /*dt*/) {}
void SubtitleHandler::Draw() {}
void SubtitleHandler::RestartSubtitles() { s_shown = 0; }
void SubtitleHandler::ShutdownSubtitles() { s_shown = 0; }
void SubtitleHandler::DisplaySubtitle(uint32_t aliasKey) { s_shown = aliasKey; }
void SubtitleHandler::KillCurrentSubtitles() { s_shown = 0; }

#pragma once
// One frame of a running level: input, scripts, simulation, effects, sound and UI in a fixed
// order, the drawing, the periodic tasks and the wait for the vertical retrace.

#include <cstdint>

#include "display/viewport.h"
#include "gamerecords/loophooks.h"

class CCamera;
class CDrawContext;
class CStaticScreen;

extern float g_frameDel;  // time step of the coming frame in ticks (1 tick = 1/59.94 s)
extern int32_t g_logicalFrameNum;
extern float g_GameTicks;
extern int32_t g_LoopState;
extern int32_t g_bGameLoopDrawNeedsWait;
extern CViewport* g_viewport;
extern CViewport g_globalViewport;
extern CViewport g_mpViewports[12];
extern CCamera* g_pCamera;
extern float g_countTickPlayDemoMovie;
extern float g_autoPlayDemoMovie;
extern float g_mpTimeLimit;  // remaining round time in ticks; -1 after expiry; 0 or less: none
extern int32_t g_bMPEndLevel;
extern int32_t g_bBeginMPEndGameFadeOut;
extern float g_MPShowScoreTimer;
extern int32_t g_bDrawHUD;
extern CDrawContext* g_pDrawContext;  // the 3D draw context of the level (display/drawcontextqelgl.h)

void Gameloop_Update(CStaticScreen* screen);
void Gameloop_Draw(float dt);
void WaitScreen();
void ClearTimer();
int32_t Gameloop_QueryState();
int32_t GetFrameCount();
// Gives the modules below the loop its frame count and state (gamerecords/loophooks.h); InitCORE
// does it with the other hooks.
void InstallGameLoopHooks();
// Seconds of simulated time since the level started.
float GetGameTime();
CCamera* GetGlobalCamera();
void PlayDemoMovie_Reset();
void PlayDemoMovie_Update(float dt, CStaticScreen* screen);
void GameLoop_DrawViewportGap();

// The multiplayer round clock of one simulated frame: counts g_mpTimeLimit down, gives the
// warnings at 61, 31, 11 and 6 seconds left (one state per frame) and ends the round at 0.
void GameLoop_UpdateMPClock(float dt);
// Back to no warning given; at every round start, so that every round gets its warnings.
void GameLoop_ResetClockWarnings();
// The warnings given this round: 0 none, up to 4 (the 6-second one).
int GameLoop_GetClockWarningState();

// Holds only what start-up and the level and frame loops call so far: the loading pipeline
// (string tables, sound, the level's resource stream and its fix-up phases, the world, the
// movies) is not built yet. The load makes the level's 3D draw context and selects nothing
// further; the level plays with what the stand-in subsystems hold.
#include "game_logic/frameloop.h"
#include "game_logic/gameloop.h"
#include "game_logic/gameloop_host.h"
#include "gfx/screenqelgl.h"
#include "shell/staticscreen.h"

void Gameloop_LoadLevel(CStaticScreen* /*screen*/) {
  GameLoop_Step("Gameloop_LoadLevel");
  if (!g_pDrawContext) {
    g_pDrawContext = CScreenQelGL::NewDrawContext(GetGlobalCamera(), g_mpViewports[0]);
  }
}

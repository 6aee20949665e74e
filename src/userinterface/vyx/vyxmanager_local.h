#pragma once
// The game's owner of the movie runtime: it lends the runtime its heap, starts, advances, draws
// and stops it, and is the switchboard through which the movies talk to the game. Commands and
// variable requests arrive by name and are looked up by the CRC-32 of the name in two tables the
// game's handlers fill; the tables live for the whole program and outlast every shut-down.

#include <cstdint>
#include <map>

#include "corelib/filesys.h"
#include "userinterface/vyx/urlcodec.h"

class CDrawContext;
namespace QelGL {
class ViewPort;
}

using VyxFSCommandHandler = void (*)(URLDecoder& arguments);
using VyxLoadVariablesHandler = URLEncoder (*)(URLDecoder& request);
using VyxGetExternVariableHandler = URLEncoder (*)(const char* name);
using VyxSetExternVariableHandler = void (*)(const char* name, const char* value);

class CVyxManager {
 public:
  // The movies' stage in pixels.
  static constexpr int kStageWidth = 854;
  static constexpr int kStageHeight = 480;
  // An update in this many asks the script engine for a partial collection.
  static constexpr unsigned kUpdatesPerCollection = 1000;

  // Chooses the UI heap before Initialize: null memory means the general heap; otherwise the
  // block is cleared and becomes a memory class of its own ("Vyx heap", alignment 128). With no
  // class id free, or a block the memory manager refuses, the general heap is used (debug print).
  static void SetupSpecificVyxHeap(void* memory, int size);
  // From the UI heap, else 128-aligned from the general heap; null when neither has room.
  static void* VyxMemAlloc(unsigned size);
  static void VyxMemFree(void* block);

  // Brings the runtime up over the screen's orthographic view and opens the movie archive.
  // False when the runtime or the platform layer could not start (nothing is left running).
  static bool Initialize();
  static void Shutdown();
  static void Update(unsigned milliseconds);
  // Draws the movies centred on the screen through the draw context's viewport.
  static void Render(CDrawContext* context);
  static void SetViewForVyx(QelGL::ViewPort* viewport, float x, float y);
  // The graphics library's viewport of a draw context; null for none or a context of another kind.
  static QelGL::ViewPort* ViewPortOf(CDrawContext* context);
  static void LoadScreen(const char* movie, const char* level);
  static float GetScreenWidthScale();
  static float GetScreenHeightScale();

  // A name already registered keeps its first handler; unregistering an absent name does nothing.
  static void RegisterFSCommandHandler(int crc, VyxFSCommandHandler handler);
  static void UnregisterFSCommandHandler(int crc);
  static void RegisterLoadVariablesHandler(int crc, VyxLoadVariablesHandler handler);
  static void UnregisterLoadVariablesHandler(int crc);
  // One of each; a later call replaces it.
  static void RegisterGetExternVariableHandler(VyxGetExternVariableHandler handler);
  static void RegisterSetExternVariableHandler(VyxSetExternVariableHandler handler);

  // The runtime's slots 12, 13, 16 and 15. The texts answered by 13 and 16 come from slot 0 and
  // the runtime frees them through slot 1; 13 answers null for a request nobody serves.
  static void FSCommandHookup(const char* command, const char* arguments);
  static char* LoadVariablesHookup(const char* url);
  static const char* GetExternalVariableHookup(const char* name);
  static void SetExternalVariableHookup(const char* name, const char* value);

  // The memory class of the UI heap; 0 for the general heap.
  static int ms_iVyxMemClass;
  static std::map<int, VyxFSCommandHandler> ms_VyxFSCommandsMap;
  static std::map<int, VyxLoadVariablesHandler> ms_VyxLoadVariablesMap;
  static VyxGetExternVariableHandler m_pGetExternVariableHandler;
  static VyxSetExternVariableHandler m_pSetExternVariableHandler;
  static int m_iCurrentVyxWidth;
  static int m_iCurrentVyxHeight;
  // Where the stage's corner lies on the screen; set by every Render.
  static float m_fCurrentVyxXOffset;
  static float m_fCurrentVyxYOffset;
  static unsigned ms_uUpdateCount;
};

// The movie archive opened by Initialize; null while none is open.
extern FILEHANDLE g_iVyxManagerBigHandle;

// Holds only what the UI movie materials need so far: the graphics variables the UI models link
// against by name.
#include "uimovie/vyxvantfontmanager.h"

#include "corelib/sysprint.h"
#include "gfxlib/dynamicloader.h"
#include "gfxlib/rendermethod.h"

namespace {

// The colour transform of the rendering unit being drawn; the UI models' materials read them.
float s_colourModulator[4] = {1, 1, 1, 1};
float s_colourTranslate[4] = {0, 0, 0, 0};

struct UiRenderMethod {
  const char* variable;
  const char* method;
};
constexpr UiRenderMethod kUiRenderMethods[] = {
    {"rm_GouraudVyx", "GouraudVyx"},
    {"rm_TextureVyx", "TextureVyx"},
};

}  // namespace

void CVyxVantFontManager::InitializeFontsRF() {
  QelGL::DynamicLoader::RegisterVar("ColourModulator", s_colourModulator);
  QelGL::DynamicLoader::RegisterVar("ColourTranslate", s_colourTranslate);
  for (const UiRenderMethod& m : kUiRenderMethods) {
    QelGL::RenderMethod* method = QelGL::RenderMethod::Find(m.method);
    if (!method) {
      SysPrintMsg("CVyxVantFontManager: the render method %s is not linked; %s stays unregistered\n", m.method,
                  m.variable);
      continue;
    }
    QelGL::DynamicLoader::RegisterVar(m.variable, method);
  }
  for (float& c : s_colourModulator) c = 1.0f;
}

void CVyxVantFontManager::Shutdown() {
  QelGL::DynamicLoader::UnRegisterVar("ColourModulator");
  QelGL::DynamicLoader::UnRegisterVar("ColourTranslate");
  for (const UiRenderMethod& m : kUiRenderMethods) QelGL::DynamicLoader::UnRegisterVar(m.variable);
}

// Holds only what the UI movie materials need so far: the graphics variables the UI models link
// against by name.
#pragma once

class CVyxVantFontManager {
 public:
  // Registers "ColourModulator" and "ColourTranslate" (four floats each, R, G, B, A; the
  // modulator set to (1, 1, 1, 1)) and the two UI render methods as "rm_GouraudVyx" and
  // "rm_TextureVyx". A render method the program does not link is left unregistered, with a
  // debug print.
  static void InitializeFontsRF();
  // Unregisters all four names.
  static void Shutdown();
};

// Holds only what the game-data reader calls so far of the HUD layout and vehicle handlers: each
// ignores its element (and the content). The HUD and vehicle code replace them with their own.
#include "loading/xml/xmlgamecallbacks.h"

int Xml::HudHandler::m_getHUDType = 0;
int Xml::HudHandler::ElementStart(const GameParser&, unsigned, const char*, const char**) { return 0; }
int Xml::HudHandler::ElementEnd(const GameParser&, unsigned, const char*) { return 0; }

int Xml::VehicleHandler::ElementStart(const GameParser&, unsigned, const char*, const char**) { return 0; }
int Xml::VehicleHandler::ElementEnd(const GameParser&, unsigned, const char*) { return 0; }

// Holds only what the game-data reader calls so far of the vehicle handler: it ignores its
// element (and the content). The vehicle code replaces it with its own.
#include "loading/xml/xmlgamecallbacks.h"

int Xml::VehicleHandler::ElementStart(const GameParser&, unsigned, const char*, const char**) { return 0; }
int Xml::VehicleHandler::ElementEnd(const GameParser&, unsigned, const char*) { return 0; }

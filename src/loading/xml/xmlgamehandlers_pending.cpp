// Handlers of game-data elements whose owners are not written yet: each ignores its element (and
// the content). They are weak, so an owner's own definitions replace them; an owner that writes
// its handler deletes its two lines here, so the linker cannot keep the placeholder instead.
#include "loading/xml/xmlgamecallbacks.h"

#define XML_PENDING_GAME_HANDLER(Handler)                                                                        \
  __attribute__((weak)) int Xml::Handler::ElementStart(const GameParser&, unsigned, const char*, const char**) { \
    return 0;                                                                                                    \
  }                                                                                                              \
  __attribute__((weak)) int Xml::Handler::ElementEnd(const GameParser&, unsigned, const char*) { return 0; }

XML_PENDING_GAME_HANDLER(HudHandler)
XML_PENDING_GAME_HANDLER(CompStreamDataHandler)
XML_PENDING_GAME_HANDLER(VehicleHandler)

#include "loading/xml/xmlgamecallbacks.h"

using namespace Xml;

// CRC-32 of each element's upper-cased name.
const GameCallback g_XmlGameCallbacks[] = {
    {0x6DBE0EA3, &LevelHandler::ElementStart, &LevelHandler::ElementEnd},
    {0x15BEDC38, &GameHandler::ElementStart, &GameHandler::ElementEnd},
    {0x469A87AA, &GameVersionHandler::ElementStart, &GameVersionHandler::ElementEnd},
    {0x73D7421D, &PhysKitHandler::ElementStart, &PhysKitHandler::ElementEnd},
    {0x37B529F2, &HudHandler::ElementStart, &HudHandler::ElementEnd},
    {0xF0C204F2, &StringTableHandler::ElementStart, &StringTableHandler::ElementEnd},
    {0x24C51A9C, &VehicleHandler::ElementStart, &VehicleHandler::ElementEnd},
    {0x020483E7, &CompStreamDataHandler::ElementStart, &CompStreamDataHandler::ElementEnd},
    {0xB8B89A51, &MapCycleHandler::ElementStart, &MapCycleHandler::ElementEnd},
    {0x63251841, &MultiPlayerUIHandler::ElementStart, &MultiPlayerUIHandler::ElementEnd},
    {0, nullptr, nullptr},
};

// A HUD layout document over arbitrary text: the game parser hands its elements to the layout
// reader, which builds them into a display of the HUD type the first input byte picks; the
// objects built are then placed once, and everything goes before the next input.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_seeds.h"
#include "game_logic/startup.h"
#include "loading/xml/gameparser.h"
#include "userinterface/headsupdisplay.h"
#include "userinterface/hudhandler.h"

namespace {

// Names whose CRC-32 are the group of HUD type 3 and the animation an animated sprite starts with.
constexpr const char* kGroup3 = "HUDTYPE3_IIOOIMMGEOAE";
constexpr const char* kStartAnimation = "startAnim_acaeaeaaggee";

std::string Seed(uint8_t type, const std::string& body) { return std::string(1, char(type)) + body; }

}  // namespace

// Seeds: every element kind with its attributes, both alignment encodings and links, a group
// of another HUD type around an animated sprite, colours in and out of their tables, unknown
// elements, and a document that breaks off inside an animation.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const char* folder = fuzzseeds::Folder();
  if (!folder) return 0;
  fuzzseeds::Write(
      folder, "elements",
      Seed(0, R"(<HUD><BITMAP NAME="sheet"/><BITMAPELEMENT NAME="piece" PARENT="sheet" STARTX="1" ENDX="9" ENDY="4"/>)"
              R"(<SPRITE NAME="a" TEXTURE="piece" LOCX="3" LOCY="-2" WIDTH="10" HEIGHT="5" RED="300" SHOW="0")"
              R"( ALIGNMENT="vb hr" STATICCAMMODE="1"/><TEXT NAME="t" FONTNAME="f" DATALINK="d" LINK="a")"
              R"( ALIGNMENT="vbi hri"/><RICHTEXT NAME="r" ICONWIDTH="8" LINK="t" VERT_TOP="1"/>)"
              R"(<DYNCROSSHAIR NAME="c" WIDTH="8" HEIGHT="2" RADIUS="4" MAXRADIUS="20" ALIGNMENT="vc hc"/>)"
              R"(<LINK PARENT="a" CHILD="c" LOCX="0.01" INSERTBEFORE="t" ALIGNMENT="vt hli"/>)"
              R"(<LINK PARENT="c" CHILD="a"/><PROGRESSMETER/></HUD>)"));
  fuzzseeds::Write(
      folder, "groups",
      Seed(3, std::string("<HUD><") + kGroup3 + R"(><ANIMSPRITE NAME="s"><ANIMATION NAME=")" + kStartAnimation +
                  R"("><SPRITESHOWANIMKEY STARTTIME="2" DURATION="3" SHOW="1" LOOPING="1"/>)"
                  R"(<SPRITETRANSITIONTOCOLORANIMKEY DURATION="4" ALPHA="0"/></ANIMATION>)"
                  R"(<ANIMSPRITE NAME="inner"/></ANIMSPRITE></)" +
                  kGroup3 + R"(><NEW><SPRITE NAME="gone"/></NEW></HUD>)"));
  fuzzseeds::Write(folder, "colours",
                   Seed(0, R"(<HUD><TEAMCOLOR RED="1"/><TEAMCOLOR TEAM="7"/><PLAYERCOLOR INDEX="3" BLUE="9"/>)"
                           R"(<PLAYERCOLOR INDEX="-2"/></HUD>)"));
  fuzzseeds::Write(folder, "broken", Seed(0, R"(<HUD><ANIMSPRITE NAME="x"><ANIMATION NAME="y"><SPRITESHOWANIMKEY)"));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1 << 16)) return 0;
  static const bool ready = (InstallXmlGameCallbacks(), true);
  fuzzseeds::RequireSetUp(ready, "hud_layout");
  CHeadsUpDisplay display;
  CHeadsUpDisplay::ms_pActiveHUD = &display;
  Xml::HudHandler::m_getHUDType = data[0] % 6;
  Xml::BufferReader(reinterpret_cast<const char*>(data + 1), int(size - 1), Xml::PARSE_FINAL);
  // A document that broke off leaves its open elements to the next one.
  constexpr char kEmpty[] = "<HUD/>";
  Xml::BufferReader(kEmpty, int(sizeof kEmpty - 1), Xml::PARSE_FINAL);
  display.GetHudManager().Update(1.0f, nullptr);
  display.GetHudManager().ClearObjects();
  CHeadsUpDisplay::ClearSprites();
  return 0;
}

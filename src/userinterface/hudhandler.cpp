// The HUD art and layout reader: groups select the elements of one HUD type, every element of
// the catalogue reads its attributes and runs its steps in order.
#include "userinterface/hudhandler.h"

#include <array>
#include <cstring>
#include <memory>
#include <variant>
#include <vector>

#include "corelib/color.h"
#include "corelib/crc32.h"
#include "corelib/math_vector.h"
#include "corelib/sysprint.h"
#include "game_logic/mputilities.h"
#include "gamerecords/gamesettings.h"
#include "gfx/sprite.h"
#include "system/formatstring.h"
#include "userinterface/arcmeter_local.h"
#include "userinterface/buddystatus_local.h"
#include "userinterface/classindicator_local.h"
#include "userinterface/commandicon_local.h"
#include "userinterface/compass.h"
#include "userinterface/demochargemeter.h"
#include "userinterface/dpadmenu.h"
#include "userinterface/fontmanager.h"
#include "userinterface/fontobject.h"
#include "userinterface/headsupdisplay.h"
#include "userinterface/healthmeter_local.h"
#include "userinterface/hitindicator.h"
#include "userinterface/hudbombtimer.h"
#include "userinterface/hudbombtimerfactory.h"
#include "userinterface/hudelements.h"
#include "userinterface/hudfragcounter.h"
#include "userinterface/hudmanager.h"
#include "userinterface/hudranking.h"
#include "userinterface/hudspecialtextobject.h"
#include "userinterface/hudtextdisplay_local.h"
#include "userinterface/hudtimer_local.h"
#include "userinterface/nemesiscard_local.h"
#include "userinterface/objectivemeter.h"
#include "userinterface/overheatmeter_local.h"
#include "userinterface/rallymeter.h"
#include "userinterface/richtextobject.h"
#include "userinterface/spriteobject.h"
#include "userinterface/stanceindicator_local.h"
#include "userinterface/stopwatchtimer.h"

namespace Xml::HudHandler {

// The HUD type being built. ElementStart compares it with m_curHUDType and passes over elements of
// other types, bitmaps excepted. At 0 it matches elements that stand outside the groups and none
// inside them, since the groups carry types 1 to 5.
int m_getHUDType = 0;
// Type of the group being read, 0 outside one. It holds a single value, not a stack: the end of a
// group sets 0, so a group nested in another would leave the rest of the outer one at type 0.
int m_curHUDType = 0;
// The sprite between its start and end element. Until CloseAnimSprite hands it to the display it
// belongs to this reader. It points at a LayoutAnimSprite, the only class OpenAnimSprite makes,
// and the cast in CloseAnimation depends on that.
hud::AnimatedSpriteObject* m_pCurAnimSprite = nullptr;
// The animation between its start and end element, owned by this reader until CloseAnimation lets
// the open sprite adopt it.
hud::SpriteAnimation* m_pCurSpriteAnimation = nullptr;
// This and the three pointers below mark the meter whose element is open, so that a bar read
// inside it finds its owner. They own nothing: the meters are registered with the display by their
// own rows, and closing an element only clears the pointer.
hud::HealthMeter* m_pCurHealthMeter = nullptr;
hud::OverheatMeter* m_pCurOverheatMeter = nullptr;
hud::RallyMeter* m_pCurRallyMeter = nullptr;
hud::DemoChargeMeter* m_pCurDemoChargeMeter = nullptr;

namespace {

// ---- Attributes.

// Everything an element may read, with the defaults of most elements.
struct Attributes {
  // Text fields default to empty text and not to null, because steps test the first character and
  // hash the text without a null check.
  const char* name = "";
  const char* parent = "";
  const char* child = "";
  const char* insertBefore = "";
  const char* link = "";
  const char* texture = "";
  const char* fontName = "";
  const char* dataLink = "";
  float locX = 0.0f;
  float locY = 0.0f;
  int width = 0;
  int height = 0;
  int fontSize = 16;
  int iconWidth = 0;
  int iconHeight = 0;
  int red = 255;
  int green = 255;
  int blue = 255;
  int alpha = 255;
  bool show = true;
  bool staticCamMode = false;
  float startTime = 0.0f;
  float duration = 0.0f;
  bool looping = false;
  float radius = 0.0f;
  float maxRadius = 0.0f;
  int team = 0;
  int index = 0;
  int startX = 0;
  int startY = 0;
  int endX = 0;
  int endY = 0;
  int textureWidth = 0;
  int textureHeight = 0;
  float fontLocX = 0.0f;
  float fontLocY = 0.0f;
  const char* timerBack = "";
  const char* timerHand = "";
  float timerOffsetX = 0.0f;
  float timerOffsetY = 0.0f;
  bool animate = true;
  bool sound = true;
  float direction = 1.0f;
  bool arc = false;
  bool flipHorizontal = false;
  bool flipVertical = false;
  float thetaStart = 0.0f;
  float thetaEnd = 0.0f;
  float thickness = 0.0f;
  int ticks = 0;
  const char* stanceStand = "";
  const char* stanceCrouch = "";
  const char* stanceProne = "";
  const char* classNames[5] = {"", "", "", "", ""};
  float offsetX = 0.0f;
  float offsetY = 0.0f;
};

// Elements whose defaults differ from the common ones.
constexpr Attributes kCommonDefaults{};
// For SPRITESHOWANIMKEY, where a key that does not give SHOW hides its sprite; a SPRITE without
// SHOW stays visible.
constexpr Attributes kHiddenByDefault{.show = false};
// A TEAMCOLOR without TEAM sets the colour of team 1.
constexpr Attributes kTeamOne{.team = 1};
// A BOMBTIMER without TEAM gets -1, which BombTimerTeam refuses without a print, unlike a wrong
// number.
constexpr Attributes kNoTeam{.team = -1};

// One bit per attribute (the colour channels share theirs with their element's reading).
enum : uint64_t {
  // Bits 0 to 60 are taken, so the masks need the full 64-bit type and the ull suffix. A new
  // attribute needs a free bit here, a field in Attributes and a row in kAttributes; a bit without
  // a row is accepted in a mask but reads nothing.
  kName = 1ull << 0,
  kParent = 1ull << 1,
  kChild = 1ull << 2,
  kInsertBefore = 1ull << 3,
  kLink = 1ull << 4,
  kTexture = 1ull << 5,
  kFontName = 1ull << 6,
  kDataLink = 1ull << 7,
  kLocX = 1ull << 8,
  kLocY = 1ull << 9,
  kWidth = 1ull << 10,
  kHeight = 1ull << 11,
  kFontSize = 1ull << 12,
  kIconWidth = 1ull << 13,
  kIconHeight = 1ull << 14,
  kRed = 1ull << 15,
  kGreen = 1ull << 16,
  kBlue = 1ull << 17,
  kAlpha = 1ull << 18,
  kShow = 1ull << 19,
  kStaticCamMode = 1ull << 20,
  kStartTime = 1ull << 21,
  kDuration = 1ull << 22,
  kLooping = 1ull << 23,
  kRadius = 1ull << 24,
  kMaxRadius = 1ull << 25,
  kTeam = 1ull << 26,
  kIndex = 1ull << 27,
  kStartX = 1ull << 28,
  kStartY = 1ull << 29,
  kEndX = 1ull << 30,
  kEndY = 1ull << 31,
  // The alignment attributes are read by GetAlignFlags; the bit only documents the reading.
  kAlignment = 1ull << 32,
  kTextureWidth = 1ull << 33,
  kTextureHeight = 1ull << 34,
  kFontLocX = 1ull << 35,
  kFontLocY = 1ull << 36,
  kTimerBack = 1ull << 37,
  kTimerHand = 1ull << 38,
  kTimerOffsetX = 1ull << 39,
  kTimerOffsetY = 1ull << 40,
  kAnimate = 1ull << 41,
  kSound = 1ull << 42,
  kDirection = 1ull << 43,
  kArc = 1ull << 44,
  kFlipHorizontal = 1ull << 45,
  kFlipVertical = 1ull << 46,
  kThetaStart = 1ull << 47,
  kThetaEnd = 1ull << 48,
  kThickness = 1ull << 49,
  kTicks = 1ull << 50,
  kStanceStand = 1ull << 51,
  kStanceCrouch = 1ull << 52,
  kStanceProne = 1ull << 53,
  kClassSoldier = 1ull << 54,
  kClassSniper = 1ull << 55,
  kClassHeavy = 1ull << 56,
  kClassRifleman = 1ull << 57,
  kClassGeneral = 1ull << 58,
  kOffsetX = 1ull << 59,
  kOffsetY = 1ull << 60,

  // Combined masks for the catalogue. Rows that name kRGB without kAlpha leave alpha at its
  // default of 255.
  kRGB = kRed | kGreen | kBlue,
  kColour = kRGB | kAlpha,
  kLoc = kLocX | kLocY,
  kSize = kWidth | kHeight,
  kFont = kFontName | kFontSize,
  kFontLoc = kFontLocX | kFontLocY,
  // The two bar masks differ by the shape attributes: rows with kMeterBar also run BarShape, rows
  // with kPlainBar do not, so ARC, the flips and the angles have no effect on a plain bar.
  kPlainBar = kName | kTexture | kLoc | kSize | kDirection | kAlignment,
  kMeterBar = kPlainBar | kArc | kFlipHorizontal | kFlipVertical | kRadius | kThetaStart | kThetaEnd | kThickness,
  kStanceNames = kStanceStand | kStanceCrouch | kStanceProne,
  kClassNames = kClassSoldier | kClassSniper | kClassHeavy | kClassRifleman | kClassGeneral,
};

using Field = std::variant<const char * Attributes::*, int Attributes::*, float Attributes::*, bool Attributes::*>;

// Joins a mask bit, the key looked up in the element and the member that takes the value. The
// member's type also chooses the parser query, so changing a field's type in Attributes changes
// how its text is read.
struct AttributeRow {
  uint64_t bit;
  unsigned key;  // CRC-32 of the upper-cased attribute name
  Field field;
};

// Two groups of bits have no row here on purpose: the class icon names, which go into an array and
// have their own table below, and kAlignment, which GetAlignFlags reads straight from the
// attribute list.
const AttributeRow kAttributes[] = {
    {kName, 0x68B693B2, &Attributes::name},
    {kParent, 0xCD76A7C9, &Attributes::parent},
    {kChild, 0xD5E79699, &Attributes::child},
    {kInsertBefore, 0xCD9F0070, &Attributes::insertBefore},
    {kLink, 0x00397445, &Attributes::link},
    {kTexture, 0xBD23F368, &Attributes::texture},
    {kFontName, 0x89A05F2A, &Attributes::fontName},
    {kDataLink, 0xF978FDF2, &Attributes::dataLink},
    {kLocX, 0x35A43764, &Attributes::locX},
    {kLocY, 0x42A307F2, &Attributes::locY},
    {kWidth, 0x7B4E879F, &Attributes::width},
    {kHeight, 0x05B52289, &Attributes::height},
    {kFontSize, 0x20430546, &Attributes::fontSize},
    {kIconWidth, 0x09577AF2, &Attributes::iconWidth},
    {kIconHeight, 0x36C42691, &Attributes::iconHeight},
    {kRed, 0x6CC61D05, &Attributes::red},
    {kGreen, 0x27CE2C91, &Attributes::green},
    {kBlue, 0xA8A32700, &Attributes::blue},
    {kAlpha, 0x27B4FBDA, &Attributes::alpha},
    {kShow, 0x049B34B5, &Attributes::show},
    {kStaticCamMode, 0x67CCB3D7, &Attributes::staticCamMode},
    {kStartTime, 0x6A5680F6, &Attributes::startTime},
    {kDuration, 0x406C1C8C, &Attributes::duration},
    {kLooping, 0x086EB807, &Attributes::looping},
    {kRadius, 0xCB84A9DC, &Attributes::radius},
    {kMaxRadius, 0x469F9D22, &Attributes::maxRadius},
    {kTeam, 0xF2754BAB, &Attributes::team},
    {kIndex, 0x7727A5B1, &Attributes::index},
    {kStartX, 0x01BC36E1, &Attributes::startX},
    {kStartY, 0x76BB0677, &Attributes::startY},
    {kEndX, 0x062F841E, &Attributes::endX},
    {kEndY, 0x7128B488, &Attributes::endY},
    {kTextureWidth, 0x2DBF2A16, &Attributes::textureWidth},
    {kTextureHeight, 0x9187E8A0, &Attributes::textureHeight},
    {kFontLocX, 0xD4B2FBFC, &Attributes::fontLocX},
    {kFontLocY, 0xA3B5CB6A, &Attributes::fontLocY},
    {kTimerBack, 0xBDE03D40, &Attributes::timerBack},
    {kTimerHand, 0xF74CBEF8, &Attributes::timerHand},
    {kTimerOffsetX, 0xA990516C, &Attributes::timerOffsetX},
    {kTimerOffsetY, 0xDE9761FA, &Attributes::timerOffsetY},
    {kAnimate, 0xDFE6BACF, &Attributes::animate},
    {kSound, 0x0FDA0134, &Attributes::sound},
    {kDirection, 0x7A88CF5C, &Attributes::direction},
    {kArc, 0xE9411119, &Attributes::arc},
    {kFlipHorizontal, 0x2195CC92, &Attributes::flipHorizontal},
    {kFlipVertical, 0x634305F2, &Attributes::flipVertical},
    {kThetaStart, 0xEAD3579D, &Attributes::thetaStart},
    {kThetaEnd, 0x1B1E7CEE, &Attributes::thetaEnd},
    {kThickness, 0x2ADD9240, &Attributes::thickness},
    {kTicks, 0x7E9E2CB8, &Attributes::ticks},
    {kStanceStand, 0xB0633240, &Attributes::stanceStand},
    {kStanceCrouch, 0xEF125ED3, &Attributes::stanceCrouch},
    {kStanceProne, 0xAF310AD0, &Attributes::stanceProne},
    {kOffsetX, 0x35133087, &Attributes::offsetX},
    {kOffsetY, 0x42140011, &Attributes::offsetY},
};

// The class indicator's icon names, classes 0 to 4.
struct ClassNameRow {
  uint64_t bit;
  unsigned key;
};
// The position in this table is the index in Attributes::classNames, and ClassSprites passes the
// names on in that order, so rows must not be reordered.
constexpr ClassNameRow kClassNameAttributes[5] = {
    {kClassSoldier, 0x1312C129},  {kClassSniper, 0x4FC41789},  {kClassHeavy, 0x98F62034},
    {kClassRifleman, 0x1A7CFB26}, {kClassGeneral, 0x6D74DA61},
};

// Merges several lambdas into one callable, so that std::visit can pick the one that takes the
// member type held by the variant.
template <typename... Fs>
struct Overloaded : Fs... {
  using Fs::operator()...;
};
// Older compilers do not deduce an aggregate's arguments by themselves.
template <typename... Fs>
Overloaded(Fs...) -> Overloaded<Fs...>;

// The attributes of `mask` present in atts replace their defaults.
Attributes Read(const char** atts, uint64_t mask, const Attributes& defaults) {
  // Starting from a copy of the row's defaults is what gives absent attributes their value.
  // Attributes outside the mask are passed over even when the data holds them: a LINK on an
  // ANIMSPRITE, for example, stays empty because that row does not read it.
  Attributes a = defaults;
  for (const AttributeRow& row : kAttributes) {
    if (!(mask & row.bit)) continue;
    std::visit(Overloaded{
                   [&](const char* Attributes::*m) { Parser::AttQueryString(atts, row.key, a.*m); },
                   [&](int Attributes::*m) { Parser::AttQueryInt32(atts, row.key, a.*m); },
                   [&](float Attributes::*m) { Parser::AttQueryFloat32(atts, row.key, a.*m); },
                   [&](bool Attributes::*m) { Parser::AttQueryBool(atts, row.key, a.*m); },
               },
               row.field);
  }
  // The class names live in an array, which a member pointer in kAttributes cannot address element
  // by element, so they are read in a loop of their own.
  for (int i = 0; i < 5; ++i)
    if (mask & kClassNameAttributes[i].bit) Parser::AttQueryString(atts, kClassNameAttributes[i].key, a.classNames[i]);
  return a;
}

// The common hash from a layout name to an object id. Hashes with the top bit set come out
// negative as int, which is harmless as long as ids are only compared for equality.
int IdOf(const char* text) { return int(Qel::CRC32::CalcString(text)); }

// Each channel keeps the low 8 bits of its number.
CColor ColourOf(const Attributes& a) { return {uint8_t(a.red), uint8_t(a.green), uint8_t(a.blue), uint8_t(a.alpha)}; }

// ---- Alignment.

struct AlignToken {
  // Found anywhere in the ALIGNMENT text, with case significant.
  const char* token;
  uint32_t flag;
};
// In priority order: a token that holds another ("vbi" holds "vb") comes before it.
constexpr AlignToken kScreenVertical[] = {
    {"vc", HudObject::SCREEN_VCENTRE}, {"vt", HudObject::SCREEN_TOP}, {"vb", HudObject::SCREEN_BOTTOM}};
// The inside forms have no entry of their own for the screen, but their text still matches the
// shorter token: "hli" contains "hl" and gives SCREEN_LEFT.
constexpr AlignToken kScreenHorizontal[] = {
    {"hc", HudObject::SCREEN_HCENTRE}, {"hl", HudObject::SCREEN_LEFT}, {"hr", HudObject::SCREEN_RIGHT}};
// The table's order decides, not the order in the text: "vt vc" gives PARENT_VCENTRE because "vc"
// is tried first.
constexpr AlignToken kParentVertical[] = {{"vc", HudObject::PARENT_VCENTRE},
                                          {"vt", HudObject::PARENT_ABOVE},
                                          {"vbi", HudObject::PARENT_BOTTOMS},
                                          {"vb", HudObject::PARENT_BELOW}};
constexpr AlignToken kParentHorizontal[] = {{"hc", HudObject::PARENT_HCENTRE},
                                            {"hli", HudObject::PARENT_LEFTS},
                                            {"hri", HudObject::PARENT_RIGHTS},
                                            {"hl", HudObject::PARENT_LEFTOF},
                                            {"hr", HudObject::PARENT_RIGHTOF}};

struct AlignAttribute {
  unsigned key;
  uint32_t screenFlag;  // 0: no effect on the screen
  uint32_t parentFlag;
};
// Boolean attributes that do the same work as the ALIGNMENT tokens. The three inside forms carry 0
// for the screen, so against the screen they add no flag.
constexpr AlignAttribute kAlignAttributes[] = {
    {0x88DC24A7, HudObject::SCREEN_TOP, HudObject::PARENT_ABOVE},        // VERT_TOP
    {0xDA80EAFC, HudObject::SCREEN_VCENTRE, HudObject::PARENT_VCENTRE},  // VERT_CENTER
    {0x132F737C, HudObject::SCREEN_BOTTOM, HudObject::PARENT_BELOW},     // VERT_BOTTOM
    {0x14765725, 0, HudObject::PARENT_BOTTOMS},                          // VERT_BOTTOM_INSIDE
    {0xD3BC81AE, HudObject::SCREEN_LEFT, HudObject::PARENT_LEFTOF},      // HORIZ_LEFT
    {0xD76BF230, HudObject::SCREEN_HCENTRE, HudObject::PARENT_HCENTRE},  // HORIZ_CENTER
    {0xFD0AE93F, HudObject::SCREEN_RIGHT, HudObject::PARENT_RIGHTOF},    // HORIZ_RIGHT
    {0x909B4E9D, 0, HudObject::PARENT_LEFTS},                            // HORIZ_LEFT_INSIDE
    {0xE2E99B9B, 0, HudObject::PARENT_RIGHTS},                           // HORIZ_RIGHT_INSIDE
};
constexpr unsigned kAlignmentKey = 0x680C00B3;

template <size_t N>
uint32_t FirstToken(const char* text, const AlignToken (&tokens)[N]) {
  // At most one flag comes from each table. Tokens need no separator: "vbihc" against a parent
  // gives PARENT_BOTTOMS from the vertical table and PARENT_HCENTRE from the horizontal one. Text
  // with no known token gives 0.
  for (const AlignToken& t : tokens)
    if (std::strstr(text, t.token)) return t.flag;
  return 0;
}

// ---- Building an element.

struct Build {
  // State shared by the steps of one row. It is made anew by Run for each element, so nothing
  // carries over to the next element except through the m_pCur pointers and the display. The
  // object pointer does not own: a step that hands the object over has to follow its creation.
  const char** atts;
  Attributes a;
  CHeadsUpDisplay* hud;  // the active display; null when none is being built
  HudObject* object = nullptr;
  // Differs from a step that returns false: the element still counts as handled.
  bool done = false;  // a step handled the element and the rest of the row is skipped
};

// A step returns false when the element is refused: it then builds nothing further and the
// reader skips its content.
using Step = bool (*)(Build&);

// An animated sprite of the layout owns the animations the layout gave it (the object itself
// does not own its animations).
class LayoutAnimSprite : public hud::AnimatedSpriteObject {
 public:
  using AnimatedSpriteObject::AnimatedSpriteObject;
  // Only ownership is kept here. Finding an animation by id goes through the map in the base
  // class, so CloseAnimation has to call AddAnimation as well.
  void Adopt(hud::SpriteAnimation* animation) { m_animations.emplace_back(animation); }

 private:
  std::vector<std::unique_ptr<hud::SpriteAnimation>> m_animations;
};

// The object a row creates, with the id of its NAME; refused without a display to build into.
template <typename T>
bool Create(Build& b) {
  // Many later steps use b.hud without a test, and this refusal is what allows them to. A row
  // whose creating step does not check the display needs another guard in front of it.
  if (!b.hud) {
    SysPrintMsg("HUD: no heads-up display to build 0x%x into\n", unsigned(IdOf(b.a.name)));
    return false;
  }
  b.object = new T(IdOf(b.a.name));
  return true;
}

// The steps after Create<T> may take the object as T.
template <typename T>
T& As(Build& b) {
  // The cast is unchecked, so T must be the class the row created or one of its bases. When a row
  // mixes steps, check that each As<T> in them fits the object made by its Create step.
  return *static_cast<T*>(b.object);
}

bool Art(Build& b) {
  // Needs an object derived from SpriteObject; a row for a plain HudObject must leave this step
  // out.
  As<SpriteObject>(b).AddSprite(CHeadsUpDisplay::GetSprite(IdOf(b.a.texture)), 0);
  return true;
}

bool Size(Build& b) {
  b.object->SetSize(b.a.width, b.a.height);
  return true;
}

bool Offset(Build& b) {
  b.object->SetOffset(CVector3(b.a.locX, b.a.locY, 0.0f));
  return true;
}

bool Colour(Build& b) {
  b.object->SetColor(ColourOf(b.a));
  return true;
}

bool Register(Build& b) {
  // Only TEXT, RICHTEXT, SPRITE, SPECIALTEXTOBJECT and TIMER read STATICCAMMODE. In the other rows
  // the default of false holds, so this step enters them in the normal mode alone. With the
  // attribute set the same object is entered in both modes, not a copy.
  b.hud->AddHudObject(b.object, HudManager::HUD_MODE_NORMAL);
  if (b.a.staticCamMode) b.hud->AddHudObject(b.object, HudManager::HUD_MODE_STATIC_CAMERA);
  return true;
}

bool LinkRule(Build& b) {
  // The flags and the branch below must agree on LINK: an empty LINK yields SCREEN flags for
  // SetScreenAlign, any other yields PARENT flags for Link. The link is made by the object's id,
  // which is why rows put this step after Register.
  const int flags = GetAlignFlags(b.atts, b.a.link);
  if (b.a.link[0] == '\0')
    b.object->SetScreenAlign(uint32_t(flags));
  else
    b.hud->GetHudManager().Link(IdOf(b.a.link), b.object->GetId(), flags, 0);
  return true;
}

bool ScreenRule(Build& b) {
  // The empty link text selects the SCREEN flags. Rows that use this step in place of LinkRule do
  // not follow a LINK attribute.
  b.object->SetScreenAlign(uint32_t(GetAlignFlags(b.atts, "")));
  return true;
}

bool HiddenUnlessShown(Build& b) {
  // Acts only on SHOW false; a shown element keeps the visibility it was made with.
  if (!b.a.show) b.object->SetVisibility(false, HudObject::CHILDREN_TOO);
  return true;
}

// The font manager's font of FONTNAME at FONTSIZE, and its scale; a null font when none answers.
struct FoundFont {
  CFont* font = nullptr;
  float scale = 1.0f;
};
FoundFont FindFont(const Attributes& a) {
  FoundFont found;
  // The font and its scale belong together, since the font found may need scaling to suit the
  // requested size. Callers must set both on their text object.
  CFontManager::GetInstance()->FindFont(Qel::CRC32::CalcString(a.fontName), a.fontSize, &found.font, &found.scale);
  return found;
}

bool TextFont(Build& b) {
  const FoundFont found = FindFont(b.a);
  As<FontObject>(b).SetFont(found.font);
  As<FontObject>(b).SetFontScale(found.scale);
  return true;
}

bool TextEmpty(Build& b) {
  As<FontObject>(b).SetText("");
  return true;
}

bool TextDataLink(Build& b) {
  // Without DATALINK the text keeps the key it was made with, instead of being tied to the hash of
  // an empty name.
  if (b.a.dataLink[0] != '\0') As<FontObject>(b).SetDataKey(IdOf(b.a.dataLink));
  return true;
}

bool RichTextFont(Build& b) {
  const FoundFont found = FindFont(b.a);
  As<RichTextObject>(b).SetFont(found.font);
  As<RichTextObject>(b).SetFontScale(found.scale);
  return true;
}

bool RichTextIcons(Build& b) {
  As<RichTextObject>(b).SetIconWidth(b.a.iconWidth);
  As<RichTextObject>(b).SetIconHeight(b.a.iconHeight);
  return true;
}

bool RichTextEmpty(Build& b) {
  As<RichTextObject>(b).SetText("");
  return true;
}

bool CrosshairRadii(Build& b) {
  As<hud::DynamicCrosshair>(b).SetRadii(b.a.radius, b.a.maxRadius);
  return true;
}

bool CrosshairToDisplay(Build& b) {
  b.hud->AddDynamicCrosshair(&As<hud::DynamicCrosshair>(b));
  return true;
}

bool CrosshairPieces(Build& b) {
  // Init uses the size and radii, registers its arms and centre with the active display and links
  // them under the crosshair. The row therefore runs Size, CrosshairRadii and Register first and
  // this step last.
  As<hud::DynamicCrosshair>(b).Init();
  return true;
}

// An animated sprite inside another would take the open one's place and leave it to nobody: the
// inner one is refused.
bool OpenAnimSprite(Build& b) {
  if (m_pCurAnimSprite) {
    SysPrintMsg("HUD: animated sprite 0x%x inside another is ignored\n", unsigned(IdOf(b.a.name)));
    return false;
  }
  if (!Create<LayoutAnimSprite>(b)) return false;
  // Marks the sprite open for the ANIMATION elements inside it. The row has no Register step,
  // because the sprite goes to the display only in CloseAnimSprite, once its animations are
  // complete.
  m_pCurAnimSprite = &As<LayoutAnimSprite>(b);
  return true;
}

bool OpenAnimation(Build& b) {
  // An animation has nobody to adopt it unless a sprite is open, so both checks come before
  // anything is allocated.
  if (!m_pCurAnimSprite) return false;
  if (m_pCurSpriteAnimation) {
    SysPrintMsg("HUD: animation 0x%x inside another is ignored\n", unsigned(IdOf(b.a.name)));
    return false;
  }
  // Made non-looping, so it ends when its keys are done. A show key inside it does not finish, and
  // then the animation runs until another is played.
  m_pCurSpriteAnimation = new hud::SpriteAnimation(IdOf(b.a.name), false);
  return true;
}

bool TransitionToColourKey(Build& b) {
  // The check stands before the allocation, so no key is made without an animation to own it;
  // AddKey passes the ownership on.
  if (!m_pCurSpriteAnimation) return false;
  m_pCurSpriteAnimation->AddKey(new hud::SpriteTransitionToColorAnimKey(b.a.startTime, b.a.duration, ColourOf(b.a)));
  return true;
}

bool ShowKey(Build& b) {
  if (!m_pCurSpriteAnimation) return false;
  // DURATION defaults to 0 and a show key of duration 0 does not run, so the layout has to give a
  // duration for the key to have any effect. STARTTIME is the delay in frames before it starts to
  // act.
  m_pCurSpriteAnimation->AddKey(new hud::SpriteShowAnimKey(b.a.startTime, b.a.duration, b.a.show, b.a.looping));
  return true;
}

// The load type bitmaps are asked for with (the sprite registry does not use it).
constexpr ESpriteLoadType kBitmapLoadType = ESpriteLoadType(1);

bool Bitmap(Build& b) {
  // Goes through a static function and does not look at b.hud, so bitmaps can be read while no
  // display is being built.
  CHeadsUpDisplay::CreateSprite(b.a.name, kBitmapLoadType, 0.0f, 0.0f, 1.0f, 1.0f);
  return true;
}

bool BitmapElement(Build& b) {
  // An element without PARENT names no bitmap to attach to. It is counted as handled, not refused.
  if (b.a.parent[0] == '\0') return true;
  CHeadsUpDisplay::AttachElement(IdOf(b.a.parent), b.a.name, b.a.startX, b.a.startY, b.a.endX, b.a.endY);
  return true;
}

// Moves the child only by an offset that moves it: a LINK without LOCX and LOCY keeps the
// offset the child was given.
constexpr float kLinkMoveEpsilonSq = 0.000001f;

bool LinkObjects(Build& b) {
  // Links two objects by id that earlier elements made. PARENT, not LINK, is what selects between
  // SCREEN and PARENT flags here.
  if (!b.hud) return false;
  HudManager& manager = b.hud->GetHudManager();
  const int childId = IdOf(b.a.child);
  HudObject* child = manager.GetObject(childId);
  // The squared length is compared, so no root is needed: an offset of (0.01, 0) gives 0.0001 and
  // moves the child, while (0.0005, 0) gives 0.00000025 and does not. It follows that LINK cannot
  // put a child back to a zero offset. An unknown child is not moved, though the link call below
  // is still made with its id.
  if (child && b.a.locX * b.a.locX + b.a.locY * b.a.locY >= kLinkMoveEpsilonSq)
    child->SetOffset(CVector3(b.a.locX, b.a.locY, 0.0f));
  manager.Link(IdOf(b.a.parent), childId, GetAlignFlags(b.atts, b.a.parent), IdOf(b.a.insertBefore));
  return true;
}

// The colour tables hold teams 0 to 2 and players 0 to 3; the files are not trusted to stay
// inside them.
constexpr int kNumTeams = 3;
// PLAYERCOLOR without INDEX falls on player 0, since the default index is 0.
constexpr int kNumPlayers = 4;

// Alpha is fixed at 255 because the two rows that use this read no ALPHA. A channel beyond a byte
// wraps: RED 300 is stored as 44, 300 less 256.
SMPColor OpaqueColour(const Attributes& a) { return {uint8_t(a.red), uint8_t(a.green), uint8_t(a.blue), 255}; }

bool TeamColour(Build& b) {
  // The range is tested before the number reaches MPUtilities. A wrong team is reported but still
  // returns true, as the element is understood and has built nothing that would need dropping.
  if (b.a.team < 0 || b.a.team >= kNumTeams) {
    SysPrintMsg("HUD: TEAMCOLOR of team %d refused (teams 0 to %d)\n", b.a.team, kNumTeams - 1);
    return true;
  }
  MPUtilities::SetTeamColor(b.a.team, OpaqueColour(b.a));
  return true;
}

bool PlayerColour(Build& b) {
  // Same treatment as TEAMCOLOR: index 4 is the first one refused, with a print, and the element
  // still counts as handled.
  if (b.a.index < 0 || b.a.index >= kNumPlayers) {
    SysPrintMsg("HUD: PLAYERCOLOR of player %d refused (players 0 to %d)\n", b.a.index, kNumPlayers - 1);
    return true;
  }
  MPUtilities::SetPlayerColor(b.a.index, OpaqueColour(b.a));
  return true;
}

// ---- Objective elements: compass, special text, timers and gauges.

CVector3 FontOffset(const Attributes& a) { return CVector3(a.fontLocX, a.fontLocY, 0.0f); }

bool CompassToDisplay(Build& b) {
  // Besides its place among the registered objects, the display gets a typed pointer, so it can
  // reach the compass without a lookup by id. The other steps named ToDisplay do likewise for
  // their elements.
  b.hud->SetCompass(&As<hud::Compass>(b));
  return true;
}

bool SpecialTextInit(Build& b) {
  // Init receives the same LOCX and LOCY that the Offset step already set on the object. The row
  // runs it last, after the object is registered and linked.
  As<hud::HudSpecialTextObject>(b).Init(b.a.fontName, b.a.fontSize, CVector3(b.a.locX, b.a.locY, 0.0f));
  b.hud->SetSpecialTextObject(&As<hud::HudSpecialTextObject>(b));
  return true;
}

bool TimerText(Build& b) {
  hud::HudTimer& timer = As<hud::HudTimer>(b);
  // A timer without TEXTURE gets only its text.
  if (b.a.texture[0] == '\0') {
    timer.CreateTimer(b.a.fontName, FontOffset(b.a), b.a.fontSize);
    return true;
  }
  // The background's id comes from the timer's name, so a timer named "Clock" has a background
  // with the id of "Clock_BgTexture"; the layout should not use that name for another object. Its
  // size comes from TEXTUREWIDTH and TEXTUREHEIGHT, whereas WIDTH and HEIGHT have sized the timer
  // itself. It is passed to the timer and not registered by this step.
  auto* background = new SpriteObject(IdOf(FormatString("%s_BgTexture", b.a.name)));
  background->AddSprite(CHeadsUpDisplay::GetSprite(IdOf(b.a.texture)), 0);
  background->SetSize(b.a.textureWidth, b.a.textureHeight);
  timer.CreateTimerWithBackground(b.a.fontName, FontOffset(b.a), b.a.fontSize, background);
  return true;
}

bool StopWatchSettings(Build& b) {
  hud::StopWatchTimer& stopwatch = As<hud::StopWatchTimer>(b);
  stopwatch.SetTimerOffset(CVector3(b.a.timerOffsetX, b.a.timerOffsetY, 0.0f));
  stopwatch.SetSlides(b.a.animate);
  stopwatch.SetTicks(b.a.sound);
  // The display's pointer is also how a STOPWATCHMETER finds its owner. No open pointer is kept
  // for the stopwatch, so its bar may come after the STOPWATCHTIMER element has ended.
  b.hud->SetStopWatchTimer(&stopwatch);
  return true;
}

bool StopWatchSprites(Build& b) {
  hud::StopWatchTimer& stopwatch = As<hud::StopWatchTimer>(b);
  stopwatch.CreateSprites(Qel::CRC32::CalcString(b.a.timerBack), Qel::CRC32::CalcString(b.a.timerHand));
  // Called after CreateSprites so that the pieces exist by the time the stopwatch is hidden.
  stopwatch.SetTimerVisibility(false);
  return true;
}

// Bomb timers belong to team 1 or 2, air-strike timers to slots 0 to 2 and invasion meters to
// hills 1 to 5: anything else is refused before it is made, so no element goes unkept.
bool BombTimerTeam(Build& b) {
  // Team -1 means TEAM was absent and is passed over quietly; team 0 or 3 is reported as well as
  // refused.
  if (b.a.team == 1 || b.a.team == 2) return true;
  if (b.a.team != -1) SysPrintMsg("HUD: BOMBTIMER of team %d refused (teams 1 and 2)\n", b.a.team);
  return false;
}

bool AirStrikeIndex(Build& b) {
  // INDEX is the display's slot itself, counted from 0, unlike the invasion meters below.
  if (b.a.index >= 0 && b.a.index < CHeadsUpDisplay::kNumAirStrikeBombTimers) return true;
  SysPrintMsg("HUD: AIRSTRIKETIMER %d refused (0 to %d)\n", b.a.index, CHeadsUpDisplay::kNumAirStrikeBombTimers - 1);
  return false;
}

bool InvasionIndex(Build& b) {
  // INDEX counts hills from 1 here, and InvasionMeterToDisplay subtracts 1 for the display's slot.
  // The lower bound keeps an element without INDEX, whose default is 0, from turning into slot -1.
  if (b.a.index >= 1 && b.a.index <= CHeadsUpDisplay::kNumInvasionObjectiveMeters) return true;
  SysPrintMsg("HUD: INVASIONOBJECTIVEMETER %d refused (1 to %d)\n", b.a.index,
              CHeadsUpDisplay::kNumInvasionObjectiveMeters);
  return false;
}

bool BombTimerToDisplay(Build& b) {
  b.hud->SetBombTimer(b.a.team, &As<hud::HudBombTimer>(b));
  return true;
}

bool AirStrikeTimerToDisplay(Build& b) {
  b.hud->SetAirStrikeBombTimer(b.a.index, &As<hud::HudBombTimer>(b));
  return true;
}

bool BombTimerText(Build& b) {
  As<hud::HudBombTimer>(b).CreateTimer(b.a.name, b.a.fontName, b.a.fontSize, FontOffset(b.a), IdOf(b.a.texture));
  return true;
}

bool AirStrikeTimerText(Build& b) {
  // The row reads no TEXTURE, so 0 is passed in place of a texture id.
  As<hud::HudBombTimer>(b).CreateTimer(b.a.name, b.a.fontName, b.a.fontSize, FontOffset(b.a), 0);
  return true;
}

bool CreateAirStrikeTimer(Build& b) {
  // The display's factory makes the object, so this step replaces Create and must do its own
  // display check. AirStrikeIndex has already approved the index, and nothing is made when either
  // the display or the factory is absent.
  hud::HudBombTimerFactory* factory = b.hud ? b.hud->GetBombTimerFactory() : nullptr;
  if (!factory) return false;
  b.object = factory->CreateBombTimer(IdOf(b.a.name));
  return true;
}

bool CreateAnimatedBombTimer(Build& b) {
  // Refuses in the same way as the air-strike timer. TICKS goes into the factory call, so it
  // cannot be set by a later step of the row.
  hud::HudBombTimerFactory* factory = b.hud ? b.hud->GetBombTimerFactory() : nullptr;
  if (!factory) return false;
  b.object = factory->CreateAnimatedBombTimer(IdOf(b.a.name), b.a.ticks);
  return true;
}

bool Hidden(Build& b) {
  // Unconditional, unlike HiddenUnlessShown: the element has no SHOW attribute and starts out of
  // sight.
  b.object->SetVisibility(false, HudObject::CHILDREN_TOO);
  return true;
}

bool OverheatMeterOpen(Build& b) {
  auto& meter = As<hud::OverheatMeter>(b);
  // The companion is looked up once, by a fixed id, while this element is read. The layout must
  // therefore register it earlier; an object that is registered afterwards is not picked up here.
  meter.SetCompanion(b.hud->GetHudManager().GetObject(hud::OverheatMeter::kCompanionId));
  meter.SetVisibility(false);
  // Opens the meter for OVERHEATMETERBAR, until the end of the element clears the pointer.
  m_pCurOverheatMeter = &meter;
  return true;
}

bool DemoChargeMeterOpen(Build& b) {
  auto& meter = As<hud::DemoChargeMeter>(b);
  meter.SetCompanion(b.hud->GetHudManager().GetObject(hud::DemoChargeMeter::kCompanionId));
  meter.SetVisibility(false);
  // The display keeps the meter for the game's use, while the pointer below serves only the bars
  // read before the element ends.
  b.hud->SetDemoChargeMeter(&meter);
  m_pCurDemoChargeMeter = &meter;
  return true;
}

bool ObjectiveMeterToDisplay(Build& b) {
  b.hud->SetObjectiveMeter(&As<hud::ObjectiveMeter>(b));
  return true;
}

bool ObjectiveMeterFlag(Build& b) {
  // The flag is an ordinary registered sprite that the meter merely points to. Without an
  // OBJECTIVEMETER earlier in the layout it is still built and linked, but no meter takes it.
  if (hud::ObjectiveMeter* meter = b.hud->GetObjectiveMeter()) meter->SetFlag(&As<SpriteObject>(b));
  return true;
}

bool InvasionMeterToDisplay(Build& b) {
  // From hill number to slot: INDEX 3 goes into slot 2. InvasionIndex has limited INDEX to 1 and
  // up, so the result is not negative.
  b.hud->AddInvasionObjectiveMeter(b.a.index - 1, &As<hud::InvasionObjectiveMeter>(b));
  return true;
}

bool InvasionMeterFont(Build& b) {
  // Takes the hill number as written, counted from 1, not the display's slot.
  As<hud::InvasionObjectiveMeter>(b).CreateFont(b.a.index, b.a.fontName, b.a.fontSize, FontOffset(b.a));
  return true;
}

// ---- Text elements, the nemesis card and the buddy status.

bool RegisterInBothModes(Build& b) {
  // Used where the element belongs in both modes by nature, so the row reads no STATICCAMMODE.
  b.hud->AddHudObject(b.object, HudManager::HUD_MODE_NORMAL);
  b.hud->AddHudObject(b.object, HudManager::HUD_MODE_STATIC_CAMERA);
  return true;
}

bool TextDisplayInit(Build& b) {
  // Only the height is the layout's choice; the row does not read LOCX and the horizontal offset
  // is fixed at 0.
  As<hud::HudTextDisplay>(b).Init(b.a.fontName, b.a.fontSize, CVector3(0.0f, b.a.locY, 0.0f));
  return true;
}

bool FragCounterInit(Build& b) {
  // A named variable is needed because Init takes the offset by non-const reference. Init also
  // sets the offset and the screen alignment, which is why the row has neither Offset nor
  // ScreenRule. It links the number under the counter's id, so it runs after Register.
  CVector3 offset(b.a.locX, b.a.locY, 0.0f);
  As<hud::HudFragCounter>(b).Init(b.a.fontName, b.a.fontSize, b.a.texture, offset, GetAlignFlags(b.atts, ""));
  return true;
}

bool RankingToDisplay(Build& b) {
  b.hud->SetRankingDisplay(&As<hud::HudRanking>(b));
  return true;
}

bool RankingInit(Build& b) {
  // As for the frag counter, Init receives the offset and alignment, and the row has no separate
  // steps for them.
  CVector3 offset(b.a.locX, b.a.locY, 0.0f);
  As<hud::HudRanking>(b).Init(b.a.fontName, b.a.fontSize, b.a.texture, offset, GetAlignFlags(b.atts, ""));
  return true;
}

bool NemesisCardToDisplay(Build& b) {
  b.hud->SetNemesisCard(&As<hud::NemesisCard>(b));
  return true;
}

bool NemesisPicture(Build& b) {
  // The picture takes WIDTH and HEIGHT directly from the attributes and so does not depend on the
  // Size step, which comes later in this row.
  As<hud::NemesisCard>(b).CreateNemesisSprite(hud::NemesisCard::kPictureId, b.a.width, b.a.height);
  return true;
}

// The card takes its alignment against the screen, whatever LINK names: it is never linked.
bool NemesisCompanionAndAlignment(Build& b) {
  auto& card = As<hud::NemesisCard>(b);
  // The name text is a separate object found by a fixed id, so its element has to stand before the
  // NEMESISCARD in the layout.
  card.SetNameText(b.hud->GetHudManager().GetObject(hud::NemesisCard::kNameTextId));
  const int flags = GetAlignFlags(b.atts, b.a.link);
  card.SetFlags(flags);
  card.SetScreenAlign(uint32_t(flags));
  return true;
}

bool BuddyStatusToDisplay(Build& b) {
  b.hud->SetBuddyStatus(&As<hud::BuddyStatus>(b));
  return true;
}

bool BuddyStatusMarkers(Build& b) {
  // Last in its row, when size, offset, colour, registration and link are all in place.
  As<hud::BuddyStatus>(b).Initialize();
  return true;
}

// ---- Meter bars. A bar is made only when its owner stands open, so none is left unkept; the
// owner takes it at the end of the row.

bool HasOverheatMeter(Build&) { return m_pCurOverheatMeter != nullptr; }
bool HasDemoChargeMeter(Build&) { return m_pCurDemoChargeMeter != nullptr; }
// The one guard that asks the display instead of an open pointer; it also stands in for the
// display check that the bar's creation leaves out.
bool HasStopWatch(Build& b) { return b.hud && b.hud->GetStopWatchTimer(); }

// Used by two rows, with 1 for the overheat bar and 0 for the demo charge bar: the first starts
// full, the second empty. The display is not checked because the guard before it passes only for a
// meter that was built in one.
template <int kInitialFill>
bool CreatePlainBar(Build& b) {
  b.object = new hud::Meter(IdOf(b.a.name), float(kInitialFill));
  return true;
}

// A bar with ARC set is an arc meter; `alwaysArc` makes one whatever ARC says.
template <bool kAlwaysArc>
bool CreateMeterBar(Build& b) {
  // STOPWATCHMETER passes true and gets an arc meter even without ARC; the health and rally bars
  // follow the attribute. Each kind starts full.
  if (kAlwaysArc || b.a.arc)
    b.object = new hud::ArcMeter(IdOf(b.a.name), 1.0f);
  else
    b.object = new hud::Meter(IdOf(b.a.name), 1.0f);
  return true;
}

bool BarDirection(Build& b) {
  As<hud::Meter>(b).SetDirection(b.a.direction);
  return true;
}

bool BarShape(Build& b) {
  // Flags and radius go to every bar, whatever its class. The angles and thickness depend on the
  // object's actual class, not on the ARC flag, so the arc made for a STOPWATCHMETER receives them
  // as well.
  auto& bar = As<hud::Meter>(b);
  bar.SetArc(b.a.arc);
  bar.SetFlip(b.a.flipHorizontal, b.a.flipVertical);
  bar.SetRadius(b.a.radius);
  if (auto* arc = dynamic_cast<hud::ArcMeter*>(&bar)) {
    arc->SetThetaRange(b.a.thetaStart, b.a.thetaEnd);
    arc->SetThickness(b.a.thickness);
  }
  return true;
}

bool BarToOverheatMeter(Build& b) {
  // The pointer needs no test, since HasOverheatMeter began the row. This is also where the bar
  // finds its keeper: bar rows have no Register step, and leaving out this last step would strand
  // the object.
  m_pCurOverheatMeter->SetMeter(&As<hud::Meter>(b));
  return true;
}

bool BarToDemoChargeMeter(Build& b) {
  m_pCurDemoChargeMeter->SetMeter(&As<hud::Meter>(b));
  return true;
}

bool BarToStopWatch(Build& b) {
  // HasStopWatch has already established that both the display and its stopwatch exist.
  b.hud->GetStopWatchTimer()->SetMeter(&As<hud::Meter>(b));
  return true;
}

// ---- Player-state elements: hit, health, stance and class indicators, D-pad menu, command
// icons and the rally meter.

bool HitRing(Build& b) {
  As<hud::HitIndicator>(b).SetRingOffset(b.a.radius);
  return true;
}

bool HitToDisplay(Build& b) {
  b.hud->SetHitIndicator(&As<hud::HitIndicator>(b));
  return true;
}

bool HitPieces(Build& b) {
  // The texture's id is handed to the indicator, which makes its own pieces from it, so the row
  // has no Art step. Radius, size and colour are set beforehand, and the indicator is registered
  // by then.
  As<hud::HitIndicator>(b).Initialize(IdOf(b.a.texture));
  return true;
}

bool OpenHealthMeter(Build& b) {
  // Lets METERBAR elements through until HEALTHMETER ends. The row itself gives the meter no bar,
  // so its fill comes from the element nested in it.
  m_pCurHealthMeter = &As<hud::HealthMeter>(b);
  return true;
}

bool HasHealthMeter(Build&) { return m_pCurHealthMeter != nullptr; }

bool BarToHealthMeter(Build& b) {
  m_pCurHealthMeter->SetMeter(&As<hud::Meter>(b));
  return true;
}

bool StanceFullAlpha(Build& b) {
  As<hud::StanceIndicator>(b).SetMaxAlpha(255);
  return true;
}

bool StanceToDisplay(Build& b) {
  b.hud->SetStanceIndicator(&As<hud::StanceIndicator>(b));
  return true;
}

bool StanceSprites(Build& b) {
  // The order of the arguments carries the meaning: stand, crouch, prone.
  As<hud::StanceIndicator>(b).CreateSprites(Qel::CRC32::CalcString(b.a.stanceStand),
                                            Qel::CRC32::CalcString(b.a.stanceCrouch),
                                            Qel::CRC32::CalcString(b.a.stanceProne));
  return true;
}

// Single-player layouts may hold the element: it is handled and builds nothing.
bool MultiplayerOnly(Build& b) {
  // Must stay ahead of Create in its row, so that single-player games allocate nothing. Setting
  // done and returning true makes Run report the element as handled; returning false would report
  // a refusal.
  if (!g_GameSettings.IsMultiplayer()) b.done = true;
  return true;
}

bool ClassSprites(Build& b) {
  const char* const* names = b.a.classNames;
  As<hud::ClassIndicator>(b).CreateSprites(Qel::CRC32::CalcString(names[0]), Qel::CRC32::CalcString(names[1]),
                                           Qel::CRC32::CalcString(names[2]), Qel::CRC32::CalcString(names[3]),
                                           Qel::CRC32::CalcString(names[4]));
  return true;
}

bool DPadToDisplay(Build& b) {
  b.hud->SetDPadMenu(&As<hud::DPadMenu>(b));
  return true;
}

bool CommandIconsToDisplay(Build& b) {
  b.hud->SetCommandIcons(&As<hud::CommandIcon>(b));
  return true;
}

bool CommandIconsInit(Build& b) {
  As<hud::CommandIcon>(b).Initialize();
  return true;
}

bool RallyMeterParts(Build& b) {
  auto& meter = As<hud::RallyMeter>(b);
  const HudManager& manager = b.hud->GetHudManager();
  // All three companions are fixed ids looked up at this moment, so the layout must register them
  // before the MORALEMETER.
  meter.SetCompanions(manager.GetObject(hud::RallyMeter::kSecondObjectId), manager.GetObject(hud::RallyMeter::kBlinkId),
                      manager.GetObject(hud::RallyMeter::kRallyTextId));
  meter.SetTimerOffset(b.a.timerOffsetX, b.a.timerOffsetY);
  meter.SetAwardPosition(b.a.offsetX, b.a.offsetY);
  // Runs after the award position has been set, not before, so the indicators can be set up with
  // it.
  meter.SetupRallyAwardIndicators();
  return true;
}

bool OpenRallyMeter(Build& b) {
  // The meter goes both to the display and to the open pointer; HasRallyMeter looks at the latter,
  // so MORALEMETERBAR is accepted only until this element ends.
  b.hud->SetRallyMeter(&As<hud::RallyMeter>(b));
  m_pCurRallyMeter = &As<hud::RallyMeter>(b);
  return true;
}

bool HasRallyMeter(Build&) { return m_pCurRallyMeter != nullptr; }

bool BarToRallyMeter(Build& b) {
  m_pCurRallyMeter->SetMeter(&As<hud::Meter>(b));
  return true;
}

// ---- The catalogue.

constexpr unsigned kBitmapKey = 0x1895992A;
constexpr unsigned kBitmapElementKey = 0xA3EA566A;
// Unused places at the end of a row are filled with null, which is where Run stops. A row of
// exactly 12 steps would also work, as the loop ends with the array; a longer one does not
// compile.
constexpr int kMaxSteps = 12;  // the longest row has 10

// The element text is for people reading the table: FindRow compares the key alone. The defaults
// are held by reference and have to outlive the table, which the constants above do.
struct CatalogueRow {
  unsigned key;  // CRC-32 of the upper-cased element name
  const char* element;
  uint64_t reads;
  const Attributes& defaults;
  std::array<Step, kMaxSteps> steps;  // in order, up to the first null
};

// Rows share an order that the steps depend on. Guards that may refuse come first, then the
// creation, then plain settings, then Register, and LinkRule after it. Steps that make further
// pieces generally stand near the end. The reads mask must cover each attribute that a step uses,
// or the step sees only the default. The two rows without steps accept their element and build
// nothing.
const CatalogueRow kCatalogue[] = {
    {kBitmapKey, "BITMAP", kName, kCommonDefaults, {Bitmap}},
    {kBitmapElementKey,
     "BITMAPELEMENT",
     kName | kParent | kStartX | kStartY | kEndX | kEndY,
     kCommonDefaults,
     {BitmapElement}},
    {0x0D1E4A73,
     "TEXT",
     kName | kFont | kLoc | kDataLink | kStaticCamMode | kLink | kAlignment,
     kCommonDefaults,
     {Create<FontObject>, TextFont, Offset, TextEmpty, TextDataLink, Register, LinkRule}},
    {0x6EA7E55D,
     "RICHTEXT",
     kName | kFont | kLoc | kIconWidth | kIconHeight | kStaticCamMode | kLink | kAlignment,
     kCommonDefaults,
     {Create<RichTextObject>, RichTextFont, Offset, RichTextIcons, RichTextEmpty, Register, LinkRule}},
    {0xC5E54818,
     "SPRITE",
     kName | kTexture | kLoc | kSize | kColour | kStaticCamMode | kLink | kAlignment | kShow,
     kCommonDefaults,
     {Create<SpriteObject>, Offset, Art, Size, Colour, Register, LinkRule, HiddenUnlessShown}},
    {0xF7E0CC48,
     "DYNCROSSHAIR",
     kName | kLoc | kSize | kRadius | kMaxRadius | kAlignment,
     kCommonDefaults,
     {Create<hud::DynamicCrosshair>, ScreenRule, Size, Offset, CrosshairRadii, CrosshairToDisplay, Register,
      CrosshairPieces}},
    {0xE38BF8B9,
     "ANIMSPRITE",
     kName | kTexture | kLoc | kSize | kAlignment,
     kCommonDefaults,
     {OpenAnimSprite, ScreenRule, Art, Size, Offset}},
    {0xC9909A33, "ANIMATION", kName, kCommonDefaults, {OpenAnimation}},
    {0xD40DC514,
     "SPRITETRANSITIONTOCOLORANIMKEY",
     kStartTime | kDuration | kColour,
     kCommonDefaults,
     {TransitionToColourKey}},
    {0x8A040B81, "SPRITESHOWANIMKEY", kStartTime | kDuration | kShow | kLooping, kHiddenByDefault, {ShowKey}},
    {0x0D27EA98,
     "SPECIALTEXTOBJECT",
     kName | kFont | kLoc | kStaticCamMode | kLink | kAlignment,
     kCommonDefaults,
     {Create<hud::HudSpecialTextObject>, Offset, Register, LinkRule, SpecialTextInit}},
    {0x6F437257,
     "COMPASS",
     kName | kTexture | kLoc | kSize | kLink | kAlignment,
     kCommonDefaults,
     {Create<hud::Compass>, Art, Size, Offset, CompassToDisplay, Register, LinkRule}},
    {0xE883D5B2,
     "DPADMENU",
     kName | kTexture | kLoc | kSize | kLink | kAlignment,
     kCommonDefaults,
     {Create<hud::DPadMenu>, Art, Size, Offset, DPadToDisplay, Register, LinkRule}},
    {0x8B1FC112,
     "STANCEINDICATOR",
     kName | kStanceNames | kLoc | kSize | kLink | kAlignment,
     kCommonDefaults,
     {Create<hud::StanceIndicator>, Size, Offset, StanceFullAlpha, StanceToDisplay, Register, StanceSprites, LinkRule}},
    {0xA01269BE,
     "CLASSINDICATOR",
     kName | kClassNames | kLoc | kSize | kLink | kAlignment,
     kCommonDefaults,
     {MultiplayerOnly, Create<hud::ClassIndicator>, Size, Offset, Register, ClassSprites, LinkRule}},
    {0x23BF91CB,
     "HITINDICATOR",
     kName | kTexture | kLoc | kSize | kColour | kRadius | kAlignment,
     kCommonDefaults,
     {Create<hud::HitIndicator>, Size, Offset, HitRing, Colour, ScreenRule, HitToDisplay, Register, HitPieces}},
    {0x93A239E2,
     "HEALTHMETER",
     kName | kLoc | kSize,
     kCommonDefaults,
     {Create<hud::HealthMeter>, Size, Offset, Register, OpenHealthMeter}},
    {0xB8981F48,
     "METERBAR",
     kMeterBar,
     kCommonDefaults,
     {HasHealthMeter, CreateMeterBar<false>, ScreenRule, Art, BarDirection, Size, Offset, BarShape, BarToHealthMeter}},
    {0x1330AF7B,
     "MORALEMETER",
     kName | kLoc | kSize | kTimerOffsetX | kTimerOffsetY | kOffsetX | kOffsetY | kAlignment,
     kCommonDefaults,
     {Create<hud::RallyMeter>, ScreenRule, Size, Offset, RallyMeterParts, Register, OpenRallyMeter}},
    {0xB7BAD908,
     "MORALEMETERBAR",
     kMeterBar,
     kCommonDefaults,
     {HasRallyMeter, CreateMeterBar<false>, ScreenRule, Art, BarDirection, Size, Offset, BarShape, BarToRallyMeter}},
    {0x63D7C7F8,
     "COMMANDICONS",
     kName | kLoc | kSize | kColour | kAlignment,
     kCommonDefaults,
     {Create<hud::CommandIcon>, Size, Offset, Colour, ScreenRule, CommandIconsToDisplay, Register, CommandIconsInit}},
    {0x42127E91,
     "OVERHEATMETER",
     kName | kLoc | kSize | kAlignment,
     kCommonDefaults,
     {Create<hud::OverheatMeter>, ScreenRule, Size, Offset, OverheatMeterOpen, Register}},
    {0x5E8C3995,
     "OVERHEATMETERBAR",
     kPlainBar,
     kCommonDefaults,
     {HasOverheatMeter, CreatePlainBar<1>, ScreenRule, Art, BarDirection, Size, Offset, BarToOverheatMeter}},
    {0x477B6F5F,
     "DEMOCHARGEMETER",
     kName | kLoc | kSize | kAlignment,
     kCommonDefaults,
     {Create<hud::DemoChargeMeter>, ScreenRule, Size, Offset, DemoChargeMeterOpen, Register}},
    {0xA20A7836,
     "DEMOCHARGEMETERBAR",
     kPlainBar,
     kCommonDefaults,
     {HasDemoChargeMeter, CreatePlainBar<0>, ScreenRule, Art, BarDirection, Size, Offset, BarToDemoChargeMeter}},
    {0xF7A844D8,
     "STOPWATCHTIMER",
     kName | kTimerBack | kTimerHand | kLoc | kTimerOffsetX | kTimerOffsetY | kSize | kAnimate | kSound | kLink |
         kAlignment,
     kCommonDefaults,
     {Create<hud::StopWatchTimer>, Size, Offset, StopWatchSettings, Register, StopWatchSprites, LinkRule}},
    {0xC379966C,
     "STOPWATCHMETER",
     kMeterBar,
     kCommonDefaults,
     {HasStopWatch, CreateMeterBar<true>, ScreenRule, Art, BarDirection, Size, Offset, BarShape, BarToStopWatch}},
    {0x7A0AFF52,
     "OBJECTIVEMETER",
     kName | kTexture | kLoc | kSize | kLink | kAlignment,
     kCommonDefaults,
     {Create<hud::ObjectiveMeter>, Offset, Size, Art, ObjectiveMeterToDisplay, Register, LinkRule}},
    {0x72C28542,
     "OBJECTIVEMETERFLAG",
     kName | kTexture | kLoc | kSize | kLink | kAlignment,
     kCommonDefaults,
     {Create<SpriteObject>, Offset, Size, Art, Register, ObjectiveMeterFlag, LinkRule}},
    {0x4E200F5E,
     "INVASIONOBJECTIVEMETER",
     kName | kTexture | kLoc | kSize | kLink | kFont | kFontLoc | kIndex | kRGB | kAlignment,
     kCommonDefaults,
     {InvasionIndex, Create<hud::InvasionObjectiveMeter>, Offset, Size, Colour, Art, InvasionMeterToDisplay, Register,
      LinkRule, InvasionMeterFont}},
    {0x9D841CAA,
     "TIMER",
     kName | kTexture | kTextureWidth | kTextureHeight | kFont | kFontLoc | kLoc | kSize | kLink | kStaticCamMode |
         kAlignment,
     kCommonDefaults,
     {Create<hud::HudTimer>, Size, Offset, Register, TimerText, LinkRule}},
    {0xDA3ABB07,
     "BOMBTIMER",
     kName | kFont | kLoc | kFontLoc | kSize | kTexture | kLink | kTeam | kRGB | kAlignment,
     kNoTeam,
     {BombTimerTeam, Create<hud::HudBombTimer>, Offset, Size, BombTimerToDisplay, Register, Colour, LinkRule,
      BombTimerText}},
    {0x9EBF4C5A,
     "AIRSTRIKETIMER",
     kName | kFont | kLoc | kFontLoc | kSize | kLink | kIndex | kRGB | kAlignment,
     kCommonDefaults,
     {AirStrikeIndex, CreateAirStrikeTimer, Offset, Size, AirStrikeTimerToDisplay, Register, Colour, LinkRule,
      AirStrikeTimerText}},
    {0x04222060,
     "ANIMATEDBOMBTIMER",
     kName | kTexture | kSize | kLink | kTicks | kAlignment,
     kCommonDefaults,
     {CreateAnimatedBombTimer, Hidden, Size, Art, Register, LinkRule}},
    {0x6D6D9E3B,
     "TEXTDISPLAY",
     kName | kFont | kLocY,
     kCommonDefaults,
     {Create<hud::HudTextDisplay>, RegisterInBothModes, TextDisplayInit}},
    {0x61215D99,
     "FRAGCOUNTER",
     kName | kFont | kTexture | kLoc | kSize | kAlignment,
     kCommonDefaults,
     {Create<hud::HudFragCounter>, Size, Register, FragCounterInit}},
    {0xBFFDC7CA,
     "RANKING",
     kName | kFont | kTexture | kLoc | kSize | kAlignment,
     kCommonDefaults,
     {Create<hud::HudRanking>, Size, Register, RankingToDisplay, RankingInit}},
    {0x9D96D0D6,
     "NEMESISCARD",
     kName | kLoc | kSize | kLink | kAlignment,
     kCommonDefaults,
     {Create<hud::NemesisCard>, NemesisCardToDisplay, Register, NemesisPicture, Size, Offset,
      NemesisCompanionAndAlignment}},
    {0x18406D8F,
     "BUDDYSTATUS",
     kName | kLoc | kSize | kColour | kLink | kAlignment,
     kCommonDefaults,
     {Create<hud::BuddyStatus>, Size, Offset, Colour, BuddyStatusToDisplay, Register, LinkRule, BuddyStatusMarkers}},
    {0x00397445, "LINK", kParent | kChild | kInsertBefore | kLoc | kAlignment, kCommonDefaults, {LinkObjects}},
    {0xAE50D266, "TEAMCOLOR", kTeam | kRGB, kTeamOne, {TeamColour}},
    {0x146AFA29, "PLAYERCOLOR", kIndex | kRGB, kCommonDefaults, {PlayerColour}},
    {0x25E15199, "PROGRESSMETER", 0, kCommonDefaults, {}},
    {0xB8388566, "IGNOREDELEMENT (its text is the data's)", 0, kCommonDefaults, {}},
};

// A plain search in which the first row with the key wins, so a second row for the same element
// would not be reached. Null means the element is unknown here.
const CatalogueRow* FindRow(unsigned key) {
  for (const CatalogueRow& row : kCatalogue)
    if (row.key == key) return &row;
  return nullptr;
}

// False when a step refused the element (only a row's first step refuses, before anything is
// made).
bool Run(const CatalogueRow& row, const char** atts) {
  // The active display is taken once for the whole row, so the steps work on the same one.
  // Attributes are read before the first step, which lets guards judge values such as TEAM and
  // INDEX before an object exists.
  Build b{atts, Read(atts, row.reads, row.defaults), CHeadsUpDisplay::ms_pActiveHUD};
  for (Step step : row.steps) {
    if (!step || b.done) break;
    // Nothing is deleted on refusal. A step that refuses must therefore come before the creation
    // in its row, or the object made would be left without an owner.
    if (!step(b)) return false;
  }
  return true;
}

// ---- Groups and element ends.

struct Group {
  unsigned key;
  int type;
};
// The numbers on the right are what m_getHUDType is compared with. ElementStart looks here before
// the catalogue, so a key listed in both would be taken as a group.
constexpr Group kGroups[] = {
    {0xFC40D232, 1}, {0xE55BE373, 2}, {0xAA1A75B4, 3}, {0xECC671EB, 4}, {0x4FBDDF1A, 5},
};

const Group* FindGroup(unsigned key) {
  for (const Group& group : kGroups)
    if (group.key == key) return &group;
  return nullptr;
}

// The animation the layout data names with this id starts when its sprite is complete.
constexpr unsigned kStartAnimation = 0x18360EDC;

void CloseAnimSprite() {
  if (!m_pCurAnimSprite) return;
  // By now the ANIMATION elements inside have ended and their animations are in the sprite's map,
  // so the id can be found. A sprite without an animation of this id simply does not start one.
  m_pCurAnimSprite->PlayAnimation(kStartAnimation);
  // The display seen at the start may be gone by the end, so it is asked for again. With none to
  // take the sprite, the sprite is deleted here together with the animations it adopted.
  if (CHeadsUpDisplay* hud = CHeadsUpDisplay::ms_pActiveHUD)
    hud->AddHudObject(m_pCurAnimSprite, HudManager::HUD_MODE_NORMAL);
  else
    delete m_pCurAnimSprite;
  m_pCurAnimSprite = nullptr;
}

void CloseAnimation() {
  if (!m_pCurSpriteAnimation) return;
  if (m_pCurAnimSprite) {
    // Adopting makes the sprite free the animation later; AddAnimation only makes it playable.
    // Both are needed, and because AddAnimation keeps the earlier entry for a repeated id, a
    // duplicate is not played but is still owned. The cast holds because OpenAnimSprite makes no
    // other class.
    static_cast<LayoutAnimSprite*>(m_pCurAnimSprite)->Adopt(m_pCurSpriteAnimation);
    m_pCurAnimSprite->AddAnimation(unsigned(m_pCurSpriteAnimation->GetId()), m_pCurSpriteAnimation);
  } else {
    // No sprite is left to take the animation, so it is deleted with its keys.
    delete m_pCurSpriteAnimation;
  }
  m_pCurSpriteAnimation = nullptr;
}

struct EndAction {
  unsigned key;
  void (*action)();
};
// Elements that stay open across their content. Other elements are complete once their start has
// run and need no row. An action must cope with nothing being open, because ElementEnd does not
// check the HUD type and also calls it for elements whose start was passed over.
const EndAction kEndActions[] = {
    {0xE38BF8B9, CloseAnimSprite},                          // ANIMSPRITE
    {0xC9909A33, CloseAnimation},                           // ANIMATION
    {0x93A239E2, [] { m_pCurHealthMeter = nullptr; }},      // HEALTHMETER
    {0x42127E91, [] { m_pCurOverheatMeter = nullptr; }},    // OVERHEATMETER
    {0x1330AF7B, [] { m_pCurRallyMeter = nullptr; }},       // MORALEMETER
    {0x477B6F5F, [] { m_pCurDemoChargeMeter = nullptr; }},  // DEMOCHARGEMETER
};

// A document that broke off inside an element leaves it open: what it made and did not hand
// over is dropped when the next document starts.
void DropOpenElements() {
  // An open animation has not been adopted yet, so deleting it and the sprite separately frees
  // nothing twice. The meters are only forgotten, as they were registered with a display when
  // their elements started.
  delete m_pCurSpriteAnimation;
  m_pCurSpriteAnimation = nullptr;
  delete m_pCurAnimSprite;
  m_pCurAnimSprite = nullptr;
  m_pCurHealthMeter = nullptr;
  m_pCurOverheatMeter = nullptr;
  m_pCurRallyMeter = nullptr;
  m_pCurDemoChargeMeter = nullptr;
  m_curHUDType = 0;
}

}  // namespace

// Builds one flag word from two sources, the ALIGNMENT text and the boolean attributes. The link
// text is used only to tell whether there is a parent; its name is not looked up. No alignment at
// all gives 0.
int GetAlignFlags(const char** atts, const char* linkText) {
  // Null is treated like an empty link, meaning alignment against the screen.
  const bool screen = !linkText || linkText[0] == '\0';
  uint32_t flags = 0;
  const char* tokens = "";
  Parser::AttQueryString(atts, kAlignmentKey, tokens);
  // One vertical and one horizontal token are taken from the same text: "vt hl" gives SCREEN_TOP
  // with SCREEN_LEFT, or PARENT_ABOVE with PARENT_LEFTOF under a link.
  if (screen)
    flags = FirstToken(tokens, kScreenVertical) | FirstToken(tokens, kScreenHorizontal);
  else
    flags = FirstToken(tokens, kParentVertical) | FirstToken(tokens, kParentHorizontal);
  // These flags are added to those of the text and do not replace them: "hl" together with
  // HORIZ_LEFT_INSIDE under a link gives both PARENT_LEFTOF and PARENT_LEFTS.
  for (const AlignAttribute& attribute : kAlignAttributes) {
    // Declared inside the loop so that an absent attribute reads as false, not as the value of the
    // one before it.
    bool set = false;
    Parser::AttQueryBool(atts, attribute.key, set);
    if (set) flags |= screen ? attribute.screenFlag : attribute.parentFlag;
  }
  return int(flags);
}

// Returns 1 when the element was handled and 0 when it was not: the root, an element of another
// HUD type, an unknown key or a refusal by a step.
int ElementStart(const GameParser&, unsigned key, const char*, const char** atts) {
  if (key == kRootKey) {
    // The root marks a new document, so leftovers of one that broke off are dropped before
    // anything else is read. m_getHUDType is left alone, since it was chosen from outside for this
    // reading.
    DropOpenElements();
    return 0;
  }
  if (const Group* group = FindGroup(key)) {
    // Groups are entered whatever their type; it is their elements that are compared with the
    // wanted type.
    m_curHUDType = group->type;
    return 1;
  }
  // Bitmaps and their parts are read in every group and outside them, since art is not tied to one
  // HUD type.
  const bool art = key == kBitmapKey || key == kBitmapElementKey;
  if (!art && m_curHUDType != m_getHUDType) return 0;
  const CatalogueRow* row = FindRow(key);
  if (!row) return 0;
  return Run(*row, atts) ? 1 : 0;
}

// Returns 1 for groups and for the elements in kEndActions, and 0 for the rest, even those whose
// start was handled.
int ElementEnd(const GameParser&, unsigned key, const char*) {
  if (FindGroup(key)) {
    m_curHUDType = 0;
    return 1;
  }
  for (const EndAction& end : kEndActions) {
    if (end.key != key) continue;
    end.action();
    return 1;
  }
  return 0;
}

}  // namespace Xml::HudHandler

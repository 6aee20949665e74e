/*
 * Reads particle definitions from resource fields into two sorted arrays, one of procedural and
 * one of mesh definitions. A constant table per kind maps a field id to a small function, which
 * fetches the definition's present values, replaces one and calls the setter with the full set.
 * The handler template drives this: Notify makes room for the announced count, then BeginResource
 * clears the next free slot, ProcessField applies one table entry per field, and EndResource keeps
 * the slot only if the result is valid. SortDefs has to run after the last EndResource and before
 * FindDef, which is a binary search by signed id.
 */
#include "gfx/particletypes.h"

#include <algorithm>
#include <new>

#include "corelib/crc32.h"
#include "corelib/sysprint.h"
#include "loading/resourcemanager/defaulttype.h"
#include "system/alloc.h"
#include "system/stringtable.h"

namespace {

using Field = Velmora::ResourceManager::Field;
using P = CProcParticleDef;
using M = CMeshParticleDef;

// The readers Int, Flt and Flag take element 0 of a field. They are passed to SetOne as template
// arguments, so each table entry names both the setter and the form in which its value is read.
int Int(const Field& f) { return f.GetInt32(0); }
float Flt(const Field& f) { return f.GetFloat32(0); }
// Anything but zero counts as set, so 1, 2 and -1 all give true.
bool Flag(const Field& f) { return f.GetInt32(0) != 0; }

// The name id of a definition is the upper-case CRC of its file name; the name joins the game's
// level string table so that it can be printed.
uint32_t EnterFileName(const Field& f) {
  const char* text = f.GetString();
  const uint32_t id = Qel::CRC32::CalcIString(text);
  // The table's key is signed, so an id from 0x80000000 up goes in as a negative number with the
  // same bits. ProcessField casts in the same way when it looks a name up.
  System::StringTable::AddCopy(int32_t(id), text, System::StringTable::GAME_LEVEL_TABLE);
  return id;
}

// Gives a reference, so that an assignment through it changes the caller's vector. Index 0 is x, 1
// is y, and any other index is z.
float& Component(CVector3& v, int i) { return i == 0 ? v.x : (i == 1 ? v.y : v.z); }

// A field that sets one argument of a setter passes the current values of the others, so the
// setter's rules see the whole value; where a setter derives one argument from another, the
// others are passed as the fields gave them, so the order of the fields does not matter.

// A setter of one value read with `kRead`.
template <class Def, auto kSetter, auto kRead>
void SetOne(Def& d, const Field& f) {
  (d.*kSetter)(kRead(f));
}
// One component of a vector setter.
template <class Def, auto kSetter, auto kVector, int kIndex>
void SetVectorPart(Def& d, const Field& f) {
  // Works on a copy, so the definition changes only through its setter. With locMin at (1, 2, 3),
  // a LocMinY of 7 becomes SetLocMin(1, 7, 3).
  CVector3 v = d.Get().*kVector;
  Component(v, kIndex) = Flt(f);
  (d.*kSetter)(v.x, v.y, v.z);
}
// One channel of a colour setter.
template <auto kSetter, auto kColor, int kIndex>
void SetChannel(P& d, const Field& f) {
  // The pointer leads into the definition's own values. The three channels are copied out before
  // one is replaced, so the setter gets a complete colour and nothing is written behind its back.
  const int32_t* c = d.Get().*kColor;
  int32_t rgb[3] = {c[0], c[1], c[2]};
  rgb[kIndex] = Int(f);
  (d.*kSetter)(rgb[0], rgb[1], rgb[2]);
}
// One of the four arguments of a setter, the others from the array `kGet` gives.
template <class Def, auto kSetter, auto kGet, auto kArray, int kIndex>
void SetQuarter(Def& d, const Field& f) {
  // The getter is a parameter because the two kinds of definition start from different sets: the
  // mesh entries use Get, the procedural ones GetAuthored. With clipFade at {1, 2, 50, 60}, a
  // FarClip of 40 has index 2 and becomes SetClipFade(1, 2, 40, 60).
  const float* a = (d.*kGet)().*kArray;
  float args[4] = {a[0], a[1], a[2], a[3]};
  args[kIndex] = Flt(f);
  (d.*kSetter)(args[0], args[1], args[2], args[3]);
}

// These three variable templates only shorten the table entries. Each fixes the definition class
// and the getter and yields the address of one finished function, which fits the table's action
// type.
template <auto kSetter, auto kVector, int kIndex>
constexpr auto ProcVector = SetVectorPart<P, kSetter, kVector, kIndex>;
// Starts from the values as the fields gave them. With Get, a number the setter had derived while
// the four were only partly read would be fed back to it as if the resource had given it.
template <auto kSetter, auto kArray, int kIndex>
constexpr auto ProcAuthored = SetQuarter<P, kSetter, &P::GetAuthored, kArray, kIndex>;
template <auto kSetter, auto kArray, int kIndex>
constexpr auto MeshQuarter = SetQuarter<M, kSetter, &M::Get, kArray, kIndex>;

using PV = CProcParticleDef::Values;
using PA = CProcParticleDef::Authored;
using MV = CMeshParticleDef::Values;

// The asset is looked up while the field is being read, so the definition takes whatever the
// lookup yields at that moment, together with the CRC that names it.
void SetTexture(P& d, const Field& f) {
  d.SetTexture(f.GetCRC(0), Loading::ResourceManager::DefaultType::FindAsset(f));
}
// SetAlpha takes start, start maximum and end, and each of these three functions replaces its own
// place. With 100, 100, 0 stored, an AlphaStartMax of 200 becomes SetAlpha(100, 200, 0). The other
// two come from Get, so a later field sees the values as the setter left them.
void SetAlphaStart(P& d, const Field& f) { d.SetAlpha(Int(f), d.Get().alphaStartMax, d.Get().alphaEnd); }
void SetAlphaStartMax(P& d, const Field& f) { d.SetAlpha(d.Get().alphaStart, Int(f), d.Get().alphaEnd); }
void SetAlphaEnd(P& d, const Field& f) { d.SetAlpha(d.Get().alphaStart, d.Get().alphaStartMax, Int(f)); }
void SetPartLifetime(P& d, const Field& f) { d.SetPartLifetime(Flt(f), d.Get().partLifetimeMinRatio); }
void SetPartLifetimeMinRatio(P& d, const Field& f) { d.SetPartLifetime(d.Get().partLifetime, Flt(f)); }
// Width and height share a setter but arrive as separate fields. A resource that gives only one of
// them passes the other on as the definition already holds it, which after BeginResource is the
// default.
void SetSizeMinWidth(P& d, const Field& f) { d.SetSizeMin(Flt(f), d.Get().sizeMinHeight); }
void SetSizeMinHeight(P& d, const Field& f) { d.SetSizeMin(d.Get().sizeMinWidth, Flt(f)); }
void SetSizeMaxWidth(P& d, const Field& f) { d.SetSizeMax(Flt(f), d.Get().sizeMaxHeight); }
void SetSizeMaxHeight(P& d, const Field& f) { d.SetSizeMax(d.Get().sizeMaxWidth, Flt(f)); }
// The axis is taken from the authored values, so axis fields read before the type are passed on as
// the resource gave them, whatever the setter made of them under the earlier type.
void SetAxisType(P& d, const Field& f) {
  const CVector3& a = d.GetAuthored().axis;
  d.SetAxisType(EAxisType(Int(f)), a.x, a.y, a.z);
}
// The counterpart of SetAxisType: the type is the stored one and one component is new. Whichever
// of the four axis fields comes last, its call carries the other three as well, so the fields may
// come in any order.
template <int kIndex>
void SetAxisPart(P& d, const Field& f) {
  CVector3 a = d.GetAuthored().axis;
  Component(a, kIndex) = Flt(f);
  d.SetAxisType(d.Get().axisType, a.x, a.y, a.z);
}
// The setter's order is amplitude, frequency, amplitude over life, which is not the order of these
// functions. All three arguments are plain numbers, so a swapped pair would compile without
// complaint.
void SetNoiseFreq(P& d, const Field& f) { d.SetNoise(d.Get().noiseAmplitude, Flt(f), d.Get().noiseAmplitudeOverLife); }
void SetNoiseAmplitude(P& d, const Field& f) { d.SetNoise(Flt(f), d.Get().noiseFreq, d.Get().noiseAmplitudeOverLife); }
void SetNoiseAmplitudeOverLife(P& d, const Field& f) { d.SetNoise(d.Get().noiseAmplitude, d.Get().noiseFreq, Flt(f)); }
void SetProcName(P& d, const Field& f) { d.SetNameId(EnterFileName(f)); }
// Gives a known field an entry that does nothing. Without one, ProcessField would print its
// unexpected-field message for every resource that carries the field.
void Ignore(P& /*d*/, const Field& /*f*/) {}

// ProcessField takes the first entry whose id matches, so a second entry with the same id would
// never run; otherwise the order of the entries is free. The table is constexpr and therefore
// filled before any constructor runs, so a handler may be a global object.
constexpr ParticleTypeHandler<P>::FieldAction kProcFields[] = {
    {0x81728B86, SetTexture},                                                   // TextureName
    {0x654F240D, SetProcName},                                                  // FileName
    {0xE9915EB8, SetOne<P, &P::SetObjectType, Int>},                            // ObjectType
    {0x9BD0BE71, SetOne<P, &P::SetPriority, Int>},                              // Priority
    {0xF21AECCC, SetOne<P, &P::SetRandomSeed, Int>},                            // RandomSeed
    {0x24842ADA, SetOne<P, &P::SetRenderType, Int>},                            // RenderType
    {0xD0803664, SetOne<P, &P::SetBinOrder, Int>},                              // BinOrder
    {0x286FD1BA, SetOne<P, &P::SetAlphaClip, Int>},                             // AlphaClip
    {0x679EB423, SetAlphaStart},                                                // AlphaStart
    {0x082E4948, SetAlphaStartMax},                                             // AlphaStartMax
    {0x2A0936E3, SetAlphaEnd},                                                  // AlphaEnd
    {0x503B0C7E, SetChannel<&P::SetColorStart, &PV::colorStart, 0>},            // ColorStartR
    {0x3DE6E895, SetChannel<&P::SetColorStart, &PV::colorStart, 1>},            // ColorStartG
    {0x4D8C1C1A, SetChannel<&P::SetColorStart, &PV::colorStart, 2>},            // ColorStartB
    {0x9F7C1FC8, SetChannel<&P::SetColorStartMax, &PV::colorStartMax, 0>},      // ColorStartMaxR
    {0xF2A1FB23, SetChannel<&P::SetColorStartMax, &PV::colorStartMax, 1>},      // ColorStartMaxG
    {0x82CB0FAC, SetChannel<&P::SetColorStartMax, &PV::colorStartMax, 2>},      // ColorStartMaxB
    {0x540C6194, SetChannel<&P::SetColorEnd, &PV::colorEnd, 0>},                // ColorEndR
    {0x39D1857F, SetChannel<&P::SetColorEnd, &PV::colorEnd, 1>},                // ColorEndG
    {0x49BB71F0, SetChannel<&P::SetColorEnd, &PV::colorEnd, 2>},                // ColorEndB
    {0x53E7FA5F, SetChannel<&P::SetColorEndMax, &PV::colorEndMax, 0>},          // ColorEndMaxR
    {0x3E3A1EB4, SetChannel<&P::SetColorEndMax, &PV::colorEndMax, 1>},          // ColorEndMaxG
    {0x4E50EA3B, SetChannel<&P::SetColorEndMax, &PV::colorEndMax, 2>},          // ColorEndMaxB
    {0xDBA768BC, SetOne<P, &P::SetDisableFog, Flag>},                           // DisableFog
    {0x0206F9EF, SetOne<P, &P::SetEmitDelay, Int>},                             // EmitDelay
    {0x930D6943, SetOne<P, &P::SetEmitRate, Int>},                              // EmitRate
    {0x28B49F50, SetPartLifetime},                                              // PartLifetime
    {0x65EC8006, SetPartLifetimeMinRatio},                                      // PartLifetimeMinRatio
    {0xE81AD63C, SetOne<P, &P::SetSysLifetime, Flt>},                           // SysLifetime
    {0x89419FC1, ProcVector<&P::SetLocMin, &PV::locMin, 0>},                    // LocMinX
    {0xFE46AF57, ProcVector<&P::SetLocMin, &PV::locMin, 1>},                    // LocMinY
    {0x674FFEED, ProcVector<&P::SetLocMin, &PV::locMin, 2>},                    // LocMinZ
    {0x9BCA7BAE, ProcVector<&P::SetLocMax, &PV::locMax, 0>},                    // LocMaxX
    {0xECCD4B38, ProcVector<&P::SetLocMax, &PV::locMax, 1>},                    // LocMaxY
    {0x75C41A82, ProcVector<&P::SetLocMax, &PV::locMax, 2>},                    // LocMaxZ
    {0x36356113, ProcVector<&P::SetAccel, &PV::accel, 0>},                      // PartAccelX
    {0x41325185, ProcVector<&P::SetAccel, &PV::accel, 1>},                      // PartAccelY
    {0xD83B003F, ProcVector<&P::SetAccel, &PV::accel, 2>},                      // PartAccelZ
    {0x6924E8F6, ProcVector<&P::SetVelMin, &PV::velMin, 0>},                    // VelMinX
    {0x1E23D860, ProcVector<&P::SetVelMin, &PV::velMin, 1>},                    // VelMinY
    {0x872A89DA, ProcVector<&P::SetVelMin, &PV::velMin, 2>},                    // VelMinZ
    {0x7BAF0C99, ProcVector<&P::SetVelMax, &PV::velMax, 0>},                    // VelMaxX
    {0x0CA83C0F, ProcVector<&P::SetVelMax, &PV::velMax, 1>},                    // VelMaxY
    {0x95A16DB5, ProcVector<&P::SetVelMax, &PV::velMax, 2>},                    // VelMaxZ
    {0xF9871A82, SetSizeMinWidth},                                              // SizeMinWidth
    {0x5D5FA705, SetSizeMinHeight},                                             // SizeMinHeight
    {0x1FE7B563, SetSizeMaxWidth},                                              // SizeMaxWidth
    {0x8AB41544, SetSizeMaxHeight},                                             // SizeMaxHeight
    {0x2E027C74, SetOne<P, &P::SetEndScaleX, Flt>},                             // SizeEndScale
    {0x97F3B184, SetOne<P, &P::SetEndScaleY, Flt>},                             // SizeEndScaleY
    {0x8EDB31BA, SetOne<P, &P::SetSpinMin, Flt>},                               // SpinMin
    {0xCBD97238, SetOne<P, &P::SetSpinMax, Flt>},                               // SpinMax
    {0xA553BFF7, SetOne<P, &P::SetSpinEndRatio, Flt>},                          // SpinEndRatio
    {0x369C6B6E, SetOne<P, &P::SetRotOffsetMin, Flt>},                          // RotOffsetMin
    {0x0A915437, SetOne<P, &P::SetRotOffsetMax, Flt>},                          // RotOffsetMax
    {0x5F4918A9, SetOne<P, &P::SetPivotOffsetX, Flt>},                          // PivotOffsetX
    {0x284E283F, SetOne<P, &P::SetPivotOffsetY, Flt>},                          // PivotOffsetY
    {0x806CB369, SetOne<P, &P::SetFadeInStop, Flt>},                            // FadeInStop
    {0xBDED10EA, SetOne<P, &P::SetFadeOutStart, Flt>},                          // FadeOutStart
    {0xEB145173, SetOne<P, &P::SetDepthBias, Flt>},                             // DepthBias
    {0xDA4B9471, SetOne<P, &P::SetOrientEmitter, Flag>},                        // OrientEmitter
    {0xA917C65A, SetOne<P, &P::SetIndexUVType, Int>},                           // IndexUVType
    {0x35E54C50, SetOne<P, &P::SetHorizCount, Int>},                            // HorizCount
    {0x16349023, SetOne<P, &P::SetVertCount, Int>},                             // VertCount
    {0x93824A38, SetOne<P, &P::SetUVAnimRate, Flt>},                            // UVAnimRate
    {0xC3B360D0, SetAxisType},                                                  // AxisType
    {0x2B9E0DCB, SetAxisPart<0>},                                               // AxisX
    {0x5C993D5D, SetAxisPart<1>},                                               // AxisY
    {0xC5906CE7, SetAxisPart<2>},                                               // AxisZ
    {0xEC5767E1, ProcAuthored<&P::SetClipFade, &PA::clipFade, 0>},              // NearClip
    {0x0B229E26, ProcAuthored<&P::SetClipFade, &PA::clipFade, 1>},              // NearFade
    {0xD65B9428, ProcAuthored<&P::SetClipFade, &PA::clipFade, 2>},              // FarClip
    {0x312E6DEF, ProcAuthored<&P::SetClipFade, &PA::clipFade, 3>},              // FarFade
    {0x8F7BF37C, ProcAuthored<&P::SetHeightClipFade, &PA::heightClipFade, 0>},  // HeightMinClip
    {0x680E0ABB, ProcAuthored<&P::SetHeightClipFade, &PA::heightClipFade, 1>},  // HeightMinFade
    {0x8C881333, ProcAuthored<&P::SetHeightClipFade, &PA::heightClipFade, 2>},  // HeightMaxClip
    {0x6BFDEAF4, ProcAuthored<&P::SetHeightClipFade, &PA::heightClipFade, 3>},  // HeightMaxFade
    {0x2EE5782E, SetOne<P, &P::SetTrailLength, Int>},                           // TrailLength
    {0xDEE8DA06, SetOne<P, &P::SetTrailSpace, Flt>},                            // TrailSpace
    {0xED5A95DF, SetNoiseFreq},                                                 // NoiseFreq
    {0x3344C3E6, SetNoiseAmplitude},                                            // NoiseAmplitude
    {0xAA2FAED4, SetNoiseAmplitudeOverLife},                                    // NoiseAmplitudeOverLife
    {0xE4A7BB50, ProcVector<&P::SetAccelEndRatio, &PV::accelEndRatio, 0>},      // AccelEndRatioX
    {0x93A08BC6, ProcVector<&P::SetAccelEndRatio, &PV::accelEndRatio, 1>},      // AccelEndRatioY
    {0x0AA9DA7C, ProcVector<&P::SetAccelEndRatio, &PV::accelEndRatio, 2>},      // AccelEndRatioZ
    {0xADCCE5FB, ProcVector<&P::SetVelEndRatio, &PV::velEndRatio, 0>},          // VelEndRatioX
    {0xDACBD56D, ProcVector<&P::SetVelEndRatio, &PV::velEndRatio, 1>},          // VelEndRatioY
    {0x43C284D7, ProcVector<&P::SetVelEndRatio, &PV::velEndRatio, 2>},          // VelEndRatioZ
    {0x5081A8FE, SetOne<P, &P::SetWorldAccel, Flag>},                           // WorldAccel
    {0xE5F27AF5, SetOne<P, &P::SetStateBased, Flag>},                           // StateBased
    {0x064220D2, SetOne<P, &P::SetPreRoll, Flag>},                              // PreRoll
    {0x3978BACB, SetOne<P, &P::SetFogMultiplier, Flt>},                         // FogMultiplier
    {0x2952E938, Ignore},                                                       // written by the tools, read by nobody
};

// The size starts at zero, so the definition gets a size of zero, not a stray number, if the
// lookup does not write one.
void SetMesh(M& d, const Field& f) {
  uint32_t size = 0;
  void* data = Loading::ResourceManager::DefaultType::FindAsset(f, &size);
  d.SetMesh(f.GetCRC(0), data, size);
}
void SetMaxParticles(M& d, const Field& f) { d.SetMaxParticles(uint32_t(Int(f))); }
void SetMeshName(M& d, const Field& f) { d.SetNameId(EnterFileName(f)); }
void SetSystemLife(M& d, const Field& f) { d.SetSystemLife(Flt(f), d.Get().systemLifeVariance); }
void SetSystemLifeVariance(M& d, const Field& f) { d.SetSystemLife(d.Get().systemLife, Flt(f)); }
void SetParticleLife(M& d, const Field& f) { d.SetParticleLife(Flt(f), d.Get().particleLifeVariance); }
void SetParticleLifeVariance(M& d, const Field& f) { d.SetParticleLife(d.Get().particleLife, Flt(f)); }
// Both values are read as floats here, while the procedural table reads the fields with the same
// two ids as whole numbers.
void SetEmitDelay(M& d, const Field& f) { d.SetEmission(Flt(f), d.Get().emitRate); }
void SetEmitRate(M& d, const Field& f) { d.SetEmission(d.Get().emitDelay, Flt(f)); }
// The box's half extents lie x = width, y = depth, z = height; the setter takes width, height,
// depth.
template <int kIndex>
void SetStartBoxPart(M& d, const Field& f) {
  // The index follows the stored order and the call follows the setter's, so y and z change
  // places. With (1, 2, 3) stored, a StartBoxHeight of 5 has index 2, gives (1, 2, 5) and becomes
  // SetStartBox(1, 5, 2).
  CVector3 box = d.Get().startBox;
  Component(box, kIndex) = Flt(f);
  d.SetStartBox(box.x, box.z, box.y);
}
// Index 0 to 2 picks a component of the direction and index 3 the variance. The vector and the
// separate number are gathered in one array so that a single template serves all four fields.
template <int kIndex>
void SetStartDirPart(M& d, const Field& f) {
  const MV& v = d.Get();
  float args[4] = {v.startDir.x, v.startDir.y, v.startDir.z, v.startDirVariance};
  args[kIndex] = Flt(f);
  d.SetStartDir(args[0], args[1], args[2], args[3]);
}
// The same scheme as the start direction, with the drag in fourth place. The array holds copies,
// so the setter may overwrite the values that the reference looks at.
template <int kIndex>
void SetAccelPart(M& d, const Field& f) {
  const MV& v = d.Get();
  float args[4] = {v.accel.x, v.accel.y, v.accel.z, v.drag};
  args[kIndex] = Flt(f);
  d.SetAccel(args[0], args[1], args[2], args[3]);
}
void SetStartSpeed(M& d, const Field& f) { d.SetStartSpeed(Flt(f), d.Get().startSpeedVariance); }
void SetStartSpeedVariance(M& d, const Field& f) { d.SetStartSpeed(d.Get().startSpeed, Flt(f)); }
// The indices run start, start variance, end, end variance, in step with the setter's arguments.
// The table entries have to use the same numbers.
template <int kIndex>
void SetScalePart(M& d, const Field& f) {
  const MV& v = d.Get();
  float args[4] = {v.startScale, v.startScaleVariance, v.endScale, v.endScaleVariance};
  args[kIndex] = Flt(f);
  d.SetScale(args[0], args[1], args[2], args[3]);
}

// StartBoxX, StartBoxY and StartBoxZ set the start position; the extents of the box come from
// StartBoxWidth, StartBoxHeight and StartBoxDepth. Height has index 2 and depth index 1, because
// SetStartBoxPart counts in stored order.
constexpr ParticleTypeHandler<M>::FieldAction kMeshFields[] = {
    {0xE9915EB8, SetOne<M, &M::SetObjectType, Int>},                    // ObjectType
    {0x9BD0BE71, SetOne<M, &M::SetPriority, Int>},                      // Priority
    {0x09705392, SetMaxParticles},                                      // MaxParticles
    {0x415D9568, SetMesh},                                              // Mesh
    {0x654F240D, SetMeshName},                                          // FileName
    {0x76712131, SetSystemLife},                                        // SystemLife
    {0x2DF8AAB0, SetSystemLifeVariance},                                // SystemLifeVariance
    {0x4AA286CF, SetParticleLife},                                      // ParticleLife
    {0xB56E7A2E, SetParticleLifeVariance},                              // ParticleLifeVariance
    {0x0206F9EF, SetEmitDelay},                                         // EmitDelay
    {0x930D6943, SetEmitRate},                                          // EmitRate
    {0x12756D70, SetVectorPart<M, &M::SetStartPos, &MV::startPos, 0>},  // StartBoxX
    {0x65725DE6, SetVectorPart<M, &M::SetStartPos, &MV::startPos, 1>},  // StartBoxY
    {0xFC7B0C5C, SetVectorPart<M, &M::SetStartPos, &MV::startPos, 2>},  // StartBoxZ
    {0x281FC234, SetStartBoxPart<0>},                                   // StartBoxWidth
    {0x7F8C2964, SetStartBoxPart<2>},                                   // StartBoxHeight
    {0x5EA69B72, SetStartBoxPart<1>},                                   // StartBoxDepth
    {0xC97CA694, SetStartDirPart<0>},                                   // StartDirX
    {0xBE7B9602, SetStartDirPart<1>},                                   // StartDirY
    {0x2772C7B8, SetStartDirPart<2>},                                   // StartDirZ
    {0x2691E48A, SetStartDirPart<3>},                                   // StartDirVariance
    {0xE326CFFB, SetStartSpeed},                                        // StartSpeed
    {0x9D6CBC2A, SetStartSpeedVariance},                                // StartSpeedVariance
    {0x6023D9BC, SetAccelPart<0>},                                      // AccelX
    {0x1724E92A, SetAccelPart<1>},                                      // AccelY
    {0x8E2DB890, SetAccelPart<2>},                                      // AccelZ
    {0xCD770255, SetAccelPart<3>},                                      // Drag
    {0xD3A12CA9, MeshQuarter<&M::SetYaw, &MV::yaw, 0>},                 // StartYaw
    {0x1AB368FD, MeshQuarter<&M::SetYaw, &MV::yaw, 1>},                 // StartYawVariance
    {0x306FC232, MeshQuarter<&M::SetYaw, &MV::yaw, 2>},                 // DeltaYaw
    {0x7F50DFDB, MeshQuarter<&M::SetYaw, &MV::yaw, 3>},                 // DeltaYawVariance
    {0xCB9F8FD4, MeshQuarter<&M::SetPitch, &MV::pitch, 0>},             // StartPitch
    {0x35459FD1, MeshQuarter<&M::SetPitch, &MV::pitch, 1>},             // StartPitchVariance
    {0x1E98F0B4, MeshQuarter<&M::SetPitch, &MV::pitch, 2>},             // DeltaPitch
    {0xA39E5F39, MeshQuarter<&M::SetPitch, &MV::pitch, 3>},             // DeltaPitchVariance
    {0x4D76190F, MeshQuarter<&M::SetRoll, &MV::roll, 0>},               // StartRoll
    {0xEDC7B9E5, MeshQuarter<&M::SetRoll, &MV::roll, 1>},               // StartRollVariance
    {0x2A489D2D, MeshQuarter<&M::SetRoll, &MV::roll, 2>},               // DeltaRoll
    {0x3FAFDFAF, MeshQuarter<&M::SetRoll, &MV::roll, 3>},               // DeltaRollVariance
    {0x00461489, SetScalePart<0>},                                      // StartScale
    {0xBD5DCF2D, SetScalePart<1>},                                      // StartScaleVariance
    {0xA7169489, SetScalePart<2>},                                      // EndScale
    {0xFBC26EAE, SetScalePart<3>},                                      // EndScaleVariance
    {0x103257E7, MeshQuarter<&M::SetStartColor, &MV::startColor, 0>},   // StartColorRed
    {0x73656DEF, MeshQuarter<&M::SetStartColor, &MV::startColor, 1>},   // StartColorGreen
    {0xDDB570D6, MeshQuarter<&M::SetStartColor, &MV::startColor, 2>},   // StartColorBlue
    {0x731FBAA4, MeshQuarter<&M::SetStartColor, &MV::startColor, 3>},   // StartColorAlpha
    {0x40DA9EFF, MeshQuarter<&M::SetEndColor, &MV::endColor, 0>},       // EndColorRed
    {0x13C6DF4A, MeshQuarter<&M::SetEndColor, &MV::endColor, 1>},       // EndColorGreen
    {0xCE890049, MeshQuarter<&M::SetEndColor, &MV::endColor, 2>},       // EndColorBlue
    {0x13BC0801, MeshQuarter<&M::SetEndColor, &MV::endColor, 3>},       // EndColorAlpha
};

// The definition arrays are compared and searched by id as signed values.
template <class Def>
bool IdBefore(const Def& a, const Def& b) {
  // An id from 0x80000000 up is negative here and sorts before the small ones: 0x90000000 comes
  // before 5. The comparison in FindDef has to use the same order, or its binary search would miss
  // definitions that are present.
  return int32_t(a.GetId()) < int32_t(b.GetId());
}

}  // namespace

template <class Def>
ParticleTypeHandler<Def>::ParticleTypeHandler(const char* typeName, const char* handlerName, const char* label,
                                              std::span<const FieldAction> fields)
    : m_handlerName(handlerName), m_label(label), m_fields(fields) {
  // Registration comes last, when the names, the label and the field table are already in place.
  Velmora::ResourceManager::Register(*this, Id(typeName));
}

// Starts a new set of definitions. The old array goes first, so every pointer that FindDef gave
// out before is dead after this call, even if the new count is zero or the allocation fails.
template <class Def>
void ParticleTypeHandler<Def>::Notify(const Id& /*type*/, const Velmora::ResourceManager::NotifyParams& params) {
  FreeDefs();
  // A count of zero or less leaves the handler empty, so such a call serves to release the
  // definitions.
  if (params.count < 1) return;
  void* block = ZNK_alloc(m_label, sizeof(Def) * size_t(params.count), ZNK_ALLOC_STD);
  if (!block) {
    // FreeDefs has already set the pointer to null and both counts to zero, so after a failed
    // allocation FindDef simply finds nothing.
    SysPrintMsg("%s::Notify() - no room for %d definitions\n", m_handlerName, params.count);
    return;
  }
  m_pDefs = static_cast<Def*>(block);
  // The block is raw memory. Every slot is constructed now, because BeginResource assigns to a
  // slot and FreeDefs destroys all of them, and both need a live object there.
  for (int32_t i = 0; i < params.count; ++i) new (&m_pDefs[i]) Def;
  m_count = params.count;
}

// Prepares a slot but does not claim it: m_fill moves only in EndResource. False tells the caller
// that there is no slot for this resource.
template <class Def>
bool ParticleTypeHandler<Def>::BeginResource(const Id& /*type*/, int id) {
  Def* def = Filling();
  if (!def) {
    SysPrintMsg("%s::BeginResource() - resource 0x%08x beyond the %d announced, ignored\n", m_handlerName, unsigned(id),
                m_count);
    return false;
  }
  // A slot left by a definition that was dropped keeps nothing of it.
  *def = Def();
  return true;
}

template <class Def>
void ParticleTypeHandler<Def>::ProcessField(const Id& /*type*/, int /*id*/, const Field& field) {
  Def* def = Filling();
  // Fields of a resource that got no slot are dropped without a message, since BeginResource has
  // already printed one.
  if (!def) return;
  const uint32_t fieldId = field.GetID();
  // A linear search that ends at the first match, so a field triggers at most one setter.
  for (const FieldAction& action : m_fields) {
    if (action.id == fieldId) {
      action.apply(*def, field);
      return;
    }
  }
  // The message shows the field's name if the string table knows the id. A null result is replaced
  // by an empty text, because printing a null pointer with %s is undefined.
  const char* text = System::StringTable::Find(int32_t(fieldId));
  SysPrintMsg("%s::ProcessField() - Unexpected field 0x%08x (%s)\n", m_handlerName, fieldId, text ? text : "");
}

// The id is set before Initialize, so that it is already there when the definition completes
// itself, and validity is judged on the completed values. An invalid definition does not advance
// m_fill, and the next resource reuses its slot. If the second of three is invalid, the first lies
// in slot 0, the third in slot 1, and m_fill is 2 while m_count stays 3.
template <class Def>
void ParticleTypeHandler<Def>::EndResource(const Id& /*type*/, int id) {
  Def* def = Filling();
  if (!def) return;
  def->SetId(unsigned(id));
  def->Initialize();
  if (def->IsValid()) ++m_fill;
}

// Sorts only the filled slots; those from m_fill on hold no accepted definition. Sorting moves
// definitions between slots, so a pointer into the array taken earlier may then show another one.
// Definitions with equal ids end up in no particular order.
template <class Def>
void ParticleTypeHandler<Def>::SortDefs() {
  std::sort(m_pDefs, m_pDefs + m_fill, IdBefore<Def>);
}

// Gives null for an unknown id or when there is no array. The pointer leads into the handler's own
// array and lasts until the next Notify or FreeDefs.
template <class Def>
Def* ParticleTypeHandler<Def>::FindDef(unsigned id) const {
  if (!m_pDefs) return nullptr;
  Def* end = m_pDefs + m_fill;
  Def* found = std::lower_bound(m_pDefs, end, int32_t(id),
                                [](const Def& def, int32_t key) { return int32_t(def.GetId()) < key; });
  // The search stops at the first id that is not smaller, which need not be the one wanted. With 5
  // and 9 stored, 7 stops at 9 and fails the comparison, while 12 gives the end, which must not be
  // read; hence the end test comes first.
  return found != end && found->GetId() == id ? found : nullptr;
}

template <class Def>
void ParticleTypeHandler<Def>::FreeDefs() {
  // Runs over m_count, not m_fill, since Notify constructed every slot, including those that no
  // definition filled. The destructors are called by hand because ZNK_free only gives back memory.
  for (int32_t i = m_count - 1; i >= 0; --i) m_pDefs[i].~Def();
  ZNK_free(m_pDefs);
  m_pDefs = nullptr;
  // With both counts at zero, a further call destroys nothing twice, and the next set fills from
  // slot 0.
  m_count = m_fill = 0;
}

// The template's members are defined in this unit, so other units can link only to the
// instantiations made here. A further kind of definition needs a line of its own.
template class ParticleTypeHandler<CProcParticleDef>;
template class ParticleTypeHandler<CMeshParticleDef>;

// The first name is the resource type to register for, the second appears in the messages, and the
// third labels the array's memory.
ProcParticleTypeHandler::ProcParticleTypeHandler()
    : ParticleTypeHandler("ProcParticleType", "ProcParticleTypeHandler", "gfx/particlesystemmanager", kProcFields) {}

// The span is a view of the constant table, not a copy, and stays valid for the whole run of the
// program.
std::span<const ProcParticleTypeHandler::FieldAction> ProcParticleTypeHandler::Fields() { return kProcFields; }

// The mesh array comes from ordinary array allocation: the thread's current label.
MeshParticleTypeHandler::MeshParticleTypeHandler()
    : ParticleTypeHandler("MeshParticleType", "MeshParticleTypeHandler", nullptr, kMeshFields) {}

std::span<const MeshParticleTypeHandler::FieldAction> MeshParticleTypeHandler::Fields() { return kMeshFields; }

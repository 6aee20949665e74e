/*
 * Draws text glyphs as textured quads through GX. createfont turns a font's image, and its palette
 * if it has one, into GX objects held in a FontState on the s_states list; startdraw saves the
 * cached render state, sets up a pixel projection and loads those objects; drawarray and draw send
 * the quads; enddraw puts projection and state back. One savestate and one s_drawing serve all
 * fonts, so a startdraw must be ended before the next. destroyfont takes the state off the list
 * and frees it.
 */
#include "gfxlib/qelglfont.h"

#include <new>

#include "gfxlib/allochooks.h"
#include "gfxlib/device.h"
#include "gfxlib/rendercontextbase.h"
#include "gfxlib/services.h"
#include "gfxlib/viewport.h"
#include "platform/gx/gx.h"
#include "platform/gx/gx_mtx.h"

namespace QelGL {

GeoPrimStateExtension QelGLFont::savestate;

namespace {

// The per-font state: the palette and texture objects and the blocks they were made from. The
// states the driver made are kept in a list, so that a font's pointer is believed only when it
// names one of them made for that font (a font file fresh from the disc may hold anything there).
struct FontState {
  GXTlutObj tlut;
  GXTexObj texture;
  // Null for an image without a palette; LoadTexture then loads none.
  const SHAPE* clut;
  // Null until createfont has made the texture; startdraw and drawarray skip the font until then.
  const SHAPE* image;
  FONT* font;
  FontState* next;
};
FontState* s_states = nullptr;

// The vertex attributes of a glyph vertex: position, colour 0 and texture coordinate 0.
constexpr uint32_t kGlyphVertex =
    GeoPrimStateExtension::kPositionBit | GeoPrimStateExtension::kColour0Bit | GeoPrimStateExtension::kTexture0Bit;
// At most this many quads go into one primitive (its vertex count is 16 bits).
constexpr int kQuadsPerBegin = 16383;

// What startdraw changed and enddraw puts back.
struct DrawingState {
  bool active = false;
  ViewPort* viewPort = nullptr;
  int32_t projectionType = kPerspective;
  f32 projection[7] = {};  // without a viewport: the processor's own projection
};
DrawingState s_drawing;

// The claimed address is only compared with the list, never read through. A font header copied
// elsewhere still names the old font's state, but s->font differs, so the copy gets null and
// createfont gives it a state of its own.
FontState* StateOf(const FONT* font) {
  const void* claimed = font->hardwareState.get();
  if (!claimed) return nullptr;
  for (FontState* s = s_states; s; s = s->next) {
    if (s == claimed) return s->font == font ? s : nullptr;
  }
  return nullptr;
}

void Unlink(FontState* state) {
  for (FontState** link = &s_states; *link; link = &(*link)->next) {
    if (*link == state) {
      *link = state->next;
      return;
    }
  }
}

FontState* NewState(FONT* font) {
  void* memory = QelGLInternal::QelGLMalloc(sizeof(FontState), QelGLFont::kStateLabel);
  if (!memory) {
    PrintMessage(0, "QelGLFont: no memory for the state of font %p\n", static_cast<void*>(font));
    return nullptr;
  }
  auto* state = new (memory) FontState{};
  // The state joins the list only after the font could store its address, so on failure it can be
  // freed without unlinking.
  if (!font->hardwareState.Set(state)) {
    PrintMessage(0, "QelGLFont: the state of font %p lies above 4 GiB\n", static_cast<void*>(font));
    QelGLInternal::QelGLFree(memory, sizeof(FontState));
    return nullptr;
  }
  state->font = font;
  state->next = s_states;
  s_states = state;
  return state;
}

ViewPort* CurrentViewPort() {
  const Device* device = Device::Get();
  const RenderContextBase* context = device ? device->GetCurrentContext() : nullptr;
  return context ? context->GetCurrentViewPort() : nullptr;
}

// A temporary state: quads without culling, and no depth test or writes unless the font asks.
void ApplyGlyphState(const FONT* font) {
  GeoPrimState state;
  state.SetPrimitiveType(PT_QUADLIST);
  state.SetCullEnable(false);
  if (font->depthTest == 0) {
    state.SetZWritesEnable(false);
    state.SetDepthTestMethod(DTM_ALWAYS);
  }
  state.Use();
}

// x from 0 to the viewport's width, y from 0 at its top to its height.
void LoadScreenProjection() {
  f32 width = 0.0f, height = 0.0f;
  s_drawing.viewPort = CurrentViewPort();
  if (s_drawing.viewPort) {
    s_drawing.projectionType = s_drawing.viewPort->GetProjectionType();
    f32 x, y, depthNear, depthFar;
    s_drawing.viewPort->GetShape(x, y, width, height, depthNear, depthFar);
  } else {
    GXGetProjectionv(s_drawing.projection);
    f32 viewport[6];
    GXGetViewportv(viewport);
    width = viewport[2];
    height = viewport[3];
  }
  Mtx44 ortho;
  // Top is 0 and bottom is the height, so y grows downwards: in a 640 by 480 viewport (0, 0) is
  // the top-left corner and (640, 480) the bottom-right.
  C_MTXOrtho(ortho, 0.0f, height, 0.0f, width, 0.0f, 1.0f);
  GXSetProjection(ortho, GX_ORTHOGRAPHIC);
}

// With a viewport the matrix comes from the viewport itself and only its type was remembered;
// without one the seven floats read at the start go back.
void RestoreProjection() {
  if (ViewPort* viewPort = s_drawing.viewPort) {
    GXSetProjection(viewPort->GetPrivate().gxProjection,
                    s_drawing.projectionType == kPerspective ? GX_PERSPECTIVE : GX_ORTHOGRAPHIC);
  } else {
    GXSetProjectionv(s_drawing.projection);
  }
}

void SetGlyphVertexFormat() {
  GXSetCurrentMtx(GX_IDENTITY);
  GeoPrimStateExtension::SetCurrentVertex(kGlyphVertex, GX_DIRECT);
  // Format 7 must agree with SendQuads, which names it in GXBegin and sends position, colour and
  // texture coordinate in this order for each vertex.
  GXSetVtxAttrFmt(GX_VTXFMT7, GX_VA_POS, GX_POS_XYZ, GX_F32, 0);
  GXSetVtxAttrFmt(GX_VTXFMT7, GX_VA_CLR0, GX_CLR_RGBA, GX_RGBA8, 0);
  GXSetVtxAttrFmt(GX_VTXFMT7, GX_VA_TEX0, GX_TEX_ST, GX_F32, 0);
}

// One stage: the texel times the vertex colour, blended over the frame by its alpha.
void SetModulatingStage() {
  GXSetNumTevStages(1);
  GXSetTexCoordGen2(GX_TEXCOORD0, GX_TG_MTX2x4, GX_TG_TEX0, GX_IDENTITY, GX_FALSE, GX_PTIDENTITY);
  GXSetNumTexGens(1);
  GXSetNumChans(1);
  GXSetChanCtrl(GX_COLOR0A0, GX_DISABLE, GX_SRC_REG, GX_SRC_VTX, GX_LIGHT_NULL, GX_DF_CLAMP, GX_AF_NONE);
  GXSetTevSwapMode(GX_TEVSTAGE0, GX_TEV_SWAP0, GX_TEV_SWAP0);
  GXSetTevOrder(GX_TEVSTAGE0, GX_TEXCOORD0, GX_TEXMAP0, GX_COLOR0A0);
  GXSetTevOp(GX_TEVSTAGE0, GX_MODULATE);
  GXSetBlendMode(GX_BM_BLEND, GX_BL_SRCALPHA, GX_BL_INVSRCALPHA, GX_LO_CLEAR);
}

void LoadTexture(const FONT* font, FontState* state) {
  // Set at each startdraw, so a changed filter takes effect without making the texture again.
  const GXTexFilter filter = font->filter != 0 ? GX_LINEAR : GX_NEAR;
  GXInitTexObjLOD(&state->texture, filter, filter, 0.0f, 0.0f, 0.0f, GX_FALSE, GX_FALSE, GX_ANISO_1);
  // createfont made the indexed texture with GX_TLUT0, so its palette has to go into that slot.
  if (state->clut) GXLoadTlut(&state->tlut, GX_TLUT0);
  GXLoadTexObj(&state->texture, GX_TEXMAP0);
}

// The four corners of each glyph; the half-texel offsets put texel centres on pixel centres.
void SendQuads(const FONT* font, const FONTCHARBUF* glyphs, int count) {
  const float hScale = font->hScale, vScale = font->vScale;
  const float uOffset = font->uOffset, vOffset = font->vOffset;
  const float invWidth = font->invWidth, invHeight = font->invHeight;
  const float depth = font->depth;
  const uint32_t colour = font->colour;
  // 16383 quads make 65532 vertices, which fits u16; 16384 would make 65536 and wrap to 0.
  GXBegin(GX_QUADS, GX_VTXFMT7, u16(4 * count));
  for (int i = 0; i < count; ++i) {
    const FONTCHAR& e = *glyphs[i].entry;
    // With x 10, xOffset 0, width 7 and scale 1 the quad runs from 9.5 to 17.5, eight pixels for
    // the eight texels from u to u + 8; the stored width is one less than the columns drawn. The
    // scale stretches the quad, not the texture range.
    const float x0 = glyphs[i].x - 0.5f + float(e.xOffset) * hScale;
    const float y0 = glyphs[i].y - 0.5f + float(e.yOffset) * vScale;
    const float x1 = x0 + float(e.width + 1) * hScale;
    const float y1 = y0 + float(e.height + 1) * vScale;
    // The unsigned cast keeps the stored position from turning negative.
    const float u = float(uint16_t(e.u)) + uOffset - 0.5f;
    const float v = float(uint16_t(e.v)) + vOffset - 0.5f;
    const float u0 = u * invWidth, u1 = (u + float(e.width + 1)) * invWidth;
    const float v0 = v * invHeight, v1 = (v + float(e.height + 1)) * invHeight;
    const float corners[4][4] = {{x0, y0, u0, v0}, {x1, y0, u1, v0}, {x1, y1, u1, v1}, {x0, y1, u0, v1}};
    for (const auto& c : corners) {
      GXPosition3f32(c[0], c[1], depth);
      GXColor1u32(colour);
      GXTexCoord2f32(c[2], c[3]);
    }
  }
  GXEnd();
}

}  // namespace

void QelGLFont::createfont(FONT* font) {
  const SHAPE* image = FONT_image(font);
  font->hScale = 1.0f;
  font->vScale = 1.0f;
  font->depth = 0.0f;
  font->uOffset = 0.0f;
  font->vOffset = 0.0f;
  font->invWidth = 1.0f / float(image->width);
  font->invHeight = 1.0f / float(image->height);

  // A second call for the same font finds its state again and allocates nothing.
  FontState* state = StateOf(font);
  if (!state) state = NewState(font);
  if (!state) return;
  const u16 width = u16(image->width), height = u16(image->height);
  const SHAPE* clut = SHAPE_clut(image);
  if (clut) {
    // An image with a palette holds indices, so image and palette each need a format of their own.
    const TexConv* format = FindTexConv(ITexConvTable, ITexConvTableSize, image->id);
    const TexConv* paletteFormat = FindTexConv(CLUTConvTable, CLUTConvTableSize, clut->id);
    if (!format || !paletteFormat) {
      PrintMessage(0, "QelGLFont: image type 0x%02X with palette 0x%02X has no texture format\n", image->id, clut->id);
      return;
    }
    GXInitTexObjCI(&state->texture, SHAPE_data(image), width, height, GXCITexFmt(format->format), GX_CLAMP, GX_CLAMP,
                   GX_FALSE, GX_TLUT0);
    GXInitTlutObj(&state->tlut, SHAPE_data(clut), GXTlutFmt(paletteFormat->format), u16(clut->width));
  } else {
    const TexConv* format = FindTexConv(TexConvTable, TexConvTableSize, image->id);
    if (!format) {
      PrintMessage(0, "QelGLFont: image type 0x%02X has no texture format\n", image->id);
      return;
    }
    GXInitTexObj(&state->texture, SHAPE_data(image), width, height, GXTexFmt(format->format), GX_CLAMP, GX_CLAMP,
                 GX_FALSE);
  }
  // Recorded last, because a set image tells startdraw and drawarray that the texture objects are
  // usable.
  state->image = image;
  state->clut = clut;
}

void QelGLFont::startdraw(FONT* font) {
  FontState* state = StateOf(font);
  if (!state || !state->image) return;
  // Has to come before ApplyGlyphState, or the glyph state would be what enddraw brings back.
  savestate = GeoPrimStateExtension::gCurrentState;
  s_drawing.active = true;
  ApplyGlyphState(font);
  LoadScreenProjection();
  SetGlyphVertexFormat();
  SetModulatingStage();
  LoadTexture(font, state);
}

void QelGLFont::drawarray(FONT* font, FONTCHARBUF* glyphs, int count) {
  const FontState* state = StateOf(font);
  if (!state || !state->image || !glyphs) return;
  // 20000 glyphs go out as 16383 and 3617; a count of zero or less sends nothing.
  for (int done = 0; done < count; done += kQuadsPerBegin)
    SendQuads(font, glyphs + done, count - done < kQuadsPerBegin ? count - done : kQuadsPerBegin);
}

void QelGLFont::draw(FONT* font, const FONTCHAR* entry, float x, float y) {
  FONTCHARBUF glyph = {entry, x, y};
  drawarray(font, &glyph, 1);
}

void QelGLFont::enddraw(FONT*) {
  if (!s_drawing.active) return;
  s_drawing.active = false;
  RestoreProjection();
  // The glyphs programmed blending behind the cached state's back: everything goes out again.
  GeoPrimStateExtension::gStateInitialized = false;
  savestate.Use();
}

void QelGLFont::destroyfont(FONT* font) {
  // An unlisted or foreign pointer is not freed, only cleared. Unlinking comes first, so the list
  // never names freed memory.
  if (FontState* state = StateOf(font)) {
    Unlink(state);
    state->~FontState();
    QelGLInternal::QelGLFree(state, sizeof(FontState));
  }
  font->hardwareState.setRaw(0);
}

const FONTDRIVER QelGLdriver = {QelGLFont::draw, QelGLFont::startdraw, QelGLFont::enddraw, QelGLFont::createfont,
                                QelGLFont::destroyfont};
const FONTDRIVEREXT QelGLdriverext = {FONT_DRIVEREXT_SIZE, QelGLFont::drawarray, {}};

}  // namespace QelGL

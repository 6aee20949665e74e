// The console's standard video modes and the overscan adjustment.

#include "platform/gx/gx.h"

// Non-anti-aliased sample positions: every sample at the pixel's centre (in 1/12 pixel).
#define GX_CENTRE_SAMPLES                                                                            \
  {                                                                                                  \
    {6, 6}, {6, 6}, {6, 6}, {6, 6}, {6, 6}, {6, 6}, {6, 6}, {6, 6}, {6, 6}, {6, 6}, {6, 6}, { 6, 6 } \
  }

// The deflicker filter of the double-field modes: the line above and below weigh 14/64, the
// line itself 36/64.
#define GX_DEFLICKER \
  { 7, 7, 12, 12, 12, 7, 7 }

// 720 pixels wide on the screen, the 640-pixel picture centred; NTSC, MPAL and EURGB60 480 lines, PAL
// 574 lines with a 528-line frame buffer scaled up on the copy.
GXRenderModeObj GXNtsc480IntDf = {VI_TVMODE(VI_NTSC, VI_INTERLACE),
                                  640,
                                  480,
                                  480,
                                  40,
                                  0,
                                  640,
                                  480,
                                  VI_XFBMODE_DF,
                                  0,
                                  0,
                                  GX_CENTRE_SAMPLES,
                                  GX_DEFLICKER};
GXRenderModeObj GXPal528IntDf = {VI_TVMODE(VI_PAL, VI_INTERLACE),
                                 640,
                                 528,
                                 574,
                                 40,
                                 0,
                                 640,
                                 574,
                                 VI_XFBMODE_DF,
                                 0,
                                 0,
                                 GX_CENTRE_SAMPLES,
                                 GX_DEFLICKER};
GXRenderModeObj GXMpal480IntDf = {VI_TVMODE(VI_MPAL, VI_INTERLACE),
                                  640,
                                  480,
                                  480,
                                  40,
                                  0,
                                  640,
                                  480,
                                  VI_XFBMODE_DF,
                                  0,
                                  0,
                                  GX_CENTRE_SAMPLES,
                                  GX_DEFLICKER};

GXRenderModeObj GXEurgb60Hz480IntDf = {VI_TVMODE(VI_EURGB60, VI_INTERLACE),
                                       640,
                                       480,
                                       480,
                                       40,
                                       0,
                                       640,
                                       480,
                                       VI_XFBMODE_DF,
                                       0,
                                       0,
                                       GX_CENTRE_SAMPLES,
                                       GX_DEFLICKER};

void GXAdjustForOverscan(const GXRenderModeObj* rmin, GXRenderModeObj* rmout, u16 hor, u16 ver) {
  GXRenderModeObj m = *rmin;
  u16 hor2 = static_cast<u16>(hor * 2), ver2 = static_cast<u16>(ver * 2);
  // A single-field buffer that is not progressive holds one field: it loses half the lines.
  bool oneField = m.xFBmode == VI_XFBMODE_SF && (m.viTVmode & 2) != 2;
  u16 xfbLoss = oneField ? ver : ver2;
  u16 efbLoss = rmin->xfbHeight ? static_cast<u16>(ver2 * rmin->efbHeight / rmin->xfbHeight) : ver2;
  m.fbWidth = static_cast<u16>(rmin->fbWidth > hor2 ? rmin->fbWidth - hor2 : 0);
  m.efbHeight = static_cast<u16>(rmin->efbHeight > efbLoss ? rmin->efbHeight - efbLoss : 0);
  m.xfbHeight = static_cast<u16>(rmin->xfbHeight > xfbLoss ? rmin->xfbHeight - xfbLoss : 0);
  m.viWidth = static_cast<u16>(rmin->viWidth > hor2 ? rmin->viWidth - hor2 : 0);
  m.viHeight = static_cast<u16>(rmin->viHeight > xfbLoss ? rmin->viHeight - xfbLoss : 0);
  m.viXOrigin = static_cast<u16>(rmin->viXOrigin + hor);
  m.viYOrigin = static_cast<u16>(rmin->viYOrigin + ver);
  *rmout = m;
}

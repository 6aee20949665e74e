// The streaming description's XML handler: "comp_stream_data.xml" fills a CompStreamData.
#include "compartment/worldobject.h"
#include "corelib/sysprint.h"
#include "loading/xml/xmlgamecallbacks.h"

namespace {

// The description being filled, shared by both callbacks and not owned here. It has to be set
// through SetCurrentCompStreamData before each document, because the end of the root element
// clears it; while it is null, both callbacks return 0.
CompStreamData* s_current = nullptr;

enum : unsigned {
  ELEM_COMPSTREAMDATA = 0x020483E7,
  ELEM_GENERAL = 0xF16CC850,
  ELEM_BASEDETAIL = 0x128A1FE2,
  ELEM_LODINFO = 0x91E285BC,
  ELEM_CELLINFO = 0xEDC23C19,
  ELEM_BOUNDINGBOX = 0x969CC6C9,
  ELEM_CELLS = 0xA2950968,
  ELEM_CELL = 0xFD126A56,
  ATT_CPT = 0x5B202232,
  ATT_RTC = 0xA17BABB6,
  ATT_VIEWFADESTART = 0xFE6719BA,
  ATT_VIEWFADEEND = 0xD9B95153,
  ATT_CELLSIZE = 0xD18B2924,
  ATT_NUMX = 0x109FF4C7,
  ATT_NUMY = 0x6798C451,
  ATT_MINX = 0x3C3B52FE,
  ATT_MINY = 0x4B3C6268,
  ATT_MAXX = 0x2EB0B691,
  ATT_MAXY = 0x59B78607,
  ATT_COUNT = 0x728D86D2,
};

// CRC-32 of a text attribute; 0 when it is missing.
unsigned TextCrc(const char** attributes, unsigned name) {
  unsigned crc = 0;
  Xml::Parser::AttQueryCrc32CaseIns(attributes, name, crc);
  return crc;
}

void ReadCells(CompStreamData& d, const char** attributes) {
  // Starts from the present capacity, so a query that writes nothing leaves the limit as it was. A
  // count of -3 becomes 0, which empties both arrays below and makes ReadCell drop each later
  // entry.
  int count = int(d.m_cellCapacity);
  Xml::Parser::AttQueryInt32(attributes, ATT_COUNT, count);
  d.m_cellCapacity = count > 0 ? uint32_t(count) : 0;
  // New arrays of that room: entries already stored stay as far as they fit.
  if (d.m_cellVisualIds.size() > d.m_cellCapacity) {
    // Both arrays are cut to the same length because one index names the same cell in each. With 5
    // cells stored and a count of 3, cells 3 and 4 go; a larger count only raises the limit.
    d.m_cellVisualIds.resize(d.m_cellCapacity);
    d.m_cellRenderIds.resize(d.m_cellCapacity);
  }
}

void ReadCell(CompStreamData& d, const char** attributes) {
  if (d.m_cellVisualIds.size() >= d.m_cellCapacity) {
    SysPrintMsg("CompStreamData: more Cell entries than the %u counted; the rest are dropped\n",
                unsigned(d.m_cellCapacity));
    return;
  }
  // Both ids are pushed even when an attribute is missing, as the 0 keeps the two arrays in step.
  d.m_cellVisualIds.push_back(TextCrc(attributes, ATT_CPT));
  d.m_cellRenderIds.push_back(TextCrc(attributes, ATT_RTC));
}

}  // namespace

void Xml::CompStreamDataHandler::SetCurrentCompStreamData(CompStreamData* data) { s_current = data; }

int Xml::CompStreamDataHandler::ElementStart(const GameParser&, unsigned nameCrc, const char*, const char** a) {
  if (!s_current) return 0;
  CompStreamData& d = *s_current;
  switch (nameCrc) {
    case ELEM_COMPSTREAMDATA:
    case ELEM_GENERAL:
      return 1;
    case ELEM_BASEDETAIL:
      // Assigned outright, so a missing attribute replaces an earlier id with 0.
      d.m_baseVisualId = TextCrc(a, ATT_CPT);
      d.m_baseRenderId = TextCrc(a, ATT_RTC);
      return 1;
    case ELEM_LODINFO:
      Parser::AttQueryFloat32(a, ATT_VIEWFADESTART, d.m_viewFadeStart);
      Parser::AttQueryFloat32(a, ATT_VIEWFADEEND, d.m_viewFadeEnd);
      return 1;
    case ELEM_CELLINFO:
      Parser::AttQueryFloat32(a, ATT_CELLSIZE, d.m_cellSize);
      Parser::AttQueryInt32(a, ATT_NUMX, d.m_numX);
      Parser::AttQueryInt32(a, ATT_NUMY, d.m_numY);
      return 1;
    case ELEM_BOUNDINGBOX:
      Parser::AttQueryFloat32(a, ATT_MINX, d.m_minX);
      Parser::AttQueryFloat32(a, ATT_MINY, d.m_minY);
      Parser::AttQueryFloat32(a, ATT_MAXX, d.m_maxX);
      Parser::AttQueryFloat32(a, ATT_MAXY, d.m_maxY);
      return 1;
    case ELEM_CELLS:
      ReadCells(d, a);
      return 1;
    case ELEM_CELL:
      // A cell dropped for lack of room still returns 1, the same as a stored one.
      ReadCell(d, a);
      return 1;
    default:
      return 0;
  }
}

int Xml::CompStreamDataHandler::ElementEnd(const GameParser&, unsigned nameCrc, const char*) {
  if (!s_current) return 0;
  switch (nameCrc) {
    case ELEM_COMPSTREAMDATA:
      // Detaches the target, so later elements return 0 until another is set.
      s_current = nullptr;
      return 1;
    // Nothing is left to do for these, since ElementStart has already stored their attributes.
    case ELEM_GENERAL:
    case ELEM_BASEDETAIL:
    case ELEM_LODINFO:
    case ELEM_CELLINFO:
    case ELEM_BOUNDINGBOX:
    case ELEM_CELLS:
    case ELEM_CELL:
      return 1;
    default:
      return 0;
  }
}

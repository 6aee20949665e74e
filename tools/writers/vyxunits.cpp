/*
 * Builds the rendering units of a movie as a model file. One function describes a coloured
 * rectangle as a primitive, and the other gives each unit a model and a primitive of its own and
 * passes the whole set to WriteModelRecords.
 */
#include "writers/vyxunits.h"

#include <cstring>

#include "corelib/byteorder.h"
#include "gfxlib/geoprimstate.h"
#include "platform/gx/gx.h"
#include "writers/worldgeoprim.h"

namespace tools {

MemberGeoPrimDesc VyxFlatRectangle(float x0, float y0, float x1, float y1, float z, const uint8_t (&rgba)[4]) {
  MemberGeoPrimDesc p;
  p.member = "Qrv3_Msh_Color";
  // Two triangles sharing the diagonal from (x0, y0) to (x1, y1); the display list below must
  // cover the same 6 vertices.
  const float corners[6][2] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y0}, {x1, y1}, {x0, y1}};
  for (const auto& c : corners) {
    MemberVertex v;
    v.position[0] = c[0];
    v.position[1] = c[1];
    v.position[2] = z;
    std::memcpy(v.colour, rgba, 4);
    p.vertices.push_back(v);
  }
  p.state = DefaultGeoPrimState();
  // Byte 4 is the second state word, the depth test.
  corelib::StoreBE<uint32_t>(p.state.data() + 4, uint32_t(QelGL::DTM_ALWAYS));
  p.external = {{"MVMatrix", "QelGL::ViewPort::gpModelViewMatrix"}};
  // Computation 3: the mesh members' plain vertex-colour programme.
  ModelFieldDesc index;
  index.data = {0, 3, 0, 0};
  p.fields = {{"ComputationIndex", index}};
  p.displayList = MemberDisplayList(p.member, GX_TRIANGLES, 6);
  p.pcode = DisplayListPCode(uint32_t(p.displayList.size()));
  p.displayListWord = 1;
  return p;
}

std::vector<uint8_t> WriteVyxUnits(const std::vector<VyxUnitDef>& units) {
  ModelRecordsDesc desc;
  desc.scratchBytes = 64;
  for (const VyxUnitDef& u : units) {
    ModelRecordDesc model;
    model.name = u.name;
    // Taken before the push below, so it is the index that this unit's primitive is about to get.
    model.parts = {{int(desc.prims.size())}};
    desc.prims.push_back(MemberGeoPrim(u.prim));
    model.variables = {ScratchVariable(kComputationIndexVariable, 0)};
    model.variables.insert(model.variables.end(), u.variables.begin(), u.variables.end());
    desc.models.push_back(model);
  }
  return WriteModelRecords(desc);
}

}  // namespace tools

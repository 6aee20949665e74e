#pragma once
// The rendering units of a movie archive: a model file with one model per shape, named by the
// shape's id, each drawing its own primitive in the movie's stage coordinates.

#include <cstdint>
#include <string>
#include <vector>

#include "writers/membergeoprim.h"
#include "writers/modelfile.h"

namespace tools {

struct VyxUnitDef {
  std::string name;  // the shape's id as text ("1")
  std::vector<ModelVariableDesc> variables;
  MemberGeoPrimDesc prim;
};

// A flat-coloured rectangle from (x0, y0) to (x1, y1) at depth z in the mesh colour member, drawn
// without a depth test so that shapes draw in display-list order.
MemberGeoPrimDesc VyxFlatRectangle(float x0, float y0, float x1, float y1, float z, const uint8_t (&rgba)[4]);

// The model file of the units.
std::vector<uint8_t> WriteVyxUnits(const std::vector<VyxUnitDef>& units);

}  // namespace tools

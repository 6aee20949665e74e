#pragma once
// The vehicle tuning of a level, one "Vehicle" XML document, from its description (vehicles.txt in
// the level's folder):
//   wheeled NAME | treaded NAME     a vehicle kind's record; its types name it as their behaviourId
//   value ELEMENT VALUE             an element of the record above carrying its value in "value"
//   vector ELEMENT X Y Z            an element carrying "X", "Y" and "Z"
//   gear RATIO                      a forward gear ("Gear" with its "Ratio")
//   begin ELEMENT ... end           a counted element (a wheel, a road wheel, a link) holding the
//                                   elements up to its "end"
// An ELEMENT is its name, or 0x and its identifier for an element known only by that.

#include <cstdint>
#include <filesystem>
#include <vector>

namespace mkdisc {

// False with a message on stderr (file and line) when the description is malformed.
bool BuildVehicleTuning(const std::filesystem::path& path, std::vector<uint8_t>& out);

}  // namespace mkdisc

// The material render methods the game draws its models with.
#pragma once

namespace QelGLMaterials {

// Every member is made by a static initialiser of its own unit, which a static library would
// leave out of a program that names none of it. Start-up calls this before the device starts,
// so each member is linked and on the render-method list when the device registers the list.
// Returns the number of members.
int ReferenceAll();

}  // namespace QelGLMaterials

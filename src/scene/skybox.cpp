// Holds only what start-up and the level and frame loops call so far.
#include "scene/skybox.h"

void CSkyBox::InitClass() {}
void CSkyBox::DestroyInstance() {}
CSkyBox* CSkyBox::GetInstance() { return nullptr; }

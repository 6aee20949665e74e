// Holds only what start-up and the level and frame loops call so far.
#include "scene/scene.h"

void CScene::Update(float /*dt*/) {}
void CScene::Draw(CDrawContext* /*context*/, CFog* /*fog*/) {}
void CScene::Reset() {}
void CScene::Shutdown() {}
void CScene::SetWorld(CWorldObject* /*world*/) {}
int CScene::GetNumCameras() { return 0; }
CCamera* CScene::GetCamera(int /*index*/) { return nullptr; }
int CScene::GetNumAvatars() { return 0; }
Player* CScene::GetAvatarPlayer(int /*index*/) { return nullptr; }

// Holds only what the multiplayer round, the soldiers and the heads-up display need so far.
#include "userinterface/textmessagehandler.h"

#include "display/camera.h"
#include "player/iavatarcontext.h"
#include "scene/scene.h"
#include "userinterface/headsupdisplay.h"

std::vector<std::string> TextMessageHandler::s_staticCam;
std::vector<TextMessageHandler::Request> TextMessageHandler::s_requests;

void TextMessageHandler::AddPlayerMessage(IAvatarContext* avatar, MHType type, const char* text) {
  CCamera* camera = avatar ? avatar->GetCamera() : nullptr;
  if (!camera || !camera->GetHUD() || !text) return;
  camera->GetHUD()->ShowTextMessage(type, text);
}

void TextMessageHandler::AddAllPlayersMessage(MHType type, const char* text, IAvatarContext* except) {
  for (int i = 0; i < CScene::GetNumAvatars(); ++i) {
    IAvatarContext* avatar = CScene::GetAvatar(i);
    if (avatar != except) AddPlayerMessage(avatar, type, text);
  }
}

void TextMessageHandler::AddStaticCamMessage(const char* text) {
  if (text) s_staticCam.emplace_back(text);
}

void TextMessageHandler::AddMessage(MHType type, const char* text, unsigned id) {
  s_requests.push_back({type, text ? text : "", id});
}

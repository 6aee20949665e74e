// Holds only what the multiplayer round, the soldiers and the heads-up display need so far.
#pragma once

#include <string>
#include <vector>

class IAvatarContext;

// Text messages on the players' HUDs.
class TextMessageHandler {
 public:
  enum MHType : int { MH_GENERAL = 0, MH_CLOCK_WARNING = 2 };

  // Shows the text on the avatar's HUD; nothing for a null avatar, one without a camera or a
  // null text.
  static void AddPlayerMessage(IAvatarContext* avatar, MHType type, const char* text);
  // The same for every avatar of the scene but `except` (null: everyone).
  static void AddAllPlayersMessage(MHType type, const char* text, IAvatarContext* except);
  // A text shown over the static camera at the end of a round.
  static void AddStaticCamMessage(const char* text);
  // Adds a text message to the first view. The stand-in records the request.
  static void AddMessage(MHType type, const char* text, unsigned id);
  // Ages the view's messages by dt frames. The stand-in keeps none per view.
  void UpdateMessages(float /*dt*/) {}
  struct Request {
    MHType type;
    std::string text;
    unsigned id;
  };
  static const std::vector<Request>& GetMessagesRequested() { return s_requests; }
  static void ClearMessagesRequested() { s_requests.clear(); }
  static const std::vector<std::string>& GetStaticCamMessages() { return s_staticCam; }
  static void ClearStaticCamMessages() { s_staticCam.clear(); }

 private:
  static std::vector<std::string> s_staticCam;
  static std::vector<Request> s_requests;
};

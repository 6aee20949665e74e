#pragma once
// The quick-chat menu: a fixed tree of four-slot menus whose leaves are quick-chat messages,
// built once for the program's life and shared by every menu manager.

#include "userinterface/menusys_local.h"
#include "userinterface/textmessagehandler.h"

namespace CommIntent {

// What a leaf of the tree holds: a quick-chat message.
class CSM {
 public:
  explicit CSM(TextMessageHandler::MHMessageID message) : m_message(message) {}
  TextMessageHandler::MHMessageID GetMessage() const { return m_message; }

 private:
  TextMessageHandler::MHMessageID m_message;
};

using Menu = MenuSys::TransitionMenuItem<CSM, 4>;
using Manager = MenuSys::MenuManager<CSM>;

// Builds the tree on the first call; the root on every call.
MenuSys::MenuItem<CSM>* BuildCommunicateIntentMenu();
// A new manager at the tree's root; the caller frees it with FreeMenuManager.
Manager* AllocateMenuManager();
// Deletes the manager; the tree stays.
void FreeMenuManager(Manager* manager);

}  // namespace CommIntent

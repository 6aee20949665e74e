#pragma once
// The short text messages of one view (pick-ups, kills, objectives, other players' quick chat):
// a ring of slots that each live four seconds, coloured by message type, addressed to a player,
// a team, everyone or the static-camera screen. Also the quick-chat vocabulary: the text, the
// speech alias and the menu label of each quick-chat message. Times are frames.

#include <cstddef>
#include <cstdint>

#include "corelib/color.h"

class IAvatarContext;
enum ETeam : int;

class TextMessageHandler {
 public:
  // The colour a message is shown in; every type but MH_SQUAD is white.
  enum MHType : int { MH_GENERAL = 0, MH_CLOCK_WARNING = 2, MH_SQUAD = 4 };

  // The quick-chat messages. 0 to 14 are for the speaker's team, 15 to 21 for everyone.
  enum MHMessageID : int {
    MH_TAKING_FIRE = 0,
    MH_FOLLOW_ME,
    MH_COVER_ME,
    MH_NEED_BACKUP,
    MH_ON_DEFENSE,
    MH_ON_OFFENSE,
    MH_AFFIRMATIVE,
    MH_NO,
    MH_ENEMY_SPOTTED,
    MH_TARGET_IN_SIGHT,
    MH_SNIPER,
    MH_FIRE_IN_THE_HOLE,
    MH_TAKE_COVER,
    MH_AREA_CLEAR,
    MH_ON_MY_WAY,
    MH_HELLO_ALL,
    MH_GOOD_GAME,
    MH_NICE_SHOT,
    MH_CHEER,
    MH_SORRY,
    MH_THANKS,
    MH_LEAVING_GAME,
    MH_NUM_MESSAGES
  };
  static constexpr int kLastTeamMessage = MH_ON_MY_WAY;

  static constexpr int kNumMessages = 50;
  static constexpr int kTextSize = 256;
  static constexpr float kLifetime = 239.76f;  // 4 s
  // A quick-chat line "<speaker>: <text>" is cut to this, terminator included.
  static constexpr int kCommLineSize = 68;
  // Room for any quick-chat speech alias, terminator included.
  static constexpr int kCommAliasSize = 64;

  struct Message {
    char text[kTextSize];
    int32_t active;
    float lifetime;  // frames left
    CColor colour;
    uint32_t id;  // 0: anonymous
  };

  TextMessageHandler();
  // Every slot inactive, writing from slot 0.
  void Init();

  // Nothing for a null text or a non-zero id already on screen. A text longer than a slot holds
  // is cut. When all slots are in use the oldest is overwritten.
  void AddMessage(MHType type, const char* text, unsigned id);
  void UpdateMessages(float dt);
  // False for id 0.
  bool IsMessageActive(unsigned id) const;
  // n = 1 is the newest, counting back round the ring; null for 0 or beyond the ring. The slot
  // comes whether active or not.
  const Message* GetNthCurrentMessage(unsigned n) const;

  // Nothing for a null avatar, one without a camera, or a null text.
  static void AddPlayerMessage(IAvatarContext* who, MHType type, const char* text);
  // Every avatar of the scene on the team but `except`.
  static void AddTeamMessage(ETeam team, MHType type, const char* text, IAvatarContext* except);
  // Every avatar of the scene but `except` (null: everyone).
  static void AddAllPlayersMessage(MHType type, const char* text, IAvatarContext* except);
  // On the shared display of a split screen; nothing without one.
  static void AddStaticCamMessage(const char* text);

  // The text a listener of the team reads, or null: team messages only reach the speaker's team
  // and players without a team; ids outside the table give null.
  static const char* GetCommTextByID(MHMessageID id, ETeam speakerTeam, ETeam listenerTeam);
  // The quick-chat menu's label of the message; null outside the table.
  static const char* GetCommMenuLabel(MHMessageID id);
  // "<speaker>: <text>" to every avatar that may read the message.
  static void AddAllPlayersCommTextByID(MHMessageID id, const char* speakerName, ETeam speakerTeam);
  // Writes "MP_<nationality>_<class>_<audio part>" (cut to `size`) and answers 1; 0 with an
  // empty string when the listener may not hear the message.
  static int GetCommAudioAliasByID(char* out, size_t size, MHMessageID id, IAvatarContext* speaker, ETeam listenerTeam);
  // Speaks the message once, without a position, when some multiplayer avatar of the scene may
  // hear it; nothing otherwise.
  static void PlayCommAudioByID(MHMessageID id, IAvatarContext* speaker);

 private:
  Message m_messages[kNumMessages];
  uint32_t m_nextIndex = 0;
};

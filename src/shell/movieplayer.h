// Holds only what start-up and the level loader call so far: a player holds a movie name and
// whether it may be skipped; no movie is decoded yet, so playing one returns at once.
#pragma once

#include <string>

class CMoviePlayer {
 public:
  using Callback = bool (*)(CMoviePlayer* player);

  static void InitClass();
  // A null or empty name: no movie.
  void SetMovieFilename(const char* name);
  bool HasMovie() const { return !m_name.empty(); }
  const char* GetMovieFilename() const { return m_name.c_str(); }
  void SetSkippable(bool skippable) { m_skippable = skippable; }
  bool IsSkippable() const { return m_skippable; }
  // Plays the movie in the memory given; the callback is asked every frame whether to go on.
  void PlayMovie(void* memory, int size, Callback callback);

  // Told of every movie a player is asked to play, with the memory's size; null: nobody.
  using PlayObserver = void (*)(const CMoviePlayer& player, int size);
  static void SetPlayObserver(PlayObserver observer);

 private:
  std::string m_name;
  bool m_skippable = true;
};

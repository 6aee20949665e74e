#pragma once
// A built movie placed where the game's loads put it: image and constant table copied into
// blocks of the allocation API, so their addresses fit the 32-bit pointer slots of a resolved
// image.

#include <cstdint>
#include <cstring>
#include <vector>

#include "system/alloc.h"
#include "writers/vyxmovie.h"

class ArenaMovieBlock {
 public:
  explicit ArenaMovieBlock(const std::vector<uint8_t>& bytes) : m_size(bytes.size()) {
    m_data = static_cast<uint8_t*>(ZNK_alloc(ZNK_LABEL, bytes.size(), ZNK_ALLOC_STD));
    if (m_data) std::memcpy(m_data, bytes.data(), bytes.size());
  }
  ~ArenaMovieBlock() { ZNK_free(m_data); }
  ArenaMovieBlock(const ArenaMovieBlock&) = delete;
  ArenaMovieBlock& operator=(const ArenaMovieBlock&) = delete;

  uint8_t* data() const { return m_data; }
  int size() const { return int(m_size); }

 private:
  uint8_t* m_data;
  size_t m_size;
};

class ArenaMovie {
 public:
  explicit ArenaMovie(const tools::VyxMovieImage& movie) : m_image(movie.image), m_constants(movie.constants) {}

  uint8_t* image() const { return m_image.data(); }
  int imageSize() const { return m_image.size(); }
  uint8_t* constants() const { return m_constants.data(); }
  int constantsSize() const { return m_constants.size(); }

 private:
  ArenaMovieBlock m_image;
  ArenaMovieBlock m_constants;
};

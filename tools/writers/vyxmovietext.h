#pragma once
// Movie text: a line-per-call front end over the movie builder, so that test fixtures and the
// sample disc's movies are readable text. Syntax reference: vyxmovietext.md.

#include <string>
#include <string_view>

#include "writers/vyxmovie.h"

namespace tools {

// Reads movie text into a movie description. False with "line N: message" on the first error.
bool ParseVyxMovieText(std::string_view text, VyxMovieDef& movie, std::string* error);

// ParseVyxMovieText, then BuildVyxMovie.
bool BuildVyxMovieText(std::string_view text, VyxMovieImage& out, std::string* error);

}  // namespace tools

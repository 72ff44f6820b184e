// Reading back everything a test's stream holds.
#ifndef TRELLIN_TESTS_STREAM_TEXT_H
#define TRELLIN_TESTS_STREAM_TEXT_H

#include <cstdio>
#include <string>

// Everything the stream holds, from its start.
inline std::string StreamText(FILE* f) {
  std::string s;
  rewind(f);
  int c;
  while ((c = fgetc(f)) != EOF) s.push_back(static_cast<char>(c));
  return s;
}

#endif

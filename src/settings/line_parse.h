// scanf-style parses of a typed line, as every dialog and the settings reader
// use them: leading blanks skipped, trailing text ignored, a line without a
// number leaves the target unchanged (the function then returns false).
#pragma once

#include <cstddef>
#include <cstdint>

// Past 32 bits a number is taken as the largest (for "%d" below zero, the
// smallest) value of its field.
bool ParseUnsigned(const char* line, uint32_t& value);      // "%u", negatives wrap mod 2^32
bool ParseUnsignedLong(const char* line, uint32_t& value);  // "%lu" of a 32-bit long
bool ParseInt(const char* line, int32_t& value);            // "%d"
bool ParseDouble(const char* line, double& value);          // "%lf"
// "%<width>s": the first word, at most maxLength characters, into word
// (which holds maxLength + 1 bytes). False when the line holds no word.
bool ParseWord(const char* line, char* word, size_t maxLength);

// Matches header mnemonics against the command tree's patterns: long and
// short forms, case, optional nodes, and the header path of compound units.
#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <string_view>

#include "scpi/scpi_lexer.h"

// True when word is node's long form ("SYSTem") or its short form, the
// upper-case part ("SYST"), in any case. Nothing in between matches.
bool MatchesNode(std::string_view node, std::string_view word);

// The nodes of a pattern such as "[SENSe:]VOLTage[:DC]:RANGe:LOWer", each
// with whether it may be left out. The views point into the pattern.
struct PatternNode {
  std::string_view name;
  bool optional = false;
};
struct Pattern {
  std::array<PatternNode, kMaxMnemonics> nodes{};
  size_t count = 0;
};
Pattern ReadPattern(std::string_view pattern);

// Where the next header without a leading ":" continues: the nodes before
// the last mnemonic of the previous header, as the pattern spells them, so
// that the path outlives the message it came from.
struct HeaderPath {
  std::array<std::string_view, kMaxMnemonics> nodes{};
  size_t depth = 0;
};

// True when the mnemonics, in order, are the pattern's nodes with none but
// optional ones left out. Then path is set to the pattern's names of the
// matched nodes but the last: the path the next unit continues at.
bool MatchPattern(const Pattern& pattern, std::span<const std::string_view> mnemonics, HeaderPath& path);

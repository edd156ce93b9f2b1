/*
 * Decides whether a header's mnemonics fit a command pattern and where the next header continues.
 * ReadPattern splits a pattern into nodes, and MatchPattern then searches for an assignment of
 * mnemonics to nodes, stepping back when an optional node was used wrongly. Patterns and paths
 * hold only views, so the text given to ReadPattern must outlive both.
 */
#include "scpi/scpi_header.h"

namespace {

char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool EqualIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Upper(a[i]) != Upper(b[i])) return false;
  return true;
}

// Takes the leading characters that upper-casing leaves unchanged: "SYSTem" gives "SYST", while
// "IDN" is its own short form.
std::string_view ShortForm(std::string_view node) {
  size_t length = 0;
  while (length < node.size() && Upper(node[length]) == node[length]) ++length;
  return node.substr(0, length);
}

// Matches mnemonics [m..] against nodes [n..]; records the node of each
// mnemonic in matched.
bool MatchFrom(const Pattern& pattern, size_t n, std::span<const std::string_view> mnemonics, size_t m,
               std::array<size_t, kMaxMnemonics>& matched) {
  if (m == mnemonics.size()) {
    // With the mnemonics used up, a required node left over means no match.
    for (size_t i = n; i < pattern.count; ++i)
      if (!pattern.nodes[i].optional) return false;
    return true;
  }
  if (n == pattern.count) return false;
  if (MatchesNode(pattern.nodes[n].name, mnemonics[m])) {
    // A wrong choice needs no undoing: a later match of the same mnemonic overwrites it.
    matched[m] = n;
    if (MatchFrom(pattern, n + 1, mnemonics, m + 1, matched)) return true;
  }
  // For "MEAS:DC" this skips VOLTage, so that DC can match the node after it.
  return pattern.nodes[n].optional && MatchFrom(pattern, n + 1, mnemonics, m, matched);
}

}  // namespace

bool MatchesNode(std::string_view node, std::string_view word) {
  return EqualIgnoringCase(node, word) || EqualIgnoringCase(ShortForm(node), word);
}

Pattern ReadPattern(std::string_view text) {
  Pattern pattern;
  bool optional = false;
  for (size_t i = 0; i < text.size();) {
    const char c = text[i];
    if (c == '[') optional = true;
    if (!IsLetter(static_cast<unsigned char>(c))) {
      ++i;
      continue;
    }
    const size_t start = i;
    while (i < text.size() && IsLetter(static_cast<unsigned char>(text[i]))) ++i;
    if (pattern.count < kMaxMnemonics) pattern.nodes[pattern.count++] = {text.substr(start, i - start), optional};
    // A bracket covers one node: in "[SENSe:]VOLTage" only SENSe is optional.
    optional = false;
  }
  return pattern;
}

bool MatchPattern(const Pattern& pattern, std::span<const std::string_view> mnemonics, HeaderPath& path) {
  // Refusing an empty list keeps size() - 1 below from wrapping; the upper limit keeps the indexes
  // into matched in range.
  if (mnemonics.empty() || mnemonics.size() > pattern.count) return false;
  std::array<size_t, kMaxMnemonics> matched{};
  if (!MatchFrom(pattern, 0, mnemonics, 0, matched)) return false;
  path.depth = mnemonics.size() - 1;
  // Skipped optional nodes do not enter the path: "VOLT:RANG:LOW" leaves VOLTage, RANGe. A failed
  // match leaves path as it was.
  for (size_t i = 0; i < path.depth; ++i) path.nodes[i] = pattern.nodes[matched[i]].name;
  return true;
}

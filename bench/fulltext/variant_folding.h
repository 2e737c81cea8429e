// The text as an anchor without variant matching indexes it: each character replaced by one
// member of its default variant group, so that a folded query finds what the index finds.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>

class CVariantFolding {
 public:
  // Groups the characters the loaded variant file relates under the default relation (each group
  // every character reachable through such pairs, either way); empty when no file is loaded.
  CVariantFolding();

  // The text with every character its group's smallest code point. Pure; any thread.
  std::u16string Fold(std::u16string_view text) const;

 private:
  std::unordered_map<char32_t, char32_t> m_group;  // a character to its group's smallest
};

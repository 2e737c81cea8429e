#include "platform/gui/pdf_text_map.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "platform/file_system.h"

namespace {

constexpr std::pair<uint16_t, uint16_t> kRadicalEquivalents[] = {
#include "platform/gui/radical_equivalents.inc"
};

// The ideograph of a radical, or 0.
uint16_t IdeographOf(uint16_t code) {
  const auto* end = std::end(kRadicalEquivalents);
  const auto* found = std::lower_bound(std::begin(kRadicalEquivalents), end, std::pair<uint16_t, uint16_t>{code, 0});
  return found != end && found->first == code ? found->second : 0;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Rewrites the token "<XXXX>" at offset at when it names a radical; true when it did.
bool MapToken(std::string* pdf, size_t at) {
  if (at + 6 > pdf->size() || (*pdf)[at] != '<' || (*pdf)[at + 5] != '>') return false;
  uint16_t code = 0;
  for (size_t i = 1; i <= 4; ++i) {
    const int digit = HexDigit((*pdf)[at + i]);
    if (digit < 0) return false;
    code = static_cast<uint16_t>(code << 4 | digit);
  }
  const uint16_t ideograph = IdeographOf(code);
  if (ideograph == 0) return false;
  static constexpr char kDigits[] = "0123456789ABCDEF";
  for (size_t i = 0; i < 4; ++i) (*pdf)[at + 1 + i] = kDigits[(ideograph >> (12 - 4 * i)) & 0xF];
  return true;
}

// The offsets in line of its "<...>" tokens.
std::vector<size_t> TokensOf(std::string_view line) {
  std::vector<size_t> tokens;
  for (size_t at = line.find('<'); at != std::string_view::npos; at = line.find('<', at + 1)) tokens.push_back(at);
  return tokens;
}

// Maps the destinations of the lines of one block: bfchar lines are "<src> <dst>", bfrange lines
// "<first> <last> <dst>" or "<first> <last> [<dst> ...]". A range of one destination counts up
// from it, so it is mapped only when the range holds one code.
int MapBlock(std::string* pdf, size_t begin, size_t end, bool ranges) {
  int changed = 0;
  for (size_t line = begin; line < end;) {
    const size_t stop = std::min(pdf->find('\n', line), end);
    const std::string_view text = std::string_view(*pdf).substr(line, stop - line);
    const std::vector<size_t> tokens = TokensOf(text);
    const size_t sources = ranges ? 2 : 1;
    const bool listed = text.find('[') != std::string_view::npos;
    const bool single = tokens.size() == 3 && text.compare(tokens[0] + 1, 4, text, tokens[1] + 1, 4) == 0;
    if (!ranges || listed || single) {
      for (size_t i = sources; i < tokens.size(); ++i) changed += MapToken(pdf, line + tokens[i]) ? 1 : 0;
    }
    line = stop + 1;
  }
  return changed;
}

}  // namespace

int PreferIdeographsInTextMaps(std::string* pdf) {
  int changed = 0;
  for (size_t map = pdf->find("begincmap"); map != std::string::npos; map = pdf->find("begincmap", map + 1)) {
    const size_t end = pdf->find("endcmap", map);
    if (end == std::string::npos) break;
    if (std::string_view(*pdf).substr(map, end - map).find("/Ordering (UCS)") == std::string_view::npos) continue;
    for (const auto& [open, close, ranges] :
         {std::tuple{"beginbfchar", "endbfchar", false}, std::tuple{"beginbfrange", "endbfrange", true}}) {
      for (size_t block = pdf->find(open, map); block < end; block = pdf->find(open, block + 1)) {
        const size_t blockEnd = std::min(pdf->find(close, block), end);
        // The lines begin after the marker's own line; a block that has none holds no line.
        const size_t lines = pdf->find('\n', block);
        if (lines < blockEnd) changed += MapBlock(pdf, lines + 1, blockEnd, ranges);
      }
    }
  }
  return changed;
}

bool PreferIdeographsInPrintedPdf(const QPrinter& printer) {
  if (printer.outputFormat() != QPrinter::PdfFormat || printer.outputFileName().isEmpty()) return true;
  const std::string path = printer.outputFileName().toStdString();
  orvi::FileSystem& fs = orvi::GetFileSystem();
  std::vector<uint8_t> bytes;
  if (!orvi::ReadWholeFile(fs, path, &bytes)) return false;
  const std::string before(bytes.begin(), bytes.end());
  std::string after = before;
  if (PreferIdeographsInTextMaps(&after) == 0) return true;
  std::unique_ptr<orvi::File> file = fs.Open(path, orvi::OpenMode::kReadWrite);
  if (!file) return false;
  bool written = true;
  for (size_t at = 0; at < after.size(); ++at) {
    if (after[at] == before[at]) continue;
    // A code's four digits go in one write, so an interrupted rewrite leaves whole codes.
    const size_t start = after.rfind('<', at) + 1;
    written = written && file->WriteAt(static_cast<int64_t>(start), after.data() + start, 4) == 4;
    at = start + 3;
  }
  return file->Close().ok() && written;
}

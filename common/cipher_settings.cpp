/*
 * Reads a small name = value file into CCipherSettings and wipes key material from memory
 * afterwards. LoadCipherSettings clears the target, checks that the file exists and who may use
 * it, and only then reads and parses it line by line. Errors leave through Fail, which clears
 * whatever earlier lines had already stored. The raw bytes sit in a WipedBytes, wiped on every
 * return, and a settings object wipes itself when destroyed.
 */
#include "common/cipher_settings.h"

#include <string.h>  // explicit_bzero

#include <cstring>
#include <string_view>
#include <vector>

#include "common/path_text.h"
#include "common/status_codes.h"
#include "platform/file_system.h"

namespace {

void WipeText(CString& text) {
  for (int i = 0; i < text.GetLength(); ++i) text.SetAt(i, 0);
  text.Empty();
}

// Wipes the bytes when it goes out of scope.
struct WipedBytes {
  std::vector<uint8_t> bytes;
  // explicit_bzero is used because a compiler may drop a plain memset of memory that is about to
  // be freed.
  ~WipedBytes() {
    if (!bytes.empty()) explicit_bzero(bytes.data(), bytes.size());
  }
};

std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool ParseKey(std::string_view hex, BYTE* key) {
  if (hex.size() != 2 * CCipherSettings::kKeySize) return false;
  for (int i = 0; i < CCipherSettings::kKeySize; ++i) {
    const int hi = HexDigit(hex[2 * i]);
    const int lo = HexDigit(hex[2 * i + 1]);
    if (hi < 0 || lo < 0) return false;
    // The digits "0f" give 0 * 16 + 15 = 15. A bad digit further on leaves the bytes before it
    // written; the caller's Fail clears them.
    key[i] = static_cast<BYTE>(hi * 16 + lo);
  }
  return true;
}

bool ParsePadText(std::string_view value, CString* pad) {
  // The value arrives trimmed, so quotes are the way to keep blanks at its ends. The size test
  // stops a lone quote from serving as both the opening and the closing one.
  if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
  *pad = CString::FromUtf8(value);
  if (pad->GetLength() != CCipherSettings::kPadTextLength) return false;
  for (int i = 0; i < pad->GetLength(); ++i) {
    const char16_t u = pad->GetAt(i);
    if (u < 0x20 || u == 0x7F || u == 0xFFFD) return false;  // controls or bad UTF-8
  }
  return true;
}

struct Field {
  const char* name;
  bool seen = false;
};

int Fail(int status, CCipherSettings* settings, CString* problem, const CString& why) {
  settings->Clear();
  if (problem) *problem = why;
  return status;
}

}  // namespace

CCipherSettings::CCipherSettings(const CCipherSettings& other) { *this = other; }

CCipherSettings& CCipherSettings::operator=(const CCipherSettings& other) {
  // Without this test, assigning an object to itself would wipe the pad text before copying it.
  if (this != &other) {
    std::memcpy(framingKey, other.framingKey, kKeySize);
    std::memcpy(cgiReplyKey, other.cgiReplyKey, kKeySize);
    std::memcpy(sessionKey, other.sessionKey, kKeySize);
    WipeText(padText);
    padText = other.padText;
  }
  return *this;
}

CCipherSettings::~CCipherSettings() { Clear(); }

void CCipherSettings::Clear() {
  explicit_bzero(framingKey, kKeySize);
  explicit_bzero(cgiReplyKey, kKeySize);
  explicit_bzero(sessionKey, kKeySize);
  WipeText(padText);
}

int LoadCipherSettings(const CString& userFolder, CCipherSettings* settings, CString* problem) {
  settings->Clear();
  if (problem) problem->Empty();
  const CString fileName(kCipherSettingsFileName);
  const std::string path = ToFsPath(userFolder + u"/" + fileName);

  orvi::FileSystem& fs = orvi::GetFileSystem();
  const orvi::FileStatus status = fs.Stat(path);
  if (!status.exists || status.isFolder) {
    return Fail(status::kFileNotFound, settings, problem, fileName + u": missing");
  }
  // Octal 077 covers read, write and execute for group and others: 0640 & 077 is 040 and is
  // refused, while 0600 and 0400 give 0. The test comes before the read, so a refused file is
  // never loaded.
  if ((status.mode & 077) != 0) {
    return Fail(
        status::kSystemFileWrong, settings, problem,
        FormatText(u"%s: group or others may use it (mode %04o); make it readable by its owner only (chmod 600)",
                   fileName, status.mode));
  }
  WipedBytes file;
  if (!orvi::ReadWholeFile(fs, path, &file.bytes)) {
    return Fail(status::kFileNotFound, settings, problem, fileName + u": cannot be read");
  }

  // The view, and each line, name and value cut from it, points into file.bytes, which must stay
  // unchanged during the loop.
  std::string_view text(reinterpret_cast<const char*>(file.bytes.data()), file.bytes.size());
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  Field fields[] = {{"framing_key"}, {"cgi_reply_key"}, {"session_key"}, {"pad_text"}};
  // Indices 0 to 2 must match the first three entries of fields, because the parser picks the key
  // by that index; index 3 is the pad text.
  BYTE* keys[] = {settings->framingKey, settings->cgiReplyKey, settings->sessionKey};

  int lineNumber = 0;
  while (!text.empty()) {
    ++lineNumber;
    const size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // A last line without a line feed takes everything that is left, which ends the loop.
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    // TrimBlanks does not remove a carriage return, so it has to go first; otherwise it would
    // shield the blanks before it.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    line = TrimBlanks(line);
    if (line.empty() || line.front() == '#') continue;

    const size_t eq = line.find('=');
    const std::string_view name = TrimBlanks(line.substr(0, eq));
    if (eq == std::string_view::npos) {
      return Fail(status::kSystemConfigWrong, settings, problem,
                  FormatText(u"%s line %d: no '='", fileName, lineNumber));
    }
    const std::string_view value = TrimBlanks(line.substr(eq + 1));
    int index = -1;
    for (int i = 0; i < 4; ++i) {
      if (name == fields[i].name) index = i;
    }
    if (index < 0) {
      return Fail(status::kSystemConfigWrong, settings, problem,
                  FormatText(u"%s line %d: unknown name", fileName, lineNumber));
    }
    if (fields[index].seen) {
      return Fail(status::kSystemConfigWrong, settings, problem,
                  FormatText(u"%s line %d: %s given twice", fileName, lineNumber, fields[index].name));
    }
    fields[index].seen = true;
    const bool ok = index < 3 ? ParseKey(value, keys[index]) : ParsePadText(value, &settings->padText);
    if (!ok) {
      return Fail(status::kSystemConfigWrong, settings, problem,
                  FormatText(index < 3 ? u"%s line %d: %s must be 32 hexadecimal digits"
                                       : u"%s line %d: %s must be 8 characters",
                             fileName, lineNumber, fields[index].name));
    }
  }
  // Reached only when no line was refused; an empty file is reported as framing_key missing.
  for (const Field& f : fields) {
    if (!f.seen) {
      return Fail(status::kSystemConfigWrong, settings, problem, FormatText(u"%s: %s missing", fileName, f.name));
    }
  }
  return 0;
}

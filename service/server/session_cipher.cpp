/*
 * Holds the process's one session key and pad text behind a mutex and runs the block cipher with
 * them. Installing, clearing and use all go through the same shared state, and enciphering fails
 * until a key is installed. The letter form functions at the end touch no shared state and need no
 * lock.
 */
#include "service/server/session_cipher.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

#include "common/cast128.h"
#include "platform/mutex.h"

namespace {

struct Installed {
  CMutex mutex;
  CCipherSettings settings GUARDED_BY(mutex);
  bool present GUARDED_BY(mutex) = false;
};

Installed& State() {
  // Built on the first call, which C++ makes safe when several threads arrive together.
  static Installed state;
  return state;
}

bool Transform(std::string& bytes, bool encipher) {
  // The size is tested before the narrowing to int below, so the count handed to the block
  // functions cannot overflow.
  if (bytes.size() % 8 != 0 || bytes.size() > static_cast<size_t>(INT32_MAX)) return false;
  Installed& state = State();
  // Held until the blocks are done, so the key cannot be replaced or cleared halfway through a
  // buffer.
  CMutexLock lock(state.mutex);
  if (!state.present) return false;
  BYTE* data = reinterpret_cast<BYTE*>(bytes.data());
  const int n = static_cast<int>(bytes.size());
  return encipher ? EncryptBlocks(data, n, state.settings.sessionKey)
                  : DecryptBlocks(data, n, state.settings.sessionKey);
}

}  // namespace

void SetSessionCipherSettings(const CCipherSettings& settings) {
  Installed& state = State();
  CMutexLock lock(state.mutex);
  // Clearing first leaves nothing of the earlier settings in the fields that are not copied below.
  state.settings.Clear();
  std::copy(std::begin(settings.sessionKey), std::end(settings.sessionKey), std::begin(state.settings.sessionKey));
  state.settings.padText = settings.padText;
  state.present = true;
}

void ClearSessionCipherSettings() {
  Installed& state = State();
  CMutexLock lock(state.mutex);
  state.settings.Clear();
  state.present = false;
}

bool HasSessionCipherSettings() {
  Installed& state = State();
  CMutexLock lock(state.mutex);
  return state.present;
}

CString GetSessionPadText() {
  Installed& state = State();
  CMutexLock lock(state.mutex);
  return state.present ? state.settings.padText : CString();
}

bool EncipherWithSessionKey(std::string& bytes) { return Transform(bytes, true); }

bool DecipherWithSessionKey(std::string& bytes) { return Transform(bytes, false); }

CString BytesToLetterForm(std::string_view bytes) {
  std::u16string letters;
  letters.reserve(bytes.size() * 2);
  for (char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    // The byte 0x4F becomes 'a' + 4 and 'a' + 15, that is "ep".
    letters += static_cast<char16_t>(u'a' + (b >> 4));
    letters += static_cast<char16_t>(u'a' + (b & 15));
  }
  return CString(std::move(letters));
}

bool LetterFormToBytes(std::u16string_view letters, std::string* bytes) {
  bytes->clear();
  if (letters.size() % 2 != 0) return false;
  bytes->reserve(letters.size() / 2);
  for (size_t i = 0; i < letters.size(); i += 2) {
    const char16_t high = letters[i];
    const char16_t low = letters[i + 1];
    // The range has to be checked before the subtraction below, which needs both halves within 0
    // to 15. Capital letters are refused too.
    if (high < u'a' || high > u'p' || low < u'a' || low > u'p') {
      bytes->clear();
      return false;
    }
    bytes->push_back(static_cast<char>(((high - u'a') << 4) | (low - u'a')));
  }
  return true;
}

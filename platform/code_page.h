// Conversion of UTF-16 text to and from the Windows ANSI code pages the system uses:
// 936 (Simplified Chinese, GBK), 950 (Traditional Chinese, Big5), 932 (Japanese, Shift_JIS)
// and 65001 (UTF-8). Built on iconv with glibc's Windows tables (CP936, CP950, CP932).
#pragma once

#include <string>
#include <string_view>

namespace orvi {

constexpr int kCodePageGbk = 936;
constexpr int kCodePageBig5 = 950;
constexpr int kCodePageShiftJis = 932;
constexpr int kCodePageUtf8 = 65001;

// True for the four code pages above.
bool IsSupportedCodePage(int codePage);

// The text in the code page. A character the code page cannot hold (a surrogate pair
// counts as one, a lone surrogate too) becomes '?'; for UTF-8 a lone surrogate becomes
// U+FFFD. Empty for an unsupported code page. Any thread.
std::string Utf16ToCodePage(std::u16string_view text, int codePage);

// The bytes decoded from the code page. A byte that starts no valid sequence, or a
// sequence cut off at the end, becomes '?' (and decoding resumes at the next byte); for
// UTF-8 malformed input becomes U+FFFD. Empty for an unsupported code page. Any thread.
std::u16string CodePageToUtf16(std::string_view bytes, int codePage);

// The process's ANSI code page, used where the system writes or hashes 8-bit text:
// 936 unless SetAnsiCodePage chose another supported one. Any thread.
int GetAnsiCodePage();
// Sets it; false (nothing changed) for an unsupported code page. Called at start-up.
bool SetAnsiCodePage(int codePage);

}  // namespace orvi

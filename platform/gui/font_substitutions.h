// The one table of face substitutions: the Windows faces the system names are drawn with the
// Noto CJK faces of the Debian fonts-noto-cjk package, the Kai face with AR PL UKai
// (fonts-arphic-ukai), and the face for characters beyond the BMP, HanaMinB (fonts-hanazono),
// backed by BabelStone Han (fonts-babelstone-han) for what it lacks. Installed process-wide, so
// every QFont made from a face name, anywhere, resolves through it.
#pragma once

#include <QFont>
#include <span>

// The face the display settings draw characters above U+FFFF with unless "context.xml" names
// another: HanaMinB holds all but a handful of Extensions B to F.
inline constexpr char16_t kSupplementaryFace[] = u"HanaMinB";

struct CFontSubstitution {
  const char16_t* face;    // the name the system uses
  const char* substitute;  // the fontconfig family drawn in its place (the face itself when installed)
  const char* fallback;    // the family drawn for the characters the substitute lacks; null: fontconfig's choice
};

// The table, one row per face.
std::span<const CFontSubstitution> FontSubstitutions();

// Installs the table into QFont's substitutions. Idempotent; user-interface thread.
void InstallFontSubstitutions();

// The Qt weight of a GDI weight: up to 400 (100 is what the system asks for its ordinary text)
// the regular face, above that the weight itself, at most 900.
QFont::Weight QtFontWeight(int gdiWeight);

#include "platform/gui/font_substitutions.h"

#include <QString>
#include <algorithm>

namespace {

constexpr CFontSubstitution kSubstitutions[] = {
    {u"宋体", "Noto Serif CJK SC"},
    {u"System", "Noto Sans CJK SC"},
    {u"MS Shell Dlg", "Noto Sans CJK SC"},
    {u"Ms Gothic", "Noto Sans CJK JP"},
    {u"FZKai-Z03", "AR PL UKai CN"},  // the similar-keywords list: a Kai face (fonts-arphic-ukai)
};

}  // namespace

std::span<const CFontSubstitution> FontSubstitutions() { return kSubstitutions; }

void InstallFontSubstitutions() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  for (const CFontSubstitution& row : kSubstitutions) {
    QFont::insertSubstitution(QString::fromUtf16(row.face), QString::fromLatin1(row.substitute));
  }
}

QFont::Weight QtFontWeight(int gdiWeight) {
  if (gdiWeight <= 400) return QFont::Normal;
  return static_cast<QFont::Weight>(std::min(gdiWeight, 900));
}

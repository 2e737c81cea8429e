#include "platform/gui/font_substitutions.h"

#include <QString>
#include <QStringList>
#include <algorithm>

namespace {

constexpr CFontSubstitution kSubstitutions[] = {
    {u"宋体", "Noto Serif CJK SC", nullptr},
    {u"System", "Noto Sans CJK SC", nullptr},
    {u"MS Shell Dlg", "Noto Sans CJK SC", nullptr},
    {u"Ms Gothic", "Noto Sans CJK JP", nullptr},
    {u"FZKai-Z03", "AR PL UKai CN", nullptr},  // the similar-keywords list: a Kai face (fonts-arphic-ukai)
    // Extensions G and H, which HanaMinB lacks, from BabelStone Han rather than whichever face
    // fontconfig ranks first.
    {kSupplementaryFace, "HanaMinB", "BabelStone Han"},
};

}  // namespace

std::span<const CFontSubstitution> FontSubstitutions() { return kSubstitutions; }

void InstallFontSubstitutions() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  for (const CFontSubstitution& row : kSubstitutions) {
    QStringList families{QString::fromLatin1(row.substitute)};
    if (row.fallback) families.append(QString::fromLatin1(row.fallback));
    QFont::insertSubstitutions(QString::fromUtf16(row.face), families);
  }
}

QFont::Weight QtFontWeight(int gdiWeight) {
  if (gdiWeight <= 400) return QFont::Normal;
  return static_cast<QFont::Weight>(std::min(gdiWeight, 900));
}

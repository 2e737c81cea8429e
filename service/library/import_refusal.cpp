/*
 * Maps every import refusal reason to a fixed Chinese phrase, returned as a pointer to a string
 * literal, so it stays valid for the whole run and the caller frees nothing.
 */
#include "service/library/import_refusal.h"

const char16_t* ImportRefusalText(ImportRefusal refusal) {
  switch (refusal) {
    case ImportRefusal::kNone: return u"原因不明";
    case ImportRefusal::kNotPackage: return u"文件不是包或已损坏";
    case ImportRefusal::kNoMetadata: return u"缺少书目数据";
    case ImportRefusal::kMetadataTooLarge: return u"书目数据过大";
    case ImportRefusal::kMetadataDamaged: return u"书目数据的压缩包已损坏";
    case ImportRefusal::kMetadataNotXml: return u"书目数据不是XML";
    case ImportRefusal::kNoDoi: return u"书目数据没有DOI";
    case ImportRefusal::kBadDoi: return u"DOI含有/、:、#或空白";
    case ImportRefusal::kManifestTooLarge: return u"目录清单过大";
    case ImportRefusal::kManifestNotXml: return u"缺少目录清单或不是XML";
    case ImportRefusal::kNoBookForImage: return u"图像包的书不在书库中";
    case ImportRefusal::kRowRefused: return u"书库不接受书的记录";
    case ImportRefusal::kNotStored: return u"包文件无法移入书库";
  }
  // Reached only by a value outside the enumerators; it reads like kNone.
  return u"原因不明";
}

// The document types of chapters, as the "mime" column of "content" holds them. Types are
// compared exactly, with case.
#pragma once

// Chapter markup with "sb" milestones.
inline constexpr const char16_t* kDocumentType = u"text/x-okb-document";
// Accepted at import, but no converter reads it: such a chapter gets an empty index.
inline constexpr const char16_t* kDocument2Type = u"text/x-okb-document2";
// Chapter markup with "big" and "small" elements.
inline constexpr const char16_t* kDocument3Type = u"text/x-okb-document3";
inline constexpr const char16_t* kDocument4Type = u"text/x-okb-document4";
// Chapters whose marks come from a term table; the plain and the page-image form.
inline constexpr const char16_t* kWordMarkedType = u"text/x-okb-document_wdmk";
inline constexpr const char16_t* kWordMarkedImageType = u"text/x-okb-document_wdmk.image";
// A table of contents: listed and readable, never indexed.
inline constexpr const char16_t* kTocType = u"text/x-okb-toc";

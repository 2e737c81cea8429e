// Why an import refused a package. Every refusal keeps its status (status::kBadParameter, which
// callers rely on); the reason travels beside it, to the error log and the import's report.
#pragma once

enum class ImportRefusal {
  kNone,              // not refused, or no reason known
  kNotPackage,        // the file does not open as a package: not one, truncated or damaged
  kNoMetadata,        // no "metadata" entry, or one that cannot be read whole
  kMetadataTooLarge,  // the "metadata" entry, or what it inflates to, is larger than kMaxMetadataBytes
  kMetadataDamaged,   // a packed "metadata" entry that does not inflate: method, size or CRC-32 wrong
  kMetadataNotXml,    // the catalogue record is not XML, or has no "metadata" element
  kNoDoi,             // the record names no DOI
  kBadDoi,            // the DOI holds "/", ":", "#" or a blank, which split chapter DOIs and references
  kManifestTooLarge,  // the "manifest" entry is larger than kMaxManifestBytes
  kManifestNotXml,    // no "manifest" entry, or it is not XML
  kNoBookForImage,    // an image package whose book the store does not hold
  kRowRefused,        // the store refused a row of the book
  kNotStored,         // the package could not be closed or moved into the store (a user data file: copied)
};

// The reason as the error log writes it: a short fixed text. Pure; any thread.
const char16_t* ImportRefusalText(ImportRefusal refusal);

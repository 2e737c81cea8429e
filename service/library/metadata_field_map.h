// CMetadataFieldMap: reads the child elements of a book's metadata element (from its manifest or
// e-book file) and picks out the two values the book's "metadata" row needs: its class in the
// classification "PMWT" (column "classify_PMWT") and its sort text (column "PXZD").
//
// Every element name met gets a field index that it keeps for the life of the map: "subject" is 0,
// "PXZD" is 1, and other names follow in the order they are first met. The map lives as long as
// the process and names come from imported books, so the list stops growing at kMostFields names;
// a name first met after that is kUnlistedField.
//
// Threads: no lock of its own; used by the import under the store lock.
#pragma once

#include <unordered_map>
#include <vector>

#include "platform/cstring.h"
#include "platform/xml_document.h"
#include "platform/xml_record_scan.h"

// One child element of the last walked metadata element.
struct CMetadataField {
  int fieldIndex = 0;  // of the element's name in the field list
  CString name;        // the element's name
  CString type;        // its "type" attribute, read for "subject" only
  CString value;       // its text, made XML-safe, runs of blanks collapsed to one
};

class CMetadataFieldMap {
 public:
  static constexpr int kSubjectField = 0;
  static constexpr int kSortField = 1;
  // The most names the field list holds, and the index of a name it has no room for.
  static constexpr int kMostFields = 4096;
  static constexpr int kUnlistedField = -1;

  // The process's map, made on the first call; it belongs to the process until ReleaseInstance.
  // Called under the store lock; never null.
  static CMetadataFieldMap* GetInstance();
  // Destroys the process's map when there is one; the next GetInstance makes a new one. True.
  static bool ReleaseInstance();

  // A map whose field list holds "subject" and "PXZD"; nothing walked yet.
  CMetadataFieldMap();
  CMetadataFieldMap(const CMetadataFieldMap&) = delete;
  CMetadataFieldMap& operator=(const CMetadataFieldMap&) = delete;

  // The index of name in the field list (exact comparison), appending it first when it is new;
  // kUnlistedField for a new name when the list is full.
  int FindOrAddField(const CString& name);

  // Walks the child elements of metadata (other nodes are skipped; a null node has none) and
  // returns the text of the first "subject" whose "type" is exactly "PMWT", "" when there is none.
  // Afterwards GetSortText and GetFields describe the same element.
  CString GetClassValue(const CXmlNode& metadata);
  // GetClassValue of the element whose child elements were read without a tree.
  CString GetClassValue(const std::vector<CXmlScannedChild>& children);

  // The text of the first "PXZD" child of the last walked element; "" when it had none.
  const CString& GetSortText() const { return m_sortText; }
  // The child elements of the last walked element, in document order.
  const std::vector<CMetadataField>& GetFields() const { return m_fields; }

 private:
  // Appends the field of a child element of name and text (its type still empty).
  CMetadataField& AddField(CString name, const CString& text);
  // Sets the sort text from the fields; the class value.
  CString PickValues();

  std::unordered_map<CString, int> m_fieldIndexes;  // of each listed name
  std::vector<CMetadataField> m_fields;
  CString m_sortText;
};

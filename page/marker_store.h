// The reader's bookmarks and emendations: one XML file per user ("reader_mark.xml", described
// in docs/formats/reader_mark_xml.md), held as a document from start-up to exit, applied to
// every page that is loaded, changed by the reader's commands and written back after every
// change and at exit, so that a killed reader loses none of them.
//
// The store follows the page on screen through a non-owning pointer that its owner clears
// with DetachPage before the page goes; every operation takes a null page as no page.
// User-interface thread only; no lock.
#pragma once

#include <cstdint>
#include <vector>

#include "page/marker_page.h"
#include "platform/cstring.h"
#include "platform/xml_document.h"

// The selection as the emendation commands read it: first and last selected character in
// reading order and the selected text. Empty texts and zero numbers name no selection.
struct CSelectionInfo {
  CString startPage;
  int32_t startRow = 0;
  int32_t startPosition = 0;
  CString endPage;
  int32_t endRow = 0;
  int32_t endPosition = 0;
  CString text;
};

class CMarkerStore {
 public:
  // The process-wide store, made on first use with no page and no document.
  static CMarkerStore* GetInstance();
  // Saves the process-wide store and destroys it; the next GetInstance makes a new one.
  static void ReleaseInstance();

  CMarkerStore() = default;
  CMarkerStore(const CMarkerStore&) = delete;
  CMarkerStore& operator=(const CMarkerStore&) = delete;

  // Reads the markers file at path (UTF-16 with or without its byte-order mark, or UTF-8): 1.
  // A missing file gives an empty store (maxid 1) and 1. A file that exists but gives no
  // document is renamed aside (path + ".damaged", ".damaged2", ...) and the store starts
  // empty and changed (the next Save writes it): -25 (status::kXmlDamaged). When it cannot be
  // moved, the store starts empty and never writes over it (Save fails): -25 as well.
  // Otherwise clears the dirty flag.
  int Load(const CString& path);
  // Writes the document to the path, UTF-16LE with the byte-order mark, replacing the file
  // atomically, when something changed since Load (the flag stays set). True when written
  // or there was nothing to write; false when the write failed (the old file is left as it
  // was, the cause in the error log) or the path holds a damaged file that could not be set
  // aside.
  bool Save();
  // Where Load put a damaged file; empty when it put none aside.
  const CString& GetAsidePath() const { return m_asidePath; }

  // The document, shared with the caller (the library tree reads it); null before Load.
  CXmlDocumentPtr GetDocument() const { return m_document; }
  // The "article" element whose "id" is the location key, or the null node. With create and
  // none, a new article with the page's title (empty without a page) is appended first.
  CXmlNode FindArticle(const CString& locationKey, bool create);
  // The document element's "maxid" (0 when absent), which then grows by one. 0 without a
  // document (nothing changes); -1 when maxid cannot grow (it stays).
  int32_t NextId();

  // Makes page the page on screen and locationKey the current article's key (the location
  // the page was loaded from), then shows the article's bookmarks on their sheets and puts
  // its emendations on their glyphs. 1 when the key has an article; 0 otherwise (also
  // without a document).
  int ApplyToPage(CMarkerPage* page, const CString& locationKey);
  // Forgets page when it is the page on screen (its owner is about to destroy it).
  void DetachPage(const CMarkerPage* page);

  // The operations below act on the current article and the page on screen. Each returns 0
  // and changes nothing without a page or a document; otherwise it marks the store changed,
  // notifies the page (event 14), saves (Save) and returns 1, even when the page has no sheet
  // of that number (then nothing else changes).
  //
  // Adds a bookmark with a new id at the page point and shows it selected.
  int AddMarker(const CString& pageNo, int32_t x, int32_t y, const CString& note, int64_t time);
  // Replaces the note of the bookmark of that id on that page, stored and shown.
  int SetMarkerNote(const CString& pageNo, int32_t id, const CString& note);
  // Adds the emendation with a new id, in place of any of the same kind at the same glyph.
  int AddEmendation(const CString& pageNo, int32_t row, int32_t position, const CString& source, const CString& target,
                    int64_t time);
  // Removes the emendation at that glyph: the replacement when there is one, else the
  // reading mark; clears the same kind on the page.
  int DeleteEmendation(const CString& pageNo, int32_t row, int32_t position);

  // The current article's "marker" of that id and page, or the null node.
  CXmlNode FindMarker(const CString& pageNo, int32_t id);
  // The current article's emendation at that glyph that DeleteEmendation removes, or the null
  // node; null without a page.
  CXmlNode FindEmendation(const CString& pageNo, int32_t row, int32_t position);

  // Removes the bookmark or emendation of that id from the article of the location key, and
  // from the page when the article is the current one, then saves. 1 when removed; 0 when
  // there is no such entry (or no document).
  int DeleteMarkerById(const CString& locationKey, int32_t id);
  // Removes the article of the location key with everything in it, from the page as well
  // when it is the current one, then saves. Nothing without a document.
  void DeleteArticle(const CString& locationKey);

  // The page number of the sheet under the page point when exactly one sheet is there, else
  // the empty text.
  CString GetPageNoAt(int32_t x, int32_t y, bool useA);
  // The client point of the view in page units; the point unchanged without a page or a
  // document.
  POINT ViewToPagePoint(int32_t x, int32_t y, const CPageView& view) const;
  // The page's selection as a record; an empty record without a page or document, or when
  // the selection is not of glyphs.
  CSelectionInfo GetSelectionInfo();
  // Selects on the page the current article's bookmark of that id (the markers at its point)
  // or else its emendation's glyph. 1 when the article has such an entry, even when nothing
  // could be selected; 0 otherwise.
  int ShowEmendation(int32_t id, bool useA);

 private:
  // Marks the store changed and gives true; false without a page or a document.
  bool BeginChange();
  // Tells the page (when there is one) that an action of the store is done, and saves.
  void EndChange();
  // The current article's emendations of that glyph and kind.
  std::vector<CXmlNode> FindEmendations(const CString& pageNo, int32_t row, int32_t position, EmendationKind kind);
  // The current article's entries at that glyph that a delete removes: its replacements, or
  // without any its reading marks.
  std::vector<CXmlNode> EmendationsToDelete(const CString& pageNo, int32_t row, int32_t position);
  // Undoes what the entry shows on the page (when its sheet is there).
  void RemoveFromPage(const CXmlNode& entry);

  CMarkerPage* m_page = nullptr;
  CXmlDocumentPtr m_document;
  CString m_locationKey;
  CString m_path;
  CString m_asidePath;
  bool m_dirty = false;
  bool m_saveRefused = false;  // the path holds a damaged file that must not be overwritten
};

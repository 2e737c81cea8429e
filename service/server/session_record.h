// CSessionRecord: one open log-in session of an account or of an IP client. The rights
// database keeps the sessions of each account in its CUserRecord; sessions live only in
// memory. Records are copied deeply whenever the list they sit in changes; a copy is
// equal to its source and shares nothing with it.
//
// Used only under the store lock.
#pragma once

#include <cstdint>
#include <vector>

#include "common/int_array.h"
#include "platform/cstring.h"
#include "platform/xml_document.h"
#include "service/request/search_history_item.h"

class CServerRequest;

class CSessionRecord {
 public:
  // A session of the user id with that number; times and address zero, lists empty.
  CSessionRecord(int userId, int sessionNumber);

  // The books the user has selected in this session become a copy of books.
  void SetSelectedBooks(const CIntArray& books);
  const CIntArray& GetSelectedBooks() const { return m_selectedBooks; }

  // Appends the item of the request's search ("expr", "sdate", "edate", its filters) with
  // the number of records it found.
  void AddHistoryItem(const CServerRequest& request, int total);
  // Appends the item of a saved "item" element (CSearchHistoryItem::FromSavedXml).
  void AddHistoryItemFromXml(const CXmlNode& element);
  // The session's searches, oldest first.
  const std::vector<CSearchHistoryItem>& GetHistory() const { return m_history; }

  // The session's line of the online-user list:
  // "<user name='%s' actual_name='%s' sub='%s' id='%d' ip='%s' type = '%s' client='%s'
  // log_time='%s' access_time='%s' email='%s' index='%d' session='%d' />" with the given
  // texts escaped, the session's user id, its address dotted, and its log-on and last
  // access times as local "YYYY-MM-DD hh:mm:ss".
  CString ToUserXml(const CString& name, const CString& actualName, const CString& sub, const CString& type,
                    const CString& email, const CString& client, int index) const;

  int m_id;                      // the user id
  int m_sessionNumber;           // the number that the log-in reply hands out and requests carry
  int64_t m_logonTime = 0;       // seconds since 1970
  int64_t m_lastAccessTime = 0;  // renewed by every request; idle expiry compares it
  uint32_t m_address = 0;        // the client's IPv4 address, most significant byte first

 private:
  std::vector<CSearchHistoryItem> m_history;
  CIntArray m_selectedBooks;
};

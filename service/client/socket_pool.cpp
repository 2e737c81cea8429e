/*
 * Reads and changes the table under the pool's lock, but connects, writes diagnostics and lets go
 * of sockets with that lock free, so a slow connect holds up no other lookup. GetConnection
 * therefore locks twice, once to search and once to append. The destructor and DeleteConnection
 * move what they remove into locals declared outside the locked block.
 */
#include "service/client/socket_pool.h"

#include <algorithm>

#include "common/ip_text.h"
#include "common/scoped_lock.h"
#include "common/text_validity.h"

CSocketPool::~CSocketPool() {
  std::vector<Entry> table;
  {
    CScopedLock lock(&m_lock);
    table.swap(m_table);
  }
}

std::shared_ptr<CNetSocket> CSocketPool::GetConnection(uint32_t address, int port) {
  {
    CScopedLock lock(&m_lock);
    auto it = std::find_if(m_table.begin(), m_table.end(), [&](const Entry& e) {
      return e.address == address && e.port == port && !(e.socket && e.socket->IsBroken());
    });
    if (it != m_table.end()) {
      // An entry without a socket also matches the search; it is erased here and a new connection
      // is made instead.
      if (it->socket) return it->socket;
      m_table.erase(it);
    }
  }
  std::shared_ptr<CNetSocket> socket = CNetSocket::ConnectNew(IpToText(address), port);
  if (!socket) return nullptr;
  CScopedLock lock(&m_lock);
  m_table.push_back(Entry{address, port, socket});
  return socket;
}

bool CSocketPool::DeleteConnection(const std::shared_ptr<CNetSocket>& socket, const CString& method) {
  std::shared_ptr<CNetSocket> removed;  // released after the lock, by whoever holds it last
  uint32_t address = 0;
  int port = 0;
  {
    CScopedLock lock(&m_lock);
    auto it = std::find_if(m_table.begin(), m_table.end(), [&](const Entry& e) { return e.socket == socket; });
    if (!socket || it == m_table.end()) return true;
    address = it->address;
    port = it->port;
    removed = std::move(it->socket);
    m_table.erase(it);
  }
  CNetSocket::WriteDiagnostic(
      u"DeleteConnection", FormatText(u"IP=%s,Port=%d,Method=%s", IpToText(address), port, MakeLogFieldText(method)));
  return true;
}

std::vector<CSocketPool::Entry> CSocketPool::GetEntries() const {
  CScopedLock lock(&m_lock);
  return m_table;
}

#include "service/client/socket_pool.h"

#include <algorithm>

#include "common/ip_text.h"
#include "common/scoped_lock.h"
#include "common/text_validity.h"

namespace {

std::vector<CSocketPool::Entry>::iterator FindEntry(std::vector<CSocketPool::Entry>& table, uint32_t address,
                                                    int port) {
  return std::find_if(table.begin(), table.end(),
                      [&](const CSocketPool::Entry& e) { return e.address == address && e.port == port; });
}

}  // namespace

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
    auto it = FindEntry(m_table, address, port);
    if (it != m_table.end()) {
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

bool CSocketPool::DeleteConnection(uint32_t address, int port, const CString& method) {
  std::shared_ptr<CNetSocket> removed;  // released after the lock, by whoever holds it last
  {
    CScopedLock lock(&m_lock);
    auto it = FindEntry(m_table, address, port);
    if (it == m_table.end()) return true;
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

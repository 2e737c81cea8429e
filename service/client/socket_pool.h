// CSocketPool: the connected sockets of one client connection, one per server address
// and port, so that every request to the same server reuses one TCP connection.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/critical_section.h"
#include "platform/cstring.h"
#include "platform/thread_annotations.h"
#include "service/client/net_socket.h"

class CSocketPool {
 public:
  // One entry of the table. Lookups take the first entry whose address and port match and
  // whose socket is not broken (CNetSocket::IsBroken).
  struct Entry {
    uint32_t address;  // IPv4, host order, first number most significant
    int port;
    std::shared_ptr<CNetSocket> socket;
  };

  CSocketPool() = default;
  CSocketPool(const CSocketPool&) = delete;
  CSocketPool& operator=(const CSocketPool&) = delete;
  // Drops the pool's references; sockets still held elsewhere stay open for their holders.
  ~CSocketPool();

  // The pooled socket of address:port that is not broken; when there is none, a new socket
  // connected to the dotted form of the address is appended and returned. A broken entry
  // is passed over until DeleteConnection removes it. The connect runs outside the pool's
  // lock, so two threads that miss the same key at once may both connect and both entries
  // are kept (later lookups return the first). Null when the connect fails, the table then
  // unchanged, so the next call tries again. The caller shares the socket with the pool and
  // takes its lock (CNetSocket::GetLock) for each exchange. Any thread; must not be called
  // while the caller holds a socket's lock.
  std::shared_ptr<CNetSocket> GetConnection(uint32_t address, int port);

  // Removes the entry of socket, keeping the order of the rest, after writing the record
  // "\r\nDeleteConnection:Time=%S,IP=%S,Port=%d,Method=%S\r\n" with the entry's address
  // and port to the sockets' diagnostics file. Only that entry: another socket of the same
  // server, connected since, stays. The pool drops only its own reference: a thread that
  // still holds or waits for the socket finishes with it, and the last holder closes it.
  // True, also when no entry holds the socket (then no record). Any thread; must not be
  // called while the caller holds a socket's lock.
  bool DeleteConnection(const std::shared_ptr<CNetSocket>& socket, const CString& method);

  // A copy of the table, in order. Any thread.
  std::vector<Entry> GetEntries() const;

 private:
  mutable CCriticalSection m_lock;
  std::vector<Entry> m_table GUARDED_BY(m_lock);
};

/*
 * Runs the pool over real loopback connections, first from one thread, then with threads racing
 * for the same key. Tests that count or hold up connects put a FaultSocketLayer in place before
 * they use the pool. Removal is checked from three sides: the table copy, the diagnostics record,
 * and what the server end of the connection reads. The last test needs a server that answers, so
 * EchoServer accepts and echoes in threads of its own.
 */
#include "service/client/socket_pool.h"

#include <gtest/gtest.h>
#include <poll.h>

#include <atomic>
#include <cerrno>
#include <latch>
#include <string>
#include <thread>
#include <vector>

#include "common/scoped_lock.h"
#include "platform/clock.h"
#include "service/client/socket_test_fixture.h"
#include "tests/support/fault_socket_layer.h"

namespace orvi::test {
namespace {

std::string DeleteFields(int port, const char* method) {
  return "IP=127.0.0.1,Port=" + std::to_string(port) + ",Method=" + method;
}

using SocketPoolTest = SocketTest;

TEST_F(SocketPoolTest, SameKeyGivesTheSameSocketAndConnectsOnce) {
  FaultSocketLayer layer;
  ScopedSocketLayer scope(layer);
  CSocketPool pool;
  // No Accept is needed for this to succeed: the system completes the connection while it waits in
  // the listener's queue.
  std::shared_ptr<CNetSocket> first = pool.GetConnection(kLoopback, m_port);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->GetAddress(), kLoopback);
  EXPECT_EQ(first->GetPort(), m_port);
  EXPECT_EQ(pool.GetConnection(kLoopback, m_port), first);
  EXPECT_EQ(layer.ConnectCount(), 1);
  EXPECT_EQ(pool.GetEntries().size(), 1u);
}

TEST_F(SocketPoolTest, RefusedConnectGivesNullLeavesNoEntryAndTriesAgainNextTime) {
  FaultSocketLayer layer;
  ScopedSocketLayer scope(layer);
  const int port = m_port;
  // With the listener closed nothing listens on the port, so the connects below are refused.
  m_listener.Close();
  CSocketPool pool;
  EXPECT_FALSE(pool.GetConnection(kLoopback, port));
  EXPECT_TRUE(pool.GetEntries().empty());
  EXPECT_FALSE(pool.GetConnection(kLoopback, port));
  // Two connects for two calls show that a failure is not remembered.
  EXPECT_EQ(layer.ConnectCount(), 2);

  ASSERT_TRUE(m_listener.Listen(port));  // the server is back
  std::shared_ptr<CNetSocket> socket = pool.GetConnection(kLoopback, port);
  EXPECT_TRUE(socket);
  EXPECT_EQ(pool.GetEntries().size(), 1u);
  EXPECT_EQ(Records(), "");
}

TEST_F(SocketPoolTest, DeleteConnectionRemovesOnlyItsEntryAndKeepsTheOrder) {
  // Two more listeners give three ports, hence three different keys at one address.
  CNetSocket second, third;
  ASSERT_TRUE(second.Listen(0));
  ASSERT_TRUE(third.Listen(0));
  const int ports[] = {m_port, second.GetLocalPort(), third.GetLocalPort()};
  CSocketPool pool;
  std::shared_ptr<CNetSocket> unpooled = CNetSocket::ConnectNew(u"127.0.0.1", m_port);
  ASSERT_TRUE(unpooled);
  EXPECT_TRUE(pool.DeleteConnection(unpooled, u"CLIENT_REQUEST"));  // nothing to remove
  EXPECT_EQ(Records(), "");

  std::shared_ptr<CNetSocket> sockets[3];
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(sockets[i] = pool.GetConnection(kLoopback, ports[i]));
  // The server end of sockets[1], kept to see below when that connection really closes.
  std::unique_ptr<CNetSocket> peer = second.Accept();
  ASSERT_TRUE(peer);

  EXPECT_TRUE(pool.DeleteConnection(sockets[1], u"CLIENT_REQUEST"));
  EXPECT_TRUE(HasOneRecord("DeleteConnection", DeleteFields(ports[1], "CLIENT_REQUEST")));
  const std::vector<CSocketPool::Entry> entries = pool.GetEntries();
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].port, ports[0]);
  EXPECT_EQ(entries[0].socket, sockets[0]);
  EXPECT_EQ(entries[1].port, ports[2]);
  EXPECT_EQ(entries[1].socket, sockets[2]);
  EXPECT_TRUE(pool.DeleteConnection(sockets[1], u"CLIENT_REQUEST"));  // gone: no second record
  // HasOneRecord fails on a second record, so this also proves that the repeated delete wrote
  // nothing.
  EXPECT_TRUE(HasOneRecord("DeleteConnection", DeleteFields(ports[1], "CLIENT_REQUEST")));

  // The holder of the removed socket still uses it; the last holder closes it.
  EXPECT_EQ(sockets[1]->Send("ok", 2, 1, u"TEST1"), 2);
  char buffer[2];
  EXPECT_EQ(peer->Receive(buffer, 2, 1, u"TEST3"), 2);
  // The pool has given up its reference and entries was copied after the delete, so this reset
  // drops the last one. The peer then reads the end of the stream, which is 0.
  sockets[1].reset();
  EXPECT_EQ(peer->Receive(buffer, 2, 1, u"TEST3"), 0);

  // The next lookup of the removed key connects anew, at the end of the table.
  std::shared_ptr<CNetSocket> again = pool.GetConnection(kLoopback, ports[1]);
  ASSERT_TRUE(again);
  ASSERT_EQ(pool.GetEntries().size(), 3u);
  EXPECT_EQ(pool.GetEntries()[2].socket, again);
}

TEST_F(SocketPoolTest, BrokenSocketIsPassedOverAndItsDeleteKeepsTheFreshOne) {
  FaultSocketLayer layer;
  ScopedSocketLayer scope(layer);
  CSocketPool pool;
  std::shared_ptr<CNetSocket> broken = pool.GetConnection(kLoopback, m_port);
  ASSERT_TRUE(broken);
  {
    // The block ends the socket's lock before the next GetConnection, which must not be called
    // with a socket's lock held.
    CScopedLock lock(broken->GetLock());
    broken->MarkBroken();
  }
  EXPECT_EQ(broken->GetHandle(), kNoSocket);
  std::shared_ptr<CNetSocket> fresh = pool.GetConnection(kLoopback, m_port);
  ASSERT_TRUE(fresh);
  EXPECT_NE(fresh, broken);
  // The table now holds broken, then fresh, under one key. The lookup steps over the first and
  // returns the second, so the connect count stays at 2.
  EXPECT_EQ(pool.GetConnection(kLoopback, m_port), fresh);
  EXPECT_EQ(layer.ConnectCount(), 2);

  // Both entries have the same address and port, so only a removal that goes by the socket itself
  // can leave fresh in place.
  EXPECT_TRUE(pool.DeleteConnection(broken, u"CLIENT_REQUEST"));
  EXPECT_TRUE(HasOneRecord("DeleteConnection", DeleteFields(m_port, "CLIENT_REQUEST")));
  const std::vector<CSocketPool::Entry> entries = pool.GetEntries();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].socket, fresh);
}

TEST_F(SocketPoolTest, SocketsHeldOutliveThePool) {
  std::shared_ptr<CNetSocket> socket;
  {
    CSocketPool pool;
    socket = pool.GetConnection(kLoopback, m_port);
    ASSERT_TRUE(socket);
  }
  // The connection is accepted only after the pool is gone, and still works through the reference
  // held in socket.
  std::unique_ptr<CNetSocket> peer = m_listener.Accept();
  ASSERT_TRUE(peer);
  EXPECT_EQ(socket->Send("ok", 2, 1, u"TEST1"), 2);
  char buffer[2];
  EXPECT_EQ(peer->Receive(buffer, 2, 1, u"TEST3"), 2);
}

using SocketPoolConcurrencyTest = SocketTest;

TEST_F(SocketPoolConcurrencyTest, TwoMissesOfOneKeyBothConnectAndTheFirstEntryWins) {
  FaultSocketLayer layer;
  // Each thread waits in its connect until the other has arrived there too, so both have missed in
  // the table before either appends. If the connect ran under the pool's lock, the second thread
  // could never arrive and the test would hang.
  std::latch bothConnecting(2);
  layer.SetConnectHook([&] { bothConnecting.arrive_and_wait(); });
  ScopedSocketLayer scope(layer);
  CSocketPool pool;
  std::shared_ptr<CNetSocket> got[2];
  std::thread a([&] { got[0] = pool.GetConnection(kLoopback, m_port); });
  std::thread b([&] { got[1] = pool.GetConnection(kLoopback, m_port); });
  a.join();
  b.join();
  // The latch is used up after two arrivals and must not be counted down again by a later connect.
  layer.SetConnectHook(nullptr);
  ASSERT_TRUE(got[0] && got[1]);
  EXPECT_NE(got[0], got[1]);
  // Which thread appends first is open, so the checks below go by the table's order and not by
  // got[0] and got[1].
  const std::vector<CSocketPool::Entry> entries = pool.GetEntries();
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(pool.GetConnection(kLoopback, m_port), entries[0].socket);

  // With the first entry gone the second one answers the key, without a third connect.
  EXPECT_TRUE(pool.DeleteConnection(entries[0].socket, u"CLIENT_REQUEST"));
  ASSERT_EQ(pool.GetEntries().size(), 1u);
  EXPECT_EQ(pool.GetConnection(kLoopback, m_port), entries[1].socket);
  EXPECT_EQ(layer.ConnectCount(), 2);
}

TEST_F(SocketPoolConcurrencyTest, DeletingASocketThatAnotherThreadWaitsOnIsSafe) {
  CSocketPool pool;
  std::shared_ptr<CNetSocket> socket = pool.GetConnection(kLoopback, m_port);
  ASSERT_TRUE(socket);
  std::unique_ptr<CNetSocket> peer = m_listener.Accept();
  ASSERT_TRUE(peer);

  std::latch held(1), release(1), waiting(1);
  // The thread captures its own copy of the pointer, because the main thread resets socket while
  // this one still holds the lock.
  std::thread holder([&, mine = socket] {
    CScopedLock lock(mine->GetLock());
    held.count_down();
    release.wait();
    EXPECT_EQ(mine->Send("H", 1, 1, u"TEST1"), 1);
  });
  held.wait();
  std::thread waiter([&] {
    std::shared_ptr<CNetSocket> mine = pool.GetConnection(kLoopback, m_port);  // the pooled one
    // The comparison reads socket before the count-down; after it the main thread is free to reset
    // that variable.
    EXPECT_EQ(mine.get(), socket.get());
    waiting.count_down();
    CScopedLock lock(mine->GetLock());  // blocks until the holder is done
    EXPECT_EQ(mine->Send("W", 1, 1, u"TEST1"), 1);
  });
  waiting.wait();
  // The result does not depend on this pause: the holder keeps the lock until release, so H goes
  // out before W in either case.
  SleepMs(50);  // let the waiter block on the lock

  EXPECT_TRUE(pool.DeleteConnection(socket, u"CLIENT_REQUEST"));
  socket.reset();
  EXPECT_TRUE(pool.GetEntries().empty());
  release.count_down();
  holder.join();
  waiter.join();

  char buffer[2];
  EXPECT_EQ(peer->Receive(buffer, 2, 1, u"TEST3"), 2);
  EXPECT_EQ(std::string(buffer, 2), "HW");
  EXPECT_EQ(peer->Receive(buffer, 1, 1, u"TEST3"), 0);  // the last holder closed it
  EXPECT_TRUE(HasOneRecord("DeleteConnection", DeleteFields(m_port, "CLIENT_REQUEST")));
}

// Echoes every byte of each accepted connection, one thread per connection, until destroyed.
class EchoServer {
 public:
  EchoServer() {
    EXPECT_TRUE(m_listener.Listen(0));
    // The port is stored before the thread starts and not changed later, so port() needs no lock.
    m_port = m_listener.GetLocalPort();
    m_thread = std::thread([this] { Run(); });
  }
  ~EchoServer() {
    m_stop = true;
    // The accepting thread is joined first, as it may still append to m_workers; after that the
    // list is final and can be walked.
    m_thread.join();
    for (std::thread& worker : m_workers) worker.join();
  }
  int port() const { return m_port; }

 private:
  void Run() {
    while (!m_stop) {
      pollfd p{m_listener.GetHandle(), POLLIN, 0};
      // The wait ends after 20 ms at the latest, so m_stop is looked at even when no client
      // connects.
      if (poll(&p, 1, 20) <= 0) continue;
      std::shared_ptr<CNetSocket> connection = m_listener.Accept();
      if (connection) m_workers.emplace_back([this, connection] { Echo(*connection); });
    }
  }
  void Echo(CNetSocket& connection) {
    char buffer[256];
    while (!m_stop) {
      int error = 0;
      // Takes whatever has arrived, up to 256 bytes, so a message that comes in two parts is
      // echoed in two parts, in order. 0 means that the client closed, and ends the worker.
      const int got = GetSocketLayer().Receive(connection.GetHandle(), buffer, sizeof buffer, &error);
      if (got < 0 && (error == EAGAIN || error == EWOULDBLOCK)) continue;  // time-out: look at m_stop
      if (got <= 0 || connection.Send(buffer, got, 1, u"ECHO") != got) return;
    }
  }

  CNetSocket m_listener;
  int m_port = 0;
  std::atomic<bool> m_stop{false};
  std::thread m_thread;
  std::vector<std::thread> m_workers;
};

TEST_F(SocketPoolConcurrencyTest, ExchangesAndDeletesFromManyThreads) {
  // Replaces the fixture's 300 ms, which a loaded machine could exceed, as one timed-out exchange
  // would already spoil the count of 240.
  ScopedTcpSettings roomy(Timeouts(kRoomyMs));
  EchoServer server;
  // Declared after server and so destroyed before it: the pooled sockets close, and the echo
  // workers see the end of their streams before the server joins them.
  CSocketPool pool;
  std::atomic<int> exchanges{0};
  std::atomic<int> mismatches{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      // Thread t deletes its socket whenever i + t is a multiple of 7: thread 0 at 0, 7, up to 56,
      // thread 3 at 4, 11, up to 53. Others may be using or deleting the same socket then.
      for (int i = 0; i < 60; ++i) {
        std::shared_ptr<CNetSocket> socket = pool.GetConnection(kLoopback, server.port());
        if (!socket) continue;
        // The bytes name thread and round, such as 'a', '2', 5, 'z' for round 5 of thread 2, so a
        // reply meant for another exchange shows as a mismatch.
        const char message[4] = {'a', static_cast<char>('0' + t), static_cast<char>(i), 'z'};
        char reply[4] = {};
        bool ok = false;
        {
          // One lock spans sending and receiving; otherwise another thread on the same socket
          // could read this reply.
          CScopedLock lock(socket->GetLock());
          ok = socket->Send(message, 4, 1, u"TEST1") == 4 && socket->Receive(reply, 4, 1, u"TEST3") == 4;
        }
        if (ok) {
          ++exchanges;
          if (std::string(reply, 4) != std::string(message, 4)) ++mismatches;
        }
        // Drop the socket now and then, as a failed exchange does, outside its lock.
        if (!ok || (i + t) % 7 == 0) pool.DeleteConnection(socket, u"CLIENT_REQUEST");
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(mismatches.load(), 0);
  // 4 threads of 60 rounds: a single null socket or failed exchange makes the sum fall short.
  EXPECT_EQ(exchanges.load(), 240);
}

}  // namespace
}  // namespace orvi::test

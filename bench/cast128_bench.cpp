// CAST-128 throughput of the buffer modes (each call keys its own cipher) and of one key.
#include <benchmark/benchmark.h>

#include <vector>

#include "common/cast128.h"

namespace {

const BYTE kKey[16] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77,
                       0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF};  // a made-up key

void BM_EncryptBlocks(benchmark::State& state) {
  std::vector<BYTE> buffer(static_cast<size_t>(state.range(0)), 0x5A);
  for (auto _ : state) {
    // Encrypts in place, so each iteration takes the previous one's output as its input.
    EncryptBlocks(buffer.data(), static_cast<int>(buffer.size()), kKey);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
// Keying is paid once per call: at 32 bytes it is spread over four 8-byte blocks, at 1 MiB over
// 131,072, so the small size shows its cost and the large one the block rate.
BENCHMARK(BM_EncryptBlocks)->Arg(32)->Arg(4096)->Arg(1 << 20);

void BM_EncryptChunks64(benchmark::State& state) {
  std::vector<BYTE> buffer(static_cast<size_t>(state.range(0)), 0x5A);
  for (auto _ : state) {
    EncryptChunks64(buffer.data(), static_cast<int>(buffer.size()), kKey);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_EncryptChunks64)->Arg(4096)->Arg(1 << 20);

void BM_EncryptBlockKeyed(benchmark::State& state) {
  CCast128 cipher;
  // Keyed once, outside the loop, so that only the block encryption is timed.
  cipher.SetKey(kKey, kKey, 0);
  BYTE block[8] = {};
  for (auto _ : state) {
    // Each call needs the block the last one wrote, so calls cannot overlap and the figure is that
    // of a dependent chain.
    cipher.EncryptBlock(block, block);
    benchmark::DoNotOptimize(block);
  }
  state.SetBytesProcessed(state.iterations() * 8);
}
BENCHMARK(BM_EncryptBlockKeyed);

void BM_SetKey(benchmark::State& state) {
  CCast128 cipher;
  for (auto _ : state) benchmark::DoNotOptimize(cipher.SetKey(kKey, kKey, 0));
}
BENCHMARK(BM_SetKey);

// The RFC 2144 maintenance test: a million rounds of two keyings and four blocks.
void BM_RfcMaintenance(benchmark::State& state) {
  for (auto _ : state) {
    BYTE a[16], b[16];
    for (int i = 0; i < 16; ++i) a[i] = b[i] = static_cast<BYTE>(i * 17);
    for (int i = 0; i < 1000000; ++i) {
      CCast128 c;
      c.SetKey(b, b, 0);
      c.EncryptBlock(a, a);
      c.EncryptBlock(a + 8, a + 8);
      // The new key is the a just encrypted, so both of its halves must be done before this
      // keying; b is then encrypted under it and keys the next round.
      c.SetKey(a, a, 0);
      c.EncryptBlock(b, b);
      c.EncryptBlock(b + 8, b + 8);
    }
    benchmark::DoNotOptimize(a);
  }
}
BENCHMARK(BM_RfcMaintenance)->Unit(benchmark::kMillisecond);

}  // namespace

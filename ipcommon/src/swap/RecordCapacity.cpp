/*
 * Picks a record-table size by walking odd numbers down from n and testing each with a
 * Miller-Rabin check whose bases come from a generator seeded with n.
 */
#include "swap/RecordCapacity.h"

#include <random>

namespace plimmet {
namespace {

constexpr int kRounds = 10;
constexpr int kMaxCandidates = 50;

// Square-and-multiply. With a modulus below 2^32 every operand stays below 2^32, so each product
// fits in 64 bits.
uint64_t PowMod(uint64_t base, uint64_t exponent, uint64_t modulus) {
  uint64_t result = 1;
  base %= modulus;
  while (exponent != 0) {
    if ((exponent & 1) != 0) result = result * base % modulus;
    base = base * base % modulus;
    exponent >>= 1;
  }
  return result;
}

}  // namespace

bool IsProbablePrime(uint32_t n) {
  if ((n & 1) == 0) return false;
  // 1, 3, 5 and 7 pass here; from 9 on, the base range 2 to n - 2 used below is never empty.
  if (n < 8) return true;
  uint64_t d = n - 1;
  int s = 0;
  while ((d & 1) == 0) {
    d >>= 1;
    ++s;
  }
  std::minstd_rand generator(n);
  for (int round = 0; round < kRounds; ++round) {
    const uint64_t base = generator() % (n - 3) + 2;
    uint64_t x = PowMod(base, d, n);
    if (x == 1 || x == n - 1) continue;
    bool passed = false;
    for (int i = 0; i < s; ++i) {
      x = x * x % n;
      if (x == n - 1) {
        passed = true;
        break;
      }
    }
    if (!passed) return false;
  }
  return true;
}

uint32_t ChooseRecordCapacity(uint32_t n) {
  if (n == 0) return 0;
  // For n = 100 the walk starts at 99, rejects it as 9 × 11 and returns 97.
  const uint32_t first = (n & 1) != 0 ? n : n - 1;
  uint32_t candidate = first;
  for (int i = 0; i < kMaxCandidates; ++i) {
    if (IsProbablePrime(candidate)) return candidate;
    if (candidate < 2) break;
    candidate -= 2;
  }
  return first;
}

}  // namespace plimmet

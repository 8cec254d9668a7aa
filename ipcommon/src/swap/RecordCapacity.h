#pragma once
// The record capacity that a swap-memory block chooses for itself: a probable prime at or
// below n, so that the record table's hash probing spreads well.
//
// Threads: pure, any thread.
#include <cstdint>

namespace plimmet {

// 0 for 0. Otherwise the first of the candidates (the largest odd number not above n, then
// every second number below it, at most 50 of them) that IsProbablePrime accepts; the first
// candidate when none is accepted.
uint32_t ChooseRecordCapacity(uint32_t n);

// Even numbers fail, odd numbers below 8 pass; others go through 10 rounds of Miller-Rabin with
// bases drawn from a generator seeded with n (so the answer for a given n never changes).
bool IsProbablePrime(uint32_t n);

}  // namespace plimmet

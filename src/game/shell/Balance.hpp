#pragma once

#include <algorithm>
#include <climits>

namespace game {

// A balance with an amount added, held within the range of int: a credit stops at
// the largest int instead of wrapping the balance negative, and a debit at the
// smallest. Every addition to coins, to Vov Azavuz (the balance and its lifetime
// total) and to the tallies kept of them goes through it, so that no credit from a
// server, a prize or a purchase, however large, turns a balance into a debt.
constexpr int addSaturating(int balance, long long amount) {
    // An amount beyond 2^40 lands beyond int either way; held there, the sum cannot
    // overflow 64 bits.
    long long const sum
        = static_cast<long long>(balance) + std::clamp<long long>(amount, -(1LL << 40), 1LL << 40);
    return static_cast<int>(std::clamp<long long>(sum, INT_MIN, INT_MAX));
}

}

#pragma once
// Included ahead of every C++ file of the fuzz build (clang). The signal
// processor's vector code uses GCC's __builtin_shuffle, which clang lacks;
// this gives clang the same operation: each lane of the result is picked
// from the lanes of the operands by the index vector, an index taken modulo
// the number of lanes available (2N for two operands of N lanes, N for one).

#if defined(__clang__) && defined(__cplusplus)

template <class V, class M>
inline V wobGccShuffle(V a, V b, M mask) {
  constexpr int n = sizeof(V) / sizeof(a[0]);
  V r;
  for (int i = 0; i < n; ++i) {
    const int k = static_cast<int>(mask[i]) & (2 * n - 1);
    r[i] = k < n ? a[k] : b[k - n];
  }
  return r;
}

template <class V, class M>
inline V wobGccShuffle(V a, M mask) {
  constexpr int n = sizeof(V) / sizeof(a[0]);
  V r;
  for (int i = 0; i < n; ++i) r[i] = a[static_cast<int>(mask[i]) & (n - 1)];
  return r;
}

#define __builtin_shuffle wobGccShuffle

#endif

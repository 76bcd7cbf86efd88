// The record file the keying shim appends to and the benchmark reads: a count, then one
// record per write to the faked device's lines or registers.
#pragma once
#include <cstdint>

inline constexpr std::uint32_t kShimModem = 1;    // value: the modem lines after the write (TIOCM_*)
inline constexpr std::uint32_t kShimData = 2;     // value: the ppdev data register written
inline constexpr std::uint32_t kShimControl = 3;  // value: the ppdev control register written
inline constexpr std::uint64_t kShimCapacity = 1 << 20;

struct ShimRecord {
  std::int64_t ns;  // CLOCK_MONOTONIC at the call
  std::uint32_t kind;
  std::int32_t value;
};

struct ShimLog {
  std::uint64_t count;
  ShimRecord records[kShimCapacity];
};

// SPDX-License-Identifier: GPL-3.0-or-later
// The LZW compressor for PDF's LZWDecode filter at its default parameters (and TIFF's LZW):
// codes of 9 to 12 bits, most significant bit first, a clear code first, the width raised one
// code early (EarlyChange 1), an end-of-information code last.
#pragma once

#include "bitmap/global_settings.h"

#include <cstdint>
#include <memory>
#include <type_traits>

namespace im {

class TImStream;

// One compression in progress (about 30 KB); created by the first LzwEncode call and released
// by the finishing call. Callers only hold it.
struct TImLzwState {
    static constexpr std::int32_t kHashSize = 5003;
    static constexpr std::int32_t kBlockSize = 254;

    std::uint32_t bit_accumulator = 0; // pending bits, the oldest in bit 31
    std::int32_t bit_count = 0;
    std::int32_t code_width = 9;
    std::int32_t largest_code = 511; // 2^code_width - 1
    std::int32_t next_code = 258;    // the code the next new string gets
    bool clear_pending = false;      // the next width check returns to 9 bits
    std::int32_t prefix = 0;         // code of the longest string matched so far
    std::int32_t block_count = 0;
    std::uint8_t block[kBlockSize] = {};
    std::int32_t hash_keys[kHashSize]; // byte * 4096 + prefix; -1 = empty slot
    std::uint16_t hash_codes[kHashSize];
};

// Compresses `count` bytes of `data` as the continuation of everything given before, the rows
// of a picture forming one continuous byte sequence (strings run across calls).
// - `state` empty, count > 0: starts a compression (writes the clear code first).
// - `state` set, count > 0: continues it.
// - count 0 (or `data` null): finishes: writes the pending string, the end code and the last
//   partial byte, and releases `state`. Finishing without a compression in progress writes a
//   complete empty code stream (clear code, end code).
// Only compressed bytes reach `output`, in blocks of 254 bytes plus the remainder. Returns false
// when `output` took fewer bytes than it was given; the caller then stops and sets its abort
// flag (the state stays with the caller, who drops it).
[[nodiscard]] bool LzwEncode(const std::uint8_t* data, std::int32_t count, TImStream& output,
                             std::unique_ptr<TImLzwState>& state);

static_assert(std::is_same_v<decltype(&LzwEncode), TImLzwCompressor>);

} // namespace im

// SPDX-License-Identifier: GPL-3.0-or-later
#include "codecs/lzw_encoder.h"

#include "bitmap/streams.h"

#include <algorithm>

namespace im {

namespace {

constexpr std::int32_t kInitialWidth = 9;
constexpr std::int32_t kClearCode = 256;
constexpr std::int32_t kEndCode = 257;
constexpr std::int32_t kFirstCode = 258;
// The table is reset once 4094 is reached, so a 12-bit code never needs a 13th bit.
constexpr std::int32_t kResetCode = 4094;
// 5003 doubled four times exceeds 65536: the byte is shifted by 8 - 4 into the slot number.
constexpr std::int32_t kHashShift = 4;

[[nodiscard]] bool FlushBlock(TImLzwState& state, TImStream& output) {
    const std::int64_t count = state.block_count;
    state.block_count = 0;
    return count == 0 || output.Write(state.block, count) == count;
}

// Appends one code at the current width, hands full 254-byte blocks to `output`, then applies
// the width schedule: one code early (EarlyChange 1), and back to 9 bits after a clear code.
[[nodiscard]] bool PutCode(TImLzwState& state, std::int32_t code, TImStream& output) {
    bool ok = true;
    state.bit_accumulator |= static_cast<std::uint32_t>(code)
                             << (32 - state.bit_count - state.code_width);
    state.bit_count += state.code_width;
    while (state.bit_count >= 8) {
        state.block[state.block_count++] = static_cast<std::uint8_t>(state.bit_accumulator >> 24);
        state.bit_accumulator <<= 8;
        state.bit_count -= 8;
        if (state.block_count == TImLzwState::kBlockSize) { ok = FlushBlock(state, output) && ok; }
    }
    if (state.next_code >= state.largest_code || state.clear_pending) {
        if (state.clear_pending) {
            state.code_width = kInitialWidth;
            state.clear_pending = false;
        } else {
            ++state.code_width;
        }
        state.largest_code = (1 << state.code_width) - 1;
    }
    if (code == kEndCode) {
        if (state.bit_count > 0) {
            state.block[state.block_count++] =
                static_cast<std::uint8_t>(state.bit_accumulator >> 24);
            state.bit_accumulator = 0;
            state.bit_count = 0;
        }
        ok = FlushBlock(state, output) && ok;
    }
    return ok;
}

void ClearTable(TImLzwState& state) { std::fill_n(state.hash_keys, TImLzwState::kHashSize, -1); }

std::unique_ptr<TImLzwState> NewState() {
    auto state = std::make_unique<TImLzwState>();
    ClearTable(*state);
    return state;
}

// The compression loop over bytes that continue the string `state.prefix`.
[[nodiscard]] bool Compress(TImLzwState& state, const std::uint8_t* data, std::int32_t count,
                            TImStream& output) {
    bool ok = true;
    std::int32_t prefix = state.prefix;
    std::int32_t* const keys = state.hash_keys;
    std::uint16_t* const codes = state.hash_codes;
    for (std::int32_t index = 0; index < count; ++index) {
        const std::int32_t c = data[index];
        const std::int32_t key = (c << 12) + prefix;
        std::int32_t slot = (c << kHashShift) ^ prefix;
        if (keys[slot] == key) {
            prefix = codes[slot];
            continue;
        }
        if (keys[slot] >= 0) {
            // Secondary probe. A slot holding key 0 ends it like an empty one, as in the
            // classic compressors whose output this reproduces bit for bit.
            const std::int32_t step = slot == 0 ? 1 : TImLzwState::kHashSize - slot;
            bool found = false;
            do {
                slot -= step;
                if (slot < 0) { slot += TImLzwState::kHashSize; }
                if (keys[slot] == key) {
                    found = true;
                    break;
                }
            } while (keys[slot] > 0);
            if (found) {
                prefix = codes[slot];
                continue;
            }
        }
        ok = PutCode(state, prefix, output) && ok;
        prefix = c;
        if (state.next_code >= kResetCode) {
            ClearTable(state);
            state.next_code = kFirstCode;
            state.clear_pending = true;
            ok = PutCode(state, kClearCode, output) && ok;
        } else {
            keys[slot] = key;
            codes[slot] = static_cast<std::uint16_t>(state.next_code++);
        }
    }
    state.prefix = prefix;
    return ok;
}

} // namespace

bool LzwEncode(const std::uint8_t* data, std::int32_t count, TImStream& output,
               std::unique_ptr<TImLzwState>& state) {
    if (data == nullptr || count <= 0) {
        bool ok = true;
        if (state == nullptr) {
            state = NewState();
            ok = PutCode(*state, kClearCode, output);
        } else {
            ok = PutCode(*state, state->prefix, output);
        }
        ok = PutCode(*state, kEndCode, output) && ok;
        state.reset();
        return ok;
    }
    if (state == nullptr) {
        state = NewState();
        state->prefix = data[0];
        const bool ok = PutCode(*state, kClearCode, output);
        return Compress(*state, data + 1, count - 1, output) && ok;
    }
    return Compress(*state, data, count, output);
}

} // namespace im

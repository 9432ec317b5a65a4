/*
 * Compresses bytes into a zlib stream holding a single deflate block. ZlibCompress walks the input
 * once, looks up earlier places with the same three-byte hash, and emits either the longest match
 * it finds or one literal. PutMatch and PutSymbol turn these into fixed Huffman codes, and
 * BitWriter packs them into the output vector. The checksum is appended directly to that vector,
 * so the bit writer must be flushed first.
 */
#include "res/deflate.h"

#include <algorithm>
#include <array>

#include "res/byte_writer.h"

namespace kelvo {

namespace {

constexpr int kMinMatch = 3;
constexpr int kMaxMatch = 258;
constexpr int kWindow = 32768;
constexpr int kHashBits = 15;
constexpr int kChainLimit = 48;  // enough for the long runs of a contact sheet

constexpr std::array<int, 29> kLengthBase = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                             31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr std::array<int, 29> kLengthExtra = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                              2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr std::array<int, 30> kDistanceBase = {1,    2,    3,    4,    5,    7,    9,    13,    17,    25,
                                               33,   49,   65,   97,   129,  193,  257,  385,   513,   769,
                                               1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr std::array<int, 30> kDistanceExtra = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                                6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

// Deflate packs bits from the least significant end of each byte.
class BitWriter {
public:
    explicit BitWriter(std::vector<std::uint8_t>& out) : out_(out) {}

    void Bits(std::uint32_t value, int count) {
        for (int i = 0; i < count; ++i)
            Bit((value >> i) & 1u);
    }

    // Huffman codes go out starting from their most significant bit.
    void Code(std::uint32_t code, int length) {
        for (int i = length - 1; i >= 0; --i)
            Bit((code >> i) & 1u);
    }

    // Bit calls this for each full byte. The final call pads a partial byte with zero bits and
    // adds nothing if none is pending.
    void Flush() {
        if (used_ > 0) out_.push_back(current_);
        current_ = 0;
        used_ = 0;
    }

private:
    void Bit(std::uint32_t bit) {
        current_ = static_cast<std::uint8_t>(current_ | bit << used_);
        if (++used_ == 8) Flush();
    }

    std::vector<std::uint8_t>& out_;
    std::uint8_t current_ = 0;
    int used_ = 0;
};

// The fixed literal/length code of RFC 1951, 3.2.6.
void PutSymbol(BitWriter& bits, int symbol) {
    if (symbol < 144)
        bits.Code(0x30 + symbol, 8);
    else if (symbol < 256)
        bits.Code(0x190 + symbol - 144, 9);
    else if (symbol < 280)
        bits.Code(symbol - 256, 7);
    else
        bits.Code(0xC0 + symbol - 280, 8);
}

void PutMatch(BitWriter& bits, int length, int distance) {
    // Takes the last base not above the length and sends the rest as extra bits: length 20 gives
    // base 19, symbol 269 and the value 1 in 2 bits. Length 258 has an entry of its own with no
    // extra bits. Lengths below 3 would run off the table's front.
    int l = static_cast<int>(kLengthBase.size()) - 1;
    while (kLengthBase[l] > length)
        --l;
    PutSymbol(bits, 257 + l);
    bits.Bits(length - kLengthBase[l], kLengthExtra[l]);

    // Works the same way: distance 100 gives base 97, code 13 and the value 3 in 5 bits. The
    // distance must be at least 1.
    int d = static_cast<int>(kDistanceBase.size()) - 1;
    while (kDistanceBase[d] > distance)
        --d;
    bits.Code(d, 5);
    bits.Bits(distance - kDistanceBase[d], kDistanceExtra[d]);
}

std::uint32_t Hash(std::span<const std::uint8_t> data, std::size_t at) {
    // Needs three readable bytes from at on. Different triples may share a hash, which costs only
    // time, as the search compares the bytes themselves.
    const std::uint32_t v = data[at] | data[at + 1] << 8 | data[at + 2] << 16;
    return (v * 2654435761u) >> (32 - kHashBits);
}

}  // namespace

std::uint32_t Adler32(std::span<const std::uint8_t> data) {
    std::uint32_t a = 1;
    std::uint32_t b = 0;
    for (std::uint8_t byte : data) {
        // Reducing at every step keeps both sums below 65521, so each fits its 16-bit half of the
        // result. Empty input gives 1.
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    return b << 16 | a;
}

std::vector<std::uint8_t> ZlibCompress(std::span<const std::uint8_t> data) {
    std::vector<std::uint8_t> out = {0x78, 0x01};  // deflate, 32 KiB window, no dictionary
    BitWriter bits(out);
    bits.Bits(1, 1);  // the one and final block
    bits.Bits(1, 2);  // fixed Huffman codes

    const std::size_t n = data.size();
    // head holds the newest position for each hash, and previous links each position to the one
    // before it with the same hash; -1 ends a chain.
    std::vector<int> head(std::size_t{1} << kHashBits, -1);
    std::vector<int> previous(n, -1);
    auto insert = [&](std::size_t at) {
        // The last two positions have no full triple to hash.
        if (at + kMinMatch > n) return;
        const std::uint32_t h = Hash(data, at);
        previous[at] = head[h];
        head[h] = static_cast<int>(at);
    };

    std::size_t at = 0;
    while (at < n) {
        int best_length = 0;
        int best_distance = 0;
        if (at + kMinMatch <= n) {
            const int longest = static_cast<int>(std::min<std::size_t>(kMaxMatch, n - at));
            int candidate = head[Hash(data, at)];
            for (int tries = 0; candidate >= 0 && tries < kChainLimit; ++tries) {
                const int distance = static_cast<int>(at) - candidate;
                // Chains run from newest to oldest, so every later candidate would be farther
                // still.
                if (distance > kWindow) break;
                int length = 0;
                // A match may run on past at into bytes it covers itself, since a decoder copies
                // byte by byte. 300 equal bytes become one literal, then matches of 258 and 41 at
                // distance 1.
                while (length < longest && data[candidate + length] == data[at + length])
                    ++length;
                // Strictly longer only, so among equal lengths the nearest wins, which never needs
                // more distance bits.
                if (length > best_length) {
                    best_length = length;
                    best_distance = distance;
                    if (length == longest) break;
                }
                candidate = previous[candidate];
            }
        }
        if (best_length >= kMinMatch) {
            PutMatch(bits, best_length, best_distance);
            // Positions inside the match are entered too, so later matches can start there.
            for (int i = 0; i < best_length; ++i)
                insert(at + i);
            at += best_length;
        } else {
            PutSymbol(bits, data[at]);
            insert(at);
            ++at;
        }
    }
    PutSymbol(bits, 256);  // end of block
    bits.Flush();
    // The checksum covers the uncompressed data and, unlike the deflate bits, goes out high byte
    // first.
    PutBe32(out, Adler32(data));
    return out;
}

}  // namespace kelvo

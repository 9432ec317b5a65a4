// A small zlib-format compressor (RFC 1950/1951: LZ77 with the fixed Huffman
// codes). Written here rather than taken from a library so that the committed
// contact sheet comes out byte for byte the same on every machine.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace kelvo {

std::vector<std::uint8_t> ZlibCompress(std::span<const std::uint8_t> data);

std::uint32_t Adler32(std::span<const std::uint8_t> data);

}  // namespace kelvo

#include "history/Sha256.h"

namespace clackwise::history {

namespace {

constexpr uint32_t RoundConstants[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

// The round keeps the names the SHA-256 standard (FIPS 180-4) gives its
// working variables, so that it reads against the standard line by line.
// NOLINTBEGIN(readability-identifier-naming,readability-identifier-length)
constexpr uint32_t Rotate(uint32_t x, int n) {
    return (x >> n) | (x << (32 - n));
}

void Compress(std::array<uint32_t, 8>& H, const uint8_t* Block) {
    uint32_t W[64];
    for (int i = 0; i < 16; ++i)
        W[i] = uint32_t{Block[i * 4]} << 24 | uint32_t{Block[i * 4 + 1]} << 16 |
               uint32_t{Block[i * 4 + 2]} << 8 | uint32_t{Block[i * 4 + 3]};
    for (int i = 16; i < 64; ++i) {
        const uint32_t S0 = Rotate(W[i - 15], 7) ^ Rotate(W[i - 15], 18) ^ (W[i - 15] >> 3);
        const uint32_t S1 = Rotate(W[i - 2], 17) ^ Rotate(W[i - 2], 19) ^ (W[i - 2] >> 10);
        W[i] = W[i - 16] + S0 + W[i - 7] + S1;
    }
    uint32_t a = H[0], b = H[1], c = H[2], d = H[3], e = H[4], f = H[5], g = H[6], h = H[7];
    for (int i = 0; i < 64; ++i) {
        const uint32_t T1 = h + (Rotate(e, 6) ^ Rotate(e, 11) ^ Rotate(e, 25)) +
                            ((e & f) ^ (~e & g)) + RoundConstants[i] + W[i];
        const uint32_t T2 =
            (Rotate(a, 2) ^ Rotate(a, 13) ^ Rotate(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
        h = g;
        g = f;
        f = e;
        e = d + T1;
        d = c;
        c = b;
        b = a;
        a = T1 + T2;
    }
    H[0] += a;
    H[1] += b;
    H[2] += c;
    H[3] += d;
    H[4] += e;
    H[5] += f;
    H[6] += g;
    H[7] += h;
}
// NOLINTEND(readability-identifier-naming,readability-identifier-length)

}  // namespace

std::array<uint8_t, 32> Sha256(std::string_view Bytes) {
    std::array<uint32_t, 8> H = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
    std::string Padded(Bytes);
    const uint64_t Bits = uint64_t{Bytes.size()} * 8;
    Padded += '\x80';
    while (Padded.size() % 64 != 56) Padded += '\0';
    for (int i = 7; i >= 0; --i) Padded += static_cast<char>(Bits >> (i * 8));
    for (size_t i = 0; i < Padded.size(); i += 64)
        Compress(H, reinterpret_cast<const uint8_t*>(Padded.data() + i));
    std::array<uint8_t, 32> Digest{};
    for (size_t i = 0; i < 32; ++i) Digest[i] = static_cast<uint8_t>(H[i / 4] >> (24 - i % 4 * 8));
    return Digest;
}

std::string Sha256Hex(std::string_view Bytes) {
    static const char Hex[] = "0123456789abcdef";
    std::string Text;
    for (const uint8_t Byte : Sha256(Bytes)) {
        Text += Hex[Byte >> 4];
        Text += Hex[Byte & 15];
    }
    return Text;
}

}  // namespace clackwise::history

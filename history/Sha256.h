// SHA-256 (FIPS 180-4) of a byte string, for naming this machine's history
// after its installation without writing the installation's id itself.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace clackwise::history {

std::array<uint8_t, 32> Sha256(std::string_view Bytes);
// The digest in lower-case hexadecimal.
std::string Sha256Hex(std::string_view Bytes);

}  // namespace clackwise::history

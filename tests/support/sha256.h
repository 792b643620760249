// SHA-256 of a byte string, for tests that check files against golden digests.
#ifndef LG_TEST_SHA256_H
#define LG_TEST_SHA256_H

#include <string>

// Lower-case hexadecimal SHA-256 digest (64 characters) of the bytes.
std::string Sha256_Hex(const std::string &bytes);

#endif

/*
 * Checks FlacSignature against the RFC 1321 (MD5) digests by feeding each message's bytes in as
 * 8-bit samples. A first signature takes the message in one Update. A second takes it in pieces
 * that grow by seven samples and calls Digest after each one. Both must give the listed digest,
 * which hex turns into text to compare.
 */
#include "zet/audiofiles/formats/FlacSignature.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

using zet::FlacSignature;

namespace
{
// Writes each digest byte as two lowercase hex digits, so the 16 bytes give the 32-character
// strings the cases list.
std::string hex(std::array<unsigned char, 16> const& digest)
{
    std::string text;
    for (unsigned char byte : digest)
    {
        // Three chars hold the two digits plus the terminating null that snprintf always writes.
        char two[3];
        std::snprintf(two, sizeof(two), "%02x", byte);
        text += two;
    }
    return text;
}

/** 8-bit samples whose bytes are the message's. */
std::vector<std::int32_t> samplesOf(std::string const& message)
{
    // Each char becomes one int32 sample. The messages are all ASCII, so every sample is in
    // 0..127.
    return {message.begin(), message.end()};
}

// RFC 1321's own test suite, each message taken at once and in uneven pieces (the last
// ones cross the 64-byte blocks), and the digest taken midway leaving the state alone.
TEST(FlacSignatureTest, GivesRfc1321sDigestsWhateverThePieces)
{
    struct Case
    {
        std::string message;
        char const* digest;
    };
    for (auto const& c : std::vector<Case>{
             {"", "d41d8cd98f00b204e9800998ecf8427e"},
             {"a", "0cc175b9c0f1b6a831c399e269772661"},
             {"abc", "900150983cd24fb0d6963f7d28e17f72"},
             {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
             {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
             {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
             {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
              "57edf4a22be3c955ac49da2e2107b67a"},
         })
    {
        SCOPED_TRACE(c.message);
        auto const samples = samplesOf(c.message);
        FlacSignature whole(8);
        whole.Update(samples.data(), samples.size());
        EXPECT_EQ(hex(whole.Digest()), c.digest);

        FlacSignature pieces(8);
        // Piece sizes run 1, 8, 15, 22, 29. For the 80-character message the pieces end at 1, 9,
        // 24, 46, 75 and 80, so pieces cross the 64-byte block boundary.
        for (std::size_t at = 0, piece = 1; at < samples.size(); at += piece, piece += 7)
        {
            // The min clips the last piece to what is left, for example 5 of a planned 29 for the
            // 80-character message.
            pieces.Update(samples.data() + at, std::min(piece, samples.size() - at));
            pieces.Digest();
        }
        EXPECT_EQ(hex(pieces.Digest()), c.digest);
    }
}
} // namespace

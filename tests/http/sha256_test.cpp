/*
 * Checks the SHA-256 code against fixed digests, with the input handed over whole and in pieces,
 * and then checks that a file hashes to the same digest as its bytes in memory. The file test
 * writes its own input into the current folder and deletes it before the last check, which needs
 * it gone.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "sys/exception.h"
#include "sys/file.h"
#include "sys/sha256.h"

namespace kal::sys {
namespace {

TEST(Sha256, KnownDigests) {
    const struct {
        std::string input;
        const char* digest;
    } cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const auto& c : cases) {
        Sha256 in_one;
        in_one.Update(c.input.data(), c.input.size());
        EXPECT_EQ(in_one.FinalHex(), c.digest);
        Sha256 in_pieces;
        // Pieces of 777 bytes do not line up with SHA-256's 64-byte blocks: the million bytes make
        // 1287 full pieces and a last one of 1 byte. The empty input makes no Update call at all.
        for (size_t i = 0; i < c.input.size(); i += 777) in_pieces.Update(c.input.data() + i, std::min<size_t>(777, c.input.size() - i));
        EXPECT_EQ(in_pieces.FinalHex(), c.digest);
    }
}

TEST(Sha256, OfFile) {
    const std::string path = "sha256_test_file.bin";
    {
        File f = File::Open(path, FileMode::CreateWrite);
        const std::string data(200000, 'a');
        f.Write(data.data(), data.size());
    }
    Sha256 expected;
    const std::string data(200000, 'a');
    expected.Update(data.data(), data.size());
    EXPECT_EQ(Sha256HexOfFile(path), expected.FinalHex());
    DeleteFileAt(path);
    EXPECT_THROW(Sha256HexOfFile(path), Exception);
}

}  // namespace
}  // namespace kal::sys

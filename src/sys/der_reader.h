#pragma once
// A reader of DER, the encoding of certificates: a run of elements, each a tag, a length and as
// many bytes of content, which may hold elements in turn. Every length is checked against the
// bytes that hold it; whatever does not fit is Malformed. Only what certificates use is read:
// one-byte tags and definite lengths of up to four bytes.
#include <cstddef>
#include <span>
#include <string>

#include "sys/exception.h"

namespace kal::sys::der {

using Bytes = std::span<const unsigned char>;

class Malformed : public Exception {
public:
    explicit Malformed(const std::string& what) : Exception("Malformed DER: " + what) {}
};

namespace tag {
constexpr unsigned char Integer = 0x02, BitString = 0x03, Null = 0x05, Oid = 0x06, Sequence = 0x30;
// [n] of a constructed element.
constexpr unsigned char Context(unsigned n) { return static_cast<unsigned char>(0xa0 | n); }
}  // namespace tag

struct Element {
    unsigned char tag = 0;
    Bytes content;   // what its length covers
    Bytes encoding;  // tag, length and content
};

class Reader {
public:
    explicit Reader(Bytes bytes) : rest_(bytes) {}

    bool AtEnd() const { return rest_.empty(); }
    // Whether an element follows, with that tag.
    bool NextIs(unsigned char tag) const { return !rest_.empty() && rest_[0] == tag; }
    Element Next();
    // Also Malformed when the next element has another tag.
    Element Next(unsigned char tag);
    // The elements inside the next one, which has that tag.
    Reader Enter(unsigned char tag) { return Reader(Next(tag).content); }
    // Malformed when anything is left.
    void ExpectEnd() const;

private:
    Bytes rest_;
};

// An OBJECT IDENTIFIER's content in the standards' dotted notation ("1.2.840.113549.1.1.11").
std::string DottedOid(Bytes content);

// How many bits an INTEGER's value takes (0 for zero); Malformed when it is negative.
size_t UnsignedBits(Bytes content);

// A BIT STRING's content as whole bytes; Malformed when its last byte is partly unused.
Bytes WholeBytes(Bytes bitString);

}  // namespace kal::sys::der

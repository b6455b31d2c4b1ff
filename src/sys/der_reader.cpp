#include "sys/der_reader.h"

#include <bit>
#include <cstdint>

namespace kal::sys::der {

Element Reader::Next() {
    if (rest_.empty()) throw Malformed("an element is missing");
    const unsigned char tag = rest_[0];
    // The low five bits all set announce a tag number in the bytes that follow.
    if ((tag & 0x1f) == 0x1f) throw Malformed("a tag of several bytes");
    if (rest_.size() < 2) throw Malformed("an element ends inside its header");
    size_t header = 2, length = rest_[1];
    if (length & 0x80) {
        const size_t count = length & 0x7f;
        if (count == 0) throw Malformed("an indefinite length");
        if (count > 4) throw Malformed("a length of more than four bytes");
        if (count > rest_.size() - header) throw Malformed("an element ends inside its header");
        length = 0;
        for (size_t i = 0; i < count; ++i) length = length << 8 | rest_[header + i];
        header += count;
    }
    if (length > rest_.size() - header) throw Malformed("an element runs past the end of what holds it");
    const Element element{tag, rest_.subspan(header, length), rest_.first(header + length)};
    rest_ = rest_.subspan(header + length);
    return element;
}

Element Reader::Next(unsigned char tag) {
    const Element element = Next();
    if (element.tag != tag) throw Malformed("an element of another kind than expected");
    return element;
}

void Reader::ExpectEnd() const {
    if (!rest_.empty()) throw Malformed("bytes after the last element");
}

std::string DottedOid(Bytes content) {
    if (content.empty()) throw Malformed("an empty object identifier");
    if (content.back() & 0x80) throw Malformed("an object identifier ends inside a number");
    std::string dotted;
    uint32_t value = 0;
    bool numberStarts = true;
    for (const unsigned char b : content) {
        // Each number is written in 7-bit groups, the high bit set on all but the last; a
        // leading empty group would give one number several encodings.
        if (numberStarts && b == 0x80) throw Malformed("an object identifier with a padded number");
        if (value > (UINT32_MAX >> 7)) throw Malformed("an object identifier with a number too large");
        value = value << 7 | (b & 0x7f);
        numberStarts = (b & 0x80) == 0;
        if (!numberStarts) continue;
        if (dotted.empty()) {
            // The first number holds the first two: 40 * first + second, first at most 2.
            const uint32_t first = value < 80 ? value / 40 : 2;
            dotted = std::to_string(first) + "." + std::to_string(value - first * 40);
        } else {
            dotted += "." + std::to_string(value);
        }
        value = 0;
    }
    return dotted;
}

size_t UnsignedBits(Bytes content) {
    if (content.empty()) throw Malformed("an empty integer");
    if (content[0] & 0x80) throw Malformed("a negative integer");
    size_t i = 0;
    while (i < content.size() && content[i] == 0) ++i;
    if (i == content.size()) return 0;
    return (content.size() - i - 1) * 8 + static_cast<size_t>(std::bit_width(content[i]));
}

Bytes WholeBytes(Bytes bitString) {
    if (bitString.empty() || bitString[0] != 0) throw Malformed("a bit string of partly used bytes");
    return bitString.subspan(1);
}

}  // namespace kal::sys::der

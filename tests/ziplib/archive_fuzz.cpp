// The archive reader on arbitrary bytes: directory, local headers, names, decryption and inflate.
#include <cstddef>
#include <cstdint>

#include "ziplib/entry_decoder.h"
#include "ziplib/entry_name.h"
#include "ziplib/zip_directory.h"
#include "ziplib/zip_error.h"

namespace {

class Discard : public kal::ziplib::EntryOutput {
public:
    void Write(const unsigned char*, size_t size) override { total += size; }
    uint64_t total = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace kal::ziplib;
    MemorySource source(data, size);
    try {
        const Directory dir = ReadDirectory(source);
        for (const Entry& e : dir.entries) {
            try {
                SafeComponents(e.Name());
                if (e.IsFolder()) continue;
                const uint64_t offset = LocateData(source, e, dir.directoryOffset);
                std::optional<ZipDecrypter> keys;
                if (e.Encrypted()) {
                    keys = TryPassword(source, e, offset, "winkels ");
                    if (!keys) continue;
                }
                Discard out;
                DecodeEntry(source, e, offset, keys, out, false);
                if (out.total != e.size) __builtin_trap();
            } catch (const ZipError&) {
            }
        }
    } catch (const ZipError&) {
    }
    return 0;
}

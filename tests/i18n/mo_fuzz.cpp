// The MO reader on arbitrary bytes: it must raise kal::Exception or give a catalogue whose
// lookups stay inside the file.
#include <cstddef>
#include <cstdint>
#include <string>

#include "i18n/mo_catalogue.h"
#include "sys/exception.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string bytes(reinterpret_cast<const char*>(data), size);
    try {
        kal::i18n::MoCatalogue catalogue(bytes, "fuzz.mo");
        catalogue.DeclaresUtf8();
        for (const char* key : {"", "WAARSCHUWING", "&Yes", "a"}) catalogue.Find(key);
        // keys taken from the input reach entries that the fixed ones miss
        for (size_t cut = 0; cut < size && cut < 64; cut += 7) catalogue.Find(bytes.substr(size - cut - 1, cut));
    } catch (const kal::Exception&) {
    }
    return 0;
}

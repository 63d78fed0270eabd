// Rich text files reduced to their text for the text importer.
#include "document/RtfText.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text =
        lumara::RtfToText(std::string(reinterpret_cast<const char*>(data), size));
    // The text is laid out line by line afterwards; it must be a whole string.
    volatile size_t n = text.size();
    (void)n;
    return 0;
}

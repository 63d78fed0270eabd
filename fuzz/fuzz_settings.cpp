// The settings store as a damaged or foreign file would reach it: read,
// every value looked at, and the view settings record taken from it.
#include "app/settings/SettingsLifecycle.h"
#include "app/settings/SettingsStore.h"

#include <cstdio>
#include <fstream>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path =
        "/tmp/lumara-fuzz-settings-" + std::to_string(getpid()) + ".conf";
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
    }
    lumara::SettingsStore store(path);
    for (const std::string& name : store.ValueNames()) {
        (void)store.ReadString(name);
        (void)store.ReadBinary(name);
    }
    (void)lumara::ReadViewSettings(store);
    std::remove(path.c_str());
    return 0;
}

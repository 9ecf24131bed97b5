/*
 * Thin wrappers over the platform registry calls that keep each call's result code in a per-thread
 * variable, so RegistryLastError reports the last read or write made on the calling thread.
 */
#include <vector>

#include "app/app_settings.h"
#include "platform/registry.h"

namespace updrift {

namespace {
thread_local long last_registry_error = kErrorSuccess;
}

bool ReadRegistryValue(const RegKey& key, std::u16string_view valueName, void* buffer,
                       std::uint32_t* size) {
    // The type is fetched only to fill the call's argument and is then discarded.
    std::uint32_t type = 0;
    last_registry_error =
        RegQueryValue(key, valueName, &type, static_cast<unsigned char*>(buffer), size);
    return last_registry_error == kErrorSuccess;
}

bool WriteRegistryValue(std::u16string_view keyPath, std::u16string_view valueName,
                        std::uint32_t type, const void* data, std::uint32_t byteCount) {
    RegKey key;
    // Creates or opens the key under the current user on every write; a failure here is the code
    // that gets recorded.
    long result = RegCreateKey(RegRoot::CurrentUser, keyPath, key);
    if (result == kErrorSuccess) {
        result = RegSetValue(key, valueName, type, static_cast<const unsigned char*>(data),
                             byteCount);
    }
    last_registry_error = result;
    return result == kErrorSuccess;
}

long RegistryLastError() { return last_registry_error; }

}  // namespace updrift

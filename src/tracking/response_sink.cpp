#include "tracking/response_sink.h"

#include <new>
#include <stdexcept>

namespace updrift {

bool ResponseSink::Create() {
    try {
        bytes_.reserve(kInitialCapacity);
        return true;
    } catch (const std::bad_alloc&) {
        failed_ = true;
        return false;
    } catch (const std::length_error&) {
        failed_ = true;
        return false;
    }
}

bool ResponseSink::Append(const char* data, std::size_t size) {
    if (failed_)
        return false;
    const std::size_t used = bytes_.size();
    if (size > limit_ || used > limit_ - size) {
        failed_ = true;
        return false;
    }
    const std::size_t needed = used + size;
    std::size_t capacity = bytes_.capacity();
    if (capacity < needed) {
        if (capacity == 0)
            capacity = kInitialCapacity;
        while (capacity < needed) {
            // Past half the address space doubling would wrap: ask for exactly what is needed.
            capacity =
                capacity > std::numeric_limits<std::size_t>::max() / 2 ? needed : capacity * 2;
        }
        try {
            bytes_.reserve(capacity);
        } catch (const std::bad_alloc&) {
            failed_ = true;
            return false;
        } catch (const std::length_error&) {
            failed_ = true;
            return false;
        }
    }
    bytes_.append(data, size);  // fits: no allocation here
    return true;
}

std::size_t ResponseSink::WriteCallback(char* data, std::size_t item_size, std::size_t item_count,
                                        void* sink) {
    const std::size_t size = item_size * item_count;
    if (size == 0)
        return 0;
    // Any return other than the chunk size makes libcurl end the transfer with an error.
    return static_cast<ResponseSink*>(sink)->Append(data, size) ? size : 0;
}

}  // namespace updrift

// The growable buffer an exchange collects the server's answer in. It starts at 1 MiB, so typical
// answers need no reallocation, and doubles whenever a chunk does not fit. When it cannot grow
// (memory exhausted, or past its limit) it refuses the chunk and stays failed, so the transfer is
// abandoned as a whole rather than yielding a partial answer.
#pragma once

#include <cstddef>
#include <limits>
#include <string>

namespace updrift {

class ResponseSink {
public:
    static constexpr std::size_t kInitialCapacity = 0x100000;
    static constexpr std::size_t kNoLimit = std::numeric_limits<std::size_t>::max();

    // limit: the most bytes the answer may hold; a chunk that would pass it counts as the buffer
    // being unable to grow.
    explicit ResponseSink(std::size_t limit = kNoLimit) : limit_(limit) {}

    // Allocates the initial capacity; false when memory is short.
    bool Create();

    // Appends one chunk; false (and failed from then on) when the buffer cannot grow to hold it.
    bool Append(const char* data, std::size_t size);

    // The libcurl write callback: returns the chunk size, or 0 to abort the transfer.
    static std::size_t WriteCallback(char* data, std::size_t item_size, std::size_t item_count,
                                     void* sink);

    bool Failed() const { return failed_; }
    std::size_t Size() const { return bytes_.size(); }
    std::size_t Capacity() const { return bytes_.capacity(); }
    char* Data() { return bytes_.data(); }

    // Hands the collected bytes over; the sink is empty afterwards.
    std::string Take() { return std::move(bytes_); }

private:
    std::string bytes_;
    std::size_t limit_;
    bool failed_ = false;
};

}  // namespace updrift

// Where a byte stream goes: a file, a serial port, a printer job, or memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

namespace vorn {

class ByteSink {
public:
    virtual ~ByteSink() = default;
    // Takes n bytes in order. False stops the stream (a write error or a cancel).
    virtual bool Write(const uint8_t* data, size_t n) = 0;
};

class StringSink : public ByteSink {
public:
    bool Write(const uint8_t* data, size_t n) override {
        bytes.append(reinterpret_cast<const char*>(data), n);
        return true;
    }
    std::string bytes;
};

// Gathers single bytes into blocks so that a sink sees few, large writes.
class BufferedWriter {
public:
    explicit BufferedWriter(ByteSink& sink) : sink_(sink) {}
    void PutByte(uint8_t b) {
        if (fill_ == sizeof buffer_) Flush();
        buffer_[fill_++] = b;
    }
    void Put(const char* text) {
        while (*text) PutByte(static_cast<uint8_t>(*text++));
    }
    void PutBytes(std::string_view bytes) {
        while (!bytes.empty()) {
            if (fill_ == sizeof buffer_) Flush();
            const size_t n = std::min(bytes.size(), sizeof buffer_ - fill_);
            std::memcpy(buffer_ + fill_, bytes.data(), n);
            fill_ += n;
            bytes.remove_prefix(n);
        }
    }
    // Hands the buffered bytes on; false once the sink has refused any write.
    bool Flush() {
        if (ok_ && fill_ > 0) ok_ = sink_.Write(buffer_, fill_);
        fill_ = 0;
        return ok_;
    }
    bool ok() const { return ok_; }

private:
    ByteSink& sink_;
    uint8_t buffer_[8192];
    size_t fill_ = 0;
    bool ok_ = true;
};

}  // namespace vorn

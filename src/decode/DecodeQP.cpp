#include "decode/Deco_module_ver2.h"

#include "platform/Exceptions.h"

#include <cstring>

namespace varnok {

namespace {

// Digits give their value; any character above 0x40 gives its code minus 55,
// so "A".."F" are 10..15 and other letters (lower case too) enter the byte
// formula with larger values, the result taken modulo 256.
unsigned HexValue(unsigned char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c > 0x40)
        return c - 55u;
    throw EConvertError::InvalidInteger(std::string(1, static_cast<char>(c)));
}

} // namespace

// One pass with a read and a write position over the same buffer: every step
// writes no more than it reads, so the write position never overtakes. The
// result equals removing each soft break and replacing each escape in place,
// an inserted byte never being examined again.
void DecodeQP(std::string& text) {
    char* const data = text.data();
    const size_t size = text.size();
    const char* eq = static_cast<const char*>(std::memchr(data, '=', size));
    if (eq == nullptr)
        return;
    size_t read = static_cast<size_t>(eq - data);
    size_t write = read;
    while (read < size) {
        // Here data[read] is "=".
        const size_t after = size - read - 1;
        if (after < 2) {
            // A cut-off escape at the very end stays as it is.
            std::memmove(data + write, data + read, size - read);
            write += size - read;
            read = size;
            break;
        }
        if (data[read + 1] == '\r' && data[read + 2] == '\n') {
            read += 3;
        } else {
            unsigned high, low;
            try {
                high = HexValue(static_cast<unsigned char>(data[read + 1]));
                low = HexValue(static_cast<unsigned char>(data[read + 2]));
            } catch (...) {
                // Leave the decoded part followed by the undecoded rest.
                text.erase(write, read - write);
                throw;
            }
            data[write++] = static_cast<char>((16 * high + low) & 0xFF);
            read += 3;
        }
        // Copy the plain run up to the next "=".
        const void* next = std::memchr(data + read, '=', size - read);
        const size_t end = next ? static_cast<size_t>(static_cast<const char*>(next) - data) : size;
        if (write != read)
            std::memmove(data + write, data + read, end - read);
        write += end - read;
        read = end;
    }
    text.resize(write);
}

} // namespace varnok

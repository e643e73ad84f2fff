// bitstream: single bits and short fields at a running bit position in a byte buffer that
// belongs to someone else.
//
// Bit order (this is the bit order of comp.inc): bit n of a stream is bit n mod 8 of byte n / 8,
// bit 0 being the least significant bit of the byte. Fields of several bits are written and read
// most significant bit first. A write defines exactly one bit and leaves the other seven bits of
// its byte as they were, so a buffer need not be cleared first.
//
// Bounds: a stream is told its buffer's size in bytes when the buffer is attached and never
// touches a byte outside it. A write that falls beyond the end is dropped, a read beyond the end
// yields 0; either way the position still advances and the stream remembers the overrun
// (`overrun()`, sticky until the next attach). A reader of untrusted data reads on and checks
// `overrun()` once at the end of a step; the compressor sizes its buffers so that an overrun
// cannot happen and checks the flag as an internal assertion.
//
// The three global streams of a run are `codestream` (arithmetic code), `extrastream` (raw
// extra bits) and `mergedstream` (the shipped bits). Library code takes streams as arguments;
// only the driver names the globals.
#pragma once

#include <cstddef>
#include <cstdint>

namespace incpack {

class bitstream {
public:
    // A stream larger than this could wrap its 32-bit bit position back into the buffer.
    static constexpr uint32_t MAXBYTES = 1u << 29;

    bitstream() = default;
    // Attaches a buffer of `size` bytes and sets the position to 0.
    bitstream(uint8_t* buf, uint32_t size) { attach(buf, size); }
    // The same for a buffer that is only read: every write counts as an overrun.
    bitstream(const uint8_t* buf, uint32_t size) { attach(buf, size); }
    bitstream(std::nullptr_t, uint32_t) {}

    bitstream(const bitstream&) = delete;
    bitstream& operator=(const bitstream&) = delete;

    // Sets the buffer and its size (clamped to MAXBYTES); the position stays as it was.
    // Clears the overrun flag.
    void attach(uint8_t* buf, uint32_t size) {
        buffer = buf;
        bytes = buf ? (size < MAXBYTES ? size : MAXBYTES) : 0;
        over = false;
        readonly = false;
    }
    // No buffer: every access counts as an overrun.
    void attach(std::nullptr_t, uint32_t) { attach(static_cast<uint8_t*>(nullptr), 0); }
    // Attaches a buffer that is only read: a write anywhere is dropped and counts as an overrun.
    void attach(const uint8_t* buf, uint32_t size) {
        attach(const_cast<uint8_t*>(buf), size);  // never written through: see putbitat
        readonly = true;
    }
    void setpos(uint32_t p) { count = p; }
    uint32_t pos() const { return count; }
    uint8_t* getbuffer() const { return buffer; }
    // Size of the attached buffer in bytes.
    uint32_t size() const { return bytes; }
    // True once a read or write fell outside the buffer since the last attach.
    bool overrun() const { return over; }

    // Writes bit (any non-zero value is 1) at the position and advances by one.
    void putbit(int bit) {
        putbitat(count, bit);
        ++count;
    }
    void putone() { putbit(1); }
    void putzero() { putbit(0); }
    // Reads the bit at the position (0 or 1) and advances by one.
    int getbit() {
        int b = getbitat(count);
        ++count;
        return b;
    }

    // Writes / reads at bit number n without moving the position.
    void putbitat(uint32_t n, int bit) {
        uint32_t byte = n >> 3;
        if (byte >= bytes || readonly) {
            over = true;
            return;
        }
        if (bit)
            buffer[byte] |= setmask[n & 7];
        else
            buffer[byte] &= clearmask[n & 7];
    }
    int getbitat(uint32_t n) {
        uint32_t byte = n >> 3;
        if (byte >= bytes) {
            over = true;
            return 0;
        }
        return (buffer[byte] >> (n & 7)) & 1;
    }

    // Writes the low n bits of value (n = 0..32), most significant first.
    void putbits(uint32_t value, uint32_t n);
    // Reads n bits (0..32); the first bit read is the most significant bit of the result.
    int getbits(int n);
    // Reads one bit and writes it to dst; both positions advance; returns the bit.
    int copybit(bitstream& dst) {
        int b = getbit();
        dst.putbit(b);
        return b;
    }
    // n times copybit to dst; returns the n bits as a number, first bit most significant.
    int copybits(int n, bitstream& dst);

private:
    static constexpr uint8_t setmask[8] = {0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80};
    static constexpr uint8_t clearmask[8] = {0xFE, 0xFD, 0xFB, 0xF7, 0xEF, 0xDF, 0xBF, 0x7F};

    uint8_t* buffer = nullptr;
    uint32_t count = 0;
    uint32_t bytes = 0;
    bool over = false;
    bool readonly = false;
};

// The run's three streams, constructed empty at start-up; the driver gives them buffers.
extern bitstream codestream;
extern bitstream extrastream;
extern bitstream mergedstream;

}  // namespace incpack

/* incpack_decode: a decoder of incpack's data in portable C99, for programs on any CPU.
 *
 * It decodes the bytes `incpack --binary` writes:
 *   format 1: the start word S (little-endian, below 32768), then the merged bytes;
 *   format 2: the data bytes exactly as a format 2 include file's db lines hold them (R, then
 *             the code).
 * It allocates nothing and needs no library beyond <stddef.h> and <stdint.h>, and
 * it decodes exactly what incunpack decodes: the same bytes out, and the same data refused.
 *
 * The data is untrusted. Whatever it holds, the decoder reads no byte outside
 * data[0 .. size - 1], writes no byte outside out[0 .. capacity - 1], and returns.
 */
#ifndef INCPACK_DECODE_H
#define INCPACK_DECODE_H

#include <stddef.h>

#define INCPACK_VERSION_MAJOR 1
#define INCPACK_VERSION_MINOR 0
#define INCPACK_VERSION_PATCH 0
#define INCPACK_VERSION "1.0.0"

/* What incpack_decode returns instead of a size. */
/* The data is not a code incpack writes: cut short, bits changed, a copy from before the first
 * byte, bytes after the end, a bad start word (format 1) or R (format 2). */
#define INCPACK_DAMAGED (-1)
/* The decoded bytes do not fit in `capacity` (which is less than the format holds). */
#define INCPACK_TOOSMALL (-2)
/* `format` is neither 1 nor 2. */
#define INCPACK_BADFORMAT (-3)

#ifdef __cplusplus
extern "C" {
#endif

/* Decodes the `size` bytes at `data`, of format 1 or 2, into `out` (room for `capacity`
 * bytes) and returns the number of bytes decoded, or one of the negative codes above.
 *
 * - `data` may be NULL only when `size` is 0, `out` only when `capacity` is 0 (an empty
 *   payload still has data: it decodes to 0 bytes with any capacity).
 * - On an error `out` holds the bytes decoded before it was found: use none of them.
 * - `out` must not overlap `data`.
 * - A capacity beyond the most a format holds (35442193 bytes for format 1, 16777216 for
 *   format 2) counts as that much, and data that decodes to more is damaged.
 * - When the data is damaged and the output would also pass `capacity` on the way, the code is
 *   the one of the fault met first, as incunpack meets it.
 */
long incpack_decode(const unsigned char *data, size_t size, int format, unsigned char *out,
                    size_t capacity);

#ifdef __cplusplus
}
#endif

#endif

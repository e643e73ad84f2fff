# Assembles the .COM stub and writes its bytes and its numbers as a C++ header.
# cmake -DNASM=<nasm> -DSRC=<comstub.asm> -DBIN=<scratch .bin> -DOUT=<header> -DSIZE=<file for the
#       size> -DLIMIT=<bytes> -P stub.cmake
#
# nasm -f bin gives the head, the tail and, after them, the info section's eleven words (see
# comstub.asm): the head's and the tail's lengths, the fields' offsets, GAP and DSTEND.
# The stub's size is the head's and the tail's lengths, measured from their labels; the build
# stops above LIMIT.
execute_process(COMMAND ${NASM} -f bin -o ${BIN} ${SRC} RESULT_VARIABLE status ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "nasm failed on ${SRC}:\n${errors}")
endif()
file(READ ${BIN} hex HEX)
string(LENGTH "${hex}" digits)
math(EXPR total "${digits} / 2")

# The info words, little-endian, from the end.
set(names HEADLEN TAILLEN SRCENDAT DATAAT COUNTAT JUMPAT ENTRY SHIFTAT RETURNAT GAP DSTEND)
list(LENGTH names nwords)
math(EXPR infobytes "2 * ${nwords}")
set(i 0)
foreach(name ${names})
  math(EXPR at "(${total} - ${infobytes} + 2 * ${i}) * 2")
  string(SUBSTRING "${hex}" ${at} 2 lo)
  math(EXPR at2 "${at} + 2")
  string(SUBSTRING "${hex}" ${at2} 2 hi)
  math(EXPR ${name} "0x${hi}${lo}")
  math(EXPR i "${i} + 1")
endforeach()
math(EXPR size "${HEADLEN} + ${TAILLEN}")
math(EXPR expected "${size} + ${infobytes}")
if(NOT total EQUAL expected)
  message(FATAL_ERROR "${SRC}: ${total} bytes, not the head (${HEADLEN}), the tail (${TAILLEN}) and ${infobytes}")
endif()

function(bytes from count var)
  set(list "")
  math(EXPR last "${from} + ${count} - 1")
  foreach(k RANGE ${from} ${last})
    math(EXPR at "${k} * 2")
    string(SUBSTRING "${hex}" ${at} 2 b)
    string(APPEND list "0x${b},")
  endforeach()
  set(${var} "${list}" PARENT_SCOPE)
endfunction()
bytes(0 ${HEADLEN} head)
bytes(${HEADLEN} ${TAILLEN} tail)

file(WRITE ${OUT}.new
"// The .COM stub, made by the build from decoders/x86/comstub.asm (nasm -f bin): do not edit.
#pragma once
#include <cstdint>

namespace incpack::comstub {

inline constexpr uint8_t HEAD[] = {${head}};
inline constexpr uint8_t TAIL[] = {${tail}};
inline constexpr uint16_t SRCENDAT = ${SRCENDAT};  // the head's word: the file's last byte plus GAP
inline constexpr uint16_t DATAAT = ${DATAAT};      // the head's word: where the data begins (R)
inline constexpr uint16_t COUNTAT = ${COUNTAT};    // the head's word: the bytes the move copies
inline constexpr uint16_t JUMPAT = ${JUMPAT};      // the head's word: the jump to the tail's ENTRY
inline constexpr uint16_t ENTRY = ${ENTRY};        // where the tail is entered, from its start
inline constexpr uint16_t SHIFTAT = ${SHIFTAT};    // the tail's byte: R - 1
inline constexpr uint16_t RETURNAT = ${RETURNAT};  // the tail's word: the jump to 0100
inline constexpr uint16_t GAP = ${GAP};            // bytes after the data, which the move takes too
inline constexpr uint16_t DSTEND = ${DSTEND};      // where the move puts the gap's last byte

}  // namespace incpack::comstub
")
file(COPY_FILE ${OUT}.new ${OUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUT}.new)
file(WRITE ${SIZE} "${size}\n")
message(STATUS "the .COM stub comstub: ${size} bytes (head ${HEADLEN}, tail ${TAILLEN})")
if(size GREATER LIMIT)
  message(FATAL_ERROR "the .COM stub takes ${size} bytes, more than ${LIMIT}")
endif()

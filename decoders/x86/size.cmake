# Measures an x86 decoder from its symbol addresses: the size is NAME_end - NAME (NAME defaults
# to incdecode).
# cmake -DNM=<nm> -DOBJ=<incdecode.o> -DOUT=<file for the number> -DLIMIT=<bytes> [-DNAME=<label>]
#       -P size.cmake
if(NOT NAME)
  set(NAME incdecode)
endif()
execute_process(COMMAND ${NM} ${OBJ} OUTPUT_VARIABLE symbols RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "nm failed on ${OBJ}")
endif()
string(REGEX MATCH "([0-9a-fA-F]+) [Tt] ${NAME}\n" begin "${symbols}")
set(begin ${CMAKE_MATCH_1})
string(REGEX MATCH "([0-9a-fA-F]+) [Tt] ${NAME}_end\n" end "${symbols}")
set(end ${CMAKE_MATCH_1})
if(begin STREQUAL "" OR end STREQUAL "")
  message(FATAL_ERROR "${NAME} or ${NAME}_end missing in ${OBJ}:\n${symbols}")
endif()
math(EXPR size "0x${end} - 0x${begin}")
file(WRITE ${OUT} "${size}\n")
message(STATUS "x86 decoder ${NAME}: ${size} bytes")
if(size GREATER LIMIT)
  message(FATAL_ERROR "the x86 decoder takes ${size} bytes, more than ${LIMIT}")
endif()

# Checks a built Windows module with the toolchain's objdump: its format, that it exports exactly the
# entry function under its two undecorated names (one address), that it imports only DLLs every
# Windows installation has, and that it carries the recordings as resources.
# Run as: cmake -DOBJDUMP=... -DMODULE=... -DFORMAT=pei-i386|pei-x86-64 -DMAGIC=PE32|PE32+
#               -DMINIMUM_RESOURCE_BYTES=n [-DMAXIMUM_RESOURCE_BYTES=n] -P CheckModule.cmake
cmake_minimum_required(VERSION 3.20)
foreach(variable OBJDUMP MODULE FORMAT MAGIC MINIMUM_RESOURCE_BYTES)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "CheckModule: ${variable} is not set")
  endif()
endforeach()

execute_process(COMMAND ${OBJDUMP} -p ${MODULE} OUTPUT_VARIABLE headers RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "CheckModule: ${OBJDUMP} -p ${MODULE} failed")
endif()
execute_process(COMMAND ${OBJDUMP} -h ${MODULE} OUTPUT_VARIABLE sections RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "CheckModule: ${OBJDUMP} -h ${MODULE} failed")
endif()

set(failures "")

# Format and optional-header magic.
if(NOT headers MATCHES "file format ${FORMAT}\n")
  list(APPEND failures "file format is not ${FORMAT}")
endif()
string(REPLACE "+" "\\+" magic_pattern "${MAGIC}")
if(NOT headers MATCHES "Magic[\t ]+[0-9a-f]+[\t ]+\\(${magic_pattern}\\)")
  list(APPEND failures "optional header magic is not ${MAGIC}")
endif()

# Exported names: the lines after "[Ordinal/Name Pointer] Table" up to the next blank line.
string(REGEX MATCH "\\[Ordinal/Name Pointer\\] Table\n([^\n]+\n)+" name_table "${headers}")
string(REGEX MATCHALL "\\[ *[0-9]+\\] [^\n]+" name_lines "${name_table}")
set(exports "")
foreach(line IN LISTS name_lines)
  string(REGEX REPLACE "^\\[ *[0-9]+\\] " "" name "${line}")
  list(APPEND exports "${name}")
endforeach()
list(SORT exports)
if(NOT exports STREQUAL "VSTPluginMain;main")
  list(APPEND failures "exports are [${exports}], expected exactly [VSTPluginMain;main], undecorated")
endif()

# Both names point at one function.
string(REGEX MATCHALL "\\+base\\[ *[0-9]+\\] [0-9a-f]+ Export RVA" address_lines "${headers}")
set(addresses "")
foreach(line IN LISTS address_lines)
  string(REGEX REPLACE ".*\\] ([0-9a-f]+) Export RVA" "\\1" address "${line}")
  list(APPEND addresses "${address}")
endforeach()
list(REMOVE_DUPLICATES addresses)
list(LENGTH addresses address_count)
if(NOT address_count EQUAL 1)
  list(APPEND failures "the exports point at [${addresses}], expected one address")
endif()

# Imported DLLs: only the kernel and the C runtime that ship with every Windows installation.
string(REGEX MATCHALL "DLL Name: [^\n]+" import_lines "${headers}")
set(imports "")
foreach(line IN LISTS import_lines)
  string(REGEX REPLACE "DLL Name: " "" name "${line}")
  string(TOLOWER "${name}" name)
  list(APPEND imports "${name}")
endforeach()
set(system_dlls kernel32.dll msvcrt.dll)
foreach(name IN LISTS imports)
  if(NOT name IN_LIST system_dlls)
    list(APPEND failures "imports ${name}, which a plain Windows installation lacks")
  endif()
endforeach()

# Resources: a .rsrc section at least as large as the recordings.
if(sections MATCHES "\\.rsrc[ \t]+([0-9a-f]+)")
  math(EXPR resource_bytes "0x${CMAKE_MATCH_1}")
  if(resource_bytes LESS MINIMUM_RESOURCE_BYTES)
    list(APPEND failures "resource section holds ${resource_bytes} bytes, fewer than the recordings' ${MINIMUM_RESOURCE_BYTES}")
  endif()
  if(DEFINED MAXIMUM_RESOURCE_BYTES AND resource_bytes GREATER MAXIMUM_RESOURCE_BYTES)
    list(APPEND failures "resource section holds ${resource_bytes} bytes, more than ${MAXIMUM_RESOURCE_BYTES}: a recording is carried twice?")
  endif()
else()
  set(resource_bytes 0)
  list(APPEND failures "no resource section")
endif()

message(STATUS "${MODULE}: ${FORMAT} (${MAGIC}), exports [${exports}], imports [${imports}], "
               "resources ${resource_bytes} bytes")
if(failures)
  string(REPLACE ";" "\n  " failure_text "${failures}")
  message(FATAL_ERROR "CheckModule: ${MODULE}:\n  ${failure_text}")
endif()

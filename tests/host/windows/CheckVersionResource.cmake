# Reads the DLL's version resource with exiftool and checks each field Windows shows in the file's
# properties against the build's version, product name and copyright.
# Usage: cmake -DEXIFTOOL=... -DMODULE=... -DVERSION=1.2.3 -DBITS=64 -DCOPYRIGHT=... -P CheckVersionResource.cmake
if(NOT EXIFTOOL)
  message(FATAL_ERROR "exiftool is not installed (run .ci/install-deps)")
endif()
execute_process(COMMAND ${EXIFTOOL} -S -FileVersionNumber -ProductVersionNumber -FileVersion -ProductVersion
                        -ProductName -FileDescription -LegalCopyright -OriginalFileName ${MODULE}
                OUTPUT_VARIABLE fields RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "exiftool cannot read ${MODULE}")
endif()
message(STATUS "${MODULE}:\n${fields}")
foreach(expected IN ITEMS
    "FileVersionNumber: ${VERSION}.0"
    "ProductVersionNumber: ${VERSION}.0"
    "FileVersion: ${VERSION}"
    "ProductVersion: ${VERSION}"
    "ProductName: Korvaltronique"
    "FileDescription: Korvaltronique drum synthesizer (VST 2.4 instrument, ${BITS}-bit)"
    "LegalCopyright: ${COPYRIGHT}, MIT licence"
    "OriginalFileName: korvaltronique.dll")
  string(FIND "${fields}" "${expected}\n" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the version resource lacks \"${expected}\"")
  endif()
endforeach()

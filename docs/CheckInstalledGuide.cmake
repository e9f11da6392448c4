# Runs the install command of the documentation into a staging root (DESTDIR) and checks what
# arrives in the documentation folder: the guide, self-contained, and every picture it shows.
file (REMOVE_RECURSE "${STAGING_DIR}")
execute_process (
    COMMAND ${CMAKE_COMMAND} -E env "DESTDIR=${STAGING_DIR}" ${CMAKE_COMMAND} --install "${BUILD_DIR}" --component documentation
    RESULT_VARIABLE result
    OUTPUT_VARIABLE output
    ERROR_VARIABLE output)
if (NOT result EQUAL 0)
    message (FATAL_ERROR "the install command failed:\n${output}")
endif()

set (folder "${STAGING_DIR}${DOCUMENTATION_DIR}")
set (guide "${folder}/Tessaly Vorblax User Guide.html")
if (NOT EXISTS "${guide}")
    message (FATAL_ERROR "no guide at ${guide}:\n${output}")
endif()

file (READ "${guide}" page)
string (TOLOWER "${page}" lowerPage)
foreach (forbidden "<script" "javascript:" "@font-face" "@import" "<link" "src=\"http" "url(")
    string (FIND "${lowerPage}" "${forbidden}" at)
    if (NOT at EQUAL -1)
        message (FATAL_ERROR "the guide must stand alone, without scripts, web fonts or fetched files: found ${forbidden}")
    endif()
endforeach()

string (REGEX MATCHALL "src=\"[^\"]+\"" pictures "${page}")
if (NOT pictures)
    message (FATAL_ERROR "the guide shows no picture")
endif()
foreach (source IN LISTS pictures)
    string (REGEX REPLACE "^src=\"(.*)\"$" "\\1" name "${source}")
    if (NOT EXISTS "${folder}/${name}")
        message (FATAL_ERROR "the guide shows ${name}, which was not installed beside it")
    endif()
    # A PNG's header holds its width and height right after the signature and the chunk's name.
    file (READ "${folder}/${name}" header LIMIT 24 HEX)
    string (SUBSTRING "${header}" 0 16 signature)
    if (NOT signature STREQUAL "89504e470d0a1a0a")
        message (FATAL_ERROR "${name} is no PNG picture")
    endif()
endforeach()

message (STATUS "guide and pictures installed in ${folder}")

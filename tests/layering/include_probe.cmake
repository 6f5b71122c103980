# Compiles a translation unit that includes HEADER with the include directories a layer gets from
# what it links (one a line in INCLUDES) and checks the outcome: EXPECT "found" wants it to
# compile, "missing" wants the compiler to stop because it cannot find exactly that header.
# Run with cmake -P; COMPILER and PROBE (where to write the translation unit) are also required.
foreach(_required COMPILER INCLUDES HEADER EXPECT PROBE)
    if(NOT DEFINED ${_required})
        message(FATAL_ERROR "include_probe: ${_required} is not set")
    endif()
endforeach()

file(STRINGS "${INCLUDES}" _directories)
set(_flags "")
foreach(_directory IN LISTS _directories)
    list(APPEND _flags "-I${_directory}")
endforeach()
file(WRITE "${PROBE}" "#include \"${HEADER}\"\n")
execute_process(
    COMMAND "${COMPILER}" -std=c++20 -fsyntax-only ${_flags} "${PROBE}"
    RESULT_VARIABLE _result
    OUTPUT_VARIABLE _output
    ERROR_VARIABLE _output)

if(EXPECT STREQUAL "found")
    if(NOT _result EQUAL 0)
        message(FATAL_ERROR "${HEADER} should compile here:\n${_output}")
    endif()
elseif(EXPECT STREQUAL "missing")
    if(_result EQUAL 0)
        message(FATAL_ERROR "${HEADER} compiled, but this layer does not link its library")
    endif()
    string(FIND "${_output}" "${HEADER}: No such file or directory" _at)
    if(_at EQUAL -1)
        message(FATAL_ERROR "${HEADER} failed for another reason than not being found:\n${_output}")
    endif()
else()
    message(FATAL_ERROR "include_probe: EXPECT is 'found' or 'missing', not '${EXPECT}'")
endif()

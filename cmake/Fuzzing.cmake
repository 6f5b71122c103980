# Fuzz targets for every parser of outside input: tests/fuzz/<name>_fuzz.cpp, each defining
# LLVMFuzzerTestOneInput, with seed inputs in tests/fuzz/corpus/<name>/. Built two ways:
# - TOVALO_BUILD_FUZZERS=ON (clang): only the fuzz targets, with libFuzzer and the address and
#   undefined-behaviour sanitizers, over the lowest layers and the files that parse (no Qt, no X
#   connection). ./scripts/fuzz builds and runs them.
# - With the tests (any compiler): each target as <name>_replay (tests/fuzz/fuzz_replay_main.cpp),
#   and a test fuzz.<name> that runs it over its corpus plus a fixed set of seeded mutations.

set(TOVALO_FUZZ_TARGETS
    rect_string json_value preferences_document error_report_spool analytics_journal
    crash_record desktop_entry telemetry_config shortcut update_feed x11_property
    control_command_line control_bus)
# Mutated inputs each replay test runs after its corpus: a few seconds per target under the
# sanitizers.
set(TOVALO_FUZZ_REPLAY_MUTATIONS 3000 CACHE STRING "Mutations each fuzz replay test runs")
# The control target starts the whole program on the simulated desktop for every input.
set(_fuzz_mutations_control_bus 200)

set(_fuzz_dir "${PROJECT_SOURCE_DIR}/tests/fuzz")

if(TOVALO_BUILD_FUZZERS)
    if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        message(FATAL_ERROR "TOVALO_BUILD_FUZZERS needs clang (libFuzzer): configure with "
                            "-DCMAKE_CXX_COMPILER=clang++-14, as scripts/fuzz does")
    endif()
    add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined
                        -fno-omit-frame-pointer)
    add_link_options(-fsanitize=address,undefined)
    # The core layers only: src/CMakeLists.txt stops before the desktop backends.
    add_subdirectory(src)

    # The parsers, without the rest of their libraries (HTTP, X connection, Qt, the program's
    # logic): the targets need only these and the layers below. clang 14 has no
    # std::source_location with GCC's library, which the telemetry and capture layers use, so the
    # telemetry files the targets need are taken one by one and the control target, which needs
    # the whole program, is replayed by the test build only.
    list(REMOVE_ITEM TOVALO_FUZZ_TARGETS control_bus)
    find_package(LibXml2 REQUIRED)
    set(_src "${PROJECT_SOURCE_DIR}/src")
    add_library(tovalo_fuzz_parsers STATIC EXCLUDE_FROM_ALL
        ${_src}/app/control_command_line.cpp
        ${_src}/app/stored_shortcut.cpp
        ${_src}/app/version_order.cpp
        ${_src}/platform/linux/analytics_json.cpp
        ${_src}/platform/linux/crash_record.cpp
        ${_src}/platform/linux/error_report_envelope_json.cpp
        ${_src}/platform/linux/error_report_event.cpp
        ${_src}/platform/linux/libxml_update_feed_parser.cpp
        ${_src}/platform/linux/telemetry_config.cpp
        ${_src}/platform/x11/x11_compound_text.cpp
        ${_src}/platform/x11/x11_desktop_entry_index.cpp
        ${_src}/platform/x11/x11_text_property.cpp
        ${_src}/platform/x11/x11_window_property_values.cpp
        ${_src}/telemetry/analytics_event_queue.cpp
        ${_src}/telemetry/analytics_record_queue.cpp
        ${_src}/telemetry/error_report_sanitizer.cpp
        ${_src}/telemetry/error_report_spool.cpp
        ${_src}/telemetry/exit_flush.cpp
        ${_src}/telemetry/reporting_dsn.cpp)
    target_include_directories(tovalo_fuzz_parsers PUBLIC "${_src}")
    # No deployment's endpoints: the built-in layer is empty, as in a default build.
    set_source_files_properties(${_src}/platform/linux/telemetry_config.cpp PROPERTIES
        COMPILE_DEFINITIONS "TOVALO_BUILT_IN_ERROR_REPORTING_DSN=\"\";TOVALO_BUILT_IN_ERROR_REPORTING_ENDPOINT=\"\";TOVALO_BUILT_IN_ANALYTICS_TOKEN=\"\";TOVALO_BUILT_IN_ANALYTICS_SERVER_URL=\"\"")
    target_link_libraries(tovalo_fuzz_parsers PUBLIC tovalo_ports tovalo_posix
        PRIVATE LibXml2::LibXml2 nlohmann_json::nlohmann_json tovalo_options)
    set(_fuzz_libraries tovalo_fuzz_parsers)
    set(_fuzz_suffix _fuzz)
else()
    set(_fuzz_libraries tovalo_linux tovalo_x11 tovalo_app tovalo_sim)
    set(_fuzz_suffix _replay)
endif()

if(NOT TOVALO_BUILD_FUZZERS)
    # Compiled once for all the replay programs.
    add_library(tovalo_fuzz_replay_main OBJECT ${_fuzz_dir}/fuzz_replay_main.cpp)
    target_link_libraries(tovalo_fuzz_replay_main PRIVATE tovalo_options)
endif()

foreach(_name IN LISTS TOVALO_FUZZ_TARGETS)
    set(_target ${_name}${_fuzz_suffix})
    if(TOVALO_BUILD_FUZZERS)
        add_executable(${_target} ${_fuzz_dir}/${_name}_fuzz.cpp)
        target_link_options(${_target} PRIVATE -fsanitize=fuzzer)
    else()
        add_executable(${_target} ${_fuzz_dir}/${_name}_fuzz.cpp
            $<TARGET_OBJECTS:tovalo_fuzz_replay_main>)
        set(_mutations ${TOVALO_FUZZ_REPLAY_MUTATIONS})
        if(DEFINED _fuzz_mutations_${_name})
            set(_mutations ${_fuzz_mutations_${_name}})
        endif()
        add_test(NAME fuzz.${_name}
            COMMAND ${_target} --mutations=${_mutations} ${_fuzz_dir}/corpus/${_name})
        set_tests_properties(fuzz.${_name} PROPERTIES LABELS "unit;fuzz")
    endif()
    # tests/ for the scenario harness the control target drives the program with.
    target_include_directories(${_target} PRIVATE ${_fuzz_dir} "${PROJECT_SOURCE_DIR}/tests")
    target_link_libraries(${_target} PRIVATE ${_fuzz_libraries} tovalo_options)
endforeach()

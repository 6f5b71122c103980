# Compile options for Tovalo's own code. Third-party headers come in as SYSTEM includes,
# so warnings-as-errors applies to project code only.
add_library(tovalo_options INTERFACE)
target_compile_options(tovalo_options INTERFACE
    -Wall -Wextra -Wpedantic -Werror
    -Wshadow -Wnon-virtual-dtor -Wold-style-cast -Wcast-align -Woverloaded-virtual
    -Wconversion -Wsign-conversion -Wnull-dereference -Wdouble-promotion -Wformat=2
    -Wimplicit-fallthrough)
# Release builds emit no debug lines.
target_compile_definitions(tovalo_options INTERFACE
    $<$<NOT:$<CONFIG:Debug>>:TOVALO_NO_DEBUG_LOG>)

if(TOVALO_SANITIZE)
    set(_san "-fsanitize=${TOVALO_SANITIZE}")
    if(TOVALO_SANITIZE MATCHES "undefined")
        string(APPEND _san ";-fno-sanitize-recover=undefined")
    endif()
    target_compile_options(tovalo_options INTERFACE ${_san} -fno-omit-frame-pointer)
    target_link_options(tovalo_options INTERFACE ${_san})
endif()

# Each layer sees only the headers of the layers it links. Its headers are reached through an
# include root of its own in the build tree that holds links to them under their usual paths
# ("capture/window_server_info.h"), and linking a layer is what adds its root; a header of a layer
# that is not linked is not found, so a wrong include fails the build. `dirs` are folders under
# src/, each taken as a whole (its subfolders are layers of their own).
function(tovalo_add_include_root target scope)
    set(_root "${PROJECT_BINARY_DIR}/include_roots/${target}")
    file(REMOVE_RECURSE "${_root}")
    foreach(_dir IN LISTS ARGN)
        file(GLOB _headers CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/src/${_dir}/*.h")
        file(MAKE_DIRECTORY "${_root}/${_dir}")
        foreach(_header IN LISTS _headers)
            get_filename_component(_name "${_header}" NAME)
            file(CREATE_LINK "${_header}" "${_root}/${_dir}/${_name}" SYMBOLIC)
        endforeach()
    endforeach()
    target_include_directories(${target} ${scope} "${_root}")
endfunction()

# Builds whole folders of project sources into one static library per layer.
function(tovalo_add_layer name)
    set(_sources "")
    foreach(_dir IN LISTS ARGN)
        file(GLOB _found CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/src/${_dir}/*.cpp")
        list(APPEND _sources ${_found})
    endforeach()
    if(_sources)
        add_library(${name} STATIC ${_sources})
        set(_scope PUBLIC)
    else()
        # Headers only so far.
        add_library(${name} INTERFACE)
        set(_scope INTERFACE)
    endif()
    tovalo_add_include_root(${name} ${_scope} ${ARGN})
    target_link_libraries(${name} ${_scope} tovalo_options)
endfunction()

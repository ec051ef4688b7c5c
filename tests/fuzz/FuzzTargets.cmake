# Fuzz targets (KORVEX_BUILD_FUZZ=ON, clang with its libFuzzer; tools/fuzz.sh
# configures, builds and runs them). Only the code that reads bytes from the
# network or from files is compiled for them, instrumented for coverage,
# AddressSanitizer and UndefinedBehaviorSanitizer (any finding aborts); Qt
# and the other libraries stay as Debian built them.

if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "KORVEX_BUILD_FUZZ needs clang (libFuzzer): -DCMAKE_CXX_COMPILER=clang++")
endif()
if(NOT KORVEX_SANITIZE STREQUAL "")
    message(FATAL_ERROR "KORVEX_BUILD_FUZZ brings its own sanitizers; leave KORVEX_SANITIZE empty")
endif()

set(KORVEX_FUZZ_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer -g)

# One instrumented library per group of readers, from the product's own sources.
function(korvex_fuzz_library name)
    cmake_parse_arguments(ARG "" "" "GLOBS;EXCLUDE;LIBS" ${ARGN})
    file(GLOB sources CONFIGURE_DEPENDS ${ARG_GLOBS})
    foreach(pattern IN LISTS ARG_EXCLUDE)
        list(FILTER sources EXCLUDE REGEX "${pattern}")
    endforeach()
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
    target_compile_options(${name} PRIVATE ${KORVEX_FUZZ_FLAGS} -fsanitize=fuzzer-no-link)
    target_link_libraries(${name} PUBLIC ${ARG_LIBS})
endfunction()

set(src ${CMAKE_SOURCE_DIR})
korvex_fuzz_library(korvex_fuzz_platform
    GLOBS ${src}/platform/*.cpp ${src}/platform/*.h
    LIBS Qt6::Core Qt6::Gui)
# The remote control (tests and fuzz targets give their own backend).
korvex_fuzz_library(korvex_fuzz_remote
    GLOBS ${src}/remote/*.cpp ${src}/remote/*.h
    LIBS korvex_fuzz_platform korvex_qrcodegen Qt6::Core Qt6::Gui Qt6::Network)
korvex_fuzz_library(korvex_fuzz_update
    GLOBS ${src}/update/*.cpp ${src}/update/*.h ${src}/installer/VersionDocument.*
    LIBS korvex_fuzz_platform Qt6::Core Qt6::Network)
korvex_fuzz_library(korvex_fuzz_mp4
    GLOBS ${src}/encoding/mp4/*.cpp ${src}/encoding/mp4/*.h)

add_custom_target(korvex_fuzz)
function(korvex_fuzz_target name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_compile_options(${name} PRIVATE ${KORVEX_FUZZ_FLAGS} -fsanitize=fuzzer)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
    target_link_libraries(${name} PRIVATE ${ARG_LIBS})
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
    add_dependencies(korvex_fuzz ${name})
endfunction()

set(fuzz ${CMAKE_CURRENT_LIST_DIR})
korvex_fuzz_target(fuzz_http_request_assembler SOURCES ${fuzz}/fuzz_http_request_assembler.cpp
    LIBS korvex_fuzz_remote)
korvex_fuzz_target(fuzz_remote_request SOURCES ${fuzz}/fuzz_remote_request.cpp
    ${fuzz}/RemoteExchange.cpp ${fuzz}/RemoteExchange.h LIBS korvex_fuzz_remote)
korvex_fuzz_target(fuzz_remote_add_source SOURCES ${fuzz}/fuzz_remote_add_source.cpp
    ${fuzz}/RemoteExchange.cpp ${fuzz}/RemoteExchange.h LIBS korvex_fuzz_remote)
korvex_fuzz_target(fuzz_update_manifest SOURCES ${fuzz}/fuzz_update_manifest.cpp LIBS korvex_fuzz_update)
korvex_fuzz_target(fuzz_setup_location SOURCES ${fuzz}/fuzz_setup_location.cpp LIBS korvex_fuzz_update)
korvex_fuzz_target(fuzz_mp4_finalize SOURCES ${fuzz}/fuzz_mp4_finalize.cpp LIBS korvex_fuzz_mp4)
korvex_fuzz_target(fuzz_mp4_fragments SOURCES ${fuzz}/fuzz_mp4_fragments.cpp LIBS korvex_fuzz_mp4)

# Language level, warnings, sanitizers and output folders of every target.
set(CMAKE_C_STANDARD 11)
set(CMAKE_C_EXTENSIONS OFF)
set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
set(CMAKE_C_VISIBILITY_PRESET hidden)
set(CMAKE_CXX_VISIBILITY_PRESET hidden)
set(CMAKE_VISIBILITY_INLINES_HIDDEN ON)
set(CMAKE_EXPORT_COMPILE_COMMANDS ON)

set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bin)
set(CMAKE_LIBRARY_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bin)

option(TROVIX_LIBFUZZER "Build the fuzz targets with libFuzzer (needs clang)" OFF)
# A fuzz target runs the same code for every input: optimised as the release build is, so that the time of a
# run goes to the checks and the coverage, not to calls of accessors that -O1 leaves out of line.
if(TROVIX_LIBFUZZER)
    set(sanitize_optimisation -O2)
else()
    set(sanitize_optimisation -O1)
endif()
foreach(language C CXX)
    set(CMAKE_${language}_FLAGS_RELEASE "-O2 -DNDEBUG")
    set(CMAKE_${language}_FLAGS_SANITIZE
        "${sanitize_optimisation} -g1 -fno-omit-frame-pointer -D_GLIBCXX_ASSERTIONS")
endforeach()

add_compile_options(-Wall -Wextra -Wshadow -Werror -Wno-missing-field-initializers)

set(TROVIX_SANITIZERS "" CACHE STRING "Comma-separated sanitizers to build with")
if(TROVIX_SANITIZERS)
    add_compile_options(-fsanitize=${TROVIX_SANITIZERS} -fno-sanitize-recover=all)
    add_link_options(-fsanitize=${TROVIX_SANITIZERS})
    # clang links a C program without the C++ half of the sanitizer runtimes, which the library's C++ code
    # calls (the vptr checks of UBSan), nor the C++ library that half needs.
    link_libraries($<$<LINK_LANG_AND_ID:C,Clang>:-fsanitize-link-c++-runtime>
                   $<$<LINK_LANG_AND_ID:C,Clang>:stdc++>)
endif()
if(TROVIX_LIBFUZZER)
    add_compile_options(-fsanitize=fuzzer-no-link)
    add_compile_definitions(TROVIX_MODULES_STAY_LOADED)
endif()
if(MINGW)
    add_link_options(-static)  # A host needs no compiler runtime beside the DLL.
endif()

# Sets VARIABLE to the C++ sources in and below the given folders.
function(trovix_sources variable)
    list(TRANSFORM ARGN APPEND "/*.cpp" OUTPUT_VARIABLE patterns)
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${patterns})
    set(${variable} ${sources} PARENT_SCOPE)
endfunction()

# Keeps C++ symbols out of a shared library's exports, which also lets it be unloaded.
function(trovix_export_only_c_functions target)
    if(NOT WIN32)
        target_link_options(${target} PRIVATE LINKER:--as-needed LINKER:--gc-sections
                                              LINKER:--version-script=${PROJECT_SOURCE_DIR}/cmake/c_functions.map)
    endif()
endfunction()

# Compiler settings and the two helpers that every library folder uses.

set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
set(CMAKE_EXPORT_COMPILE_COMMANDS ON)
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bin)
set(CMAKE_LIBRARY_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/lib)
set(CMAKE_BUILD_RPATH_USE_ORIGIN ON)

add_compile_options(
    -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor
    -ffp-contract=off # a fused multiply-add would make results depend on the processor
    -fno-math-errno -fno-semantic-interposition)
if(KORVEX_WARNINGS_AS_ERRORS)
    add_compile_options(-Werror)
endif()
if(KORVEX_SANITIZE)
    add_compile_options(-fsanitize=address,undefined,float-cast-overflow -fno-sanitize-recover=all
                        -fno-omit-frame-pointer)
    add_compile_options(-Wno-maybe-uninitialized) # with the sanitizers GCC 12 misjudges its own <regex>
    # GCC 12's leak checker can misread the thread storage that a plug-in gets at run time, and then crashes.
    add_compile_options(-ftls-model=initial-exec)
    add_compile_definitions(_GLIBCXX_ASSERTIONS)
    add_link_options(-fsanitize=address,undefined)
endif()

if(BUILD_TESTING)
    find_package(GTest REQUIRED)
    include(GoogleTest)
endif()

# A shared library of everything under src/, with its public headers under inc/.
# Further arguments go to target_link_libraries.
function(korvex_library name)
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS src/*.cpp)
    add_library(${name} SHARED ${sources})
    target_include_directories(${name} PUBLIC inc PRIVATE src)
    target_link_libraries(${name} ${ARGN})
    target_link_options(${name} PRIVATE LINKER:--no-undefined)
endfunction()

# A GoogleTest program of everything under test/, linked with the further arguments.
function(korvex_tests name)
    if(NOT BUILD_TESTING)
        return()
    endif()
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS test/*.cpp)
    add_executable(${name} ${sources})
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/test)
    target_include_directories(${name} PRIVATE src test ${PROJECT_SOURCE_DIR}/util/test/support)
    target_compile_options(${name} PRIVATE -O1) # tests are many and spend their time in the libraries
    target_link_libraries(${name} PRIVATE ${ARGN} GTest::gmock GTest::gtest_main)
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 600)
endfunction()

# Shared build helpers: one static library per layer, one test executable per tests/<area>/tst_*.cpp.

set(QUORVANE_WARNINGS -Wall -Wextra -Wpedantic -Wno-gnu-zero-variadic-macro-arguments)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # GCC 12 reports maybe-uninitialized falsely through std::variant and std::optional copies.
    set(QUORVANE_WARNINGS -Wall -Wextra -Wno-maybe-uninitialized)
endif()

# Build speed (ARCHITECTURE.md, "Build"): GCC's builds link with lld where it is installed. Not the
# clang fuzz build: linked by lld 14, its fuzzers' exceptions reach std::terminate uncaught.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    include(CheckLinkerFlag)
    check_linker_flag(CXX -fuse-ld=lld QUORVANE_HAVE_LLD)
    if(QUORVANE_HAVE_LLD)
        add_link_options(-fuse-ld=lld)
    endif()
endif()

# quorvane_unity(<target> [SKIP <files...>]): batches the target's files when QUORVANE_UNITY is on. The
# files named (relative to this folder or absolute) compile alone: a file-local name or macro of theirs
# clashes with one in another file of the target.
function(quorvane_unity target)
    cmake_parse_arguments(U "" "" "SKIP" ${ARGN})
    if(NOT QUORVANE_UNITY)
        return()
    endif()
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${QUORVANE_UNITY_BATCH})
    # GCC takes a batched file for a header and warns of every coroutine frame holding a file-local
    # type; compiled alone (the sanitizer tree, a developer's tree) the same code raises nothing.
    target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
    foreach(file ${U_SKIP})
        get_filename_component(file ${file} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
        if(NOT EXISTS ${file})
            message(FATAL_ERROR "quorvane_unity(${target}): no file ${file} to leave out of the batches")
        endif()
        set_source_files_properties(${file} TARGET_DIRECTORY ${target} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
    endforeach()
endfunction()

# quorvane_layer(<name> DEPS <libs...> [UNITY_SKIP <files...>]): a static library of every .cpp/.h
# under this folder; UNITY_SKIP as quorvane_unity's SKIP.
function(quorvane_layer name)
    cmake_parse_arguments(L "" "" "DEPS;UNITY_SKIP" ${ARGN})
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS
        ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
    set(cpp_sources ${sources})
    list(FILTER cpp_sources INCLUDE REGEX "\\.cpp$")
    if(cpp_sources)
        add_library(${name} STATIC ${sources})
        target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
        target_link_libraries(${name} PUBLIC ${L_DEPS})
        target_compile_options(${name} PRIVATE ${QUORVANE_WARNINGS})
        quorvane_unity(${name} SKIP ${L_UNITY_SKIP})
    else()
        # A layer that holds only headers so far.
        add_library(${name} INTERFACE)
        target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR}/src)
        target_link_libraries(${name} INTERFACE ${L_DEPS})
    endif()
endfunction()

set(QUORVANE_TEST_RUNTIME_DIR ${CMAKE_BINARY_DIR}/xdg-runtime)
file(MAKE_DIRECTORY ${QUORVANE_TEST_RUNTIME_DIR})
file(CHMOD ${QUORVANE_TEST_RUNTIME_DIR} DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
# No session bus: tests never reach the desktop's secret service (a test starts a private bus itself).
# The offscreen screen is Xvfb's 1280 x 1024 (its own is 800 x 800), so the window opens at its 420 x 860.
set(QUORVANE_TEST_ENV "QT_QPA_PLATFORM=offscreen:configfile=${PROJECT_SOURCE_DIR}/tests/support/offscreen_screen.json;XDG_RUNTIME_DIR=${QUORVANE_TEST_RUNTIME_DIR};QT_FORCE_STDERR_LOGGING=1;DBUS_SESSION_BUS_ADDRESS=")
if(QUORVANE_SANITIZE)
    list(APPEND QUORVANE_TEST_ENV "ASAN_OPTIONS=detect_leaks=1:abort_on_error=1" "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1"
        "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/support/lsan.supp")
endif()

# quorvane_add_tests(LABEL <label> LIBS <libs...>): every tst_*.cpp in this folder becomes one ctest test.
function(quorvane_add_tests)
    cmake_parse_arguments(T "" "LABEL;TIMEOUT" "LIBS" ${ARGN})
    if(NOT T_TIMEOUT)
        set(T_TIMEOUT 120)
    endif()
    file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tst_*.cpp)
    foreach(file ${tests})
        get_filename_component(name ${file} NAME_WE)
        add_executable(${name} ${file})
        target_link_libraries(${name} PRIVATE Qt6::Test quorvane_testsupport ${T_LIBS})
        target_compile_options(${name} PRIVATE ${QUORVANE_WARNINGS})
        add_test(NAME ${name} COMMAND ${name})
        set_tests_properties(${name} PROPERTIES ENVIRONMENT "${QUORVANE_TEST_ENV}"
            TIMEOUT ${T_TIMEOUT} LABELS "${T_LABEL}")
    endforeach()
endfunction()

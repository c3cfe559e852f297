# Shared helpers for the per-folder libraries and the test executables.

# One static library per folder, made of every source in it. A folder that has no
# sources yet becomes an interface library so that dependants still link.
function(orbiton_library name)
    cmake_parse_arguments(ARG "" "" "DEPS;PRIVATE_DEPS" ${ARGN})
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
    if(sources)
        add_library(${name} STATIC ${sources})
        target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
        target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
    else()
        add_library(${name} INTERFACE)
        target_include_directories(${name} INTERFACE ${CMAKE_CURRENT_SOURCE_DIR})
        target_link_libraries(${name} INTERFACE ${ARG_DEPS})
    endif()
endfunction()

# A GoogleTest executable registered with CTest under one label (unit, io or gui).
function(orbiton_test name)
    cmake_parse_arguments(ARG "" "LABEL" "SOURCES;LIBS;ENV" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} orbiton_testsupport GTest::gtest GTest::gmock
                          GTest::gtest_main)
    set(env ${ARG_ENV})
    if(ARG_LABEL STREQUAL "gui")
        list(APPEND env "QT_QPA_PLATFORM=offscreen")
    endif()
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                         PROPERTIES LABELS "${ARG_LABEL}" ENVIRONMENT "${env}" TIMEOUT 300)
    # The discovered tests take their properties as one flat list, so each value must be a
    # single item: a second label would swallow ENVIRONMENT and TIMEOUT.
endfunction()

# Each fuzz target's checked-in corpus, replayed once as an ordinary test in every build and
# with any compiler: orbiton_corpus_replay(<library> <label> <Target>...) for fuzz/Fuzz<Target>.cpp
# and fuzz/corpus/<target>.
function(orbiton_corpus_replay library label)
    foreach(target ${ARGN})
        string(TOLOWER ${target} name)
        add_executable(replay_${name} ${PROJECT_SOURCE_DIR}/fuzz/Fuzz${target}.cpp
                                      ${PROJECT_SOURCE_DIR}/fuzz/FuzzReplay.cpp)
        target_link_libraries(replay_${name} PRIVATE ${library})
        add_test(NAME fuzz_corpus_${name} COMMAND replay_${name} ${PROJECT_SOURCE_DIR}/fuzz/corpus/${name})
        set_tests_properties(fuzz_corpus_${name} PROPERTIES LABELS "unit;${label}" TIMEOUT 300)
    endforeach()
endfunction()

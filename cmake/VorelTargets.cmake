include(${CMAKE_CURRENT_LIST_DIR}/VorelIncludeCheck.cmake)

# Core libraries are Qt-free: they never see Qt's include paths, and the check
# at the end of configuration fails when one links Qt, directly or through
# another target.
set_property(GLOBAL PROPERTY VOREL_CORE_TARGETS "")

function(vorel_core_library name)
    add_library(${name} STATIC ${ARGN})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    # The core handles bytes, sizes and positions of outside data: narrowing
    # and C casts there hide truncation bugs.
    target_compile_options(${name} PRIVATE -Wconversion -Wold-style-cast)
    set_property(GLOBAL APPEND PROPERTY VOREL_CORE_TARGETS ${name})
    vorel_register_library(${name})
endfunction()

# Warnings of the Qt side: C casts hide what a cast does, a hidden virtual
# or a missing virtual destructor miscalls through a base.
set(VOREL_QT_WARNINGS -Wold-style-cast -Woverloaded-virtual -Wnon-virtual-dtor)

function(vorel_qt_library name)
    add_library(${name} STATIC ${ARGN})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_compile_definitions(${name} PUBLIC QT_NO_KEYWORDS QT_NO_CAST_FROM_ASCII
        QT_NO_CAST_TO_ASCII)
    target_compile_options(${name} PRIVATE ${VOREL_QT_WARNINGS})
    set_target_properties(${name} PROPERTIES AUTOMOC ON)
    vorel_register_library(${name})
endfunction()

function(_vorel_collect_links target out_var)
    set(seen ${${out_var}})
    if(NOT TARGET ${target})
        return()
    endif()
    get_target_property(libs ${target} LINK_LIBRARIES)
    get_target_property(ilibs ${target} INTERFACE_LINK_LIBRARIES)
    foreach(lib IN LISTS libs ilibs)
        if(lib AND NOT lib MATCHES "NOTFOUND$" AND NOT lib IN_LIST seen)
            list(APPEND seen ${lib})
            _vorel_collect_links(${lib} seen)
        endif()
    endforeach()
    set(${out_var} ${seen} PARENT_SCOPE)
endfunction()

function(vorel_check_core_targets)
    get_property(cores GLOBAL PROPERTY VOREL_CORE_TARGETS)
    foreach(core IN LISTS cores)
        set(links "")
        _vorel_collect_links(${core} links)
        foreach(lib IN LISTS links)
            if(lib MATCHES "^Qt[0-9]*::" OR lib MATCHES "libQt")
                message(FATAL_ERROR "Core target ${core} must not link Qt (found ${lib})")
            endif()
        endforeach()
    endforeach()
endfunction()

# Links every core library that can hold a table of the database (each one
# reaches vorel_objectdb), whole: a row class registers its table while the
# program starts, and a static library would otherwise leave out the row
# classes nothing else of the target uses. Only the libraries no other one
# links are named, so that each archive is on the line once (twice, whole,
# would define its symbols twice).
function(vorel_link_every_table target)
    get_property(cores GLOBAL PROPERTY VOREL_CORE_TARGETS)
    set(holders "")
    set(reached "")
    foreach(core IN LISTS cores)
        set(links "")
        _vorel_collect_links(${core} links)
        if(core STREQUAL "vorel_objectdb" OR "vorel_objectdb" IN_LIST links)
            list(APPEND holders ${core})
            list(APPEND reached ${links})
            set_property(TARGET ${target} PROPERTY LINK_LIBRARY_OVERRIDE_${core} WHOLE_ARCHIVE)
        endif()
    endforeach()
    foreach(core IN LISTS holders)
        if(NOT core IN_LIST reached)
            target_link_libraries(${target} PRIVATE ${core})
        endif()
    endforeach()
endfunction()

# One test executable per subsystem, run as one CTest entry.
function(vorel_test name)
    add_executable(${name} ${ARGN})
    target_link_libraries(${name} PRIVATE GTest::gtest GTest::gtest_main vorel_test_support)
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES TIMEOUT 900)
endfunction()

function(vorel_fuzzer name)
    add_executable(${name} ${ARGN})
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
endfunction()

# A test executable that needs a Qt application object: its main creates one
# (tests/support/QtTestMain.cpp) before running the tests.
function(vorel_qt_test name)
    add_executable(${name} ${ARGN} ${PROJECT_SOURCE_DIR}/tests/support/QtTestMain.cpp)
    target_link_libraries(${name} PRIVATE GTest::gtest vorel_test_support vorel_shell_qt)
    target_compile_definitions(${name} PRIVATE QT_NO_KEYWORDS QT_NO_CAST_FROM_ASCII
        QT_NO_CAST_TO_ASCII)
    target_compile_options(${name} PRIVATE ${VOREL_QT_WARNINGS})
    set_target_properties(${name} PROPERTIES AUTOMOC ON)
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES TIMEOUT 900 ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()

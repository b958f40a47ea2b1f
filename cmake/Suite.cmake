# Shared build rules of the suite: warnings, the staged run-time tree,
# libraries, programs and tests.

find_package(Qt6 6.4 REQUIRED COMPONENTS Core Gui Widgets Network Test Core5Compat)
find_package(PkgConfig REQUIRED)
find_package(OpenSSL 3.0 REQUIRED)
find_package(SQLite3 REQUIRED)
pkg_check_modules(PUGIXML REQUIRED IMPORTED_TARGET pugixml)
# pugixml from its static library where the package installs one: the
# walks of a large document call it for every node, and each call through
# the shared library's tables cost the open of a 50 MB project a tenth of
# its time. The same version and code either way.
pkg_get_variable(SUITE_PUGIXML_LIBDIR pugixml libdir)
find_library(SUITE_PUGIXML_STATIC NAMES libpugixml.a HINTS ${SUITE_PUGIXML_LIBDIR})
if(SUITE_PUGIXML_STATIC)
  set_target_properties(PkgConfig::PUGIXML PROPERTIES INTERFACE_LINK_LIBRARIES "${SUITE_PUGIXML_STATIC}")
endif()
pkg_check_modules(LIBZIP REQUIRED IMPORTED_TARGET libzip)
pkg_check_modules(LIBQPDF REQUIRED IMPORTED_TARGET libqpdf)

set(CMAKE_AUTOMOC ON)

# The run-time tree: the main program with plugs/ html/ bb/ db/ res/ beside
# it and the child programs under tool/.
set(SUITE_STAGE_DIR ${CMAKE_BINARY_DIR}/stage CACHE PATH "Staged run-time tree")
file(MAKE_DIRECTORY ${SUITE_STAGE_DIR})

# Stands in for the Windows file-version resource.
configure_file(${CMAKE_SOURCE_DIR}/cmake/suite_version.h.in
               ${CMAKE_BINARY_DIR}/generated/suite_version.h @ONLY)

add_library(suite_options INTERFACE)
target_include_directories(suite_options INTERFACE
  ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR}/generated)
# Warnings are errors in the product and the tests alike.
option(SUITE_WARNINGS_AS_ERRORS "Treat compiler warnings as errors" ON)
target_compile_options(suite_options INTERFACE
  -Wall -Wextra -Wno-unused-parameter $<$<BOOL:${SUITE_WARNINGS_AS_ERRORS}>:-Werror>)
target_compile_definitions(suite_options INTERFACE
  QT_NO_FOREACH)

# suite_add_library(<target> [SOURCES ...] [GLOB] [LIBS ...])
# GLOB takes every .cpp/.h of the calling folder (not its sub-folders).
function(suite_add_library target)
  cmake_parse_arguments(A "GLOB" "" "SOURCES;LIBS" ${ARGN})
  set(srcs ${A_SOURCES})
  if(A_GLOB)
    file(GLOB globbed CONFIGURE_DEPENDS
      ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
    list(APPEND srcs ${globbed})
  endif()
  add_library(${target} STATIC ${srcs})
  target_link_libraries(${target} PUBLIC suite_options ${A_LIBS})
endfunction()

# suite_add_program(<target> DIR <dir below the stage> SOURCES ... LIBS ...)
function(suite_add_program target)
  cmake_parse_arguments(A "CONSOLE" "DIR;OUTPUT_NAME" "SOURCES;LIBS" ${ARGN})
  add_executable(${target} ${A_SOURCES})
  target_link_libraries(${target} PRIVATE suite_options ${A_LIBS})
  set(outdir ${SUITE_STAGE_DIR})
  if(A_DIR)
    set(outdir ${SUITE_STAGE_DIR}/${A_DIR})
  endif()
  set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${outdir})
  if(A_OUTPUT_NAME)
    set_target_properties(${target} PROPERTIES OUTPUT_NAME ${A_OUTPUT_NAME})
  endif()
endfunction()

include(GoogleTest)
find_package(GTest REQUIRED)

# suite_add_test(<target> SOURCES ... LIBS ... [OWN_MAIN])
# Tests find the stage and the source fixtures through suite_testsupport and
# run offscreen. Each test program makes its own temp, config, data, cache
# and runtime folders before main (suite_ownfolders), so it never touches
# the user's work folders or settings. Without OWN_MAIN they get a main that
# makes a QApplication.
function(suite_add_test target)
  cmake_parse_arguments(A "OWN_MAIN" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${target} ${A_SOURCES})
  target_link_libraries(${target} PRIVATE suite_options suite_ownfolders suite_testsupport
    GTest::gtest GTest::gmock ${A_LIBS})
  if(NOT A_OWN_MAIN)
    target_link_libraries(${target} PRIVATE suite_testmain)
  endif()
  gtest_discover_tests(${target}
    DISCOVERY_TIMEOUT 60
    DISCOVERY_MODE PRE_TEST
    # The discovery flattens a list value into the property list, so only
    # one variable passes here; the web engine's flags are the test mains'
    # and the stage folder is the build's default (TestSupport).
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" LABELS "${A_LABELS}"
  )
endfunction()

# suite_check_no_widgets(<target>...)
# The logic libraries must build and link without Qt Widgets (windows live
# in the shells above them). Fails the configure step when one of them
# reaches Qt6::Widgets through any of its link libraries.
function(suite_check_no_widgets)
  foreach(top IN LISTS ARGN)
    if(NOT TARGET ${top})
      continue()
    endif()
    set(queue ${top})
    set(seen)
    while(queue)
      list(POP_FRONT queue t)
      if(t IN_LIST seen)
        continue()
      endif()
      list(APPEND seen ${t})
      if(t MATCHES "^Qt6?::(Widgets|WebEngineWidgets|PdfWidgets|OpenGLWidgets|PrintSupport)$")
        message(FATAL_ERROR "${top} links ${t}: the logic libraries must not link Qt Widgets")
      endif()
      if(NOT TARGET ${t})
        continue()
      endif()
      get_target_property(type ${t} TYPE)
      set(deps)
      if(NOT type STREQUAL "INTERFACE_LIBRARY")
        get_target_property(own ${t} LINK_LIBRARIES)
        if(own)
          list(APPEND deps ${own})
        endif()
      endif()
      get_target_property(iface ${t} INTERFACE_LINK_LIBRARIES)
      if(iface)
        list(APPEND deps ${iface})
      endif()
      foreach(d IN LISTS deps)
        # $<LINK_ONLY:x> names a private dependency of a static library.
        string(REGEX REPLACE "^\\$<LINK_ONLY:(.+)>$" "\\1" d "${d}")
        if(d MATCHES "^\\$<" OR d MATCHES "^-")
          continue()
        endif()
        list(APPEND queue ${d})
      endforeach()
    endwhile()
  endforeach()
endfunction()

# res/html/JSFiles.html, the header of the tender HTML form pages, made from
# Debian's jQuery and our form-check script (content/htmlforms/formcheck.js).
set(_jquery /usr/share/javascript/jquery/jquery.min.js)
set(_formcheck ${CMAKE_SOURCE_DIR}/content/htmlforms/formcheck.js)
set(_jsfiles ${SUITE_STAGE_DIR}/res/html/JSFiles.html)
if(NOT EXISTS ${_jquery})
  message(FATAL_ERROR "${_jquery} is missing: install libjs-jquery (scripts/setup)")
endif()
add_custom_command(OUTPUT ${_jsfiles}
  COMMAND ${CMAKE_COMMAND} -DJQUERY=${_jquery} -DSCRIPT=${_formcheck} -DOUT=${_jsfiles}
          -P ${CMAKE_SOURCE_DIR}/cmake/make_jsfiles.cmake
  DEPENDS ${_jquery} ${_formcheck} ${CMAKE_SOURCE_DIR}/cmake/make_jsfiles.cmake
  COMMENT "Making res/html/JSFiles.html"
  VERBATIM)
add_custom_target(jsfiles ALL DEPENDS ${_jsfiles})
add_dependencies(stage_resources jsfiles)

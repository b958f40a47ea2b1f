# Documents of the shell that the build makes from reviewable sources:
# plugs/tempHestrin.doc, the Office probe's test document, is converted from
# plugs/tempHestrin.fodt with LibreOffice (private profile folder); the
# same document stands beside Hestrin as tool/Hestrin/temp.doc. The blank
# document of generated Word pages, plugs/kwd.doc, comes from plugs/kwd.fodt
# in the same run, and so do the cover templates plugs/tmpl.doc, tmpl2.doc
# and ZDYFM02.doc from their .fodt sources.
find_program(SUITE_SOFFICE soffice)
if(SUITE_SOFFICE)
  set(_probe_src ${CMAKE_CURRENT_SOURCE_DIR}/plugs/tempHestrin.fodt)
  set(_probe_doc ${SUITE_STAGE_DIR}/plugs/tempHestrin.doc)
  set(_probe_profile ${CMAKE_CURRENT_BINARY_DIR}/shell_docs_profile)
  set(_probe_out ${CMAKE_CURRENT_BINARY_DIR}/shell_docs_out)
  set(_hestrin_doc ${SUITE_STAGE_DIR}/tool/Hestrin/temp.doc)
  set(_blank_src ${CMAKE_CURRENT_SOURCE_DIR}/plugs/kwd.fodt)
  set(_blank_doc ${SUITE_STAGE_DIR}/plugs/kwd.doc)
  set(_cover_names tmpl tmpl2 ZDYFM02)
  set(_cover_srcs)
  set(_cover_docs)
  set(_cover_copies)
  foreach(_n IN LISTS _cover_names)
    list(APPEND _cover_srcs ${CMAKE_CURRENT_SOURCE_DIR}/plugs/${_n}.fodt)
    list(APPEND _cover_docs ${SUITE_STAGE_DIR}/plugs/${_n}.doc)
    list(APPEND _cover_copies COMMAND ${CMAKE_COMMAND} -E copy ${_probe_out}/${_n}.doc ${SUITE_STAGE_DIR}/plugs/${_n}.doc)
  endforeach()
  add_custom_command(OUTPUT ${_probe_doc} ${_hestrin_doc} ${_blank_doc} ${_cover_docs}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${_probe_out}
    COMMAND ${SUITE_SOFFICE} --headless --norestore --nolockcheck
            -env:UserInstallation=file://${_probe_profile}
            --convert-to "doc:MS Word 97" --outdir ${_probe_out} ${_probe_src} ${_blank_src} ${_cover_srcs}
    COMMAND ${CMAKE_COMMAND} -E copy ${_probe_out}/tempHestrin.doc ${_probe_doc}
    COMMAND ${CMAKE_COMMAND} -E copy ${_probe_out}/tempHestrin.doc ${_hestrin_doc}
    COMMAND ${CMAKE_COMMAND} -E copy ${_probe_out}/kwd.doc ${_blank_doc}
    ${_cover_copies}
    DEPENDS ${_probe_src} ${_blank_src} ${_cover_srcs}
    COMMENT "Converting tempHestrin.fodt, kwd.fodt and the cover templates to plugs/*.doc"
    VERBATIM)
  add_custom_target(shell_docs ALL DEPENDS ${_probe_doc} ${_hestrin_doc} ${_blank_doc} ${_cover_docs})
else()
  message(WARNING "soffice not found: plugs/tempHestrin.doc and plugs/kwd.doc are not made")
endif()

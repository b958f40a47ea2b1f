# Documents of the shell that the build makes from reviewable sources:
# plugs/tempHestrin.doc, the Office probe's test document, is converted from
# plugs/tempHestrin.fodt with LibreOffice (private profile folder); the
# same document stands beside Hestrin as tool/Hestrin/temp.doc. The blank
# document of generated Word pages, plugs/kwd.doc, comes from plugs/kwd.fodt
# in the same run.
find_program(SUITE_SOFFICE soffice)
if(SUITE_SOFFICE)
  set(_probe_src ${CMAKE_CURRENT_SOURCE_DIR}/plugs/tempHestrin.fodt)
  set(_probe_doc ${SUITE_STAGE_DIR}/plugs/tempHestrin.doc)
  set(_probe_profile ${CMAKE_CURRENT_BINARY_DIR}/shell_docs_profile)
  set(_probe_out ${CMAKE_CURRENT_BINARY_DIR}/shell_docs_out)
  set(_hestrin_doc ${SUITE_STAGE_DIR}/tool/Hestrin/temp.doc)
  set(_blank_src ${CMAKE_CURRENT_SOURCE_DIR}/plugs/kwd.fodt)
  set(_blank_doc ${SUITE_STAGE_DIR}/plugs/kwd.doc)
  add_custom_command(OUTPUT ${_probe_doc} ${_hestrin_doc} ${_blank_doc}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${_probe_out}
    COMMAND ${SUITE_SOFFICE} --headless --norestore --nolockcheck
            -env:UserInstallation=file://${_probe_profile}
            --convert-to "doc:MS Word 97" --outdir ${_probe_out} ${_probe_src} ${_blank_src}
    COMMAND ${CMAKE_COMMAND} -E copy ${_probe_out}/tempHestrin.doc ${_probe_doc}
    COMMAND ${CMAKE_COMMAND} -E copy ${_probe_out}/tempHestrin.doc ${_hestrin_doc}
    COMMAND ${CMAKE_COMMAND} -E copy ${_probe_out}/kwd.doc ${_blank_doc}
    DEPENDS ${_probe_src} ${_blank_src}
    COMMENT "Converting tempHestrin.fodt and kwd.fodt to plugs/*.doc"
    VERBATIM)
  add_custom_target(shell_docs ALL DEPENDS ${_probe_doc} ${_hestrin_doc} ${_blank_doc})
else()
  message(WARNING "soffice not found: plugs/tempHestrin.doc and plugs/kwd.doc are not made")
endif()

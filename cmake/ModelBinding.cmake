# model_add_binding(<target> <table file> <namespace>)
# Generates the typed element classes of one XML document from its table
# (language: model/README-binding.md) and adds them to <target>, which must
# link the `model` library. The header lands at
# <build>/generated/<folder of the caller>/<table name>.h, so it is included
# as "<folder>/<table name>.h" (e.g. "model/TBWorkList.h").
include_guard(GLOBAL)
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(MODEL_BINDGEN ${CMAKE_CURRENT_LIST_DIR}/../model/bindgen.py CACHE INTERNAL "")
set(MODEL_PYTHON ${Python3_EXECUTABLE} CACHE INTERNAL "")

function(model_add_binding target table namespace)
  get_filename_component(abs ${table} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  get_filename_component(unit ${abs} NAME_WE)
  file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  set(outdir ${CMAKE_BINARY_DIR}/generated/${rel})
  file(MAKE_DIRECTORY ${outdir})
  set(h ${outdir}/${unit}.h)
  set(cpp ${outdir}/${unit}.cpp)
  add_custom_command(
    OUTPUT ${h} ${cpp}
    COMMAND ${MODEL_PYTHON} ${MODEL_BINDGEN} --table ${abs} --namespace ${namespace}
            --header ${h} --source ${cpp} --include ${rel}/${unit}.h
    DEPENDS ${abs} ${MODEL_BINDGEN}
    COMMENT "Generating XML binding ${rel}/${unit}"
    VERBATIM)
  target_sources(${target} PRIVATE ${h} ${cpp})
endfunction()

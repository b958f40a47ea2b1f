# The template project database db/bid.sdb, built from its SQL source. The
# file is written under a temporary name and renamed, so a failed build never
# leaves a half-made template in the run-time tree.
find_program(SUITE_SQLITE3 sqlite3 REQUIRED)
find_package(Python3 REQUIRED COMPONENTS Interpreter)

set(bid_src ${CMAKE_CURRENT_SOURCE_DIR}/db/bid.sql)
# The full SQL with the table families and the views written out
# (db/expand_schema.py); the fixture builder of the tests reads it too.
set(SUITE_BID_SQL ${CMAKE_BINARY_DIR}/generated/bid.full.sql CACHE INTERNAL "")
set(bid_sql ${SUITE_BID_SQL})
set(bid_sdb ${SUITE_STAGE_DIR}/db/bid.sdb)
set(bid_tmp ${CMAKE_CURRENT_BINARY_DIR}/bid.sdb.tmp)

add_custom_command(OUTPUT ${bid_sql}
  COMMAND Python3::Interpreter ${CMAKE_CURRENT_SOURCE_DIR}/db/expand_schema.py ${bid_src} ${bid_sql}
  DEPENDS ${bid_src} ${CMAKE_CURRENT_SOURCE_DIR}/db/expand_schema.py
  COMMENT "Writing out the table families and views of the template SQL"
  VERBATIM)

add_custom_command(OUTPUT ${bid_sdb}
  COMMAND ${CMAKE_COMMAND} -E rm -f ${bid_tmp}
  COMMAND ${SUITE_SQLITE3} -bail ${bid_tmp} ".read '${bid_sql}'"
  COMMAND ${SUITE_SQLITE3} -bail ${bid_tmp} "PRAGMA integrity_check"
  COMMAND ${CMAKE_COMMAND} -E make_directory ${SUITE_STAGE_DIR}/db
  COMMAND ${CMAKE_COMMAND} -E rename ${bid_tmp} ${bid_sdb}
  DEPENDS ${bid_sql}
  COMMENT "Building the template project database db/bid.sdb"
  VERBATIM)
add_custom_target(bid_db ALL DEPENDS ${bid_sdb} ${bid_sql})

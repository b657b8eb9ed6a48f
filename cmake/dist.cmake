# The source archive of the checkout's commit, NAME.tar.gz in OUT_DIR: made by git from the commit
# alone (its files in the tree's order, the commit's time, owner root), compressed without a name
# or time, so that every clone of the commit makes the same bytes.
#   cmake -DSOURCE_DIR=... -DOUT_DIR=... -DNAME=... -P dist.cmake
execute_process(COMMAND git -C "${SOURCE_DIR}" rev-parse --verify --quiet HEAD
  RESULT_VARIABLE failed OUTPUT_QUIET ERROR_QUIET)
if(failed)
  message(FATAL_ERROR "dist: ${SOURCE_DIR} is not a git checkout with a commit: the archive is "
    "made from a commit")
endif()
execute_process(COMMAND git -C "${SOURCE_DIR}" status --porcelain --untracked-files=no
  OUTPUT_VARIABLE changed)
if(changed)
  message(WARNING "dist: the archive holds the last commit, not the changes made since")
endif()
set(archive "${OUT_DIR}/${NAME}.tar.gz")
# The user's own settings would change the modes or the line ends.
execute_process(
  COMMAND git -C "${SOURCE_DIR}" -c tar.umask=0022 -c core.autocrlf=false
    archive --format=tar "--prefix=${NAME}/" HEAD
  COMMAND gzip -n -9
  OUTPUT_FILE "${archive}.part" RESULTS_VARIABLE results)
if(NOT results STREQUAL "0;0")
  file(REMOVE "${archive}.part")
  message(FATAL_ERROR "dist: git archive or gzip failed (${results})")
endif()
file(RENAME "${archive}.part" "${archive}")
message(STATUS "dist: ${archive}")

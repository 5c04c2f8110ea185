# cmake -DGZIP=gzip -DIN=file -DOUT=file.gz -P gzip.cmake
#
# gzip -9n without touching IN: the output holds neither the name nor the
# time stamp of its input, so it depends on the content alone.  The output's
# directory is made here: Ninja makes the directories of a command's outputs,
# the Makefile generators do not.
cmake_path(GET OUT PARENT_PATH out_dir)
file(MAKE_DIRECTORY ${out_dir})
execute_process(COMMAND ${GZIP} -9n -c ${IN} OUTPUT_FILE ${OUT} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  file(REMOVE ${OUT})
  message(FATAL_ERROR "gzip ${IN}: ${status}")
endif()

# The data-field fuzz target; its seeds are replayed as a test in the normal build. It links
# the libraries like any other program: a fuzzing build instruments every target (see
# cmake/QuilloraTargets.cmake), so the coverage reaches their code too.
quillora_fuzzer(fuzz_data_fields
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/DataFieldFuzzer.cpp
  LIBS quillora_messaging
  SEEDS ${CMAKE_CURRENT_LIST_DIR}/fuzz_seeds/data_fields)

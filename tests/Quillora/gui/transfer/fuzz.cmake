# The delimited text reader takes files from outside (prospect lists to import).
quillora_fuzzer(fuzz_delimited_text
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_delimited_text.cpp
  LIBS quillora_transfer
  SEEDS ${CMAKE_CURRENT_LIST_DIR}/fuzz_seeds/fuzz_delimited_text)

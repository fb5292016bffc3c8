# The restore reads archives from outside: the zip reader and the entry checks are fuzzed.
quillora_fuzzer(fuzz_archive_reader
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_archive_reader.cpp
  LIBS quillora_archive
  SEEDS ${CMAKE_CURRENT_LIST_DIR}/fuzz_seeds/fuzz_archive_reader)

# Fuzz target of the digest of a received message file: the program's lines at its top are
# read from what a server sent. Its seeds are replayed as a test in the normal build. The
# source is compiled into the target itself, so a fuzzing build instruments it.
set(answering_dir ${PROJECT_SOURCE_DIR}/Quillora/engine/answering)
quillora_fuzzer(fuzz_received_digest
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ReceivedDigestFuzzer.cpp ${answering_dir}/ReceivedDigest.cpp
  LIBS quillora_mime quillora_utility
  SEEDS ${CMAKE_CURRENT_LIST_DIR}/fuzz_seeds/received_digest)

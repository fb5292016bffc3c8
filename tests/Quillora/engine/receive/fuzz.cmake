# Fuzz target of what the download reads from a received message: the prefix lines and
# the repair of doubled carriage returns; its seeds are replayed as a test in the normal
# build. The sources are compiled into the target itself, so a fuzzing build instruments them.
set(receive_dir ${PROJECT_SOURCE_DIR}/Quillora/engine/receive)
quillora_fuzzer(fuzz_download_prefix
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/DownloadPrefixFuzzer.cpp ${receive_dir}/DownloadPrefix.cpp ${receive_dir}/CrCrLf.cpp
  LIBS quillora_mime quillora_utility
  SEEDS ${CMAKE_CURRENT_LIST_DIR}/fuzz_seeds/download_prefix)

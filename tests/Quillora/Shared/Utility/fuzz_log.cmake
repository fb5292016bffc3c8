# The event log's lines: a message may carry any bytes of received mail (an unencoded
# header, a server's answer), and every line must still be valid UTF-8.
quillora_fuzzer(fuzz_log_line
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_log_line.cpp
  LIBS quillora_utility
  SEEDS ${CMAKE_CURRENT_LIST_DIR}/fuzz_seeds/fuzz_log_line)

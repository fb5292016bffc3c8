# The service's answers come from the network: their reading is fuzzed.
quillora_fuzzer(fuzz_tracking_reply
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_tracking_reply.cpp
  LIBS quillora_trackingservice
  SEEDS ${CMAKE_CURRENT_LIST_DIR}/fuzz_seeds/fuzz_tracking_reply)

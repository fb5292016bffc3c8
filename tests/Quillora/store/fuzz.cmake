# Fuzz target of texts from received mail in the rules' records: subject tags of signed
# messages and data-field values matched as literals inside address patterns.
quillora_fuzzer(fuzz_received_values
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_received_values.cpp
  LIBS quillora_store
  SEEDS ${CMAKE_CURRENT_LIST_DIR}/fuzz_seeds/fuzz_received_values)

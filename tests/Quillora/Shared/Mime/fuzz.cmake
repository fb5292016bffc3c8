# The parser's fuzz target; its seeds are replayed as a test in the normal build.
quillora_fuzzer(fuzz_mime_parser
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/MimeParserFuzzer.cpp
  LIBS quillora_mime
  SEEDS ${CMAKE_CURRENT_LIST_DIR}/fuzz_seeds/mime_parser)

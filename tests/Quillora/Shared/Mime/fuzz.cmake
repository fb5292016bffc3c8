# The parser's fuzz target; its seeds are replayed as a test in the normal build. A fuzzing
# build instruments every target (see cmake/QuilloraTargets.cmake), so linking the library
# gives the fuzzer coverage of the parser itself, not only of the entry point.
quillora_fuzzer(fuzz_mime_parser
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/MimeParserFuzzer.cpp
  LIBS quillora_mime
  SEEDS ${CMAKE_CURRENT_LIST_DIR}/fuzz_seeds/mime_parser)

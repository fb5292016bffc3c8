# The parser's fuzz target; its seeds are replayed as a test in the normal build. The
# library's sources are compiled into the target itself, so that a fuzzing build
# instruments them for coverage and the sanitizers, not only the entry point.
file(GLOB mime_fuzz_sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/Quillora/Shared/Mime/*.cpp)
quillora_fuzzer(fuzz_mime_parser
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/MimeParserFuzzer.cpp ${mime_fuzz_sources}
  LIBS quillora_utility
  SEEDS ${CMAKE_CURRENT_LIST_DIR}/fuzz_seeds/mime_parser)

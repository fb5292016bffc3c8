# The data-field fuzz target; its seeds are replayed as a test in the normal build. The
# libraries' sources are compiled into the target, as for the parser's target.
file(GLOB data_field_fuzz_sources CONFIGURE_DEPENDS
  ${PROJECT_SOURCE_DIR}/Quillora/Shared/Mime/*.cpp
  ${PROJECT_SOURCE_DIR}/Quillora/gui/linktracker/*.cpp
  ${PROJECT_SOURCE_DIR}/Quillora/messaging/*.cpp)
pkg_check_modules(PUGIXML_FUZZ REQUIRED IMPORTED_TARGET pugixml)
quillora_fuzzer(fuzz_data_fields
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/DataFieldFuzzer.cpp ${data_field_fuzz_sources}
  LIBS quillora_utility PkgConfig::PUGIXML_FUZZ
  SEEDS ${CMAKE_CURRENT_LIST_DIR}/fuzz_seeds/data_fields)

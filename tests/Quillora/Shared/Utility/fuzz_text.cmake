# Fuzz targets of the text toolkit: received mail reaches HtmlToText (plain-text
# alternatives, data fields) and the address parser (From/To headers, send lists).
quillora_fuzzer(fuzz_html_to_text
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_html_to_text.cpp
  LIBS quillora_utility
  SEEDS ${CMAKE_CURRENT_LIST_DIR}/fuzz_seeds/fuzz_html_to_text)
quillora_fuzzer(fuzz_address_list
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_address_list.cpp
  LIBS quillora_utility
  SEEDS ${CMAKE_CURRENT_LIST_DIR}/fuzz_seeds/fuzz_address_list)
# The HTML document of the composer, which may be given the HTML of a received message.
quillora_fuzzer(fuzz_html_page
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_html_page.cpp
  LIBS quillora_utility
  SEEDS ${CMAKE_CURRENT_LIST_DIR}/fuzz_seeds/fuzz_html_page)

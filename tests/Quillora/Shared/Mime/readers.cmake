# Messages written by the composer, read back by two independent readers: GMime 3 (linked
# into this test only) and the email package of /usr/bin/python3.
pkg_check_modules(GMIME_READER QUIET IMPORTED_TARGET gmime-3.0)
if(GMIME_READER_FOUND)
  quillora_test(mime_ComposedMessageReaders_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/ComposedMessageReaders.cpp
    LIBS quillora_mime PkgConfig::GMIME_READER)
endif()

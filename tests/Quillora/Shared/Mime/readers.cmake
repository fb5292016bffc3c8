# Tests against independent readers, GMime 3 (linked into these tests only) and the email
# package of /usr/bin/python3: messages written by the composer, read back by both, and
# real mail read and written back unchanged, compared with what GMime writes back.
pkg_check_modules(GMIME_READER QUIET IMPORTED_TARGET gmime-3.0)
if(GMIME_READER_FOUND)
  quillora_test(mime_ComposedMessageReaders_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/ComposedMessageReaders.cpp
    LIBS quillora_mime PkgConfig::GMIME_READER)
  quillora_test(mime_CorpusWriteBack_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/CorpusWriteBack.cpp
    LIBS quillora_mime PkgConfig::GMIME_READER)
  # GMime's flags (-D_LARGEFILE64_SOURCE) change what the C headers declare, so these two
  # read the headers themselves rather than the shared image.
  # (The targets exist only in a build with tests.)
  if(TARGET mime_ComposedMessageReaders_test)
    set_target_properties(mime_ComposedMessageReaders_test mime_CorpusWriteBack_test
      PROPERTIES QUILLORA_NO_PCH ON)
  endif()
endif()

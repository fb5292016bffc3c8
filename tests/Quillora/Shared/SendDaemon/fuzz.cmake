# Fuzz targets of the mail-server clients' readers; their seeds are replayed as tests in
# the normal build. The readers' sources are compiled into the targets themselves, so a
# fuzzing build instruments them.
set(senddaemon_dir ${PROJECT_SOURCE_DIR}/Quillora/Shared/SendDaemon)
quillora_fuzzer(fuzz_server_replies
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ServerRepliesFuzzer.cpp ${senddaemon_dir}/ServerReplies.cpp
  SEEDS ${CMAKE_CURRENT_LIST_DIR}/fuzz_seeds/server_replies)
quillora_fuzzer(fuzz_dns_answer
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/DnsAnswerFuzzer.cpp ${senddaemon_dir}/DnsMessage.cpp
  SEEDS ${CMAKE_CURRENT_LIST_DIR}/fuzz_seeds/dns_answer)

lumara_fuzzer(fuzz_lists SOURCE ${CMAKE_CURRENT_SOURCE_DIR}/fuzz_lists.cpp DEPS lumara_document CORPUS lists)
